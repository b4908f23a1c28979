// What every web test needs: the site on a free port of 127.0.0.1, a browser
// rendering WebGL in software, and pages whose console errors and uncaught
// exceptions are kept. The browser is TIDEWELL_ENGINE's: headless Chromium
// (CDP) or Firefox ESR (WebDriver BiDi) through puppeteer, or WebKitGTK's
// MiniBrowser through WebDriver (webkit.mjs); every page answers the same
// calls, a puppeteer page's, in each.
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, renameSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { serve } from '../../web/serve.mjs';
import { puppeteer } from './packages.mjs';
import { launchWebKit } from './webkit.mjs';

export const Site = resolve(process.env.TIDEWELL_SITE ?? 'build-web/site');
export const NativeBuild = resolve(process.env.TIDEWELL_BUILD ?? 'build');

// The native build's tidewell-capture with args, for the pictures the page
// is held to; what it wrote on stderr.
export function runCapture(args) {
  const run = spawnSync(join(NativeBuild, 'tidewell-capture'), args, { timeout: 120000, encoding: 'utf8' });
  if (run.status !== 0) {
    throw new Error(`tidewell-capture ${args.join(' ')} failed (${run.status ?? run.signal}): ${run.stderr}`);
  }
  return run.stderr;
}

// The native build's water after each of frames idle calls (with args,
// such as --drops, before them): frame number to checksum.
export function nativeChecksums(...args) {
  const lines = execFileSync(join(NativeBuild, 'tidewell-water-checksum'), args, { encoding: 'utf8', timeout: 60000 });
  return Object.fromEntries(lines.trim().split('\n').map((line) => line.split(' ')));
}

// The engine the suites drive: TIDEWELL_ENGINE, chromium by default.
export const Engine = process.env.TIDEWELL_ENGINE ?? 'chromium';
const Engines = ['chromium', 'firefox', 'webkit'];
if (!Engines.includes(Engine)) {
  throw new Error(`TIDEWELL_ENGINE is one of ${Engines.join(', ')}, not '${Engine}'`);
}

// What one engine cannot be made to do through its driver, each in one
// line: a test that needs it is skipped there, for that reason alone.
const Missing = {
  firefox: {
    reducedMotion: 'WebDriver BiDi in Firefox cannot set prefers-reduced-motion for one page',
    touchPan: 'Firefox under WebDriver BiDi does not cancel a press that a synthetic touch slides off',
  },
  webkit: {
    reducedMotion: 'classic WebDriver in WebKitGTK cannot set prefers-reduced-motion',
    touch: 'classic WebDriver in WebKitGTK has no touch input',
    clipboard: 'classic WebDriver in WebKitGTK cannot grant the clipboard',
    downloads: 'MiniBrowser under WebDriver has no download folder to set',
    dialogs: 'classic WebDriver in WebKitGTK does not report beforeunload dialogs',
    recording: 'WebKitGTK\'s video encoder stops the page when asked, so the page offers no Record there',
  },
};

// The longest address each engine opens, in characters: Chromium's 2 MB,
// Firefox's network.standard-url.max-length (1 MB); WebKit's is longer
// than Chromium's.
export const LongestAddress = { chromium: 2 * 1024 * 1024, firefox: 1024 * 1024, webkit: 2 * 1024 * 1024 }[Engine];

// Why this engine cannot run a test that needs feature, or undefined where
// it can: for node:test's skip option.
export function unsupported(feature) {
  return Missing[Engine]?.[feature];
}

function onPath(...names) {
  for (const name of names) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // not this one
    }
  }
  return null;
}

// Run in a page before it loads (open's beforeLoad): window.liveContexts()
// then counts the WebGL contexts the page has made that are not lost.
export function countContexts() {
  const made = [];
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (...args) {
    const context = getContext.apply(this, args);
    if (context !== null && /webgl/.test(args[0]) && !made.includes(context)) {
      made.push(context);
    }
    return context;
  };
  window.liveContexts = () => made.filter((context) => !context.isContextLost()).length;
}

function findChromium() {
  const found = process.env.TIDEWELL_CHROMIUM ?? onPath('chromium', 'chromium-browser', 'google-chrome');
  if (!found) {
    throw new Error('no chromium on PATH (scripts/install-deps web), or set TIDEWELL_CHROMIUM');
  }
  return found;
}

