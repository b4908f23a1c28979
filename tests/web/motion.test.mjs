// A screen that asks for reduced motion gets the still surface of frame 0,
// paused, with a Play button, not waves that start by themselves; Play runs
// the very water a page without the request runs.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openBrowser, settle, shown, snapshot } from './browser.mjs';

let browser;
before(async () => {
  browser = await openBrowser();
});
after(() => browser?.close());

const e = encodeURIComponent;

// The page at query, loaded again once it asks for reduced motion.
async function openStill(query) {
  const page = await browser.open(query);
  await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
  await page.reload();
  await page.waitForFunction(() => document.body.dataset.state !== 'loading');
  return page;
}

// Lets the browser give the page a number of animation frames, in which a
// running water would step.
function animationFrames(page, count) {
  return page.evaluate((count) => new Promise((done) => {
    const next = () => (--count > 0 ? requestAnimationFrame(next) : done());
    requestAnimationFrame(next);
  }), count);
}

// Whether Play is there to press.
const playShown = (page) => page.$eval('#play', (play) => !play.hidden && !play.disabled);

test('reduced motion holds frame 0 with its picture until Play, which runs the water as usual', async () => {
  // The still surface and the water at frame 5 as a page without the
  // request has them.
  const zero = await browser.open(`?keys=${e('0:w\\e')}`);
  await settle(zero);
  const frameZero = await snapshot(zero);
  await zero.close();
  const usual = await browser.open(`?frames=5&keys=${e('0:w')}`);
  await settle(usual);
  const frameFive = await snapshot(usual);
  assert.equal(await playShown(usual), false);
  await usual.close();

  const page = await openStill(`?frames=5&keys=${e('0:w')}`);
  assert.match((await shown(page)).message, /reduced motion.*Play/);
  assert.equal(await playShown(page), true);
  assert.equal(await page.$eval('#pause', (pause) => pause.hidden), true);
  await animationFrames(page, 30);
  const still = await snapshot(page);
  assert.deepEqual([still.frame, still.state, still.checksum], ['0', 'paused', frameZero.checksum]);
  // Paused, the keys look around the still water: the camera moves, the
  // water and the frame stay. Turning back restores the camera exactly.
  await page.keyboard.press('a');
  const turned = await snapshot(page);
  assert.deepEqual([turned.frame, turned.state, turned.checksum], ['0', 'paused', still.checksum]);
  assert.notEqual(turned.view, still.view);
  await page.keyboard.press('d');
  await animationFrames(page, 5);
  // The camera itself, without the matrices: frame 0's picture was drawn
  // before its keys, the one now after them.
  const camera = ({ frame, state, checksum, view }) => [frame, state, checksum, view.split(' ').slice(0, 10).join(' ')];
  assert.deepEqual(camera(await snapshot(page)), camera(still));

  // A resize clears the drawing buffer; the picture comes back.
  const picture = () => page.evaluate(() => document.getElementById('tidewell').toDataURL());
  const before = await picture();
  for (const [width, height] of [[500, 800], [800, 1000]]) {
    await page.setViewport({ width, height });
    // Once the buffer has followed the canvas to its new size.
    await page.waitForFunction((width) => {
      const canvas = document.getElementById('tidewell');
      const box = canvas.getBoundingClientRect();
      return window.innerWidth === width && canvas.width === Math.round(box.width * devicePixelRatio) &&
        canvas.height === Math.round(box.height * devicePixelRatio);
    }, {}, width);
  }
  assert.equal(await picture(), before, 'the still surface drawn again after a resize');

  await page.click('#play');
  assert.deepEqual(await settle(page).then(() => snapshot(page)), frameFive);
  assert.equal(await playShown(page), false);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('reduced motion leaves a link stopped at frame 0 or failed as it is, with no Play', async () => {
  for (const [query, state] of [[`?keys=${e('0:\\e')}`, 'stopped'], ['?frames=x', 'error']]) {
    const page = await openStill(query);
    assert.equal((await settle(page)).state, state, query);
    assert.equal(await playShown(page), false, query);
    await page.close();
  }
});

// The still surface's note is true until a frame is made: drops that wait
// for the next step leave it; a step, a seek or Play take it away.
test('the reduced-motion note goes with the first frame made, by any means', async () => {
  const still = /reduced motion/;
  for (const [what, move, frame] of [
    ['thirty steps', async (page) => {
      for (let i = 0; i < 30; ++i) {
        await page.click('#step');
      }
    }, '30'],
    ['a seek', (page) => page.evaluate(() => window.tidewell.seek(12)), '12'],
    ['Play, then Pause', async (page) => {
      await page.click('#play');
      await page.waitForFunction(() => Number(document.body.dataset.frame) >= 3);
      await page.click('#pause');
    }, null],
  ]) {
    const page = await openStill('');
    // Two drops on the water, which fall with the next step.
    const box = await page.$eval('#tidewell', (canvas) => {
      const r = canvas.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height * 0.75 };
    });
    await page.mouse.click(box.x, box.y);
    await page.mouse.click(box.x + 30, box.y);
    const before = await shown(page);
    assert.deepEqual([before.frame, before.state], ['0', 'paused'], what);
    assert.match(before.message, still, what);
    assert.match(await page.evaluate(() => window.tidewell.shareLink()), /drops=0:\d+x\d+,0:\d+x\d+/, what);
    await move(page);
    const after = await shown(page);
    assert.equal(after.state, 'paused', what);
    if (frame !== null) {
      assert.equal(after.frame, frame, what);
    }
    assert.doesNotMatch(after.message, still, what);
    assert.match(after.message, /^Paused: /, what);
    assert.deepEqual(page.problems, [], what);
    await page.close();
  }
});
