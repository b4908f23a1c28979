// What <tidewell-water> elements cost and how fast they draw: a page of
// the package's own files (PACKAGE, as make npm stages it) with 0, 1, 4, 16
// and 40 elements of 300 x 300 CSS pixels in a 1300 x 700 window (four
// a row, so that at most twelve are in view and the others wait below,
// their contexts given up), all running, in headless Chromium; the
// resident memory of the page's renderer process and of the GPU process
// (where SwiftShader keeps each WebGL context's buffers), the WebGL
// contexts live, the WebAssembly memory each instance holds, and the
// frames each element in view draws a second.
//
//   node bench/element-memory.mjs PACKAGE SITE    (SITE: the site the tests'
//                                                 browser measures its rate on)
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { serve } from '../web/serve.mjs';

const Counts = [0, 1, 4, 16, 40];
const Seconds = 5;
const folder = mkdtempSync(join(tmpdir(), 'tidewell-memory-'));
cpSync(resolve(process.argv[2]), folder, { recursive: true });
for (const count of Counts) {
  const elements = '<tidewell-water style="width: 300px; height: 300px"></tidewell-water>\n'.repeat(count);
  writeFileSync(join(folder, `${count}.html`), `<!doctype html><html lang="en"><head><meta charset="utf-8">
<title>${count}</title><link rel="icon" href="data:,"><script type="module" src="tidewell-water.js"></script></head>
<body style="display: flex; flex-wrap: wrap">${elements}</body></html>`);
}

process.env.TIDEWELL_SITE = resolve(process.argv[3]);
const { countContexts, openBrowser } = await import('../tests/web/browser.mjs');

// Chromium's processes of one type (renderer, gpu-process) under pid.
function processes(pid, type) {
  const lines = execFileSync('ps', ['-e', '-o', 'pid=,ppid=,args='], { encoding: 'utf8' }).trim().split('\n');
  const all = lines.map((line) => line.trim().match(/^(\d+)\s+(\d+)\s+(.*)$/)).filter(Boolean)
    .map(([, id, parent, args]) => ({ id: Number(id), parent: Number(parent), args }));
  const under = new Set([pid]);
  for (let grown = true; grown;) {
    grown = false;
    for (const p of all) {
      if (under.has(p.parent) && !under.has(p.id)) {
        under.add(p.id);
        grown = true;
      }
    }
  }
  return all.filter((p) => under.has(p.id) && p.args.includes(`--type=${type}`)).map((p) => p.id);
}

// Resident memory in MiB: the proportional share (Pss) where the kernel
// gives one, so that pages shared between processes count once.
function resident(pid) {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  return Number(rollup.match(/^Pss:\s+(\d+) kB/m)[1]) / 1024;
}

const browser = await openBrowser();
const server = await serve(folder);
const rows = [];
try {
  for (const count of Counts) {
    const page = await browser.browser.newPage();
    await page.setViewport({ width: 1300, height: 700 });
    await page.evaluateOnNewDocument(countContexts);
    await page.evaluateOnNewDocument(() => {
      // Each program instance, as the element's run loads it.
      window.programs = [];
      window.tidewellTestHooks = { loaded: (program) => window.programs.push(program) };
      window.inView = () => [...document.querySelectorAll('tidewell-water')]
        .filter((water) => water.getBoundingClientRect().top < innerHeight);
    });
    const warnings = [];
    page.on('console', (message) => {
      if (/Too many active WebGL contexts/.test(message.text())) {
        warnings.push(message.text());
      }
    });
    await page.goto(`http://127.0.0.1:${server.address().port}/${count}.html`);
    await page.waitForFunction(() => customElements.get('tidewell-water') !== undefined);
    await page.waitForFunction(() => window.inView().every((water) => water.state === 'running' && water.frame >= 60),
      { timeout: 300000 });
    // Settled: the allocations of the start are behind, and the snapshots
    // of the first frames taken.
    await new Promise((done) => setTimeout(done, 2000));
    const wasm = await page.evaluate(() => window.programs.map((program) => program.HEAP8.length / 1048576));
    // Frames a second of each element in view, and animation frames a
    // second of the page.
    const rates = await page.evaluate(async (seconds) => {
      const shown = window.inView();
      const first = shown.map((water) => water.frame);
      let ticks = 0;
      const count = () => {
        ++ticks;
        requestAnimationFrame(count);
      };
      requestAnimationFrame(count);
      await new Promise((done) => setTimeout(done, seconds * 1000));
      const each = shown.map((water, i) => (water.frame - first[i]) / seconds);
      return { drawing: shown.length, each: each.reduce((a, b) => a + b, 0) / Math.max(1, each.length),
        slowest: Math.min(...each), page: ticks / seconds, live: window.liveContexts() };
    }, Seconds);
    const pid = browser.browser.process().pid;
    const renderers = processes(pid, 'renderer').map(resident);
    const gpu = processes(pid, 'gpu-process').map(resident).reduce((a, b) => a + b, 0);
    // The page's own renderer is the largest; Chromium's spare one is idle.
    rows.push({ count, renderer: Math.max(...renderers), gpu, wasm, ...rates, warnings: warnings.length });
    await page.close();
  }
} finally {
  server.close();
  await browser.close();
  rmSync(folder, { recursive: true, force: true });
}

console.log('\n| elements | in view, drawing | WebGL contexts live | renderer, MiB | GPU process, MiB | WebAssembly memory each, MiB | frames/s of each in view (slowest) | animation frames/s | context warnings |');
console.log('|---:|---:|---:|---:|---:|---:|---:|---:|---:|');
for (const row of rows) {
  const each = row.count === 0 ? '' : `${row.each.toFixed(1)} (${row.slowest.toFixed(1)})`;
  console.log(`| ${row.count} | ${row.drawing} | ${row.live} | ${row.renderer.toFixed(1)} | ${row.gpu.toFixed(1)} | ` +
    `${row.wasm[0]?.toFixed(0) ?? ''} | ${each} | ${row.page.toFixed(1)} | ${row.warnings} |`);
}