function findFirefox() {
  const found = process.env.TIDEWELL_FIREFOX ?? onPath('firefox-esr', 'firefox');
  if (!found) {
    throw new Error('no firefox-esr on PATH (scripts/install-deps web), or set TIDEWELL_FIREFOX');
  }
  return found;
}

// Where an engine puts every download of its run (Firefox's is set once,
// for the whole browser), the folder each page's downloads are moved to.
let downloadsFolder = null;

async function launch(profile, paced) {
  if (Engine === 'webkit') {
    return launchWebKit();
  }
  if (Engine === 'firefox') {
    downloadsFolder = join(profile, 'downloads');
    mkdirSync(downloadsFolder);
    // Firefox draws WebGL headless only with an X server to ask for GL
    // (scripts/with-xvfb); it then renders in software through Mesa.
    return puppeteer.launch({
      browser: 'firefox',
      executablePath: findFirefox(),
      headless: true,
      userDataDir: profile,
      protocolTimeout: 300000,
      extraPrefsFirefox: {
        'webgl.force-enabled': true,
        // navigator.clipboard.readText without asking, for Copy link's test.
        'dom.events.testing.asyncClipboard': true,
        'browser.download.dir': downloadsFolder,
        'browser.download.folderList': 2,
        'browser.download.useDownloadDir': true,
        'browser.download.always_ask_before_handling_new_types': false,
        'browser.download.start_downloads_in_tmp_dir': false,
        'browser.download.alwaysOpenPanel': false,
        // Animation frames as fast as the page can draw.
        'layout.frame_rate': 0,
      },
    });
  }
  const args = [
    '--headless=new',
    '--use-angle=swiftshader',
    '--enable-unsafe-swiftshader',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--disable-quic',
    // Animation frames as fast as the page can draw, not at the display's rate.
    ...(paced ? [] : ['--disable-frame-rate-limit', '--disable-gpu-vsync']),
  ];
  // Chromium will not start as root with its sandbox on.
  if (process.getuid?.() === 0) {
    args.push('--no-sandbox');
  }
  return puppeteer.launch({ executablePath: findChromium(), userDataDir: profile, args, protocolTimeout: 300000 });
}

// A puppeteer page answers the suites' calls itself; it only has to keep
// its problems.
// Firefox's BiDi input knows a key by the character it types, not by
// puppeteer's name for it.
const KeyNames = { Space: ' ' };

function keepProblems(page) {
  if (Engine === 'firefox') {
    for (const verb of ['press', 'down', 'up']) {
      const pressed = page.keyboard[verb].bind(page.keyboard);
      page.keyboard[verb] = (key, options) => pressed(KeyNames[key] ?? key, options);
    }
  }
  page.problems = [];
  page.lines = [];
  page.on('console', (message) => {
    page.lines.push(message.text());
    if (message.type() === 'error') {
      page.problems.push(`console: ${message.text()}`);
    }
  });
  page.on('pageerror', (error) => page.problems.push(`uncaught: ${error.message}`));
}

