// <tidewell-water> as another project uses it: a consumer project in a
// temporary folder installs the packed package with no network, bundles its
// own page (TypeScript) with esbuild and checks it with tsc against the
// package's declarations, as Tidewell's own page.js is checked too; the
// page, served on its own, in headless Chromium: its elements run their
// flights independently to the water and camera Tidewell's own page reaches
// for them, with their events, their controls, their keys and their waits
// out of view.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { serve } from '../../web/serve.mjs';
import { Engine, Site, openBrowser, settle, unsupported } from './browser.mjs';
import { esbuild, tscPath } from './packages.mjs';
import { shareOfColour } from './picture.mjs';

// The package beside the site, as the web build packs it.
const WebBuild = join(Site, '..');
const Tarball = readdirSync(WebBuild).find((file) => /^tidewell-[0-9.]+\.tgz$/.test(file));

// Two flights with keys, one with drops and a fixed drawing buffer, each
// stopped by its frames.
const Flights = {
  first: { frames: '150', keys: '0:ww,60:aa,100:x' },
  second: { frames: '240', size: '240x240', keys: '30:rr,120:d', drops: '10:40x40,100:75x75' },
};

const attributes = (flight) => Object.entries(flight).map(([name, value]) => `${name}="${value}"`).join(' ');

// The consumer's page: the first flight starts paused with no controls, the
// second runs with the camera's moves; one without frames runs on with every
// control; one cannot start; one is far down the page, out of view.
const Html = `<!doctype html>
<html lang="en">
<head><meta charset="utf-8"><title>A page with water</title><link rel="icon" href="data:,">
<style>
  body { margin: 0; }
  .pair { display: flex; flex-wrap: wrap; gap: 8px; }
  .pair > * { flex: none; }
  tidewell-water { width: 240px; height: 240px; }
  #second { width: 300px; height: 420px; }
  #running { width: 300px; height: 480px; }
  #boxed { width: 500px; height: 300px; }
  .spacer { height: 3000px; }
</style>
<script type="module" src="page.js"></script></head>
<body>
<div class="pair">
  <tidewell-water id="first" ${attributes(Flights.first)} paused></tidewell-water>
  <tidewell-water id="second" ${attributes(Flights.second)} controls="flight"></tidewell-water>
  <tidewell-water id="running" controls="all"></tidewell-water>
  <tidewell-water id="broken" frames="ten"></tidewell-water>
  <tidewell-water id="plain" frames="30" keys="10:WW"></tidewell-water>
  <tidewell-water id="boxed" controls="all" frames="60" keys="5:Q" base="https://example.org/tidewell/"></tidewell-water>
</div>
<div class="spacer"></div>
<tidewell-water id="below"></tidewell-water>
</body>
</html>
`;

// The consumer's script, type-checked against the package's declarations:
// it keeps every event its elements send for the test to read.
const Script = `import 'tidewell';
import type { StopReason, TidewellWater, TidewellWaterEventMap, WaterFlight } from 'tidewell';

interface Seen { id: string; type: string; detail: unknown }
const seen: Seen[] = [];
(window as unknown as { seen: Seen[] }).seen = seen;

const types: (keyof TidewellWaterEventMap)[] = ['ready', 'frame', 'play', 'pause', 'stop', 'error', 'note', 'seeking',
  'seeked'];
for (const water of document.querySelectorAll('tidewell-water')) {
  for (const type of types) {
    water.addEventListener(type, (event) => seen.push({ id: water.id, type, detail: (event as CustomEvent).detail }));
  }
}

const first: TidewellWater | null = document.querySelector('tidewell-water');
first?.addEventListener('stop', (event) => {
  const reason: StopReason = event.detail.reason;
  const frame: number = event.detail.frame;
  console.log(\`stopped at frame \${frame} (\${reason})\`);
});
first?.addEventListener('error', (event) => console.log(event.detail.message.length));
first?.addEventListener('note', (event) => console.log(event.detail.note.length));

export async function example(water: TidewellWater): Promise<void> {
  await water.ready;
  water.controls = 'flight';
  water.keyboard = 'page';
  water.speed = 0.5;
  const shown: number = await water.seek(10);
  const picture: Blob = await water.picture();
  const flight: WaterFlight | null = water.flight();
  const link: string = water.shareLink(new URL('https://example.org/tidewell/'));
  water.base = 'https://example.org/tidewell/';
  const seeking: boolean = water.seeking;
  console.log(seeking, water.base);
  water.press('ww');
  console.log(shown, picture.size, flight?.frames, link, water.checksum(), water.viewState(), water.state, water.time);
  // @ts-expect-error: a speed the element does not have
  water.speed = 3;
  // @ts-expect-error: controls take none, flight or all
  water.controls = 'some';
  // @ts-expect-error: a frame is a number
  await water.seek('ten');
  // @ts-expect-error: the stop event's reason is frames or escape
  water.addEventListener('stop', (event) => { const reason: 'other' = event.detail.reason; console.log(reason); });
}
`;

