// <tidewell-water> on a host page that asks a lot of it: an element whose
// flight changes a hundred times holds one WebGL context, forty elements on
// a page all draw where they are seen, a context the browser takes back is
// told and given back to the same picture, and properties set before the
// element's script has loaded are taken up.
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { serve } from '../../web/serve.mjs';
import { Site, countContexts, openBrowser } from './browser.mjs';
import { PNG } from './packages.mjs';

const Warning = /Too many active WebGL contexts/;

const page = (body, { script = true, style = '' } = {}) => `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Water</title><link rel="icon" href="data:,">
<style>body { margin: 0; display: flex; flex-wrap: wrap; } tidewell-water { width: 300px; height: 300px; }
${style}</style>
${script ? '<script type="module" src="tidewell-water.js"></script>' : ''}</head>
<body>${body}</body></html>`;

const Pages = {
  'two.html': page('<tidewell-water id="changing" frames="1"></tidewell-water><tidewell-water id="other"></tidewell-water>'),
  'forty.html': page(Array.from({ length: 40 }, (_, i) => `<tidewell-water id="w${i}"></tidewell-water>`).join('')),
  'one.html': page('<tidewell-water id="water" frames="200"></tidewell-water>'),
  'early.html': page('', { script: false }),
};

let folder;
let server;
let browser;
let origin;
before(async () => {
  folder = mkdtempSync(join(tmpdir(), 'tidewell-contexts-'));
  cpSync(Site, folder, { recursive: true });
  for (const [name, html] of Object.entries(Pages)) {
    writeFileSync(join(folder, name), html);
  }
  server = await serve(folder);
  origin = `http://127.0.0.1:${server.address().port}/`;
  // At the display's rate, as a visitor's browser draws: drawing as fast as
  // it can, a screen of elements leaves the GPU process a second's frames
  // behind, which the first call that waits for it (giving a context up)
  // waits out.
  browser = await openBrowser({ paced: true });
});
after(async () => {
  await browser?.close();
  server?.close();
  rmSync(folder, { recursive: true, force: true });
});

// A page of the folder, counting its WebGL contexts.
const open = (name) => browser.open(origin + name, { viewport: { width: 1200, height: 700 }, beforeLoad: countContexts });

// Resident memory (Pss) of the browser's GPU process, in MiB.
function gpuMemory() {
  const root = browser.browser.process().pid;
  const children = (pid) => {
    try {
      return readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/).filter(Boolean).map(Number);
    } catch {
      return [];
    }
  };
  const all = [];
  for (const queue = [root]; queue.length > 0;) {
    const pid = queue.shift();
    all.push(pid);
    queue.push(...children(pid));
  }
  const gpu = all.filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=gpu-process');
    } catch {
      return false;
    }
  });
  return gpu.map((pid) => Number(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m)[1]))
    .reduce((a, b) => a + b, 0) / 1024;
}

// The mean of the red, green and blue levels of each element's part of a
// screenshot, for the elements whose box lies wholly in view.
async function screenBrightness(tab) {
  const boxes = await tab.evaluate(() => [...document.querySelectorAll('tidewell-water')].map((water) => {
    const box = water.getBoundingClientRect();
    return { id: water.id, left: box.left, top: box.top, width: box.width, height: box.height };
  }).filter((box) => box.top >= 0 && box.top + box.height <= innerHeight && box.left + box.width <= innerWidth));
  const shot = PNG.sync.read(Buffer.from(await tab.screenshot({ type: 'png' })));
  const ratio = shot.width / (await tab.evaluate(() => innerWidth));
  return boxes.map((box) => {
    let sum = 0;
    let count = 0;
    for (let y = Math.round(box.top * ratio); y < Math.round((box.top + box.height) * ratio); y += 4) {
      for (let x = Math.round(box.left * ratio); x < Math.round((box.left + box.width) * ratio); x += 4) {
        const i = (y * shot.width + x) * 4;
        sum += shot.data[i] + shot.data[i + 1] + shot.data[i + 2];
        count += 3;
      }
    }
    return { id: box.id, level: sum / count };
  });
}

// A screen of twelve elements back in view draws again within this many ms:
// 670 to 1230 ms measured here, with other builds on the machine, twelve
// contexts returned one after another.
const BackWithin = 2000;

// The flat water seen from the start is about level 40 on average; black is 0.
const Dark = 10;

