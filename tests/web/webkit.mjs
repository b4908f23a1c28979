// WebKitGTK for the web tests: its MiniBrowser driven by WebKitWebDriver
// over classic WebDriver (selenium-webdriver), behind pages that answer the
// calls the suites make of a puppeteer page. Classic WebDriver has no
// scripts run before a page's own and no console events, so every page is
// fetched through a small proxy that puts one script at the top of each
// HTML document: it runs the page's before-load scripts (handed over in
// window.name, which a tab keeps across its loads of one origin) and keeps
// the page's console errors and uncaught exceptions for the driver.
import { spawn } from 'node:child_process';
import { request as httpRequest, createServer } from 'node:http';
import { createServer as createNetServer } from 'node:net';
import { existsSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { selenium } from './packages.mjs';

// Debian keeps MiniBrowser in the library folder of the machine's triplet.
function findMiniBrowser() {
  if (process.env.TIDEWELL_MINIBROWSER) {
    return process.env.TIDEWELL_MINIBROWSER;
  }
  const found = readdirSync('/usr/lib')
    .map((folder) => join('/usr/lib', folder, 'webkit2gtk-4.1', 'MiniBrowser'))
    .find((path) => existsSync(path));
  if (!found) {
    throw new Error('no /usr/lib/*/webkit2gtk-4.1/MiniBrowser (scripts/install-deps web), or set TIDEWELL_MINIBROWSER');
  }
  return found;
}
const Driver = process.env.TIDEWELL_WEBKIT_DRIVER ?? 'WebKitWebDriver';
// The longest a script may run in the page: the suites' own waits are shorter.
const ScriptSeconds = 600;
const NameKey = 'tidewell-driver';

// What the proxy puts first in every HTML document.
const Prelude = `<script>(() => {
  const problems = JSON.parse(sessionStorage.getItem('${NameKey}') ?? '[]');
  const keep = (problem) => {
    problems.push(problem);
    sessionStorage.setItem('${NameKey}', JSON.stringify(problems));
  };
  window.__tidewellProblems = () => {
    sessionStorage.removeItem('${NameKey}');
    return problems.splice(0);
  };
  const error = console.error.bind(console);
  console.error = (...args) => {
    keep('console: ' + args.map(String).join(' '));
    error(...args);
  };
  // Uncaught exceptions, as puppeteer reports them: an error event with no
  // error thrown (the browser's own word that a ResizeObserver loop was cut
  // short) is none.
  window.addEventListener('error', (event) => event.error != null && keep('uncaught: ' + (event.error.message ?? event.error)));
  window.addEventListener('unhandledrejection', (event) => keep('uncaught: ' + (event.reason?.message ?? event.reason)));
  let handed = {};
  try {
    handed = JSON.parse(window.name)['${NameKey}'] ?? {};
  } catch {
    // a tab the driver did not prepare
  }
  for (const [source, args] of handed.preloads ?? []) {
    (0, eval)('(' + source + ')')(...args);
  }
})();</script>`;

function freePort() {
  return new Promise((done, fail) => {
    const probe = createNetServer();
    probe.once('error', fail);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => done(port));
    });
  });
}

// A proxy on a port of its own in front of origin; offline, it drops every
// connection, as a network that is gone would.
async function proxy(origin) {
  const target = new URL(origin);
  const front = createServer((incoming, outgoing) => {
    if (front.offline) {
      incoming.socket.destroy();
      return;
    }
    const forward = httpRequest(
      { host: target.hostname, port: target.port, path: incoming.url, method: incoming.method, headers: incoming.headers },
      (answer) => {
        const html = /^text\/html/.test(answer.headers['content-type'] ?? '');
        if (!html) {
          outgoing.writeHead(answer.statusCode, answer.headers);
          answer.pipe(outgoing);
          return;
        }
        const parts = [];
        answer.on('data', (part) => parts.push(part));
        answer.on('end', () => {
          const body = Buffer.concat(parts).toString('utf8');
          const at = body.search(/<head[^>]*>/i);
          const end = at < 0 ? 0 : at + body.slice(at).indexOf('>') + 1;
          const headers = { ...answer.headers };
          delete headers['content-length'];
          outgoing.writeHead(answer.statusCode, headers);
          outgoing.end(body.slice(0, end) + Prelude + body.slice(end));
        });
      },
    );
    forward.on('error', () => incoming.socket.destroy());
    incoming.pipe(forward);
  });
  await new Promise((done) => front.listen(0, '127.0.0.1', done));
  front.base = `http://127.0.0.1:${front.address().port}`;
  return front;
}

const Keys = {
  Escape: '\uE00C',
  Enter: '\uE007',
  Space: ' ',
  Tab: '\uE004',
  Backspace: '\uE003',
  ArrowLeft: '\uE012',
  ArrowUp: '\uE013',
  ArrowRight: '\uE014',
  ArrowDown: '\uE015',
  Shift: '\uE008',
};
const key = (name) => Keys[name] ?? name;