// What the package holds and how it type-checks: no browser's business,
// checked in Chromium's run alone.
const oncePerRun = Engine === 'chromium' ? undefined : 'the package, not the browser: checked in the Chromium run';

let browser;
let consumer;
let server;
let origin;

function run(command, args, cwd) {
  return execFileSync(command, args, { cwd, encoding: 'utf8', timeout: 120000, stdio: ['ignore', 'pipe', 'pipe'] });
}

before(async () => {
  assert.ok(Tarball, `no tidewell-VERSION.tgz in ${WebBuild}`);
  consumer = mkdtempSync(join(tmpdir(), 'tidewell-consumer-'));
  writeFileSync(join(consumer, 'package.json'), JSON.stringify({ name: 'consumer', private: true, type: 'module' }));
  // Offline: the package and no dependency, from the file alone.
  run('npm', ['install', '--offline', '--no-audit', '--no-fund', join(WebBuild, Tarball)], consumer);
  mkdirSync(join(consumer, 'src'));
  writeFileSync(join(consumer, 'src', 'page.ts'), Script);
  writeFileSync(join(consumer, 'tsconfig.json'), JSON.stringify({
    compilerOptions: {
      target: 'es2022', module: 'esnext', moduleResolution: 'bundler', strict: true, noEmit: true,
      lib: ['es2022', 'dom', 'dom.iterable'], types: [],
    },
    include: ['src'],
  }));
  const dist = join(consumer, 'dist');
  await esbuild.build({
    entryPoints: [join(consumer, 'src', 'page.ts')],
    absWorkingDir: consumer,
    bundle: true,
    format: 'esm',
    outdir: dist,
    logLevel: 'silent',
  });
  // esbuild leaves the WebAssembly that new URL(..., import.meta.url)
  // names to the project, which copies it beside the bundle.
  copyFileSync(join(consumer, 'node_modules', 'tidewell', 'tidewell.wasm'), join(dist, 'tidewell.wasm'));
  writeFileSync(join(dist, 'index.html'), Html);
  server = await serve(dist);
  origin = `http://127.0.0.1:${server.address().port}/`;
  browser = await openBrowser();
});

after(async () => {
  await browser?.close();
  server?.close();
  if (consumer) {
    rmSync(consumer, { recursive: true, force: true });
  }
});

test('the package holds the element, its program and its declarations, and nothing else', { skip: oncePerRun }, () => {
  const listing = run('tar', ['tzf', join(WebBuild, Tarball)]).trim().split('\n').sort();
  assert.deepEqual(listing, ['LICENSE', 'README.md', 'calls.js', 'controls.js', 'package.json', 'run.js', 'style.js',
    'tidewell-water.d.ts', 'tidewell-water.js', 'tidewell.js', 'tidewell.wasm'].map((file) => `package/${file}`));
  const installed = JSON.parse(run('npm', ['ls', '--json', '--all'], consumer));
  assert.deepEqual(Object.keys(installed.dependencies), ['tidewell']);
  assert.equal(installed.dependencies.tidewell.dependencies, undefined, 'no runtime dependency');
});

test('the consumer\'s example type-checks against the declarations', { skip: oncePerRun }, () => {
  try {
    run(process.execPath, [tscPath, '--noEmit', '-p', join(consumer, 'tsconfig.json')], consumer);
  } catch (error) {
    assert.fail(`tsc: ${error.stdout}${error.stderr}`);
  }
});