test('an element whose frames change a hundred times holds one context, and the other goes on drawing', async () => {
  const tab = await open('two.html');
  await tab.waitForFunction(() => [...document.querySelectorAll('tidewell-water')].every((water) =>
    water.state === 'stopped' || (water.state === 'running' && water.frame > 10)));
  const start = gpuMemory();
  let most = start;
  for (let change = 2; change <= 101; ++change) {
    const live = await tab.evaluate(async (frames) => {
      const water = document.getElementById('changing');
      water.setAttribute('frames', frames);
      await water.ready;
      await new Promise((done) => requestAnimationFrame(done));
      return window.liveContexts();
    }, change);
    assert.equal(live, 2, `live contexts after ${change - 1} changes`);
    if (change % 10 === 1) {
      most = Math.max(most, gpuMemory());
    }
  }
  const other = await tab.evaluate(async () => {
    const water = document.getElementById('other');
    const before = water.frame;
    await new Promise((done) => setTimeout(done, 1000));
    return { state: water.state, made: water.frame - before };
  });
  assert.equal(other.state, 'running');
  assert.ok(other.made > 0, 'the other element drew no frame');
  assert.deepEqual(tab.lines.filter((line) => Warning.test(line)), []);
  assert.ok(most <= 2 * start, `the GPU process grew from ${start.toFixed(0)} to ${most.toFixed(0)} MiB`);
  for (const { id, level } of await screenBrightness(tab)) {
    assert.ok(level > Dark, `${id} shows level ${level.toFixed(1)}`);
  }
  assert.deepEqual(tab.problems, []);
  await tab.close();
});

test('forty elements: every one in view draws, and those scrolled back into view draw again at once', async () => {
  const tab = await open('forty.html');
  const inView = () => tab.evaluate(() => [...document.querySelectorAll('tidewell-water')].filter((water) => {
    const box = water.getBoundingClientRect();
    // As the elements' own observers have it: a box that touches the
    // view's edge is in view.
    return box.bottom >= 0 && box.top <= innerHeight;
  }).map((water) => water.id));
  // Each of ids runs past the frame it was on (since; none: past 0) within
  // ms.
  const drawing = async (ids, since, ms) => ids.length > 0 && tab.waitForFunction((ids, since) => ids.every((id) => {
    const water = document.getElementById(id);
    return water.state === 'running' && water.frame > (since[id] ?? 0);
  }), { timeout: ms }, ids, since);
  const frames = () => tab.evaluate(() => Object.fromEntries([...document.querySelectorAll('tidewell-water')]
    .map((water) => [water.id, water.frame])));
  // The first screen: each element loads its program as it comes into view.
  let shown = await inView();
  await drawing(shown, {}, 60000);
  for (const { id, level } of await screenBrightness(tab)) {
    assert.ok(level > Dark, `${id} shows level ${level.toFixed(1)}`);
  }
  // Down the page and back up, a screen at a time, each time
  // after the ones left behind have given their contexts up: one seen
  // before and back in view draws again within BackWithin, from the frame it
  // was on; one seen for the first time is given its
  // program's load, and one still in view goes on.
  for (const top of [700, 1400, 2100, 2800, 0]) {
    await new Promise((done) => setTimeout(done, 2500));
    const before = await frames();
    const seen = shown;
    await tab.evaluate((top) => window.scrollTo(0, top), top);
    shown = await inView();
    const back = shown.filter((id) => before[id] > 0 && !seen.includes(id));
    const scrolled = performance.now();
    await Promise.all([
      drawing(back, before, BackWithin).then(() => {
        if (back.length > 0) {
          console.log(`# ${back.length} elements back in view at ${top} drew again in ` +
            `${(performance.now() - scrolled).toFixed(0)} ms`);
        }
      }, (error) => {
        throw new Error(`not all of ${back.join(' ')} drew within ${BackWithin} ms of coming back into view at ${top} ` +
          `(${error.message})`);
      }),
      drawing(shown.filter((id) => before[id] === 0), {}, 60000),
      drawing(shown.filter((id) => seen.includes(id)), before, 60000),
    ]);
    for (const { id, level } of await screenBrightness(tab)) {
      assert.ok(level > Dark, `${id} shows level ${level.toFixed(1)} at ${top}`);
    }
  }
  const states = await tab.evaluate(() => [...new Set([...document.querySelectorAll('tidewell-water')]
    .map((water) => water.state))]);
  assert.deepEqual(states, ['running']);
  assert.deepEqual(tab.lines.filter((line) => Warning.test(line)), []);
  assert.deepEqual(tab.problems, []);
  await tab.close();
});

