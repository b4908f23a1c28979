// On a phone held either way, on a laptop and on a large screen, at one,
// two and three device pixels to the CSS pixel, with and without a link's
// size=: the whole canvas and every button are on screen at once, the
// buttons all the same size and big enough for a finger, and no control's
// label is cut or spills from it; without size= the canvas takes the room
// the screen gives it, its drawing buffer its size in device pixels up to
// the cap, following it when the screen turns; on a wide screen the keys sit
// beside the canvas; full screen shows the water alone with the time line.
// TIDEWELL_SCREENSHOTS=DIR keeps a screenshot of each.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { openBrowser, settle, waitForFrame } from './browser.mjs';
import { PNG } from './packages.mjs';
import { canvasPicture } from './picture.mjs';

let browser;
before(async () => {
  browser = await openBrowser();
});
after(() => browser?.close());

const Screens = [
  ['portrait phone', 390, 844],
  ['landscape phone', 844, 390],
  ['laptop', 1280, 800],
  ['large screen', 1920, 1080],
];

// The page's padding around everything, in CSS pixels (style.css).
const Pad = 12;
// The largest side of a drawing buffer fitted to the canvas (web/renderer.h).
const FittedSideLimit = 2048;

// Where the canvas, the buttons and the keys are, in CSS pixels, the
// drawing buffer's size, and every shown control whose content does not fit
// its box.
function measure(page) {
  return page.evaluate(() => {
    const box = (element) => {
      const r = element.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
    };
    const canvas = document.getElementById('tidewell');
    const shown = (element) => element.getClientRects().length > 0;
    // A label spills when its box scrolls, or when its text's own box
    // reaches past the control's.
    const spills = (element) => {
      const text = document.createRange();
      text.selectNodeContents(element);
      const outer = element.getBoundingClientRect();
      const inner = text.getBoundingClientRect();
      const past = inner.width > 0 && (inner.left < outer.left - 0.5 || inner.right > outer.right + 0.5 ||
        inner.top < outer.top - 0.5 || inner.bottom > outer.bottom + 0.5);
      return element.scrollWidth > element.clientWidth || element.scrollHeight > element.clientHeight || past;
    };
    const controls = [...document.querySelectorAll('main button, main select, main input, main label')].filter(shown);
    return {
      viewport: [window.innerWidth, window.innerHeight],
      ratio: window.devicePixelRatio,
      canvas: box(canvas),
      stage: box(canvas.parentElement),
      buffer: [canvas.width, canvas.height],
      buttons: [...document.querySelectorAll('.controls button')].map(box),
      time: [...document.querySelectorAll('.time button, .time input, .time select')].filter(shown).map(box),
      keys: box(document.querySelector('.keys')),
      spilling: controls.filter(spills).map((element) => `${element.id || element.dataset.key || element.tagName} ` +
        `"${element.textContent.trim()}": ${element.scrollWidth} x ${element.scrollHeight} in ${element.clientWidth} x ` +
        `${element.clientHeight}`),
      scrolled: [window.scrollX, window.scrollY],
    };
  });
}

// The drawing buffer that shows a canvas of width x height device pixels
// sharp: those pixels, scaled down as a whole to the cap (as the renderer
// scales them).
function fitted(width, height) {
  const side = Math.max(width, height);
  return side <= FittedSideLimit ? [width, height]
    : [Math.max(1, Math.floor((width * FittedSideLimit) / side)), Math.max(1, Math.floor((height * FittedSideLimit) / side))];
}

function checkLayout(seen, what, { sized = false } = {}) {
  const [width, height] = seen.viewport;
  const inside = (b) => b.left >= 0 && b.top >= 0 && b.right <= width && b.bottom <= height;
  assert.deepEqual(seen.scrolled, [0, 0], what);
  assert.ok(inside(seen.canvas), `${what}: the canvas ${JSON.stringify(seen.canvas)} is on screen`);
  assert.equal(seen.buttons.length, 14, what);
  for (const button of [...seen.buttons, ...seen.time]) {
    assert.ok(inside(button), `${what}: a control at ${JSON.stringify(button)} is on screen`);
  }
  for (const button of seen.buttons) {
    assert.ok(button.width >= 44 && button.height >= 44, `${what}: a button ${button.width} x ${button.height}`);
    // The same grid track, but for how the layout rounds it to its units.
    const first = seen.buttons[0];
    assert.ok(Math.abs(button.width - first.width) < 0.5 && Math.abs(button.height - first.height) < 0.5,
      `${what}: a button ${button.width} x ${button.height}, the first ${first.width} x ${first.height}`);
  }
  assert.deepEqual(seen.spilling, [], `${what}: every label fits its control`);
  if (!sized) {
    const sharp = [seen.canvas.width, seen.canvas.height].map((side) => Math.round(side * seen.ratio));
    assert.deepEqual(seen.buffer, fitted(...sharp), `${what}: the drawing buffer is the canvas's device pixels, to the cap`);
  }
}

