// The page's picture against tidewell-capture's frame for the same frames,
// size and keys, held to the agreement picture.mjs gives.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { NativeBuild, allowDownloads, downloaded, openBrowser, runCapture, settle } from './browser.mjs';
import { DocsPicture, takeDocsPicture } from './docs-picture.mjs';
import { Levels, Threshold, agreement, canvasPicture, readPicture } from './picture.mjs';

let browser;
let scratch;
before(async () => {
  browser = await openBrowser();
  scratch = mkdtempSync(join(tmpdir(), 'tidewell-pictures-'));
});
after(async () => {
  await browser?.close();
  rmSync(scratch, { recursive: true, force: true });
});

function capture(frames, size, keys, drops) {
  const out = join(scratch, `capture-${frames}.png`);
  const args = ['--frames', String(frames), '--out', out];
  if (size) args.push('--size', size);
  if (keys) args.push('--keys', keys);
  if (drops) args.push('--drops', drops);
  runCapture(args);
  return readPicture(out);
}

const Cases = [
  [1, null, null],
  [600, null, null],
  [426, '1200x600', '100:www,200:aa,300:xf'],
  [1000, '320x480', '5:dddd,50:ss,400:yyrr,700:vvc'],
  [700, null, '10:yy', '0:75x100,300:40x120,300:44x120,650:100x140'],
];

for (const [frames, size, keys, drops] of Cases) {
  const name = [`frame ${frames}`, size && `at ${size}`, keys && `with keys ${keys}`, drops && `and drops ${drops}`]
    .filter(Boolean)
    .join(' ');
  test(`${name}: the page shows what the capture tool draws`, async () => {
    let query = `?frames=${frames}`;
    if (size) query += `&size=${size}`;
    if (keys) query += `&keys=${encodeURIComponent(keys)}`;
    if (drops) query += `&drops=${drops}`;
    const page = await browser.open(query, { quick: true });
    assert.equal((await settle(page)).state, 'stopped');
    const shown = await canvasPicture(page);
    // Without size= the page draws at its canvas's size, which follows the
    // screen; the capture tool draws the same.
    const captured = capture(frames, size ?? `${shown.width}x${shown.height}`, keys, drops);
    const share = agreement(shown, captured, Levels);
    const shares = [0, 1, Levels].map((levels) => `${(agreement(shown, captured, levels) * 100).toFixed(3)}%`);
    console.log(`${name}: pixels within 0, 1, ${Levels} levels: ${shares.join(', ')}`);
    assert.ok(share >= Threshold, `only ${(share * 100).toFixed(3)}% within ${Levels} levels`);
    assert.deepEqual(page.problems, []);
    await page.close();
  });
}

test('Save picture downloads the frame shown, as a PNG', async () => {
  const page = await browser.open('?frames=600', { quick: true });
  assert.equal((await settle(page)).state, 'stopped');
  const downloads = join(scratch, 'downloads');
  await allowDownloads(page, downloads);
  await page.click('#save');
  const name = await downloaded(downloads, /^tidewell-frame-600\.png$/);
  const saved = readPicture(join(downloads, name));
  assert.equal(agreement(saved, await canvasPicture(page), 0), 1);
  assert.deepEqual(page.problems, []);
  await page.close();
});

// The picture at the top of docs/web.md is today's page: taken again here
// as make docs-pictures takes it (into BUILD/tidewell-web.png), it must
// agree with the one in docs/.
test('docs/tidewell-web.png is the page of today, paused on frame 600', async () => {
  const taken = join(NativeBuild, 'tidewell-web.png');
  assert.deepEqual(await takeDocsPicture(browser, taken), []);
  const now = readPicture(taken);
  const docs = readPicture(fileURLToPath(new URL(`../../${DocsPicture}`, import.meta.url)));
  const stale = `${DocsPicture} is not the page of today: make docs-pictures makes it again`;
  assert.deepEqual([docs.width, docs.height], [now.width, now.height], stale);
  assert.ok(agreement(docs, now, Levels) >= 0.999, stale);
});
