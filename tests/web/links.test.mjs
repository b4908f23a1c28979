// The link's parameters take the capture tool's values with its rules, from
// the fragment (as the page shares them) or the query (as it used to): every
// invalid one gives a one-line message on the page, and no water; nothing
// throws. What the page does not know it names and ignores, and a link of
// any length either runs or says why not. The links the README and the
// docs show draw what the capture tool draws from them.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { LongestAddress, linkParams, openBrowser, runCapture, settle, snapshot, waitForFrame } from './browser.mjs';
import { Levels, Threshold, agreement, canvasPicture, readPicture } from './picture.mjs';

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
  ['frames=99999999999999999999', /frames 99999999999999999999 is too large \(at most 9223372036854775807\)/],
  ['size=0x600', /size takes WIDTHxHEIGHT in positive whole pixels, not '0x600'/],
  ['size=600', /size takes WIDTHxHEIGHT/],
  ['size=600x', /size takes WIDTHxHEIGHT/],
  ['size=wide', /size takes WIDTHxHEIGHT/],
  ['size=', /size takes WIDTHxHEIGHT/],
  ['size=100000x100', /size 100000x100 is larger than this browser's WebGL allows \(\d+ pixels a side\)/],
  ['keys=', /key script has no keys/],
  ['keys=12', /missing ':' in key script entry '12'/],
  ['keys=12:', /no keys after '12:' in key script/],
  ['keys=x:w', /bad frame number 'x' in key script/],
  [`keys=${e('5:w,')}`, /key script ends in a comma/],
  [`keys=${e('5:w,,6:a')}`, /entry 2 of key script is empty/],
  [`keys=${e('5:w\\q')}`, /unknown escape '\\q' in key script/],
  [`keys=${e('5:w\\')}`, /key script ends in a lone backslash/],
  ['frames=10&keys=10:w', /key script presses keys at frame 10, the last: the page stops there/],
  ['frames=5&frames=10', /frames is given more than once/],
  ['size=64x64&keys=1:w&size=32x32', /size is given more than once/],
  // The same in the fragment, and across the two parts.
  ['#frames=ten', /frames takes a positive whole number, not 'ten'/],
  ['#frames=10&keys=10:w', /key script presses keys at frame 10, the last: the page stops there/],
  ['#keys=33%3Ax%2C34', /missing ':' in key script entry '34'/],
  ['#drops=5:0x9', /drop at 0x9 in drop script is on the rim/],
  ['?frames=5#frames=5', /frames is given more than once/],
  // A NUL is refused wherever it is, and nothing after it goes unread.
  ['frames=12%0034', /frames holds a NUL character \(%00\), which no value may/],
  ['#keys=10:a%00%5Cq', /keys holds a NUL character \(%00\), which no value may/],
  ['#frames=3&drops=1:%0075x75', /drops holds a NUL character/],
];