test('Tidewell\'s own page uses the element as its declarations show it, and nothing more', () => {
  const folder = join(consumer, 'tidewell-page');
  mkdirSync(folder);
  const Web = fileURLToPath(new URL('../../web/', import.meta.url));
  for (const file of ['page.js', 'recorder.js', 'webm.js', 'element/tidewell-water.d.ts']) {
    copyFileSync(join(Web, file), join(folder, file.replace('element/', '')));
  }
  writeFileSync(join(folder, 'tsconfig.json'), JSON.stringify({
    compilerOptions: {
      target: 'es2022', module: 'esnext', moduleResolution: 'bundler', allowJs: true, checkJs: true, noEmit: true,
      lib: ['es2022', 'dom', 'dom.iterable'], types: [],
    },
    files: ['page.js', 'tidewell-water.d.ts'],
  }));
  // The page's own DOM is typed loosely (getElementById's HTMLElement); only
  // what it asks of the element, or of the element's module, counts here.
  let said = '';
  try {
    run(process.execPath, [tscPath, '-p', join(folder, 'tsconfig.json')], folder);
  } catch (error) {
    said = error.stdout + error.stderr;
  }
  const aboutTheElement = said.split('\n').filter((line) => /TidewellWater|tidewell-water/.test(line));
  assert.deepEqual(aboutTheElement, []);
});

async function openConsumer({ reducedMotion = false } = {}) {
  const page = await browser.open('', { url: origin, viewport: { width: 1100, height: 800 }, reducedMotion });
  await page.waitForFunction(() => customElements.get('tidewell-water') !== undefined);
  return page;
}

const element = (page, id, what) => page.evaluate((id, what) => {
  const water = document.getElementById(id);
  return { state: water.state, frame: water.frame, ...(what ? { [what]: water[what]() } : {}) };
}, id, what);

const waitUntil = (page, id, condition, arg) => page.waitForFunction(
  (id, condition, arg) => new Function('water', 'arg', `return ${condition}`)(document.getElementById(id), arg),
  { polling: 20, timeout: 600000 }, id, condition, arg);

const eventsOf = (page, id) => page.evaluate((id) => window.seen.filter((event) => event.id === id), id);

// What Tidewell's own page shows at the end of a flight.
// The camera's projection follows the drawing buffer's shape, which on
// Tidewell's page is the room its screen leaves the canvas: a flight without
// size= is drawn there at the buffer's size the element drew it at.
async function tidewellPage(flight, buffer) {
  const query = Object.entries({ size: buffer, ...flight }).map(([name, value]) => `${name}=${encodeURIComponent(value)}`).join('&');
  const page = await browser.open(`?${query}`, { quick: true });
  const shown = await settle(page);
  const reached = await page.evaluate(() => ({ checksum: window.tidewell.checksum(), view: window.tidewell.viewState() }));
  await page.close();
  return { frame: Number(shown.frame), ...reached };
}

