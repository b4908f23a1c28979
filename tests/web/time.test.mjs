// Time in the page's hands: Space pauses, . and Step make one frame, keys
// while paused move the camera and not the water, the time line seeks to
// any frame of the flight (the water and camera of a straight run there),
// and the speed sets the frames each animation frame makes. None of the
// page's time keys reaches the water.
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { NativeBuild, openBrowser, settle, snapshot, unsupported, waitForFrame } from './browser.mjs';
import { shareOfColour } from './picture.mjs';

let browser;
before(async () => {
  browser = await openBrowser();
});
after(() => browser?.close());

// The native water's checksums at frames, as tidewell-water-checksum prints them.
function nativeChecksums(...frames) {
  const lines = execFileSync(join(NativeBuild, 'tidewell-water-checksum'), frames.map(String), { encoding: 'utf8' });
  return Object.fromEntries(lines.trim().split('\n').map((line) => line.split(' ')));
}

// Lets the browser give the page count animation frames.
function animationFrames(page, count) {
  return page.evaluate((count) => new Promise((done) => {
    const next = () => (--count > 0 ? requestAnimationFrame(next) : done());
    requestAnimationFrame(next);
  }), count);
}

const visible = (page, id) => page.$eval(`#${id}`, (element) => !element.hidden && !element.disabled);
const text = (page, id) => page.$eval(`#${id}`, (element) => element.textContent);