test('every invalid parameter gives its message and no water', async () => {
  for (const [query, message] of Invalid) {
    const page = await browser.open(query.startsWith('?') || query.startsWith('#') ? query : `?${query}`);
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

test('the limits themselves are valid', async () => {
  for (const query of ['frames=1', 'frames=1&size=1x1', 'frames=2&keys=0:w', 'frames=2&keys=1:\\e',
    'frames=2147483648&keys=0:\\e']) {
    const page = await browser.open(`#${query}`);
    const shown = await settle(page);
    assert.equal(shown.state, 'stopped', query);
    assert.deepEqual(page.problems, [], query);
    await page.close();
  }
  const page = await browser.open('?keys=0:w');
  assert.equal((await waitForFrame(page, 5)).state, 'running', 'a key script alone does not end the water');
  await page.close();
});

// The notes under the status line, one a line, or null when hidden.
const notes = (page) => page.$eval('#notes', (list) => (list.hidden ? null : [...list.children].map((item) => item.textContent)));

test('a parameter the page does not know is named, with the name it most likely meant, and the water runs', async () => {
  const cases = [
    ['#frame=600', 'running', ['Ignored frame=600: did you mean frames?']],
    ['?utm_source=chat&fbclid=IwAR0#frames=3', 'stopped', ['Ignored utm_source=chat.', 'Ignored fbclid=IwAR0.']],
    ['?Frames=3&frames=3', 'stopped', ['Ignored Frames=3: did you mean frames?']],
    ['#frames=3&size=2x2', 'stopped', null],
  ];
  for (const [query, state, expected] of cases) {
    const page = await browser.open(query, { quick: true });
    const shown = state === 'running' ? await waitForFrame(page, 2) : await settle(page);
    assert.equal(shown.state, state, query);
    assert.deepEqual(await notes(page), expected, query);
    assert.deepEqual(page.problems, [], query);
    await page.close();
  }
});

test('an upper-case key gets a note and does what the window does with it: nothing', async () => {
  const flights = {};
  // At one size: the notes take room from the canvas.
  for (const query of ['#frames=6&size=64x64&keys=5:W', '#frames=6&size=64x64']) {
    const page = await browser.open(query, { quick: true });
    await settle(page);
    flights[query] = { ...(await snapshot(page)), notes: await notes(page) };
    assert.deepEqual(page.problems, [], query);
    await page.close();
  }
  const { notes: noted, ...upper } = flights['#frames=6&size=64x64&keys=5:W'];
  const { notes: none, ...plain } = flights['#frames=6&size=64x64'];
  assert.deepEqual(noted, ['keys= presses W after frame 5, which does nothing: only lower-case letters act (w, not W).']);
  assert.equal(none, null);
  assert.deepEqual(upper, plain);
});

test('a flight opens the same from the fragment and from the query of older links', async () => {
  const seen = [];
  for (const query of ['#frames=60&size=64x48&keys=10:ww,20:a%5C,&drops=5:75x75',
    '?frames=60&size=64x48&keys=10%3Aww%2C20%3Aa%5C%2C&drops=5%3A75x75',
    '?frames=60#size=64x48&keys=10:ww,20:a%5C,&drops=5:75x75']) {
    const page = await browser.open(query, { quick: true });
    assert.equal((await settle(page)).state, 'stopped', query);
    seen.push(await snapshot(page));
    assert.deepEqual(page.problems, [], query);
    await page.close();
  }
  assert.deepEqual(seen[1], seen[0]);
  assert.deepEqual(seen[2], seen[0]);
});

test('a long keys= runs, up to the longest address the browser opens', async () => {
  // In the query, which goes to the server: 64 KB, past Node's own limit
  // on a request's head. In the fragment: 200 KB, which once stopped the
  // program, and nearly the longest address the browser opens.
  for (const [part, presses] of [['?', 65536], ['#', 200000], ['#', LongestAddress - 150000]]) {
    const page = await browser.open(`${part}frames=3&keys=1:${'w'.repeat(presses)},2:a`, { quick: true });
    const shown = await settle(page);
    assert.equal(shown.state, 'stopped', `${presses} keys: ${shown.message}`);
    assert.equal(shown.frame, '3');
    const link = await page.evaluate(() => window.tidewell.shareLink());
    assert.ok(link.endsWith(`#frames=3&keys=1:${'w'.repeat(presses)},2:a`), 'its link keeps every key, in the fragment');
    assert.deepEqual(page.problems, [], `${presses} keys`);
    await page.close();
  }
});

test('a size the browser draws smaller names the limit that applies', async () => {
  const page = await browser.open('#frames=1');
  await settle(page);
  // The largest side this WebGL takes, as the page asks it.
  const side = await page.evaluate(() => {
    const gl = document.createElement('canvas').getContext('webgl2');
    return Math.min(...gl.getParameter(gl.MAX_VIEWPORT_DIMS), gl.getParameter(gl.MAX_RENDERBUFFER_SIZE));
  });
  await page.close();
  const beyond = await browser.open(`#frames=1&size=${side + 1}x1`);
  assert.match((await settle(beyond)).message, new RegExp(`size ${side + 1}x1 is larger than this browser's WebGL ` +
    `allows \\(${side} pixels a side\\)`));
  await beyond.close();
  // Within the sides' limit, a square of them may be more pixels than the
  // browser draws: then the message says what it gave instead.
  const square = await browser.open(`#frames=1&size=${side}x${side}`);
  const shown = await settle(square);
  if (shown.state === 'error') {
    const [, width, height] = shown.message.match(new RegExp(`size ${side}x${side} is more pixels than this browser's ` +
      'WebGL draws at once: asked for them, it gave (\\d+)x(\\d+)\\.'));
    assert.ok(Number(width) * Number(height) < side * side, shown.message);
  } else {
    assert.equal(shown.state, 'stopped');
  }
  assert.deepEqual(square.problems, []);
  await square.close();
});

test('every link the README and the docs show opens, and draws what tidewell-capture --link draws from it', async () => {
  const top = resolve(fileURLToPath(import.meta.url), '../../..');
  const shown = new Set();
  for (const doc of ['README.md', 'docs/web.md', 'docs/capture.md']) {
    for (const [link] of readFileSync(join(top, doc), 'utf8').matchAll(/http:\/\/127\.0\.0\.1:8000\/[#?][^\s`']*/g)) {
      shown.add(link);
    }
  }
  assert.ok(shown.size >= 2, [...shown].join(' '));
  const scratch = mkdtempSync(join(tmpdir(), 'tidewell-doc-links-'));
  try {
    for (const link of shown) {
      const page = await browser.open(link.slice('http://127.0.0.1:8000/'.length), { quick: true });
      assert.equal((await settle(page)).state, 'stopped', link);
      const picture = await canvasPicture(page);
      const out = join(scratch, 'link.png');
      const args = ['--link', link, '--out', out];
      if (!linkParams(link).has('size')) args.push('--size', `${picture.width}x${picture.height}`);
      assert.equal(runCapture(args), '', `${link}: no warning`);
      const share = agreement(picture, readPicture(out), Levels);
      assert.ok(share >= Threshold, `${link}: only ${(share * 100).toFixed(3)}% within ${Levels} levels`);
      assert.deepEqual(page.problems, [], link);
      await page.close();
    }
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
});