// The script that runs a serialised function in the page, awaits it and
// hands back its value, or its error's message, and the problems kept since.
const Runner = `const [source, args, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
const problems = () => (window.__tidewellProblems ? window.__tidewellProblems() : []);
Promise.resolve().then(() => (0, eval)('(' + source + ')')(...args)).then(
  (value) => done({ value: value === undefined ? { undefined: true } : value, problems: problems() }),
  (error) => done({ error: String(error?.message ?? error), problems: problems() }));`;

class Page {
  constructor(browser, handle) {
    this.browser = browser;
    this.handle = handle;
    this.problems = [];
    this.preloads = [];
    this.timeout = 30000;
    this.keyboard = {
      press: (name) => this.actions((actions) => actions.keyDown(key(name)).keyUp(key(name))),
      type: (text) => this.actions((actions) => actions.sendKeys(...[...text].map(key))),
      down: (name) => this.actions((actions) => actions.keyDown(key(name))),
      up: (name) => this.actions((actions) => actions.keyUp(key(name))),
    };
    const at = (x, y) => ({ x: Math.round(x), y: Math.round(y), origin: selenium.Origin.VIEWPORT });
    this.mouse = {
      move: (x, y) => this.actions((actions) => actions.move(at(x, y))),
      down: () => this.actions((actions) => actions.press()),
      up: () => this.actions((actions) => actions.release()),
      click: (x, y) => this.actions((actions) => actions.move(at(x, y)).press().release()),
    };
  }

  // Runs what on this page's tab, one command at a time across the browser.
  command(what) {
    return this.browser.serially(async () => {
      const driver = this.browser.driver;
      if (this.browser.current !== this.handle) {
        await driver.switchTo().window(this.handle);
        this.browser.current = this.handle;
      }
      return what(driver);
    });
  }

  actions(build) {
    return this.command((driver) => build(driver.actions({ async: true })).perform());
  }

  setDefaultTimeout(milliseconds) {
    this.timeout = milliseconds;
  }

  async evaluate(fn, ...args) {
    const source = typeof fn === 'function' ? fn.toString() : `() => (${fn})`;
    const result = await this.command((driver) => driver.executeAsyncScript(Runner, source, args));
    this.problems.push(...(result.problems ?? []));
    if ('error' in result) {
      throw new Error(result.error);
    }
    return result.value?.undefined === true ? undefined : result.value;
  }

  $eval(selector, fn, ...args) {
    return this.evaluate(
      (selector, source, args) => {
        const element = document.querySelector(selector);
        if (element === null) {
          throw new Error(`no element matches ${selector}`);
        }
        return (0, eval)(`(${source})`)(element, ...args);
      },
      selector,
      fn.toString(),
      args,
    );
  }

  $$eval(selector, fn, ...args) {
    return this.evaluate(
      (selector, source, args) => (0, eval)(`(${source})`)([...document.querySelectorAll(selector)], ...args),
      selector,
      fn.toString(),
      args,
    );
  }

  async waitForFunction(fn, { timeout = this.timeout, polling = 100 } = {}, ...args) {
    const deadline = performance.now() + timeout;
    for (;;) {
      const value = await this.evaluate(fn, ...args);
      if (value) {
        return value;
      }
      if (performance.now() > deadline) {
        const error = new Error(`waiting failed: ${timeout} ms exceeded`);
        error.name = 'TimeoutError';
        throw error;
      }
      await new Promise((done) => setTimeout(done, typeof polling === 'number' ? polling : 20));
    }
  }

  // As puppeteer's: the select's options with these values chosen, then its
  // input and change events, as a visitor's choice sends them.
  select(selector, ...values) {
    return this.evaluate(
      (selector, values) => {
        const element = document.querySelector(selector);
        if (element === null) {
          throw new Error(`no element matches ${selector}`);
        }
        for (const option of element.options) {
          option.selected = values.includes(option.value);
        }
        element.dispatchEvent(new Event('input', { bubbles: true }));
        element.dispatchEvent(new Event('change', { bubbles: true }));
        return [...element.selectedOptions].map((option) => option.value);
      },
      selector,
      values,
    );
  }

  waitForSelector(selector, options) {
    return this.waitForFunction((selector) => document.querySelector(selector) !== null, options, selector);
  }

  // The page's preloads go with the tab: set on a page of the target's
  // origin (the proxy's own blank page), then kept in window.name.
  async goto(url) {
    const front = await this.browser.frontFor(url);
    this.front = front;
    const target = new URL(url);
    const through = `${front.base}${target.pathname}${target.search}${target.hash}`;
    const preloads = this.preloads;
    await this.command(async (driver) => {
      await driver.get(`${front.base}/__tidewell-driver-blank`);
      await driver.executeScript(
        (name, preloads) => {
          window.name = JSON.stringify({ [name]: { preloads } });
        },
        NameKey,
        preloads,
      );
      await driver.get(through);
    });
    this.address = through;
  }