let page;
test('two elements run their flights independently to the water and camera of Tidewell\'s page, with their events',
  async () => {
    page = await openConsumer();
    await page.evaluate(() => Promise.all([...document.querySelectorAll('.pair tidewell-water')].map((w) => w.ready)));
    // The first waits, paused on frame 0, while the second runs its whole
    // flight: neither one's time is the other's.
    await waitUntil(page, 'second', "water.state === 'stopped'");
    assert.deepEqual(await element(page, 'first'), { state: 'paused', frame: 0 });
    await page.evaluate(() => document.getElementById('first').play());
    await waitUntil(page, 'first', "water.state === 'stopped'");
    for (const [id, flight] of Object.entries(Flights)) {
      const frames = Number(flight.frames);
      const reached = await page.evaluate((id) => {
        const water = document.getElementById(id);
        return { frame: water.frame, checksum: water.checksum(), view: water.viewState(),
          buffer: `${water.canvas.width}x${water.canvas.height}` };
      }, id);
      const { buffer } = reached;
      delete reached.buffer;
      assert.deepEqual(reached, await tidewellPage(flight, buffer), id);
      // At speed 1 every frame is shown, once and in order, then the stop
      // at the last.
      const events = await eventsOf(page, id);
      const frames_ = events.filter((event) => event.type === 'frame').map((event) => event.detail.frame);
      assert.deepEqual(frames_, Array.from({ length: frames + 1 }, (_, frame) => frame), `${id}: frame events`);
      const others = events.filter((event) => event.type !== 'frame');
      const stop = { type: 'stop', detail: { frame: frames, reason: 'frames', message: others.at(-1)?.detail.message } };
      assert.match(stop.detail.message ?? '', new RegExp(`^Stopped at frame ${frames}\\b`), id);
      const expected = id === 'first'
        ? [['ready', { frame: 0, state: 'paused' }], ['play', { frame: 0 }]]
        : [['ready', { frame: 0, state: 'running' }]];
      assert.deepEqual(others.map(({ type, detail }) => ({ type, detail })),
        [...expected.map(([type, detail]) => ({ type, detail })), stop], `${id}: events`);
    }
    // Each flight replays itself: flight() gives back its attributes,
    // shareLink() puts them in a link's fragment as they are written, and
    // picture() the frame shown, at the drawing buffer's size.
    for (const [id, flight] of Object.entries(Flights)) {
      const kept = await page.evaluate(async (id) => {
        const water = document.getElementById(id);
        const bytes = new Uint8Array(await (await water.picture()).arrayBuffer());
        const size = new DataView(bytes.buffer);
        return { flight: water.flight(), link: water.shareLink('https://example.org/tidewell/?from=here#old'),
          png: [size.getUint32(16), size.getUint32(20)],
          buffer: [water.canvas.width, water.canvas.height], type: (await water.picture()).type };
      }, id);
      assert.deepEqual(kept.flight, { frames: null, size: null, keys: null, drops: null, look: null, ...flight }, id);
      const fragment = Object.entries(flight).map(([name, value]) => `${name}=${value}`).join('&');
      assert.equal(kept.link, `https://example.org/tidewell/#${fragment}`, id);
      assert.deepEqual([kept.type, kept.png], ['image/png', kept.buffer], id);
    }
    // The element that cannot start says what Tidewell's page says of the
    // same value, in an error event and on the element.
    const broken = await page.evaluate(() => ({
      state: document.getElementById('broken').state,
      shown: document.getElementById('broken').shadowRoot.querySelector('[role=alert]').textContent,
      events: window.seen.filter((event) => event.id === 'broken'),
    }));
    assert.equal(broken.state, 'error');
    assert.deepEqual(broken.events.map((event) => event.type), ['error']);
    assert.match(broken.events[0].detail.message, /^frames takes a positive whole number, not 'ten'$/);
    assert.equal(broken.shown, broken.events[0].detail.message);
    assert.deepEqual(page.problems, []);
  });

// What a person can see and reach in an element: its buttons, fields and
// selects with a box on the screen.
const visibleControls = (page, id) => page.evaluate((id) => [...document.getElementById(id).shadowRoot
  .querySelectorAll('button, input, select')].filter((control) => control.getClientRects().length > 0)
  .map((control) => control.getAttribute('aria-label') ?? control.textContent.trim()), id);

test('another flight in the attributes starts the water anew on a canvas of its own', async () => {
  const flight = { ...Flights.first, frames: '40', keys: '0:wd,20:r' };
  const reached = await page.evaluate(async (flight) => {
    const water = document.getElementById('first');
    const before = water.canvas;
    for (const [name, value] of Object.entries(flight)) {
      water.setAttribute(name, value);
    }
    await water.ready;
    // It keeps its paused attribute, so it starts paused again.
    const paused = water.state;
    const stopped = new Promise((done) => water.addEventListener('stop', done, { once: true }));
    water.play();
    await stopped;
    return { frame: water.frame, checksum: water.checksum(), view: water.viewState(), fresh: water.canvas !== before,
      paused, buffer: `${water.canvas.width}x${water.canvas.height}` };
  }, flight);
  const { fresh, paused, buffer } = reached;
  assert.deepEqual([fresh, paused], [true, 'paused']);
  delete reached.fresh;
  delete reached.paused;
  delete reached.buffer;
  assert.deepEqual(reached, await tidewellPage(flight, buffer));
});

