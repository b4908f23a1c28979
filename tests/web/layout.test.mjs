// On a phone held either way and on a laptop, at one, two and three device
// pixels to the CSS pixel: the whole canvas and every button are on screen
// at once, the buttons all the same size and big enough for a finger, and
// without size= the drawing buffer is the canvas's size in device pixels,
// following it when the screen turns. TIDEWELL_SCREENSHOTS=DIR keeps a
// screenshot of each.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { openBrowser, settle, waitForFrame } from './browser.mjs';

let browser;
before(async () => {
  browser = await openBrowser();
});
after(() => browser?.close());

const Screens = [
  ['portrait phone', 390, 844],
  ['landscape phone', 844, 390],
  ['laptop', 1280, 800],
];

// Where the canvas and the buttons are, in CSS pixels, and the drawing
// buffer's size.
function measure(page) {
  return page.evaluate(() => {
    const box = (element) => {
      const r = element.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
    };
    const canvas = document.getElementById('tidewell');
    return {
      viewport: [window.innerWidth, window.innerHeight],
      ratio: window.devicePixelRatio,
      canvas: box(canvas),
      buffer: [canvas.width, canvas.height],
      buttons: [...document.querySelectorAll('.controls button')].map(box),
      scrolled: [window.scrollX, window.scrollY],
    };
  });
}

function checkLayout(seen, what) {
  const [width, height] = seen.viewport;
  const inside = (b) => b.left >= 0 && b.top >= 0 && b.right <= width && b.bottom <= height;
  assert.deepEqual(seen.scrolled, [0, 0], what);
  assert.ok(inside(seen.canvas), `${what}: the canvas ${JSON.stringify(seen.canvas)} is on screen`);
  assert.equal(seen.buttons.length, 14, what);
  for (const button of seen.buttons) {
    assert.ok(inside(button), `${what}: a button at ${JSON.stringify(button)} is on screen`);
    assert.ok(button.width >= 44 && button.height >= 44, `${what}: a button ${button.width} x ${button.height}`);
    // The same grid track, but for how the layout rounds it to its units.
    const first = seen.buttons[0];
    assert.ok(Math.abs(button.width - first.width) < 0.5 && Math.abs(button.height - first.height) < 0.5,
      `${what}: a button ${button.width} x ${button.height}, the first ${first.width} x ${first.height}`);
  }
  const sharp = [seen.canvas.width, seen.canvas.height].map((side) => Math.round(side * seen.ratio));
  assert.deepEqual(seen.buffer, sharp, `${what}: the drawing buffer is the canvas's device pixels`);
}

async function screenshot(page, name) {
  if (process.env.TIDEWELL_SCREENSHOTS) {
    await page.screenshot({ path: join(process.env.TIDEWELL_SCREENSHOTS, `${name}.png`) });
  }
}

for (const scale of [1, 2, 3]) {
  test(`at ${scale} device pixels to the CSS pixel, each screen shows the canvas and the buttons sharp`, async () => {
    for (const [name, width, height] of Screens) {
      const page = await browser.open('', { viewport: { width, height, deviceScaleFactor: scale } });
      await waitForFrame(page, 1);
      checkLayout(await measure(page), `${name} at ${scale}x`);
      await screenshot(page, `${name.replace(' ', '-')}-${scale}x`);
      await page.close();
    }
  });
}

test('the drawing buffer follows the screen as it turns and resizes, and redraws a stopped picture; size= fixes it',
  async () => {
  const page = await browser.open('?frames=2', { viewport: { width: 390, height: 844, deviceScaleFactor: 2 } });
  await settle(page);
  checkLayout(await measure(page), 'before turning');
  await page.setViewport({ width: 844, height: 390, deviceScaleFactor: 2 });
  await page.waitForFunction(() => window.innerWidth === 844);
  checkLayout(await measure(page), 'turned');
  const before = (await measure(page)).buffer;
  await page.setViewport({ width: 1280, height: 800, deviceScaleFactor: 3 });
  await page.waitForFunction((width) => document.getElementById('tidewell').width !== width, {}, before[0]);
  checkLayout(await measure(page), 'resized');
  // The stopped water's last picture, drawn again into the new buffer.
  const lit = await page.evaluate(() => {
    const canvas = document.getElementById('tidewell');
    const copy = Object.assign(document.createElement('canvas'), { width: canvas.width, height: canvas.height });
    const context = copy.getContext('2d');
    context.drawImage(canvas, 0, 0);
    return context.getImageData(0, 0, copy.width, copy.height).data.some((v, i) => i % 4 !== 3 && v > 0);
  });
  assert.ok(lit, 'the picture is there after the turn');
  await page.close();

  const sized = await browser.open('?size=320x480', { viewport: { width: 390, height: 844, deviceScaleFactor: 3 } });
  await waitForFrame(sized, 1);
  const fixed = await measure(sized);
  assert.deepEqual(fixed.buffer, [320, 480]);
  assert.ok(Math.abs(fixed.canvas.width / fixed.canvas.height - 320 / 480) < 0.01, JSON.stringify(fixed.canvas));
  assert.deepEqual([page.problems, sized.problems], [[], []]);
  await sized.close();
});
