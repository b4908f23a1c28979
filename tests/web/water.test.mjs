// The page's water is the desktop program's, bit for bit: the fingerprint of
// every record after N frames, read from the page, against the native
// build's after N idle calls. Keys move only the camera, so a key script
// leaves the water as it is.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { nativeChecksums, openBrowser, settle } from './browser.mjs';

const Frames = [1, 426, 1000];
// Every key, upper case, other codes and the escaped characters, as far as
// a run of the given frames has them.
function keysUpTo(frames) {
  const script = [
    [0, 'wasdxycvrf'],
    [100, 'WASD\\,\\\\ 7'],
    [425, 'ffffsss'],
    [999, 'a'],
  ];
  return encodeURIComponent(
    script
      .filter(([frame]) => frame < frames)
      .map(([frame, keys]) => `${frame}:${keys}`)
      .join(','),
  );
}

let browser;
let native;
let nativeWithDrops;

// The flight with drops whose checksums the native tests hold every form of
// the step to.
const DropFlight = readFileSync(new URL('../drop_flight.txt', import.meta.url), 'utf8').trim();

before(async () => {
  browser = await openBrowser();
  native = nativeChecksums(...Frames.map(String));
  nativeWithDrops = nativeChecksums('--drops', DropFlight, ...Frames.map(String));
});
after(() => browser?.close());

// Most pages draw only their last frame (the water does not depend on the
// pictures); one runs the page's own loop, one frame per animation frame,
// all the way.
for (const frames of Frames) {
  for (const [name, query] of [
    ['no keys', `?frames=${frames}`],
    ['a key script', `?frames=${frames}&keys=${keysUpTo(frames)}&size=64x64`],
  ]) {
    const quick = !(frames === 426 && name === 'a key script');
    const how = quick ? 'drawing only the last' : 'drawing every frame';
    test(`after ${frames} frames with ${name}, ${how}, the water is the desktop's`, async () => {
      const page = await browser.open(query, { quick });
      const { state, frame } = await settle(page);
      assert.deepEqual({ state, frame }, { state: 'stopped', frame: String(frames) });
      assert.equal(await page.evaluate(() => window.tidewell.checksum()), native[frames]);
      assert.deepEqual(page.problems, []);
      await page.close();
    });
  }
}

// Drops change the water, the same in the page as natively: the flight of
// drops through its link, each frame's drops before the step after it.
for (const frames of Frames) {
  test(`after ${frames} frames with the flight of drops, the water is the desktop's`, async () => {
    const drops = DropFlight.split(',').filter((entry) => Number(entry.split(':')[0]) < frames).join(',');
    const page = await browser.open(`?frames=${frames}&drops=${drops}`, { quick: frames !== 426 });
    const { state, frame } = await settle(page);
    assert.deepEqual({ state, frame }, { state: 'stopped', frame: String(frames) });
    assert.equal(await page.evaluate(() => window.tidewell.checksum()), nativeWithDrops[frames]);
    assert.deepEqual(page.problems, []);
    await page.close();
  });
}
