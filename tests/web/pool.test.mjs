// The pool look in the page: its pictures against tidewell-capture --look
// pool for the same link, the Look control and the link that carries the
// look, and a pool link replayed to the native water and the tool's
// picture, in whichever engine TIDEWELL_ENGINE names.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { Engine, linkParams, nativeChecksums, openBrowser, runCapture, settle } from './browser.mjs';
import { PoolLevels, PoolThreshold, agreement, canvasPicture, readPicture } from './picture.mjs';

let browser;
let scratch;
before(async () => {
  browser = await openBrowser();
  scratch = mkdtempSync(join(tmpdir(), 'tidewell-pool-'));
});
after(async () => {
  await browser?.close();
  rmSync(scratch, { recursive: true, force: true });
});

let captures = 0;
function captured(link) {
  const out = join(scratch, `capture-${++captures}.png`);
  runCapture(['--link', link, '--out', out]);
  return readPicture(out);
}

function held(name, shown, capture) {
  const share = agreement(shown, capture, PoolLevels);
  const shares = [0, 2, PoolLevels].map((levels) => `${(agreement(shown, capture, levels) * 100).toFixed(2)}%`);
  console.log(`${name}: pixels within 0, 2, ${PoolLevels} levels: ${shares.join(', ')}`);
  assert.ok(share >= PoolThreshold, `${name}: only ${(share * 100).toFixed(2)}% within ${PoolLevels} levels`);
}

// Frames 1, 300 and 600 from the start, after a flight with drops, and
// from under the surface (13 steps forward, 5 down, then 20 degrees up and
// 40: the underside mirrors the floor's lines and light, magnified, and
// agrees the least; 30 degrees up at frame 300, 97.0%, agrees least of all
// the views measured).
const Links = [
  '#frames=1&size=600x600&look=pool',
  '#frames=300&size=600x600&look=pool',
  '#frames=600&size=640x480&look=pool',
  `#frames=500&size=480x360&keys=${encodeURIComponent('100:www,200:aa,300:xf')}&drops=0:75x75,250:40x100&look=pool`,
  '#frames=300&size=600x600&keys=0:wwwwwwwwwwwwwfffffxxxx&look=pool',
  '#frames=300&size=600x600&keys=0:wwwwwwwwwwwwwfffffxxxxxxxx&look=pool',
];

for (const link of Links) {
  test(`${link}: the page's pool is the capture tool's`, async () => {
    const page = await browser.open(link, { quick: true });
    assert.equal((await settle(page)).state, 'stopped');
    assert.equal(await page.evaluate(() => window.tidewell.look), 'pool');
    held(link, await canvasPicture(page), captured(link));
    assert.deepEqual(page.problems, []);
    await page.close();
  });
}

test('the Look control switches the picture and the shared link, and the water goes on the same', async () => {
  const page = await browser.open('#frames=300&size=300x300', { quick: true });
  assert.equal((await settle(page)).state, 'stopped');
  const plain = await canvasPicture(page);
  const water = await page.evaluate(() => window.tidewell.checksum());
  assert.equal(await page.$eval('#look', (select) => select.value), 'plain');
  await page.select('#look', 'pool');
  await page.waitForFunction(() => window.tidewell.look === 'pool');
  const pool = await canvasPicture(page);
  assert.ok(agreement(plain, pool, PoolLevels) < 0.5, 'the pool is drawn at once, paused or stopped');
  assert.equal(await page.evaluate(() => window.tidewell.checksum()), water);
  const link = await page.evaluate(() => window.tidewell.shareLink());
  assert.equal(linkParams(link).get('look'), 'pool');
  held('the Look control', pool, captured(link));
  await page.select('#look', 'plain');
  await page.waitForFunction(() => window.tidewell.look === 'plain');
  assert.equal(agreement(plain, await canvasPicture(page), 0), 1, 'back to the plain look, to the pixel');
  assert.equal(linkParams(await page.evaluate(() => window.tidewell.shareLink())).get('look'), null);
  assert.deepEqual(page.problems, []);
  await page.close();
});

// A flight with keys and a drop: in every engine the page's water is the
// native build's to the bit and its picture the capture tool's.
test('a look=pool link replays to the native water and the capture tool\'s picture', async () => {
  const drops = '10:75x75';
  const link = `#frames=300&size=400x300&keys=${encodeURIComponent('50:ww,120:a')}&drops=${drops}&look=pool`;
  const page = await browser.open(link, { quick: true });
  const shown = await settle(page);
  assert.deepEqual([shown.state, await page.evaluate(() => window.tidewell.look)], ['stopped', 'pool'], shown.message);
  const native = nativeChecksums('--drops', drops, '300')['300'];
  assert.equal(await page.evaluate(() => window.tidewell.checksum()), native, 'the same water to the bit');
  held(`${Engine} replay`, await canvasPicture(page), captured(link));
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('an element\'s look attribute starts it in that look, and its property shows the same flight in another', async () => {
  const page = await browser.open('#frames=2&size=64x48', { quick: true });
  assert.equal((await settle(page)).state, 'stopped');
  const seen = await page.evaluate(async () => {
    const water = document.createElement('tidewell-water');
    for (const [name, value] of [['look', 'pool'], ['frames', '40'], ['size', '96x64'], ['keys', '0:ww']]) {
      water.setAttribute(name, value);
    }
    const stopped = new Promise((done) => water.addEventListener('stop', done, { once: true }));
    document.body.append(water);
    await stopped;
    const first = { look: water.look, checksum: water.checksum(), flight: water.flight() };
    const looked = new Promise((done) => water.addEventListener('look', (event) => done(event.detail), { once: true }));
    water.look = 'plain';
    const detail = await looked;
    return { first, detail, then: { look: water.look, checksum: water.checksum(), flight: water.flight() } };
  });
  assert.equal(seen.first.look, 'pool');
  assert.equal(seen.first.flight.look, 'pool');
  assert.deepEqual(seen.detail, { frame: 40, look: 'plain' });
  assert.equal(seen.then.look, 'plain');
  assert.equal(seen.then.checksum, seen.first.checksum, 'the same water, not a new flight');
  assert.equal(seen.then.flight.look, null);
  assert.deepEqual(page.problems, []);
  await page.close();
});
