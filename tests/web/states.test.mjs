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

test('a drop or a key updates the open link box at once: at frame 0, and paused on a frame sought back to',
  async () => {
  const page = await browser.open();
  await waitForFrame(page, 12);
  await page.evaluate(() => window.tidewell.pause());
  await page.evaluate(() => window.tidewell.seek(0));
  await page.click('#share');
  await page.waitForFunction(() => document.getElementById('copied').textContent !== '');
  assert.equal((await linkBox(page)).link, browser.base);
  // The water's middle, where the still surface lies on the first picture.
  const drop = async () => {
    const box = await (await page.$('#tidewell')).boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height * 0.6);
  };
  // At frame 0 a link has no frames= and runs on: the drop is in it.
  await drop();
  const atZero = await linkBox(page);
  assert.match(atZero.link, /#drops=0:\d+x\d+$/);
  assert.deepEqual([atZero.link, atZero.says], [atZero.now, 'The link to frame 0, where the water is paused: ' +
    'Copy link copies it.']);
  // A key, paused, moves the camera and shows no new frame; it is in the
  // link to frame 0 all the same, and a key the water ignores changes
  // nothing.
  await page.focus('#tidewell');
  await page.keyboard.press('w');
  await page.keyboard.press('Q');
  const keyed = await linkBox(page);
  assert.equal(keyed.link, keyed.now);
  assert.deepEqual([linkParams(keyed.link).get('keys'), linkParams(keyed.link).get('drops')],
    ['0:w', linkParams(atZero.link).get('drops')]);

  // Paused on frame 3 of a flight that went further: the drop forgets what
  // came after, so the time line ends there; the link to frame 3 holds the
  // drops before it, and this one, which falls in frame 4, after a step.
  await page.evaluate(() => window.tidewell.play());
  await waitForFrame(page, 12);
  await page.evaluate(() => window.tidewell.pause());
  await page.evaluate(() => window.tidewell.seek(3));
  const seekMax = () => page.$eval('#seek', (seek) => Number(seek.max));
  assert.ok(await seekMax() >= 12);
  await drop();
  assert.equal(await seekMax(), 3);
  const paused = await linkBox(page);
  assert.equal(paused.link, paused.now);
  assert.equal(linkParams(paused.link).get('frames'), '3');
  await page.evaluate(() => window.tidewell.step());
  const stepped = await linkBox(page);
  assert.equal(stepped.link, stepped.now);
  assert.match(linkParams(stepped.link).get('drops'), /^0:\d+x\d+,3:\d+x\d+$/);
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