// paced: animation frames at the display's rate, as a visitor's browser
// gives them, rather than as fast as the page draws (Chromium).
export async function openBrowser({ paced = false } = {}) {
  const server = await serve(Site);
  const profile = mkdtempSync(join(tmpdir(), `tidewell-${Engine}-`));
  const browser = await launch(profile, paced);
  const base = `http://127.0.0.1:${server.address().port}/`;
  const opened = {
    base: Engine === 'webkit' ? `${(await browser.frontFor(base)).base}/` : base,
    browser,
    // A new page at the site's address plus query (or at an address of its
    // own); problems collects its console errors and uncaught exceptions,
    // lines every console line. beforeLoad runs in the page before any of
    // its own scripts.
    //
    // With quick, each animation frame runs FramesPerQuickTick frames of the
    // loop and draws only the last, for tests that look at the water, the
    // camera or the last picture only.
    async open(query = '', { viewport = { width: 800, height: 1000 }, beforeLoad, quick = false, url, reducedMotion } = {}) {
      const page = await browser.newPage();
      // Loading the page and its WebAssembly, on a slow machine.
      page.setDefaultTimeout(FloorSeconds * 2000);
      await page.setViewport(viewport);
      if (reducedMotion) {
        await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
      }
      if (quick) {
        await page.evaluateOnNewDocument((framesPerTick) => {
          window.tidewellTestHooks = { ...window.tidewellTestHooks, framesPerTick };
        }, FramesPerQuickTick);
      }
      if (beforeLoad) {
        await page.evaluateOnNewDocument(beforeLoad);
      }
      page.quick = quick;
      if (Engine !== 'webkit') {
        keepProblems(page);
      }
      await page.goto(url ?? (/^https?:/.test(query) ? query : base + query));
      return page;
    },
    // Lets the site's pages read the clipboard (Firefox lets them from the
    // start: see its preferences above).
    async allowClipboard() {
      if (Engine === 'chromium') {
        await browser.defaultBrowserContext().overridePermissions(base, ['clipboard-read', 'clipboard-write',
          'clipboard-sanitized-write']);
      }
    },
    async close() {
      await browser.close();
      server.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
  if (Engine !== 'chromium') {
    console.log(`# ${Engine} ${Engine === 'webkit' ? browser.version : await browser.version()}`);
  }
  try {
    await measureFrameRate(opened);
  } catch (error) {
    await opened.close();
    throw error;
  }
  return opened;
}

// How fast this machine draws the page, measured once per browser on the
// default page (800 x 1000, its canvas filling the width); every wait
// below follows from it.
let framesPerSecond = null;
const MeasureSeconds = 2;
// A page that has not even started within this long is broken, not slow.
const FloorSeconds = 60;
// The page's own frames may run this much slower than at the measurement
// (larger canvases, other tests' processes on the same cores).
const Slack = 4;
const FramesPerQuickTick = 250;
const SliceSeconds = 30;

async function measureFrameRate(opened) {
  const page = await opened.open();
  await page.waitForFunction(() => Number(document.body.dataset.frame) >= 1 || document.body.dataset.state === 'error', {
    timeout: FloorSeconds * 1000,
    polling: 10,
  });
  const frameAt = () => page.evaluate(() => Number(document.body.dataset.frame));
  const first = await frameAt();
  const started = performance.now();
  await new Promise((done) => setTimeout(done, MeasureSeconds * 1000));
  const frames = (await frameAt()) - first;
  framesPerSecond = Math.max(frames, 1) / ((performance.now() - started) / 1000);
  console.log(`# this machine draws the page at ${framesPerSecond.toFixed(1)} frames/s`);
  await page.close();
}

// A link's parameters, from its query and its fragment together, as the
// page reads them.
export function linkParams(link) {
  const url = new URL(link);
  return new URLSearchParams(`${url.search.slice(1)}&${url.hash.slice(1)}`);
}

// The link's frames=, where it is one a page can run to.
function frameQuery(page) {
  const frames = Number(linkParams(page.url()).get('frames') ?? NaN);
  return Number.isSafeInteger(frames) && frames > 0 && frames <= 100000 ? frames : null;
}

// Waits, for as long as this machine needs to draw up to frame (quick pages
// far less), until done holds in the page; on a timeout, says why. Past
// that time a page that is still drawing is given longer, up to
// LongestWaitSeconds: on a small machine the other tests running beside
// this one can slow the page well below the rate measured at the start.
// A page that draws nothing for StallSeconds has stopped, not slowed.
const StallSeconds = 60;
const LongestWaitSeconds = 600;

async function waitFor(page, frame, what, done, arg) {
  const drawn = page.quick ? Math.ceil(frame / FramesPerQuickTick) : frame;
  const seconds = FloorSeconds + (Slack * drawn) / framesPerSecond;
  const started = performance.now();
  const deadline = started + seconds * 1000;
  const seen = () => shown(page).catch(() => ({}));
  let lastFrame = (await seen()).frame;
  let lastProgress = started;
  // In slices, each well inside the browser's protocol timeout, which a
  // single long wait would run into on a slow machine.
  for (;;) {
    try {
      await page.waitForFunction(done, { timeout: SliceSeconds * 1000, polling: 20 }, arg);
      return shown(page);
    } catch (error) {
      if (error.name !== 'TimeoutError') {
        throw error;
      }
    }
    const now = performance.now();
    const shownNow = await seen();
    if (shownNow.frame !== lastFrame) {
      lastFrame = shownNow.frame;
      lastProgress = now;
    }
    const drawing = now - lastProgress < StallSeconds * 1000;
    if (now < deadline || (drawing && now - started < LongestWaitSeconds * 1000)) {
      continue;
    }
    const waited = (now - started) / 1000;
    throw new Error(
      `${what}: the page drew ${framesPerSecond.toFixed(1)} frames/s at the start of the run, so frame ${frame} ` +
        `would take ${(drawn / framesPerSecond).toFixed(0)} s; gave up after ${waited.toFixed(0)} s at frame ` +
        `${shownNow.frame} (${shownNow.state})` +
        (drawing ? '' : `, having drawn nothing for ${((now - lastProgress) / 1000).toFixed(0)} s`),
    );
  }
}

// Waits until the page has stopped or failed, then returns its data-*
// attributes and its message. A page without frames= stops by itself only
// through its key script, which tests keep to the first few hundred frames.
export function settle(page) {
  const frame = frameQuery(page) ?? 1000;
  return waitFor(page, frame, 'the page did not stop', () => ['stopped', 'error'].includes(document.body.dataset.state));
}

// Waits until the running page has drawn frame.
export function waitForFrame(page, frame) {
  return waitFor(
    page,
    frame,
    `the page did not reach frame ${frame}`,
    (frame) => document.body.dataset.state !== 'loading' && Number(document.body.dataset.frame) >= frame,
    frame,
  );
}

// Waits until the page has drawn frame or has stopped before it.
export function waitForFrameOrStop(page, frame) {
  return waitFor(
    page,
    frame,
    `the page neither reached frame ${frame} nor stopped`,
    (frame) => ['stopped', 'error'].includes(document.body.dataset.state) || Number(document.body.dataset.frame) >= frame,
    frame,
  );
}

export function shown(page) {
  return page.evaluate(() => ({ ...document.body.dataset, message: document.getElementById('status').textContent }));
}

// The page's frame, state, water and camera (and, asked for, its shared
// link), read at one moment.
export function snapshot(page, { link = false } = {}) {
  return page.evaluate((withLink) => ({
    frame: document.body.dataset.frame,
    state: document.body.dataset.state,
    checksum: window.tidewell.checksum(),
    view: window.tidewell.viewState(),
    ...(withLink ? { link: window.tidewell.shareLink() } : {}),
  }), link);
}

// Lets the page's downloads go into folder, which this makes.
export async function allowDownloads(page, folder) {
  mkdirSync(folder, { recursive: true });
  if (Engine === 'chromium') {
    const session = await page.createCDPSession();
    await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder });
  }
  // Firefox's one folder for the whole browser: what an earlier page
  // downloaded and nobody took is cleared, once it is complete, so that
  // what comes next is this page's.
  if (downloadsFolder !== null) {
    for (let tries = 0; readdirSync(downloadsFolder).some((file) => file.endsWith('.part')) && tries < 100; ++tries) {
      await new Promise((done) => setTimeout(done, 100));
    }
    for (const file of readdirSync(downloadsFolder)) {
      rmSync(join(downloadsFolder, file), { force: true });
    }
  }
}

// The name of the file in folder that matches pattern, once there is one:
// Chromium gives a download its name only once it is complete; Firefox
// puts it in its own folder, empty beside a .part file until then, and it
// is moved into folder from there.
export async function downloaded(folder, pattern) {
  for (let tries = 0; ; ++tries) {
    if (downloadsFolder !== null) {
      const files = readdirSync(downloadsFolder);
      // Firefox makes the file empty at the start and fills it from its .part.
      const busy = files.some((file) => file.endsWith('.part'));
      for (const file of files.filter((file) => !busy && pattern.test(file))) {
        if (statSync(join(downloadsFolder, file)).size > 0) {
          renameSync(join(downloadsFolder, file), join(folder, file));
        }
      }
    }
    const files = readdirSync(folder);
    const found = files.find((file) => pattern.test(file));
    if (found) {
      return found;
    }
    if (tries >= 600) {
      throw new Error(`nothing like ${pattern} downloaded into ${folder}, only ${JSON.stringify(files)}`);
    }
    await new Promise((done) => setTimeout(done, 100));
  }
}