test('a context taken away is told, and given back shows the same frame and water', async () => {
  const tab = await open('one.html');
  await tab.waitForFunction(() => document.getElementById('water').state === 'stopped');
  const seen = () => tab.evaluate(() => {
    const water = document.getElementById('water');
    return { state: water.state, frame: water.frame, checksum: water.checksum(), picture: water.canvas.toDataURL() };
  });
  const before = await seen();
  const told = await tab.evaluate(async () => {
    const water = document.getElementById('water');
    const events = [];
    for (const type of ['contextlost', 'contextrestored', 'stop', 'error']) {
      water.addEventListener(type, (event) => events.push(`${type} ${event.detail.frame}`));
    }
    const gl = water.canvas.getContext('webgl2') ?? water.canvas.getContext('webgl');
    const lose = gl.getExtension('WEBGL_lose_context');
    lose.loseContext();
    await new Promise((done) => setTimeout(done, 200));
    const lost = { state: water.state, message: water.message, shown: water.shadowRoot.querySelector('.message').hidden };
    lose.restoreContext();
    await new Promise((done) => water.addEventListener('contextrestored', done, { once: true }));
    return { events, lost };
  });
  assert.equal(told.lost.state, 'contextlost');
  assert.match(told.lost.message, /took this water's WebGL context back.*frame 200/);
  assert.equal(told.lost.shown, false, 'the element says so over its picture');
  assert.deepEqual(told.events, ['contextlost 200', 'contextrestored 200']);
  assert.deepEqual(await seen(), before);
  assert.deepEqual(tab.problems, []);
  await tab.close();
});

test('an element taken off the page gives its context up after a moment, and put back draws its frame again', async () => {
  const tab = await open('one.html');
  await tab.waitForFunction(() => document.getElementById('water').state === 'stopped');
  const seen = await tab.evaluate(async () => {
    const water = document.getElementById('water');
    const wait = (ms) => new Promise((done) => setTimeout(done, ms));
    const bytes = async () => [...new Uint8Array(await (await water.picture()).arrayBuffer())].join();
    const picture = await bytes();
    const live = [window.liveContexts()];
    water.remove();
    await wait(500);
    live.push(window.liveContexts());
    await wait(2500);
    live.push(window.liveContexts());
    // Its picture, off the page, is still the frame it is on.
    const offPage = (await bytes()) === picture;
    await wait(2500);
    live.push(window.liveContexts());
    document.body.append(water);
    await new Promise((done) => water.canvas.addEventListener('webglcontextrestored', done, { once: true }));
    live.push(window.liveContexts());
    return { live, offPage, back: (await bytes()) === picture, state: water.state };
  });
  assert.deepEqual(seen, { live: [1, 1, 0, 0, 1], offPage: true, back: true, state: 'stopped' });
  assert.deepEqual(tab.problems, []);
  await tab.close();
});

test('properties set before the element is defined are taken up, and later changes act', async () => {
  const tab = await open('early.html');
  const started = await tab.evaluate(async () => {
    const water = document.createElement('tidewell-water');
    water.id = 'water';
    water.speed = 8;
    water.controls = 'all';
    water.paused = true;
    water.frames = 5000;
    water.keys = '1:w';
    document.body.append(water);
    await import('./tidewell-water.js');
    await water.ready;
    water.step();
    water.step();
    return {
      state: water.state,
      buttons: water.shadowRoot.querySelectorAll('button').length,
      end: Number(water.shadowRoot.querySelector('[data-control="seek"]').max),
      keys: water.flight().keys,
      own: ['speed', 'controls', 'paused', 'frames', 'keys'].filter((name) => Object.hasOwn(water, name)),
    };
  });
  assert.ok(started.buttons > 10, `${started.buttons} buttons`);
  assert.deepEqual({ ...started, buttons: 'all' }, { state: 'paused', buttons: 'all', end: 5000, keys: '1:w', own: [] });
  // At speed 8 each animation frame makes eight frames.
  const made = (count) => tab.evaluate((count) => new Promise((done) => {
    const water = document.getElementById('water');
    const first = water.frame;
    let left = count;
    const next = () => (--left > 0 ? requestAnimationFrame(next) : done(water.frame - first));
    requestAnimationFrame(next);
  }), count);
  await tab.evaluate(() => {
    document.getElementById('water').paused = false;
  });
  assert.ok(await made(20) >= 19 * 8, 'speed 8');
  await tab.evaluate(() => {
    const water = document.getElementById('water');
    water.speed = 1;
    water.controls = 'none';
  });
  const slow = await made(20);
  assert.ok(slow >= 19 && slow <= 20, `speed 1 made ${slow} frames in 20 animation frames`);
  const changed = await tab.evaluate(async () => {
    const water = document.getElementById('water');
    water.paused = true;
    const paused = water.state;
    water.frames = 300;
    water.keys = '2:a';
    await water.ready;
    water.paused = false;
    await new Promise((done) => water.addEventListener('stop', done, { once: true }));
    return {
      paused,
      state: water.state,
      frame: water.frame,
      buttons: water.shadowRoot.querySelectorAll('button').length,
      keys: water.flight().keys,
    };
  });
  assert.deepEqual(changed, { paused: 'paused', state: 'stopped', frame: 300, buttons: 0, keys: '2:a' });
  assert.deepEqual(tab.problems, []);
  await tab.close();
});
