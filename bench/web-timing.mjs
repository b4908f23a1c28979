// The figures of bench/web-timing; see there.
import { spawnSync } from 'node:child_process';
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join, resolve } from 'node:path';
import { gzipSync } from 'node:zlib';
import { serve } from '../web/serve.mjs';

const [step, site, nativeText, checksumTool] = process.argv.slice(2);
const native = Number(nativeText);
// Rounds of steps; the first half lets the engine optimise, the median of
// the second half counts.
const Rounds = 40;
const Steps = 200;

function timeSteps(module, rounds, steps) {
  module.ccall('tidewellStepPrepare', null, [], []);
  const times = [];
  for (let round = 0; round < rounds; ++round) {
    times.push(module.ccall('tidewellStepRound', 'number', ['number'], [steps]));
  }
  const counted = times.slice(rounds / 2).sort((a, b) => a - b);
  return counted[counted.length >> 1];
}

// The tests' browser set-up takes the site from the environment when it loads.
process.env.TIDEWELL_SITE = resolve(site);
const { openBrowser, waitForFrame } = await import('../tests/web/browser.mjs');
const { pageRate } = await import('./page-rate.mjs');

const createStep = createRequire(import.meta.url)(join(resolve(step), 'web-step-node.js'));
// Handed the binary: this Emscripten would fetch() a file path under node.
const wasmBinary = readFileSync(join(resolve(step), 'web-step-node.wasm'));
const underNode = timeSteps(await createStep({ wasmBinary }), Rounds, Steps);

// Milliseconds a seek takes in the paused page, from the call to the frame
// drawn: forward to 1000 from frame 1 (999 steps), back to 426 from there
// (the nearest snapshot and the steps after it), and across a flight of
// 20000 frames, back to its start and forward to its end again.
async function seekTimes(browser) {
  const page = await browser.open('#size=600x600', { viewport: { width: 800, height: 1000 } });
  await waitForFrame(page, 1);
  await page.evaluate(() => window.tidewell.pause());
  const seek = (frame) =>
    page.evaluate(async (frame) => {
      const start = performance.now();
      await window.tidewell.seek(frame);
      return performance.now() - start;
    }, frame);
  const times = { forward1000: await seek(1000), back426: await seek(426) };
  await seek(20000);
  times.back100 = await seek(100);
  times.back19000 = await seek(19000);
  await page.close();
  return times;
}

// A far seek's stepping: frames a second of a seek FarSeek frames ahead of a
// paused page (its slices, each an animation frame, against the time they
// took), and the longest task the page ran meanwhile; against
// tidewell-water-checksum's straight run of as many frames, natively.
const FarSeek = 100000;

async function farSeek(browser) {
  const page = await browser.open('#size=600x600', { viewport: { width: 800, height: 1000 } });
  await waitForFrame(page, 1);
  const figures = await page.evaluate(async (frames) => {
    window.tidewell.pause();
    let longest = 0;
    const watch = new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        longest = Math.max(longest, entry.duration);
      }
    });
    watch.observe({ type: 'longtask' });
    const from = Number(document.body.dataset.frame);
    const start = performance.now();
    const landed = await window.tidewell.seek(from + frames);
    const seconds = (performance.now() - start) / 1000;
    watch.disconnect();
    return { rate: (landed - from) / seconds, longest };
  }, FarSeek);
  await page.close();
  return figures;
}

function nativeRate() {
  const start = performance.now();
  const run = spawnSync(checksumTool, [String(FarSeek)], { encoding: 'utf8' });
  if (run.status !== 0) {
    throw new Error(`${checksumTool} ${FarSeek} failed: ${run.stderr}`);
  }
  return FarSeek / ((performance.now() - start) / 1000);
}

