// What each <tidewell-water> costs in memory: a page of the package's own
// files (PACKAGE, as make npm stages it) with 0, 1, 2, 4 and 8 elements of
// 300 x 300 CSS pixels, all running, in headless Chromium; the resident
// memory of the page's renderer process and of the GPU process (where
// SwiftShader keeps each WebGL context's buffers), and the WebAssembly
// memory each instance holds.
//
//   node bench/element-memory.mjs PACKAGE SITE    (SITE: the site the tests'
//                                                 browser measures its rate on)
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { serve } from '../web/serve.mjs';

const Counts = [0, 1, 2, 4, 8];
const folder = mkdtempSync(join(tmpdir(), 'tidewell-memory-'));
cpSync(resolve(process.argv[2]), folder, { recursive: true });
for (const count of Counts) {
  const elements = '<tidewell-water style="width: 300px; height: 300px"></tidewell-water>\n'.repeat(count);
  writeFileSync(join(folder, `${count}.html`), `<!doctype html><html lang="en"><head><meta charset="utf-8">
<title>${count}</title><link rel="icon" href="data:,"><script type="module" src="tidewell-water.js"></script></head>
<body style="display: flex; flex-wrap: wrap">${elements}</body></html>`);
}

process.env.TIDEWELL_SITE = resolve(process.argv[3]);
const { openBrowser } = await import('../tests/web/browser.mjs');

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
    // Each program instance, as the element's run loads it.
    await page.evaluateOnNewDocument(() => {
      window.programs = [];
      window.tidewellTestHooks = { loaded: (program) => window.programs.push(program) };
    });
    await page.goto(`http://127.0.0.1:${server.address().port}/${count}.html`);
    await page.waitForFunction(() => customElements.get('tidewell-water') !== undefined);
    await page.waitForFunction(() => [...document.querySelectorAll('tidewell-water')]
      .every((water) => water.state === 'running' && water.frame >= 60), { timeout: 300000 });
    // Settled: the allocations of the start are behind, and the snapshots
    // of the first frames taken.
    await new Promise((done) => setTimeout(done, 2000));
    const wasm = await page.evaluate(() => window.programs.map((program) => program.HEAP8.length / 1048576));
    const pid = browser.browser.process().pid;
    const renderers = processes(pid, 'renderer').map(resident);
    const gpu = processes(pid, 'gpu-process').map(resident).reduce((a, b) => a + b, 0);
    // The page's own renderer is the largest; Chromium's spare one is idle.
    rows.push({ count, renderer: Math.max(...renderers), gpu, wasm });
    await page.close();
  }
} finally {
  server.close();
  await browser.close();
  rmSync(folder, { recursive: true, force: true });
}

const base = rows[0];
console.log('\n| elements | renderer, MiB | GPU process, MiB | WebAssembly memory each, MiB | more than none, per element, MiB |');
console.log('|---:|---:|---:|---:|---:|');
for (const row of rows) {
  const more = row.count === 0 ? '' : (((row.renderer - base.renderer) + (row.gpu - base.gpu)) / row.count).toFixed(1);
  console.log(`| ${row.count} | ${row.renderer.toFixed(1)} | ${row.gpu.toFixed(1)} | ${row.wasm[0]?.toFixed(0) ?? ''} | ${more} |`);
}