test('controls="none" shows no control, "flight" the camera\'s ten moves, "all" the time and the flight too', async () => {
  assert.deepEqual(await visibleControls(page, 'first'), []);
  const moves = ['Turn left a', 'Forward w', 'Turn right d', 'Tilt up x', 'Tilt down y', 'Step left c', 'Backward s',
    'Step right v', 'Rise r', 'Sink f'];
  assert.deepEqual(await visibleControls(page, 'second'), moves);
  assert.deepEqual(await visibleControls(page, 'running'),
    ['Pause Space', 'Step .', 'Frame', 'Speed', ...moves, 'Restart', 'Copy link', 'Save picture']);
  // The canvas of an element with no controls fills its box, pixel for
  // pixel; one with controls gives them the room under it.
  const boxes = await page.evaluate(() => ['first', 'running'].map((id) => {
    const water = document.getElementById(id);
    const box = water.canvas.getBoundingClientRect();
    return [box.width, box.height, water.canvas.width, water.canvas.height, water.clientHeight];
  }));
  assert.deepEqual(boxes[0], [240, 240, 240, 240, 240]);
  assert.ok(boxes[1][1] < 480 && boxes[1][3] === Math.round(boxes[1][1]), JSON.stringify(boxes[1]));
});

// As on Tidewell's page: mostly the controls' background (#16263a).
test('an element\'s speed select is drawn in its own colours', async () => {
  const shown = await shareOfColour(page, () => document.getElementById('running').shadowRoot.querySelector('select'),
    [22, 38, 58]);
  assert.ok(shown > 0.6, `only ${(shown * 100).toFixed(0)}% of the select is the element's background`);
});

test('keys reach an element only while it has the focus; Esc stops it with its reason', async () => {
  const view = () => element(page, 'running', 'viewState');
  const before = await view();
  await page.evaluate(() => document.activeElement?.blur());
  await page.keyboard.press('w');
  assert.equal((await view()).viewState, before.viewState, 'a key with the focus elsewhere');
  await page.evaluate(() => document.getElementById('running').canvas.focus());
  await page.keyboard.press('w');
  assert.notEqual((await view()).viewState, before.viewState, 'a key with the focus on the element');
  await page.keyboard.press('Escape');
  const stopped = await element(page, 'running');
  assert.equal(stopped.state, 'stopped');
  const stop = (await eventsOf(page, 'running')).filter((event) => event.type === 'stop');
  assert.deepEqual(stop.map((event) => [event.detail.frame, event.detail.reason]), [[stopped.frame, 'escape']]);
  await page.evaluate(() => document.getElementById('running').restart());
});