// A wide screen puts the canvas beside the rest in the screen's whole
// height, and the keys beside it too; a tall one gives it the whole width.
function checkRoom(seen, what) {
  const [width, height] = seen.viewport;
  if (width / height >= 4 / 3) {
    assert.ok(Math.abs(seen.canvas.height - (height - 2 * Pad)) < 1, `${what}: the canvas ${seen.canvas.height} high`);
    assert.ok(seen.keys.left >= seen.canvas.right, `${what}: the keys beside the canvas`);
  } else {
    assert.ok(Math.abs(seen.canvas.width - (width - 2 * Pad)) < 1, `${what}: the canvas ${seen.canvas.width} wide`);
  }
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
      const seen = await measure(page);
      checkLayout(seen, `${name} at ${scale}x`);
      checkRoom(seen, `${name} at ${scale}x`);
      await screenshot(page, `${name.replace(' ', '-')}-${scale}x`);
      assert.deepEqual(page.problems, [], name);
      await page.close();
    }
  });
}

test('with a link\'s size=, every button and label still fits, and the picture keeps its shape', async () => {
  for (const [name, width, height] of Screens) {
    const page = await browser.open('#size=1280x720', { viewport: { width, height } });
    await waitForFrame(page, 1);
    const seen = await measure(page);
    checkLayout(seen, `${name} with size=`, { sized: true });
    assert.deepEqual(seen.buffer, [1280, 720]);
    assert.ok(Math.abs(seen.canvas.width / seen.canvas.height - 1280 / 720) < 0.01, JSON.stringify(seen.canvas));
    // Shown at its own size where there is room, else as large as its room
    // takes.
    const room = Math.min(1280, seen.stage.width, (seen.stage.height * 1280) / 720);
    assert.ok(Math.abs(seen.canvas.width - room) < 1, `${name}: ${JSON.stringify(seen.canvas)} in ${JSON.stringify(seen.stage)}`);
    await screenshot(page, `${name.replace(' ', '-')}-sized`);
    assert.deepEqual(page.problems, [], name);
    await page.close();
  }
});

// What full screen shows: the canvas, the time line's controls, each on
// screen, and the status over the canvas; nothing else of the page. The
// page's boxes are main's children and, in the water element's place (which
// lays out as no box of its own), the element's.
function fullScreen(page) {
  return page.evaluate(() => {
    const boxes = document.querySelectorAll('main > :not(tidewell-water), main > tidewell-water > *');
    const shown = [...boxes].filter((element) => element.getClientRects().length > 0);
    const onScreen = (element) => {
      const r = element.getBoundingClientRect();
      return r.width > 0 && r.left >= 0 && r.top >= 0 && r.right <= window.innerWidth && r.bottom <= window.innerHeight;
    };
    const canvas = document.getElementById('tidewell');
    const r = canvas.getBoundingClientRect();
    return {
      full: document.fullscreenElement?.tagName ?? null,
      shown: shown.map((element) => element.className || element.id),
      reachable: ['pause', 'step', 'seek', 'fullscreen'].every((id) => onScreen(document.getElementById(id))),
      canvas: [r.width, r.height],
      buffer: [canvas.width, canvas.height],
      below: window.innerHeight - document.querySelector('.time').getBoundingClientRect().height,
      viewport: [window.innerWidth, window.innerHeight],
    };
  });
}

