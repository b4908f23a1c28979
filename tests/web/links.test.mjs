// The URL parameters take the capture tool's values with its rules: every
// invalid one gives a one-line message on the page, and no water; nothing
// throws.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openBrowser, settle, waitForFrame } from './browser.mjs';
import { canvasPicture } from './picture.mjs';

let browser;
before(async () => {
  browser = await openBrowser();
});
after(() => browser?.close());

const e = encodeURIComponent;

const Invalid = [
  ['frames=0', /frames takes a positive whole number, not '0'/],
  ['frames=-3', /frames takes a positive whole number, not '-3'/],
  ['frames=1.5', /frames takes a positive whole number/],
  ['frames=ten', /frames takes a positive whole number, not 'ten'/],
  ['frames=', /frames takes a positive whole number, not ''/],
  ['frames=99999999999999999999', /frames takes a positive whole number/],
  ['size=0x600', /size takes WIDTHxHEIGHT in positive whole pixels, not '0x600'/],
  ['size=600', /size takes WIDTHxHEIGHT/],
  ['size=600x', /size takes WIDTHxHEIGHT/],
  ['size=wide', /size takes WIDTHxHEIGHT/],
  ['size=', /size takes WIDTHxHEIGHT/],
  ['size=100000x100', /size 100000x100 is larger than this browser's WebGL allows \(\d+ per side\)/],
  ['keys=', /missing ':' in key script entry ''/],
  ['keys=12', /missing ':' in key script entry '12'/],
  ['keys=12:', /no keys after '12:' in key script/],
  ['keys=x:w', /bad frame number 'x' in key script/],
  [`keys=${e('5:w,')}`, /missing ':' in key script entry ''/],
  [`keys=${e('5:w\\q')}`, /unknown escape '\\q' in key script/],
  [`keys=${e('5:w\\')}`, /key script ends in a lone backslash/],
  ['frames=10&keys=10:w', /key script presses keys after frame 10, but the page stops at frame 10/],
  ['frames=5&frames=10', /frames is given more than once/],
  ['size=64x64&keys=1:w&size=32x32', /size is given more than once/],
];

test('every invalid parameter gives its message and no water', async () => {
  for (const [query, message] of Invalid) {
    const page = await browser.open(`?${query}`);
    const shown = await settle(page);
    assert.equal(shown.state, 'error', query);
    assert.equal(shown.frame, '0', query);
    assert.match(shown.message, message, query);
    assert.doesNotMatch(shown.message, /\n|--/, `${query}: one line, in the page's terms`);
    const picture = await canvasPicture(page);
    assert.ok(picture.rgb.every((v) => v === 0), `${query}: nothing drawn`);
    assert.deepEqual(page.problems, [], query);
    await page.close();
  }
});

test('the limits themselves are valid; parameters the page does not know are left alone', async () => {
  for (const query of ['frames=1', 'frames=1&size=1x1', 'frames=2&keys=0:w', 'frames=2&keys=1:\\e', 'utm_source=chat&frames=3',
    'frames=2147483648&keys=0:\\e']) {
    const page = await browser.open(`?${query}`);
    const shown = await settle(page);
    assert.equal(shown.state, 'stopped', query);
    assert.deepEqual(page.problems, [], query);
    await page.close();
  }
  const page = await browser.open('?keys=0:w');
  assert.equal((await waitForFrame(page, 5)).state, 'running', 'a key script alone does not end the water');
  await page.close();
});