test('an element loads once it comes into view, waits while it is out of view and goes on when it is back', async () => {
  assert.equal((await element(page, 'below')).state, 'loading', 'not loaded before it is seen');
  await waitUntil(page, 'running', "water.state === 'running' && water.frame >= 5");
  await page.evaluate(() => document.getElementById('below').scrollIntoView());
  // The element now in view is the clock: while it draws 60 frames, the one
  // out of view draws none.
  await waitUntil(page, 'below', "water.state === 'running' && water.frame >= 5");
  const held = (await element(page, 'running')).frame;
  const clock = (await element(page, 'below')).frame;
  await waitUntil(page, 'below', 'water.frame >= arg', clock + 60);
  assert.deepEqual(await element(page, 'running'), { state: 'running', frame: held });
  await page.evaluate(() => window.scrollTo(0, 0));
  await waitUntil(page, 'running', 'water.frame > arg', held + 5);
  const below = (await element(page, 'below')).frame;
  await waitUntil(page, 'running', 'water.frame > arg', held + 60);
  assert.equal((await element(page, 'below')).frame, below, 'the one scrolled away waits in turn');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('under reduced motion an element starts paused on frame 0; a hidden page holds a running one',
  { skip: unsupported('reducedMotion') }, async () => {
  const still = await openConsumer({ reducedMotion: true });
  await still.evaluate(() => document.getElementById('second').ready);
  assert.deepEqual(await element(still, 'second'), { state: 'paused', frame: 0 });
  const ready = (await eventsOf(still, 'second')).find((event) => event.type === 'ready');
  assert.deepEqual(ready.detail, { frame: 0, state: 'paused' });
  assert.match(await still.evaluate(() => document.getElementById('second').message), /reduced motion/);
  await still.evaluate(() => document.getElementById('second').play());
  await waitUntil(still, 'second', 'water.frame >= 5');
  // Hidden, as a background tab is: the animation frames that still come
  // step nothing; shown again, it goes on from the same frame.
  await still.evaluate(() => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
    document.dispatchEvent(new Event('visibilitychange'));
  });
  const hidden = (await element(still, 'second')).frame;
  await still.evaluate(() => new Promise((done) => {
    let frames = 30;
    const count = () => (--frames === 0 ? done() : requestAnimationFrame(count));
    requestAnimationFrame(count);
  }));
  assert.equal((await element(still, 'second')).frame, hidden, 'no frames while hidden');
  await still.evaluate(() => {
    delete document.hidden;
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await waitUntil(still, 'second', 'water.frame > arg', hidden + 5);
  assert.deepEqual(still.problems, []);
  await still.close();
});

// An element speaks for itself: its messages name the attributes it was
// given and the controls it shows, its notes come as events and, with
// controls, inside it, its share link points at its base (or is the
// fragment alone), and its controls take a third of its box at most.
test('an element says what its attributes asked, names only its controls, and shares on its base', async () => {
  const shown = await openConsumer();
  for (const id of ['plain', 'boxed']) {
    await waitUntil(shown, id, "water.state === 'stopped'");
  }
  const said = await shown.evaluate(() => Object.fromEntries(['plain', 'boxed', 'running'].map((id) => {
    const water = document.getElementById(id);
    const part = (name) => water.shadowRoot.querySelector(`[part~="${name}"]`);
    const seen = (element) => element !== null && element.getClientRects().length > 0;
    const box = (element) => element.getBoundingClientRect().height;
    return [id, {
      message: water.message,
      status: water.shadowRoot.querySelector('[data-control="status"]')?.textContent ?? null,
      notes: water.notes,
      notesShown: seen(part('notes')) ? part('notes').textContent : null,
      link: water.shareLink(),
      linkOn: water.shareLink('https://example.net/water/?x=1#old'),
      base: water.base,
      water: box(water.canvas),
      height: water.clientHeight,
    }];
  })));
  const { plain, boxed, running } = said;
  assert.equal(plain.message, 'Stopped at frame 30, as its frames attribute asks (frames="30").');
  assert.equal(boxed.message, 'Stopped at frame 60, as its frames attribute asks (frames="60"). Restart runs it again.');
  assert.equal(boxed.status, boxed.message);
  // Notes: as events always, shown inside only where there are controls.
  assert.match(plain.notes, /^its keys attribute presses W after frame 10 and 1 more upper-case letter, /);
  assert.match(boxed.notes, /^its keys attribute presses Q after frame 5, which does nothing: /);
  const notes = (id) => shown.evaluate((id) => window.seen.filter((event) => event.id === id && event.type === 'note')
    .map((event) => event.detail.note), id);
  assert.deepEqual(await notes('plain'), plain.notes.split('\n'));
  assert.deepEqual(await notes('boxed'), boxed.notes.split('\n'));
  assert.equal(plain.notesShown, null);
  assert.ok(boxed.notesShown?.includes(boxed.notes.split('\n')[0].slice(1)), boxed.notesShown);
  // The share link: the fragment alone without a base, never this page's
  // address; on the base attribute, or the one given.
  assert.deepEqual([plain.link, plain.base], ['#frames=30&keys=10:WW', null]);
  assert.equal(boxed.link, 'https://example.org/tidewell/#frames=60&keys=5:Q');
  assert.equal(boxed.base, 'https://example.org/tidewell/');
  assert.equal(plain.linkOn, 'https://example.net/water/#frames=30&keys=10:WW');
  // The water keeps two thirds of the box, whatever the controls.
  for (const [id, seen] of [['boxed', boxed], ['running', running]]) {
    assert.ok(seen.water >= (2 * seen.height) / 3 - 1, `${id}: the water ${seen.water} of ${seen.height}`);
  }
  // Seeks tell their start and their landing.
  await shown.evaluate(() => document.getElementById('boxed').seek(20));
  const seeks = await shown.evaluate(() => window.seen.filter((event) => event.id === 'boxed' &&
    ['seeking', 'seeked'].includes(event.type)).map(({ type, detail }) => [type, detail.frame]));
  assert.deepEqual(seeks, [['seeking', 20], ['seeked', 20]]);
  assert.deepEqual(shown.problems, []);
  await shown.close();
});