test('Space pauses and plays, . and Step make one frame, keys while paused move only the camera', async () => {
  const page = await browser.open();
  await waitForFrame(page, 5);
  await page.keyboard.press(' ');
  const paused = await snapshot(page);
  assert.equal(paused.state, 'paused');
  assert.equal(await visible(page, 'play'), true);
  assert.equal(await visible(page, 'pause'), false);
  await animationFrames(page, 20);
  assert.deepEqual(await snapshot(page), paused, 'the frame stays put');
  assert.equal(await text(page, 'frame'), paused.frame);

  await page.keyboard.press('.');
  await page.click('#step');
  const stepped = await snapshot(page);
  assert.equal(Number(stepped.frame), Number(paused.frame) + 2);
  assert.equal(await text(page, 'frame'), stepped.frame);

  // Keys move the camera of the frozen wave, which is drawn again; the
  // water and the frame stay.
  await page.keyboard.press('a');
  await page.keyboard.press('w');
  const looked = await snapshot(page);
  assert.equal(looked.frame, stepped.frame);
  assert.equal(looked.checksum, stepped.checksum);
  assert.notEqual(looked.view, stepped.view);
  await animationFrames(page, 10);
  assert.deepEqual(await snapshot(page), looked);

  // Space and . are the page's: the flight holds only the camera's keys,
  // which a link carries once a frame has shown them.
  await page.keyboard.press('.');
  const link = await page.evaluate(() => window.tidewell.shareLink());
  assert.match(decodeURIComponent(link), new RegExp(`keys=${stepped.frame}:aw$`));

  // Space on the canvas, not on the focused Step button, which it would press.
  await page.focus('#tidewell');
  await page.keyboard.press(' ');
  await waitForFrame(page, Number(stepped.frame) + 5);
  assert.equal((await snapshot(page)).state, 'running');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('seeking shows the native water and the camera of a link stopped there, forward and back', async () => {
  const keys = '5:ww,300:aax,700:dds,950:r';
  const expected = nativeChecksums(426, 1000);
  // The camera of a link stopped at each frame.
  const views = {};
  for (const frame of [426, 1000]) {
    const before = keys.split(',').filter((entry) => Number(entry.split(':')[0]) < frame).join(',');
    const stopped = await browser.open(`?frames=${frame}&keys=${encodeURIComponent(before)}`, { quick: true });
    views[frame] = (await settle(stopped).then(() => snapshot(stopped))).view;
    await stopped.close();
  }
  const page = await browser.open(`?keys=${encodeURIComponent(keys)}`);
  await waitForFrame(page, 2);
  await page.evaluate(() => window.tidewell.pause());
  for (const frame of [1000, 426, 1000]) {
    const shownFrame = await page.evaluate((frame) => window.tidewell.seek(frame), frame);
    assert.equal(shownFrame, frame);
    const now = await snapshot(page);
    assert.deepEqual([now.frame, now.state, now.checksum, now.view], [String(frame), 'paused', expected[frame], views[frame]]);
    assert.equal(await text(page, 'frame'), String(frame));
    assert.equal(await page.$eval('#seek', (range) => range.value), String(frame));
  }
  assert.match(await text(page, 'time'), /^t = 4\.0\d\d$/);
  // The time line is a control like any other: typed or dragged.
  await page.type('#goto-frame', '426');
  await page.click('#goto button');
  assert.equal((await snapshot(page)).checksum, expected[426]);
  await page.$eval('#seek', (range) => {
    range.value = '1000';
    range.dispatchEvent(new Event('input', { bubbles: true }));
  });
  assert.equal((await snapshot(page)).checksum, expected[1000]);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('a key after a seek back replaces the flight from there on; the link replays what was seen', async () => {
  const page = await browser.open(`?keys=${encodeURIComponent('10:w,200:a')}`);
  await waitForFrame(page, 250);
  await page.evaluate(() => window.tidewell.pause());
  await page.evaluate(() => window.tidewell.seek(100));
  await page.keyboard.press('d');
  await page.evaluate(() => window.tidewell.seek(300));
  const seen = await snapshot(page, { link: true });
  assert.match(decodeURIComponent(seen.link), /frames=300&.*keys=10:w,100:d$/);
  const replay = await browser.open(seen.link.slice(browser.base.length), { quick: true });
  const replayed = await settle(replay).then(() => snapshot(replay));
  assert.deepEqual([replayed.checksum, replayed.view], [seen.checksum, seen.view]);
  await replay.close();
  await page.close();
});

// The frames the water makes over count animation frames at factor, counted
// in the page: the page's tick and this count come in the same animation
// frames, so the water gets count ticks, or one fewer.
function framesAtSpeed(page, factor, count) {
  return page.evaluate((factor, count) => new Promise((done) => {
    const water = document.querySelector('tidewell-water');
    window.tidewell.speed(factor);
    const first = water.frame;
    let left = count;
    const next = () => (--left > 0 ? requestAnimationFrame(next) : done(water.frame - first));
    requestAnimationFrame(next);
  }), factor, count);
}

test('each speed makes its frames per animation frame, to within one animation frame', async () => {
  const page = await browser.open();
  await waitForFrame(page, 2);
  const ticks = 48;
  for (const factor of [1, 4, 0.25, 0.5, 2, 8]) {
    const made = await framesAtSpeed(page, factor, ticks);
    // A slower speed's count starts anew when it is set: the first frame
    // comes after its whole number of animation frames, none early.
    const [least, most] = factor < 1 ? [Math.floor((ticks - 1) * factor), Math.floor(ticks * factor)]
      : [(ticks - 1) * factor, ticks * factor];
    assert.ok(made >= least && made <= most, `speed ${factor} made ${made} frames in ${ticks} animation frames`);
  }
  assert.equal(await page.$eval('#speed', (select) => select.value), '8');
  await assert.rejects(page.evaluate(() => window.tidewell.speed(3)), /speed takes one of/);
  assert.deepEqual(page.problems.filter((problem) => !/speed takes/.test(problem)), []);
  await page.close();
});

test('a stopped water can be sought back into and played on to its stop again', async () => {
  const page = await browser.open('?frames=60', { quick: true });
  assert.equal((await settle(page)).state, 'stopped');
  await page.evaluate(() => window.tidewell.seek(30));
  assert.deepEqual([(await snapshot(page)).state, await visible(page, 'play')], ['paused', true]);
  await page.click('#play');
  const stopped = await settle(page);
  assert.deepEqual([stopped.state, stopped.frame], ['stopped', '60']);
  assert.match(stopped.message, /Stopped at frame 60/);
  await page.close();
});

// The controls' background (#16263a), as the select shows it in every
// engine: mostly that colour, the rest its text and arrow.
test('the speed select is drawn in the page\'s own colours', async () => {
  const page = await browser.open('?size=64x64');
  await waitForFrame(page, 2);
  const shown = await shareOfColour(page, () => document.getElementById('speed'), [22, 38, 58]);
  assert.ok(shown > 0.6, `only ${(shown * 100).toFixed(0)}% of the select is the page's background`);
  assert.deepEqual(page.problems, []);
  await page.close();
});

// A seek far ahead goes in slices: the page answers its scripts within
// 100 ms while it runs, the counter and the note say how far it is, Pause holds it at the
// frame reached, and a seek on from there lands on the water of a straight
// run (the native one, which the page's is to the bit), Esc and another
// seek giving it up as Pause does.
//
// In a browser at the display's rate, as a visitor's is: drawing as fast as it
// can, its compositor kept both cores of a two-core machine busy and the
// page's timers some 200 to 470 ms late, none of it the page's own work (no
// task of the page's took over 60 ms).
test('a seek 300 000 frames ahead leaves the page free, shows its progress, and stops at Pause',
  { skip: unsupported('farSeek') }, async (t) => {
  const paced = await openBrowser({ paced: true });
  t.after(() => paced.close());
  const page = await paced.open('', { viewport: { width: 800, height: 1000 } });
  await waitForFrame(page, 3);
  await page.click('#pause');
  const from = Number((await snapshot(page)).frame);
  const target = from + 300000;
  await page.evaluate((target) => {
    // A script's timer every 10 ms, and how late it came at worst: how long
    // the page kept its scripts waiting.
    window.waited = 0;
    let last = performance.now();
    const probe = () => {
      const now = performance.now();
      window.waited = Math.max(window.waited, now - last - 10);
      last = now;
      window.probing = setTimeout(probe, 10);
    };
    probe();
    window.seekLanded = window.tidewell.seek(target).then((frame) => ({ frame }));
  }, target);
  // Answers while it runs, and the frame counter moving on towards it.
  const seen = [];
  let slowest = 0;
  while (seen.length < 20 || seen[seen.length - 1].frame < from + 20000) {
    const asked = performance.now();
    const now = await page.evaluate(() => ({
      frame: Number(document.getElementById('frame').textContent),
      range: Number(document.getElementById('seek').value),
      status: document.getElementById('status').textContent,
      pause: !document.getElementById('pause').hidden && !document.getElementById('pause').disabled,
    }));
    slowest = Math.max(slowest, performance.now() - asked);
    seen.push(now);
    await new Promise((done) => setTimeout(done, 20));
  }
  const waited = await page.evaluate(() => {
    clearTimeout(window.probing);
    return window.waited;
  });
  // The native run to compare with starts only now: a whole core's work for
  // seconds, it would otherwise take the page's turn on a two-core machine
  // (measured: the page's scripts then waited 2 to 14 s, none of it the page's).
  const native = new Promise((done, fail) => {
    execFile(join(NativeBuild, 'tidewell-water-checksum'), [String(target)], (error, out) =>
      (error ? fail(error) : done(out.trim().split(' ')[1])));
  });
  console.log(`# while it seeks, the page's scripts waited ${waited.toFixed(0)} ms at most, and this test's calls ` +
    `into it ${slowest.toFixed(0)} ms (through the browser's protocol)`);
  assert.ok(waited < 100, `the page kept a script waiting ${waited.toFixed(0)} ms`);
  // The protocol's round trip on a busy machine, but far from a freeze.
  assert.ok(slowest < 1000, `a call into the page answered in ${slowest.toFixed(0)} ms`);
  const last = seen[seen.length - 1];
  assert.ok(seen[0].frame < last.frame, JSON.stringify([seen[0], last]));
  assert.equal(last.range, last.frame, 'the time line follows the counter');
  assert.match(last.status, new RegExp(`^Going to frame ${target}…`));
  assert.ok(last.pause, 'Pause is offered while it seeks');
  await page.click('#pause');
  const held = await page.evaluate(() => window.seekLanded);
  const stopped = await snapshot(page);
  assert.equal(stopped.state, 'paused');
  assert.equal(Number(stopped.frame), held.frame);
  assert.ok(held.frame > from && held.frame < target, `held at ${held.frame}`);
  await animationFrames(page, 10);
  assert.equal((await snapshot(page)).frame, stopped.frame, 'it goes no further');
  assert.doesNotMatch(await text(page, 'status'), /Going to frame/);
  // Esc gives a seek up too, and leaves the water paused, not stopped.
  await page.evaluate((target) => {
    window.seekLanded = window.tidewell.seek(target);
  }, target);
  await page.waitForFunction((frame) => Number(document.body.dataset.frame) > frame, {}, held.frame);
  await page.keyboard.press('Escape');
  const escaped = await page.evaluate(() => window.seekLanded);
  assert.equal((await snapshot(page)).state, 'paused');
  assert.ok(escaped > held.frame && escaped < target, `held at ${escaped}`);
  // On to the end, in one go.
  assert.equal(await page.evaluate((target) => window.tidewell.seek(target), target), target);
  const landed = await snapshot(page);
  assert.equal(landed.state, 'paused');
  assert.equal(landed.checksum, await native);
  assert.deepEqual(page.problems, []);
  await page.close();
});
