// Firefox for the tests that replay a link in a second engine: Debian's
// firefox-esr (or TIDEWELL_FIREFOX) through puppeteer's WebDriver BiDi, on
// the X display the test runs under (scripts/with-xvfb): headless Firefox
// here has no WebGL, and on a display it draws WebGL with Mesa.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { serve } from '../../web/serve.mjs';
import { Site } from './browser.mjs';
import { puppeteer } from './packages.mjs';

function findFirefox() {
  if (process.env.TIDEWELL_FIREFOX) {
    return process.env.TIDEWELL_FIREFOX;
  }
  for (const name of ['firefox-esr', 'firefox']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // not this one
    }
  }
  throw new Error('no firefox-esr on PATH (scripts/install-deps web), or set TIDEWELL_FIREFOX');
}

// Firefox on the site, served on a free port; open(link) is a new page at
// the site's address plus link; close() ends both.
export async function openFirefox() {
  if (!process.env.DISPLAY) {
    throw new Error('Firefox draws WebGL only on an X display here: run the test under scripts/with-xvfb');
  }
  const server = await serve(Site);
  const profile = mkdtempSync(join(tmpdir(), 'tidewell-firefox-'));
  let browser;
  try {
    browser = await puppeteer.launch({
      browser: 'firefox',
      executablePath: findFirefox(),
      headless: false,
      userDataDir: profile,
      protocolTimeout: 300000,
      // No first-run pages, updates or reports to anywhere.
      extraPrefsFirefox: {
        'app.update.enabled': false,
        'datareporting.policy.dataSubmissionEnabled': false,
        'browser.shell.checkDefaultBrowser': false,
      },
    });
  } catch (error) {
    server.close();
    rmSync(profile, { recursive: true, force: true });
    throw error;
  }
  const base = `http://127.0.0.1:${server.address().port}/`;
  return {
    async open(link) {
      const page = await browser.newPage();
      await page.goto(base + link);
      return page;
    },
    async close() {
      await browser.close();
      server.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
