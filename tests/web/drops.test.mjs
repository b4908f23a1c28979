// A touch of the water drops a ripple at the grid point under it: a click
// at the pixel where the picture's own projection puts a grid point drops
// there, in a few views; one beside the water drops nothing; the link after
// clicks and a drag replays them to the same water.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { linkParams, openBrowser, settle, snapshot, waitForFrame } from './browser.mjs';

let browser;
before(async () => {
  browser = await openBrowser();
});
after(() => browser?.close());

// The float whose IEEE bits are the hex word.
function floatOf(hex) {
  const view = new DataView(new ArrayBuffer(4));
  view.setUint32(0, Number.parseInt(hex, 16));
  return view.getFloat32(0);
}

// Where on the canvas (CSS pixels from its corner) the last picture shows
// grid point (column, row) at rest: the projection and modelview of
// viewState (its last 32 words, column-major) applied to it.
function pixelOf(view, column, row, box) {
  const words = view.split(' ');
  const m = words.slice(words.length - 32).map(floatOf);
  const point = [column * 0.05, 0, row * 0.05, 1];
  const times = (matrix, v) => [0, 1, 2, 3].map((r) => [0, 1, 2, 3].reduce((sum, k) => sum + matrix[k * 4 + r] * v[k], 0));
  const clip = times(m.slice(0, 16), times(m.slice(16), point));
  return [((clip[0] / clip[3] + 1) / 2) * box.width, ((1 - clip[1] / clip[3]) / 2) * box.height];
}

const dropsOf = (link) => linkParams(link).get('drops');

// Pauses the page, clicks at (x, y) of the canvas, makes one frame, and
// returns the drops of the link then.
async function clickAndStep(page, x, y) {
  const box = await page.$eval('#tidewell', (canvas) => {
    const { left, top } = canvas.getBoundingClientRect();
    return { left, top };
  });
  await page.mouse.click(box.left + x, box.top + y);
  await page.evaluate(() => window.tidewell.step());
  return dropsOf(await page.evaluate(() => window.tidewell.shareLink()));
}

const Views = [
  ['the start', '', [[75, 75], [110, 60], [40, 40], [100, 100]]],
  ['turned, tilted and moved', `0:${'a'.repeat(6)}yyww`, [[40, 100], [60, 120], [30, 90], [40, 40]]],
  ['from above at 900x500', `0:${'y'.repeat(10)}${'r'.repeat(8)}`, [[20, 140], [130, 140], [60, 120]], '900x500'],
];

for (const [name, keys, points, size] of Views) {
  test(`a click drops at the grid point the projection puts under it: ${name}`, async () => {
    const query = [keys && `keys=${encodeURIComponent(keys)}`, size && `size=${size}`].filter(Boolean).join('&');
    const page = await browser.open(query && `?${query}`);
    await waitForFrame(page, 2);
    await page.evaluate(() => window.tidewell.pause());
    const expected = [];
    for (const [column, row] of points) {
      const { frame, view } = await snapshot(page);
      const box = await page.$eval('#tidewell', (canvas) => {
        const { width, height } = canvas.getBoundingClientRect();
        return { width, height };
      });
      const [x, y] = pixelOf(view, column, row, box);
      expected.push(`${frame}:${column}x${row}`);
      assert.equal(await clickAndStep(page, x, y), expected.join(','), `${column}x${row} at ${x}, ${y}`);
    }
    assert.deepEqual(page.problems, []);
    await page.close();
  });
}

test('a click beside the water drops nothing', async () => {
  const page = await browser.open();
  await waitForFrame(page, 2);
  await page.evaluate(() => window.tidewell.pause());
  // The sky above the far edge, and the canvas's top corner.
  for (const [x, y] of [[300, 60], [2, 2]]) {
    assert.equal(await clickAndStep(page, x, y), null, `${x}, ${y}`);
  }
  await page.close();
});

test('the link after clicks and a drag replays them to the same water and camera', async () => {
  const page = await browser.open();
  await waitForFrame(page, 20);
  const box = await page.$eval('#tidewell', (canvas) => {
    const { left, top, width, height } = canvas.getBoundingClientRect();
    return { left, top, width, height };
  });
  await page.mouse.click(box.left + box.width * 0.5, box.top + box.height * 0.8);
  await page.keyboard.press('a');
  await waitForFrame(page, 60);
  // A drag across the water, running: at most one drop a frame.
  await page.mouse.move(box.left + box.width * 0.2, box.top + box.height * 0.7);
  await page.mouse.down();
  for (let step = 0; step <= 20; ++step) {
    await page.mouse.move(box.left + box.width * (0.2 + step * 0.03), box.top + box.height * 0.7);
  }
  await page.mouse.up();
  await page.evaluate(() => window.tidewell.pause());
  await page.evaluate(() => window.tidewell.step());
  const seen = await snapshot(page, { link: true });
  const drops = dropsOf(seen.link).split(',');
  assert.ok(drops.length >= 3, `drops ${drops}`);
  const frames = drops.map((drop) => Number(drop.split(':')[0]));
  assert.equal(new Set(frames).size, frames.length, 'one drop a frame');
  const replay = await browser.open(seen.link.slice(browser.base.length), { quick: true });
  const replayed = await settle(replay).then(() => snapshot(replay));
  assert.deepEqual([replayed.checksum, replayed.view], [seen.checksum, seen.view]);
  assert.deepEqual([page.problems, replay.problems], [[], []]);
  await replay.close();
  await page.close();
});