  async reload() {
    await this.command((driver) => driver.navigate().refresh());
  }

  url() {
    return this.address;
  }

  async evaluateOnNewDocument(fn, ...args) {
    this.preloads.push(typeof fn === 'function' ? [fn.toString(), args] : [`() => { ${fn}; }`, []]);
  }

  async setViewport({ width, height }) {
    // The window holds the browser's own bars too, and takes its new size a
    // moment after it is asked: set, measure until it has settled, set again.
    await this.command(async (driver) => {
      const window = driver.manage().window();
      const inner = () => driver.executeScript(() => [window.innerWidth, window.innerHeight]);
      let asked = { width, height };
      await window.setRect(asked);
      for (let tries = 0; tries < 100; ++tries) {
        await new Promise((done) => setTimeout(done, 20));
        const [innerWidth, innerHeight] = await inner();
        if (innerWidth === width && innerHeight === height) {
          return;
        }
        const outer = await window.getRect();
        if (outer.width === asked.width && outer.height === asked.height) {
          asked = { width: outer.width + width - innerWidth, height: outer.height + height - innerHeight };
          await window.setRect(asked);
        }
      }
      throw new Error(`MiniBrowser did not take a viewport of ${width} x ${height}: ${await inner()}`);
    });
  }

  async setOfflineMode(offline) {
    this.front.offline = offline;
  }

  click(selector) {
    return this.command((driver) => driver.findElement(selenium.By.css(selector)).click());
  }

  type(selector, text) {
    return this.command((driver) => driver.findElement(selenium.By.css(selector)).sendKeys(text));
  }

  focus(selector) {
    return this.evaluate((selector) => document.querySelector(selector).focus(), selector);
  }

  async screenshot({ path } = {}) {
    const shot = Buffer.from(await this.command((driver) => driver.takeScreenshot()), 'base64');
    if (path) {
      writeFileSync(path, shot);
    }
    return shot;
  }

  async close() {
    await this.command(async (driver) => {
      await driver.close();
      await driver.switchTo().window(this.browser.home);
      this.browser.current = this.browser.home;
    });
  }
}

// MiniBrowser under the X server in DISPLAY, one tab per page.
export async function launchWebKit() {
  if (!process.env.DISPLAY) {
    throw new Error('WebKitGTK needs an X server: run the WebKit tests under scripts/with-xvfb');
  }
  const port = await freePort();
  const driverProcess = spawn(Driver, [`--port=${port}`, '--host=127.0.0.1'], { stdio: ['ignore', 'ignore', 'inherit'] });
  const exited = new Promise((done) => driverProcess.once('exit', done));
  const capabilities = new selenium.Capabilities({
    browserName: 'MiniBrowser',
    'webkitgtk:browserOptions': { binary: findMiniBrowser(), args: ['--automation'] },
  });
  let driver = null;
  for (let tries = 0; driver === null; ++tries) {
    try {
      driver = await new selenium.Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(capabilities).build();
    } catch (error) {
      if (tries >= 50 || driverProcess.exitCode !== null) {
        driverProcess.kill();
        throw new Error(`${Driver} did not start MiniBrowser: ${error.message}`);
      }
      await new Promise((done) => setTimeout(done, 100));
    }
  }
  await driver.manage().setTimeouts({ script: ScriptSeconds * 1000, pageLoad: ScriptSeconds * 1000 });
  const fronts = new Map();
  let queue = Promise.resolve();
  const browser = {
    driver,
    home: await driver.getWindowHandle(),
    current: null,
    version: (await driver.getCapabilities()).get('browserVersion'),
    serially(what) {
      const run = queue.then(what);
      queue = run.catch(() => {});
      return run;
    },
    async frontFor(url) {
      const { origin } = new URL(url);
      if ([...fronts.values()].some((front) => front.base === origin)) {
        return [...fronts.values()].find((front) => front.base === origin);
      }
      if (!fronts.has(origin)) {
        fronts.set(origin, await proxy(origin));
      }
      return fronts.get(origin);
    },
    async newPage() {
      const handle = await browser.serially(async () => {
        await driver.switchTo().newWindow('window');
        const opened = await driver.getWindowHandle();
        browser.current = opened;
        return opened;
      });
      return new Page(browser, handle);
    },
    async close() {
      await driver.quit().catch(() => {});
      for (const front of fronts.values()) {
        front.close();
        front.closeAllConnections();
      }
      driverProcess.kill();
      await exited;
    },
  };
  browser.current = browser.home;
  return browser;
}
