// The page's keys and buttons move the camera exactly as the desktop's
// keyboard handler does (the camera's floats and Mesa's matrices from the
// native build, bit for bit); Esc stops the water; the picture keeps its
// shape at any size; the water pauses while the page is hidden.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { NativeBuild, openBrowser, settle, shown, waitForFrame } from './browser.mjs';

let browser;
before(async () => {
  browser = await openBrowser();
});
after(() => browser?.close());

function desktop(keys, width, height) {
  return execFileSync(join(NativeBuild, 'tests/web/tidewell-view-oracle'), [keys, String(width), String(height)], {
    encoding: 'utf8',
    timeout: 60000,
  }).trim();
}

// The page's drawing buffer, whose shape the desktop's projection takes.
const bufferOf = (page) => page.$eval('#tidewell', (canvas) => [canvas.width, canvas.height]);

// The camera now, and the matrices of a frame drawn after it moved.
async function viewAfterNextFrames(page) {
  const { frame } = await shown(page);
  await waitForFrame(page, Number(frame) + 2);
  return page.evaluate(() => window.tidewell.viewState());
}

// Pressed one at a time; after each the camera must be the desktop's after
// the same keys. Upper-case letters, digits and keys that are not
// characters leave it where it was. (Space and . are the page's, for time:
// time.test.mjs.)
const Presses = [
  ['w', 'w'], ['a', 'a'], ['w', 'w'], ['x', 'x'], ['s', 's'], ['d', 'd'], ['d', 'd'], ['y', 'y'], ['y', 'y'],
  ['c', 'c'], ['v', 'v'], ['v', 'v'], ['r', 'r'], ['f', 'f'], ['r', 'r'],
  ['A', 'A'], ['W', 'W'], ['X', 'X'], ['1', '1'], ['ArrowUp', ''], ['Shift', ''], ['Enter', '\r'],
];

test('every key moves the camera as the desktop does; upper case and other keys do nothing', async () => {
  const page = await browser.open();
  await waitForFrame(page, 1);
  const size = await bufferOf(page);
  assert.equal(await viewAfterNextFrames(page), desktop('', ...size), 'the start placement');
  let typed = '';
  for (const [key, code] of Presses) {
    await page.keyboard.press(key);
    typed += code;
    assert.equal(await viewAfterNextFrames(page), desktop(typed, ...size), `after ${JSON.stringify(typed)}`);
  }
  assert.equal((await shown(page)).state, 'running');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('Ctrl, Alt and Meta combinations are the browser\'s and never reach the water', async () => {
  const page = await browser.open();
  await waitForFrame(page, 1);
  for (const modifier of ['Control', 'Alt', 'Meta']) {
    for (const key of 'ads') {
      await page.keyboard.down(modifier);
      await page.keyboard.press(key);
      await page.keyboard.up(modifier);
    }
  }
  assert.equal(await viewAfterNextFrames(page), desktop('', ...(await bufferOf(page))));
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('each button does what its key does', async () => {
  const page = await browser.open();
  await waitForFrame(page, 1);
  const size = await bufferOf(page);
  const buttons = await page.$$eval('button[data-key]', (all) => all.map((b) => b.dataset.key));
  assert.deepEqual([...buttons].sort(), [...'acdfrsvwxy']);
  let typed = '';
  for (const key of 'wawxsddyycvvrfr') {
    await page.click(`button[data-key="${key}"]`);
    typed += key;
    assert.equal(await viewAfterNextFrames(page), desktop(typed, ...size), `after the buttons ${typed}`);
  }
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('Esc stops the water, says how to start again, and nothing moves after it', async () => {
  const page = await browser.open();
  await waitForFrame(page, 100);
  await page.keyboard.press('w');
  await viewAfterNextFrames(page);
  await page.keyboard.press('Escape');
  const stopped = await settle(page);
  assert.equal(stopped.state, 'stopped');
  assert.match(stopped.message, /Esc/);
  assert.match(stopped.message, /[Rr]eload/);
  const view = await page.evaluate(() => window.tidewell.viewState());
  await page.keyboard.press('w');
  await page.click('button[data-key="a"]').catch(() => {});
  await new Promise((done) => setTimeout(done, 300));
  assert.deepEqual(await shown(page), stopped, 'no frame after Esc');
  assert.equal(await page.evaluate(() => window.tidewell.viewState()), view);
  assert.ok(await page.$eval('button[data-key="w"]', (b) => b.disabled));
  // Reloading starts the water again from the start, with the camera where
  // the program places it.
  await page.reload();
  const again = await waitForFrame(page, 1);
  assert.equal(again.state, 'running');
  assert.ok(Number(again.frame) < Number(stopped.frame), `frame ${again.frame} after the reload`);
  assert.equal(await viewAfterNextFrames(page), desktop('', ...(await bufferOf(page))));
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('Esc in the key script stops the water after that frame', async () => {
  const page = await browser.open(`?keys=${encodeURIComponent('7:w\\ew')}`);
  const stopped = await settle(page);
  assert.deepEqual([stopped.state, stopped.frame], ['stopped', '7']);
  // The w before Esc counts, the one after it does not. (The last frame
  // was drawn before both: only the camera has moved.)
  const camera = (view) => view.split(' ').slice(0, 10).join(' ');
  assert.equal(camera(await page.evaluate(() => window.tidewell.viewState())), camera(desktop('w', 600, 600)));
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the perspective follows the canvas undistorted, and a narrow window scales the whole picture', async () => {
  const page = await browser.open('?size=1200x600', { viewport: { width: 500, height: 800 } });
  await waitForFrame(page, 1);
  assert.equal(await viewAfterNextFrames(page), desktop('', 1200, 600));
  const box = await page.$eval('#tidewell', (c) => {
    const r = c.getBoundingClientRect();
    return { width: c.width, height: c.height, shownWidth: r.width, shownHeight: r.height };
  });
  assert.deepEqual([box.width, box.height], [1200, 600]);
  assert.ok(box.shownWidth <= 500, `shown ${box.shownWidth} wide in a 500 wide window`);
  assert.ok(Math.abs(box.shownWidth / box.shownHeight - 2) < 0.01, `shown ${box.shownWidth} x ${box.shownHeight}`);
  // Whoever resizes the canvas gets the reshape handler's projection.
  await page.$eval('#tidewell', (c) => {
    c.width = 300;
    c.height = 700;
  });
  assert.equal(await viewAfterNextFrames(page), desktop('', 300, 700));
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('one step per animation frame, none while the page is hidden', async () => {
  // Counts the animation frames the page is called back for while it is
  // shown.
  const countFrames = () => {
    window.framesCalledBack = 0;
    const request = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) =>
      request((time) => {
        window.framesCalledBack += document.hidden ? 0 : 1;
        callback(time);
      });
  };
  const page = await browser.open('?frames=60', { beforeLoad: countFrames });
  await waitForFrame(page, 10);
  // Hidden as the browser reports a page in a background tab.
  await page.evaluate(() => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await new Promise((done) => setTimeout(done, 100));
  const hidden = Number((await shown(page)).frame);
  await new Promise((done) => setTimeout(done, 400));
  assert.equal(Number((await shown(page)).frame), hidden, 'no steps while hidden');
  await page.evaluate(() => {
    delete document.hidden;
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await waitForFrame(page, hidden + 5);
  const { frame, state } = await settle(page);
  assert.equal(state, 'stopped');
  // The page's own frame callbacks: one per step, none skipped or doubled.
  assert.equal(await page.evaluate(() => window.framesCalledBack), Number(frame));
  assert.deepEqual(page.problems, []);
  await page.close();
});