// The browser goes away with the figures or with a failure.
const browser = await openBrowser();
const stepServer = await serve(step);
let inChromium;
let fps;
let recordingFps;
const LargerSizes = ['1408x1056', '2048x1536'];
let largerFps;
let seeks;
let far;
try {
  const page = await browser.browser.newPage();
  await page.goto(`http://127.0.0.1:${stepServer.address().port}/web-step.mjs`);
  inChromium = await page.evaluate(
    async (timeSteps, rounds, steps) => {
      const createStep = (await import('./web-step.mjs')).default;
      return eval(`(${timeSteps})`)(await createStep(), rounds, steps);
    },
    timeSteps.toString(),
    Rounds,
    Steps,
  );
  await page.close();
  fps = await pageRate(browser, '#size=600x600');
  recordingFps = await pageRate(browser, '#size=600x600', { record: true });
  // The canvas of a 1920 x 1080 screen, and at twice the pixels to the CSS
  // pixel, the largest buffer a canvas is fitted to (2048 a side).
  largerFps = [];
  for (const size of LargerSizes) {
    largerFps.push(await pageRate(browser, `#size=${size}`));
  }
  seeks = await seekTimes(browser);
  far = await farSeek(browser);
} finally {
  stepServer.close();
  await browser.close();
}

const bytes = (name) => statSync(join(site, name)).size;
const kib = (n) => `${(n / 1024).toFixed(1)} KiB`;
const row = (what, value) => console.log(`| ${what} | ${value} |`);
console.log('\n| web edition | |\n|---|---:|');
row('wave step, native portable path (tidewell-bench), µs', native.toFixed(1));
row(`wave step, WebAssembly under node ${process.version}, µs`, underNode.toFixed(1));
row('wave step, WebAssembly in headless Chromium, µs', inChromium.toFixed(1));
row('WebAssembly (Chromium) against native portable', `${(inChromium / native).toFixed(2)}×`);
row('WebAssembly (node) against native portable', `${(underNode / native).toFixed(2)}×`);
row('page, 600 x 600, headless Chromium with SwiftShader, frames/s', fps.toFixed(1));
LargerSizes.forEach((size, i) => row(`page, ${size.replace('x', ' x ')}, frames/s`, largerFps[i].toFixed(1)));
row('page, seek from frame 1 forward to 1000, ms', seeks.forward1000.toFixed(0));
row('page, seek from 1000 back to 426, ms', seeks.back426.toFixed(0));
row('page, in a flight of 20000 frames, seek back to 100, ms', seeks.back100.toFixed(0));
row('page, in a flight of 20000 frames, seek from 100 to 19000, ms', seeks.back19000.toFixed(0));
row(`page, a seek ${FarSeek} frames ahead, frames stepped a second`, far.rate.toFixed(0));
row('page, the longest task during that seek (0: none over 50 ms), ms', far.longest.toFixed(0));
row(`native, tidewell-water-checksum ${FarSeek}, frames a second`, nativeRate().toFixed(0));
row('page loads: tidewell.wasm', kib(bytes('tidewell.wasm')));
row('page, 600 x 600, while recording a video (WebCodecs VP9), frames/s', recordingFps.toFixed(1));
row('page loads: tidewell.js + page.js + tidewell-water.js + run.js + calls.js + recorder.js + webm.js',
  kib(['tidewell.js', 'page.js', 'tidewell-water.js', 'run.js', 'calls.js', 'recorder.js', 'webm.js'].map(bytes)
    .reduce((a, b) => a + b)));
row('page loads: index.html + style.css', kib(bytes('index.html') + bytes('style.css')));

// The npm package beside the site: the packed file, and what a page that
// uses the element loads from it, as is and gzipped (as servers send it).
const web = join(site, '..');
const tarball = readdirSync(web).find((file) => /^tidewell-[0-9.]+\.tgz$/.test(file));
const loaded = ['tidewell-water.js', 'run.js', 'calls.js', 'tidewell.js', 'tidewell.wasm'].map((file) =>
  readFileSync(join(web, 'npm', file)));
row(`npm package: ${tarball}`, kib(statSync(join(web, tarball)).size));
row('npm package, a page loads: tidewell-water.js + run.js + calls.js + tidewell.js + tidewell.wasm',
  kib(loaded.reduce((sum, file) => sum + file.length, 0)));
row('npm package, a page loads, each file gzipped', kib(loaded.reduce((sum, file) => sum + gzipSync(file, { level: 9 }).length, 0)));