test('full screen, by its button or F11, shows the water alone, with the time line and Pause', async () => {
  for (const query of ['', '#size=320x480']) {
    const page = await browser.open(query, { viewport: { width: 1280, height: 800 } });
    await waitForFrame(page, 2);
    for (const enter of [() => page.click('#fullscreen'), () => page.keyboard.press('F11')]) {
      await enter();
      await page.waitForFunction(() => document.fullscreenElement !== null);
      // The buffer follows the canvas's new size on the next observation.
      await page.waitForFunction((sized) => {
        const c = document.getElementById('tidewell');
        return sized || Math.abs(c.width - c.getBoundingClientRect().width * devicePixelRatio) < 1;
      }, {}, query !== '');
      const seen = await fullScreen(page);
      assert.equal(seen.full, 'MAIN', query);
      assert.deepEqual(seen.shown, ['stage', 'time', 'status'], query);
      assert.ok(seen.reachable, `${query}: Pause, Step, the time line and full screen on screen`);
      if (query === '') {
        assert.deepEqual(seen.canvas, [seen.viewport[0], seen.below], 'the canvas fills the screen above the time line');
        assert.deepEqual(seen.buffer, seen.canvas);
      } else {
        // The picture scaled up as a whole, to the height there is.
        assert.deepEqual(seen.buffer, [320, 480]);
        assert.ok(Math.abs(seen.canvas[1] - seen.below) < 1 && Math.abs(seen.canvas[0] / seen.canvas[1] - 320 / 480) < 0.01,
          JSON.stringify(seen));
      }
      await page.click('#pause');
      assert.equal((await page.evaluate(() => document.body.dataset.state)), 'paused');
      await page.click('#play');
      await page.keyboard.press('F11');
      await page.waitForFunction(() => document.fullscreenElement === null);
    }
    assert.deepEqual(page.problems, [], query);
    await page.close();
  }
});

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

// What full screen shows over the canvas: the screen's pixels there, the
// canvas's own pixels and where the status band lies, at one device pixel
// to the CSS pixel (so that the two are pixel for pixel).
async function fullScreenPicture(page) {
  const { canvas, band } = await page.evaluate(() => {
    const box = (element) => {
      const r = element.getBoundingClientRect();
      return { left: r.left, top: r.top, width: r.width, height: r.height };
    };
    return { canvas: box(document.getElementById('tidewell')), band: box(document.getElementById('status')) };
  });
  const screen = PNG.sync.read(await page.screenshot({ clip: { x: canvas.left, y: canvas.top, width: canvas.width,
    height: canvas.height } }));
  const own = await canvasPicture(page);
  return { screen, own, canvas, band };
}

test('full screen shows the water at its own brightness, the message in a band at its foot', async () => {
  for (const [name, width, height, query, state] of [
    ['laptop, stopped', 1280, 800, '#frames=40', 'stopped'],
    ['laptop, paused', 1280, 800, '', 'paused'],
    ['portrait phone, stopped', 390, 844, '#frames=40', 'stopped'],
  ]) {
    const page = await browser.open(query, { viewport: { width, height } });
    await waitForFrame(page, 2);
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement !== null);
    if (state === 'paused') {
      await page.click('#pause');
    } else {
      await settle(page);
    }
    // The buffer fitted to the full screen's canvas, and drawn again.
    await page.waitForFunction(() => {
      const c = document.getElementById('tidewell');
      return Math.abs(c.width - c.getBoundingClientRect().width) < 1;
    });
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    assert.equal(await page.evaluate(() => document.body.dataset.state), state, name);
    const { screen, own, canvas, band } = await fullScreenPicture(page);
    assert.deepEqual([screen.width, screen.height], [own.width, own.height], name);
    // The band: over the canvas's foot, its message's height.
    assert.ok(band.height > 0 && band.height <= 0.15 * canvas.height, `${name}: a band ${band.height} high`);
    assert.ok(Math.abs(band.top + band.height - (canvas.top + canvas.height)) < 1, `${name}: the band at the foot`);
    // Above it, the screen is the canvas's picture, within a few levels.
    const rows = Math.floor(band.top - canvas.top);
    let far = 0;
    for (let y = 0; y < rows; ++y) {
      for (let x = 0; x < own.width; ++x) {
        const s = (y * screen.width + x) * 4;
        const o = (y * own.width + x) * 3;
        far += [0, 1, 2].some((c) => Math.abs(screen.data[s + c] - own.rgb[o + c]) > 3);
      }
    }
    assert.ok(far <= 0.001 * rows * own.width, `${name}: ${far} of ${rows * own.width} pixels differ by more than 3 levels`);
    assert.deepEqual(page.problems, [], name);
    await page.close();
  }
});

test('running in full screen with no message, the status takes no room over the picture', async () => {
  const page = await browser.open('', { viewport: { width: 1280, height: 800 } });
  await waitForFrame(page, 2);
  await page.click('#fullscreen');
  await page.waitForFunction(() => document.fullscreenElement !== null);
  const band = await page.evaluate(() => ({
    text: document.getElementById('status').textContent,
    height: document.getElementById('status').getBoundingClientRect().height,
  }));
  assert.deepEqual(band, { text: '', height: 0 });
  await page.close();
});
