// The link the page shares replays the flight: a flight of keys and buttons
// pressed at random frames, loaded from its link, ends at the same frame
// with the same water and the same camera and matrices, and the capture
// tool draws that frame from the link's frames= and keys=. Restart runs the
// link again from frame 0 without a reload, and a held button repeats its
// move until it is let go.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  linkParams, openBrowser, runCapture, settle, shown, snapshot, unsupported, waitForFrame, waitForFrameOrStop,
} from './browser.mjs';
import { Levels, Threshold, agreement, canvasPicture, readPicture } from './picture.mjs';

let browser;
let scratch;
before(async () => {
  browser = await openBrowser();
  scratch = mkdtempSync(join(tmpdir(), 'tidewell-share-'));
});
after(async () => {
  await browser?.close();
  rmSync(scratch, { recursive: true, force: true });
});

const e = encodeURIComponent;

// The same flight on every run: mulberry32.
function random(seed) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Moves, and keys that do nothing (upper case, a digit, the characters a
// key script escapes), which the link may leave out.
const Keys = [...'wasdxycvrf', 'W', '1', ',', '\\', ':', 'Space'];
const Buttons = [...'wasdxycvrf'];

// Presses keys and buttons between a few frames at a time, from frame 1
// until the water stops or the actions run out.
async function fly(page, seed, actions) {
  const next = random(seed);
  const pick = (list) => list[Math.floor(next() * list.length)];
  let { frame, state } = await waitForFrame(page, 1);
  for (let i = 0; i < actions && state === 'running'; ++i) {
    const choice = next();
    if (choice < 0.45) {
      await page.keyboard.press(pick(Keys));
    } else if (choice < 0.8) {
      await page.click(`button[data-key="${pick(Buttons)}"]`);
    } else {
      ({ frame, state } = await waitForFrameOrStop(page, Number(frame) + 1 + Math.floor(next() * 3)));
    }
  }
}

// The page's frame, water and camera, and its link, at one moment.
const snapshotWithLink = (page) => snapshot(page, { link: true });

// The replay's snapshot, and its picture.
async function replay(link) {
  const page = await browser.open(link.slice(browser.base.length), { quick: true });
  await settle(page);
  const state = await snapshotWithLink(page);
  const picture = await canvasPicture(page);
  assert.deepEqual(page.problems, []);
  await page.close();
  return { state, picture };
}

// What tidewell-capture draws for the link, pasted as it is, at the size
// the page drew.
function captured(link, { width, height }) {
  const out = join(scratch, 'flight.png');
  const args = ['--link', link, '--out', out];
  if (!linkParams(link).has('size')) args.push('--size', `${width}x${height}`);
  assert.equal(runCapture(args), '', 'no warning of the link');
  return readPicture(out);
}

const Flights = [
  // [name, link, seed, how it ends]
  ['a flight stopped by Esc', '', 1, 'Esc'],
  ['a flight shared while the water runs', '', 2, 'running'],
  ['a linked flight with its own keys and size, to its frames=', `?frames=90&size=320x240&keys=${e('0:ww,5:a\\,,20:xx')}`, 3,
    'frames'],
];

for (const [name, query, seed, end] of Flights) {
  test(`${name}: its link replays it to the same water, camera and matrices`, async () => {
    const page = await browser.open(query);
    await fly(page, seed, 16);
    if (end === 'Esc') {
      await page.keyboard.press('w');
      await page.keyboard.press('Escape');
    } else if (end === 'running') {
      // Keys pressed since the last frame was drawn wait for the next
      // frame's link.
      await waitForFrame(page, Number((await shown(page)).frame) + 1);
    }
    if (end !== 'running') {
      assert.equal((await settle(page)).state, 'stopped');
    }
    const live = await snapshotWithLink(page);
    const link = new URL(live.link);
    assert.equal(link.origin + link.pathname, browser.base);
    // The flight in the fragment, which no server sees, its scripts as
    // written.
    assert.equal(link.search, '');
    assert.doesNotMatch(link.hash, /%3A|%2C/i, live.link);
    const params = linkParams(live.link);
    assert.equal(params.get('frames'), live.frame);
    if (end === 'Esc') {
      assert.match(params.get('keys'), new RegExp(`(^|,)${live.frame}:[a-z]*\\\\e$`), live.link);
    }
    assert.equal(params.get('size'), new URLSearchParams(query).get('size'));
    const again = await replay(live.link);
    assert.deepEqual(again.state, { ...live, state: 'stopped' });
    // The same frames= and keys= through the capture tool: the same picture,
    // to the page's agreement with it.
    const share = agreement(again.picture, captured(live.link, again.picture), Levels);
    assert.ok(share >= Threshold, `only ${(share * 100).toFixed(3)}% of pixels within ${Levels} levels`);
    assert.deepEqual(page.problems, []);
    await page.close();
  });
}

test('Copy link puts the link on the clipboard and in the field', { skip: unsupported('clipboard') }, async () => {
  await browser.allowClipboard();
  const page = await browser.open(`?frames=3&keys=${e('1:w\\\\')}`, { quick: true });
  await settle(page);
  await page.click('#share');
  await page.waitForFunction(() => document.getElementById('copied').textContent !== '');
  const { field, link, copied } = await page.evaluate(async () => ({
    field: document.getElementById('link').value,
    link: window.tidewell.shareLink(),
    copied: await navigator.clipboard.readText(),
  }));
  assert.equal(link, `${browser.base}#frames=3&keys=1:w%5C%5C`);
  assert.deepEqual([field, copied], [link, link]);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('Restart runs the water, the camera and the link\'s keys again from frame 0, and Esc points to it', async () => {
  // Frame 0 as a fresh load shows it, stopped there by an Esc after the
  // same frame-0 keys.
  const fresh = await browser.open(`?keys=${e('0:wa\\e')}`);
  await settle(fresh);
  const still = await snapshotWithLink(fresh);
  await fresh.close();

  const page = await browser.open(`?frames=200&keys=${e('0:wa,100:d')}`, { quick: true });
  await settle(page);
  const first = await snapshotWithLink(page);
  const restarted = await page.evaluate(() => {
    document.getElementById('restart').click();
    return {
      frame: document.body.dataset.frame,
      state: document.body.dataset.state,
      checksum: window.tidewell.checksum(),
      view: window.tidewell.viewState(),
    };
  });
  assert.deepEqual(restarted, { frame: '0', state: 'running', checksum: still.checksum, view: still.view });
  assert.deepEqual(await settle(page).then(() => snapshotWithLink(page)), first, 'the same flight again');

  const live = await browser.open();
  await waitForFrame(live, 2);
  await live.keyboard.press('Escape');
  const stopped = await settle(live);
  assert.match(stopped.message, /Esc.*Restart/);
  const controls = () => live.$$eval('.controls button', (all) => Object.fromEntries(all.map((b) => [b.id || b.dataset.key, b.disabled])));
  assert.deepEqual(await controls(), { ...Object.fromEntries(Buttons.map((k) => [k, true])), restart: false, share: false,
    save: false, record: true });
  await live.click('#restart');
  assert.equal((await waitForFrame(live, 1)).state, 'running');
  // All but Record where the page cannot record at all.
  assert.ok(Object.entries(await controls()).every(([id, disabled]) => !disabled || (id === 'record' && unsupported('recording'))),
    'all enabled again');
  assert.deepEqual([fresh.problems, page.problems, live.problems], [[], [], []]);
  await page.close();
  await live.close();
});

test('a held button repeats its move until it is let go or left; a failed link disables every control but Restart',
  async (t) => {
  const page = await browser.open('', { viewport: { width: 800, height: 1000, hasTouch: true } });
  await waitForFrame(page, 1);
  const box = await page.$eval('button[data-key="w"]', (button) => {
    const { x, y, width, height } = button.getBoundingClientRect();
    return { x, y, width, height };
  });
  const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
  // Off the button, below it where the window goes on that far (Firefox
  // moves the pointer only inside it), above it where not.
  const away = y + box.height * 3 < 1000 ? y + box.height * 3 : y - box.height * 3;
  // The w presses the link holds so far (those of frames drawn), and
  // whether none come after a while of frames and time.
  const presses = () =>
    page.evaluate(() => (new URLSearchParams(new URL(window.tidewell.shareLink()).hash.slice(1)).get('keys') ?? '').split('w').length - 1);
  const settled = async () => {
    await waitForFrame(page, Number((await shown(page)).frame) + 2);
    const now = await presses();
    await new Promise((done) => setTimeout(done, 500));
    await waitForFrame(page, Number((await shown(page)).frame) + 2);
    assert.equal(await presses(), now, 'no press after the button is let go or left');
    return now;
  };
  // Left while held: no more presses.
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x, away);
  const left = await settled();
  assert.ok(left >= 1);
  await page.mouse.up();
  // Held: it repeats, however slowly this machine runs its timers, then
  // stops when let go.
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.waitForFunction((left) => {
    const keys = new URLSearchParams(new URL(window.tidewell.shareLink()).hash.slice(1)).get('keys') ?? '';
    return keys.split('w').length - 1 >= left + 3;
  }, { polling: 20 }, left);
  await page.mouse.up();
  const released = await settled();
  // A finger that slides off the button: no more presses (the browser
  // takes the slide as a pan and cancels the press).
  await t.test('a finger that slides off it', { skip: unsupported('touch') ?? unsupported('touchPan') }, async () => {
    const touch = await page.touchscreen.touchStart(x, y);
    await touch.move(x, away);
    assert.ok((await settled()) > released);
    await touch.end();
  });
  assert.deepEqual(page.problems, []);
  await page.close();

  const failed = await browser.open('?frames=0');
  await settle(failed);
  // Full screen has nothing to do with the water, and stays.
  assert.ok(await failed.$$eval('button:not(#fullscreen)', (all) => all.every((b) => b.disabled === (b.id !== 'restart'))));
  await failed.close();
});
