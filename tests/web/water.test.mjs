// The page's water is the desktop program's, bit for bit: the fingerprint of
// every record after N frames, read from the page, against the native
// build's after N idle calls. Keys move only the camera, so a key script
// leaves the water as it is.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { NativeBuild, openBrowser, settle } from './browser.mjs';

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

before(async () => {
  browser = await openBrowser();
  const lines = execFileSync(join(NativeBuild, 'tidewell-water-checksum'), Frames.map(String), {
    encoding: 'utf8',
    timeout: 60000,
  });
  native = Object.fromEntries(lines.trim().split('\n').map((line) => line.split(' ')));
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
