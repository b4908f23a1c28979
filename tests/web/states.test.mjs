// What the page shows follows what the water does: the link box, once
// shown, holds the link of the moment the water stopped or paused, and
// goes with a restart; a link that cannot start the water says what is
// wrong and offers the plain water; a flight pasted over the page's own
// address starts; a page opened as a file says to serve it.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { Site, linkParams, openBrowser, settle, shown, waitForFrame } from './browser.mjs';

let browser;
before(async () => {
  browser = await openBrowser();
  await browser.browser.defaultBrowserContext().overridePermissions(browser.base, ['clipboard-read', 'clipboard-write',
    'clipboard-sanitized-write']);
});
after(() => browser?.close());

// The link box: hidden or not, the link in it, what it says of it.
const linkBox = (page) => page.evaluate(() => ({
  hidden: document.querySelector('.shared').hidden,
  link: document.getElementById('link').value,
  says: document.getElementById('copied').textContent,
  now: window.tidewell.shareLink(),
}));

test('the link box follows the flight: kept while the water runs, the stopped or paused link after, gone on restart',
  async () => {
  const page = await browser.open();
  const { frame } = await waitForFrame(page, 20);
  await page.click('#share');
  await page.waitForFunction(() => document.getElementById('copied').textContent !== '');
  const copied = await linkBox(page);
  const at = linkParams(copied.link).get('frames');
  assert.ok(Number(at) >= Number(frame), copied.link);
  assert.equal(copied.says, `Copied: the link to frame ${at}.`);
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), copied.link);
  // Running on, it still holds the link copied, which names its frame.
  await waitForFrame(page, Number(at) + 10);
  assert.deepEqual((({ link, says }) => ({ link, says }))(await linkBox(page)), { link: copied.link, says: copied.says });

  // Esc: the box holds the stopped flight's link, not yet copied.
  await page.focus('#tidewell');
  await page.keyboard.press('Escape');
  const stopped = await settle(page);
  const afterEsc = await linkBox(page);
  assert.equal(afterEsc.hidden, false);
  assert.equal(afterEsc.link, afterEsc.now);
  assert.equal(linkParams(afterEsc.link).get('frames'), stopped.frame);
  assert.match(linkParams(afterEsc.link).get('keys'), /\\e$/);
  assert.equal(afterEsc.says, `The link to frame ${stopped.frame}, where the water stopped: Copy link copies it.`);

  // Sought back into, paused: that frame's link.
  await page.evaluate(() => window.tidewell.seek(5));
  const sought = await linkBox(page);
  assert.equal(linkParams(sought.link).get('frames'), '5');
  assert.equal(sought.link, sought.now);
  assert.match(sought.says, /^The link to frame 5, where the water is paused/);

  await page.click('#restart');
  assert.equal((await linkBox(page)).hidden, true);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('a link that cannot start the water says what is wrong, and Restart opens the plain water', async () => {
  for (const query of ['#frames=x', '?keys=12']) {
    const page = await browser.open(query);
    const failed = await settle(page);
    assert.equal(failed.state, 'error');
    assert.match(failed.message, /^This link cannot start the water: .+\. Restart opens the water without it\.$/);
    assert.equal(await page.$eval('#restart', (button) => button.disabled), false);
    await Promise.all([page.waitForNavigation(), page.click('#restart')]);
    assert.equal(page.url(), browser.base);
    assert.equal((await waitForFrame(page, 2)).state, 'running');
    assert.deepEqual(page.problems, [], query);
    await page.close();
  }
});

test('a flight pasted over the page\'s own address starts, though only the fragment changed', async () => {
  const page = await browser.open('#keys=1:w');
  await waitForFrame(page, 2);
  await Promise.all([page.waitForNavigation(), page.evaluate(() => {
    window.location.hash = 'frames=4';
  })]);
  const now = await settle(page);
  assert.deepEqual([now.state, now.frame], ['stopped', '4']);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('opened as a file, the page says to serve it', async () => {
  const page = await browser.browser.newPage();
  const problems = [];
  page.on('console', (message) => message.type() === 'error' && problems.push(message.text()));
  await page.goto(`file://${join(Site, 'index.html')}`);
  await page.waitForFunction(() => document.body.dataset.state === 'error');
  const { message } = await shown(page);
  assert.match(message, /opened as a file.*make serve-web/);
  // The browser's own refusal of the module, and nothing else.
  assert.ok(problems.every((problem) => /CORS|Failed to load|ERR_FAILED/.test(problem)), problems.join('\n'));
  await page.close();
});
