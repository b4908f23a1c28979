// Pictures as RGB rows, top row first, and how far two of them agree.
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { PNG } from './packages.mjs';

function rgbOf(png) {
  const rgb = Buffer.alloc(png.width * png.height * 3);
  for (let i = 0, j = 0; i < png.data.length; i += 4, j += 3) {
    rgb[j] = png.data[i];
    rgb[j + 1] = png.data[i + 1];
    rgb[j + 2] = png.data[i + 2];
  }
  return { width: png.width, height: png.height, rgb };
}

export function readPicture(path) {
  return rgbOf(PNG.sync.read(readFileSync(path)));
}

// The canvas's current picture, exactly as WebGL holds it.
export async function canvasPicture(page) {
  const url = await page.evaluate(() => document.getElementById('tidewell').toDataURL('image/png'));
  return rgbOf(PNG.sync.read(Buffer.from(url.slice(url.indexOf(',') + 1), 'base64')));
}

// How closely the page's pictures hold to the capture tool's. The lighting
// is the same shader arithmetic and the same 8-bit rounding up to a level;
// silhouette edges may fall a pixel apart. Measured here: 91% to 99.98% of
// pixels the same, 99.97% to 100% within one level, 99.98% and more within
// two (the rest lie on silhouette edges), so the threshold is 99.95% within
// two levels.
export const Levels = 2;
export const Threshold = 0.9995;

// The share of pixels whose three channels all lie within levels of the
// other picture's.
export function agreement(a, b, levels) {
  if (a.width !== b.width || a.height !== b.height) {
    throw new Error(`pictures of ${a.width}x${a.height} and ${b.width}x${b.height}`);
  }
  let close = 0;
  for (let p = 0; p < a.rgb.length; p += 3) {
    close += Math.abs(a.rgb[p] - b.rgb[p]) <= levels && Math.abs(a.rgb[p + 1] - b.rgb[p + 1]) <= levels &&
      Math.abs(a.rgb[p + 2] - b.rgb[p + 2]) <= levels;
  }
  return close / (a.width * a.height);
}

// The share of the pixels inside the box that the element given by locate
// (a function run in the page) shows on the screen, border aside, that lie
// within levels of colour ([r, g, b]): what the browser drew of it, which
// its computed style does not tell (WebKit drew the select white whatever
// its style asked).
export async function shareOfColour(page, locate, colour, levels = 24) {
  // Scrolled into view for the picture where it is not in view, and back
  // after it.
  const box = await page.evaluate((source) => {
    const element = (0, eval)(`(${source})`)();
    window.scrolledFrom = [window.scrollX, window.scrollY];
    const seen = element.getBoundingClientRect();
    if (seen.top < 0 || seen.left < 0 || seen.bottom > window.innerHeight || seen.right > window.innerWidth) {
      element.scrollIntoView({ block: 'center', behavior: 'instant' });
    }
    const { left, top, width, height } = element.getBoundingClientRect();
    return { left, top, width, height };
  }, locate.toString());
  // Drawn where it now is before the picture is taken.
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  const shot = PNG.sync.read(Buffer.from(await page.screenshot()));
  if (process.env.TIDEWELL_SCREENSHOTS) {
    writeFileSync(join(process.env.TIDEWELL_SCREENSHOTS, `colour-${Date.now()}.png`), PNG.sync.write(shot));
  }
  await page.evaluate(() => window.scrollTo(...window.scrolledFrom));
  let near = 0;
  let all = 0;
  for (let y = Math.ceil(box.top + 2); y < Math.floor(box.top + box.height - 2); ++y) {
    for (let x = Math.ceil(box.left + 2); x < Math.floor(box.left + box.width - 2); ++x) {
      const at = (y * shot.width + x) * 4;
      near += colour.every((value, channel) => Math.abs(shot.data[at + channel] - value) <= levels);
      ++all;
    }
  }
  return near / all;
}

// How closely the page's pool holds to the capture tool's: the same shader
// sources, but each engine's own rounding of their float arithmetic (and
// SwiftShader's texture filtering against Mesa's) moves the refracted
// floor's lines by a pixel here and there, where a pixel's colour changes
// most. Measured: 98.9% to 99.99% of the pixels within 8 levels; the
// threshold is 97%.
export const PoolLevels = 8;
export const PoolThreshold = 0.97;

