// What every web test needs: the site on a free port of 127.0.0.1, headless
// Chromium from PATH (or TIDEWELL_CHROMIUM) rendering WebGL in software, and
// pages whose console errors and uncaught exceptions are kept.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import puppeteer from 'puppeteer-core';
import { serve } from '../../web/serve.mjs';

export const Site = resolve(process.env.TIDEWELL_SITE ?? 'build-web');
export const NativeBuild = resolve(process.env.TIDEWELL_BUILD ?? 'build');

function findChromium() {
  if (process.env.TIDEWELL_CHROMIUM) {
    return process.env.TIDEWELL_CHROMIUM;
  }
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // not this one
    }
  }
  throw new Error('no chromium on PATH (scripts/install-deps web), or set TIDEWELL_CHROMIUM');
}

export async function openBrowser() {
  const server = await serve(Site);
  const profile = mkdtempSync(join(tmpdir(), 'tidewell-chromium-'));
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
    '--disable-frame-rate-limit',
    '--disable-gpu-vsync',
  ];
  // Chromium will not start as root with its sandbox on.
  if (process.getuid?.() === 0) {
    args.push('--no-sandbox');
  }
  const browser = await puppeteer.launch({
    executablePath: findChromium(),
    userDataDir: profile,
    args,
    protocolTimeout: 120000,
  });
  const base = `http://127.0.0.1:${server.address().port}/`;
  return {
    base,
    browser,
    // A new page at the site's address plus query; problems collects its
    // console errors and uncaught exceptions. beforeLoad runs in the page
    // before any of its own scripts.
    async open(query = '', { viewport = { width: 800, height: 1000 }, beforeLoad } = {}) {
      const page = await browser.newPage();
      await page.setViewport(viewport);
      if (beforeLoad) {
        await page.evaluateOnNewDocument(beforeLoad);
      }
      page.problems = [];
      page.on('console', (message) => {
        if (message.type() === 'error') {
          page.problems.push(`console: ${message.text()}`);
        }
      });
      page.on('pageerror', (error) => page.problems.push(`uncaught: ${error.message}`));
      await page.goto(base + query);
      return page;
    },
    async close() {
      await browser.close();
      server.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Waits until the page has stopped or failed, then returns its data-*
// attributes and its message.
export async function settle(page, timeout = 120000) {
  await page.waitForFunction(() => ['stopped', 'error'].includes(document.body.dataset.state), {
    timeout,
    polling: 20,
  });
  return shown(page);
}

// Waits until the running page has drawn frame.
export async function waitForFrame(page, frame, timeout = 60000) {
  await page.waitForFunction(
    (frame) => document.body.dataset.state !== 'loading' && Number(document.body.dataset.frame) >= frame,
    { timeout, polling: 10 },
    frame,
  );
  return shown(page);
}

export function shown(page) {
  return page.evaluate(() => ({ ...document.body.dataset, message: document.getElementById('status').textContent }));
}
