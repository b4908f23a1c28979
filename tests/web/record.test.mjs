// Record and Stop: the page's video holds exactly the frames drawn while it
// recorded, one video frame per water frame at the canvas's size, and each
// is the picture of its frame (held to the capture tool's PNG of the same
// frame, as the page's pictures are).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import {
  NativeBuild, allowDownloads, downloaded, openBrowser, runCapture, settle, shown, unsupported, waitForFrame,
} from './browser.mjs';
import { readPicture } from './picture.mjs';

let browser;
let scratch;
before(async () => {
  browser = await openBrowser();
  scratch = mkdtempSync(join(tmpdir(), 'tidewell-record-'));
});
after(async () => {
  await browser?.close();
  rmSync(scratch, { recursive: true, force: true });
});

// The mean difference of two pictures' samples, in levels.
function meanDifference(a, b) {
  assert.deepEqual([a.width, a.height], [b.width, b.height]);
  let sum = 0;
  for (let i = 0; i < a.rgb.length; ++i) {
    sum += Math.abs(a.rgb[i] - b.rgb[i]);
  }
  return sum / a.rgb.length;
}

function probe(video, index, picture) {
  const args = [video, ...(index === undefined ? [] : [String(index), picture])];
  return JSON.parse(execFileSync(join(NativeBuild, 'tests/web/tidewell-video-probe'), args, { encoding: 'utf8' }));
}

const stop = async (page, from) => {
  await waitForFrame(page, from + 40);
  await page.click('#record');
};

// A browser whose encoder has no VP9.
function withoutVp9() {
  const supported = VideoEncoder.isConfigSupported.bind(VideoEncoder);
  VideoEncoder.isConfigSupported = async (config) =>
    config.codec.startsWith('vp09') ? { supported: false, config } : supported(config);
}

// How each recording ends, on which link, in what codec, and what the page
// then says.
const Cases = [
  { end: 'Stop', query: '?size=320x240', ending: stop, codec: 'vp9', says: /^Saved / },
  { end: 'the last frame of the link', query: '?size=320x240&frames=90', ending: settle, codec: 'vp9',
    says: /as the link asks.* Saved / },
  // Longer than the two seconds between key frames.
  { end: 'the last frame of a longer link', query: '?size=320x240&frames=480', ending: settle, codec: 'vp9',
    says: /as the link asks.* Saved /, atLeast: 2 * 60 + 1 },
  // A video keeps one size: the canvas's change ends it.
  { end: 'a resize', query: '', codec: 'vp9', says: /stopped at frame \d+: the water's size changed\. Saved /,
    ending: async (page, from) => {
      await waitForFrame(page, from + 20);
      await page.setViewport({ width: 500, height: 800 });
    } },
  { end: 'Stop without VP9', query: '?size=200x300', ending: stop, codec: 'vp8', says: /^Saved /, beforeLoad: withoutVp9 },
  // A recording keeps one run of frames: a pause or a seek ends it; at speed
  // 4 it still has every frame, each drawn.
  { end: 'a pause', query: '?size=160x120', codec: 'vp9', says: /stopped at frame \d+: the water was paused\. Saved /,
    ending: async (page, from) => {
      await waitForFrame(page, from + 30);
      await page.evaluate(() => window.tidewell.pause());
    } },
  { end: 'a seek back', query: '?size=160x120', codec: 'vp9', says: /stopped at frame \d+: the time line moved\. Saved /,
    ending: async (page, from) => {
      await waitForFrame(page, from + 30);
      await page.evaluate(() => window.tidewell.seek(3));
    } },
  { end: 'Stop at speed 4', query: '?size=160x120', ending: stop, codec: 'vp9', says: /^Saved /,
    setUp: (page) => page.evaluate(() => window.tidewell.speed(4)) },
  // The look shown is the look recorded; the pool's tiles and caustics are
  // busier than the plain surface, and cost the encoder more.
  { end: 'Stop in the pool look', query: '?size=320x240&look=pool', ending: stop, codec: 'vp9', says: /^Saved /,
    look: 'pool', within: 6 },
];

for (const { end, query, ending, codec, says, beforeLoad, setUp, atLeast = 0, look = 'plain', within = 4 } of Cases) {
  test(`a recording ended by ${end} holds every frame drawn while it ran, each its own picture`,
    { skip: unsupported('recording') ?? unsupported('downloads') }, async () => {
    const page = await browser.open(query, { beforeLoad });
    const folder = join(scratch, end.replace(/ /g, '-'));
    await allowDownloads(page, folder);
    await page.waitForSelector('#record:not([disabled])');
    await setUp?.(page);
    const before = Number((await shown(page)).frame);
    await page.click('#record');
    await page.waitForFunction(() => document.getElementById('record').textContent === 'Stop');
    const { frame, width, height } = await page.evaluate(() => {
      const canvas = document.getElementById('tidewell');
      return { frame: Number(document.body.dataset.frame), width: canvas.width, height: canvas.height };
    });
    const from = frame;
    await ending(page, from);
    const name = await downloaded(folder, /^tidewell-\d+-\d+\.webm$/);
    const [first, last] = name.match(/(\d+)-(\d+)/).slice(1).map(Number);
    assert.ok(first > before && first <= from + 1, `${name}: recorded from after frame ${before}, by ${from + 1}`);
    const video = join(folder, name);
    const held = probe(video);
    // The file says BT.709 itself, whatever the browser's encoder reported.
    const colour = JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-show_entries',
      'stream=color_space,color_transfer,color_primaries', '-of', 'json', video], { encoding: 'utf8' })).streams[0];
    assert.deepEqual(colour, { color_space: 'bt709', color_transfer: 'bt709', color_primaries: 'bt709' }, name);
    assert.deepEqual([held.codec, held.width, held.height, held.frames], [codec, width, height, last - first + 1], name);
    assert.ok(Math.abs(held.seconds - held.frames / 60) < 0.02, `${name}: ${held.seconds} s`);
    // A key frame every two seconds of video, for seeking.
    assert.ok(held.frames >= atLeast, `${name}: ${held.frames} frames`);
    for (let key = 0; key < held.frames; key += 2 * 60) {
      assert.ok(held.keys.includes(key), `${name}: no key frame at ${key} (${held.keys})`);
    }
    const status = await page.$eval('#status', (element) => element.textContent);
    assert.match(status, says);
    assert.ok(status.endsWith(`Saved ${name} (${held.frames} frames).`), status);
    assert.equal(await page.$eval('#record', (button) => button.textContent), 'Record');

    // The middle frame of the video is its frame's picture, not a neighbour's.
    const middle = Math.floor((first + last) / 2);
    const frames = join(scratch, `${end.replace(/ /g, '-')}-frames`);
    runCapture(['--frames', String(middle + 1), '--every', '1', '--size', `${width}x${height}`, '--look', look,
      '--out', frames]);
    const picture = join(scratch, 'middle.png');
    probe(video, middle - first, picture);
    const decoded = readPicture(picture);
    const off = [-1, 0, 1].map((step) =>
      meanDifference(decoded, readPicture(join(frames, `frame-${String(middle + step).padStart(6, '0')}.png`))));
    console.log(`${name}: frame ${middle} differs from frames ${middle - 1}, ${middle}, ${middle + 1} by ` +
      `${off.map((d) => d.toFixed(2)).join(', ')} levels on average`);
    // Its own frame is the nearest; the bound is loose because the encoder's
    // error grows with how busy the water is when the recording starts
    // (about 0.5 levels early on, above 2 by frame 170), while a wrong or
    // broken picture is tens of levels off.
    assert.ok(off[1] < within && off[1] < off[0] && off[1] < off[2], `${name}: ${off}`);
    assert.deepEqual(page.problems, []);
    await page.close();
  });
}

test('leaving the page asks first while it records, and not once it has stopped',
  { skip: unsupported('recording') ?? unsupported('dialogs') }, async () => {
  const page = await browser.open('?size=64x64');
  await page.waitForSelector('#record:not([disabled])');
  const asked = [];
  let answered;
  const dialog = new Promise((done) => {
    answered = done;
  });
  page.on('dialog', async (shown) => {
    asked.push(shown.type());
    await shown.dismiss();
    answered();
  });
  await page.click('#record');
  await page.waitForFunction(() => document.getElementById('record').textContent === 'Stop');
  await page.evaluate(() => {
    setTimeout(() => window.location.reload(), 0);
  });
  // A page that does not ask reloads instead, and is gone.
  await Promise.race([dialog, page.waitForNavigation()]);
  assert.deepEqual(asked, ['beforeunload']);
  // Dismissed: the page and its recording are still there.
  assert.equal(await page.$eval('#record', (button) => button.textContent), 'Stop');
  await page.click('#record');
  await page.waitForFunction(() => / Saved /.test(` ${document.getElementById('status').textContent}`));
  await page.close({ runBeforeUnload: true });
  assert.deepEqual(asked, ['beforeunload']);
});

test('a browser that cannot record says so, and Record stays disabled', async () => {
  const page = await browser.open('?frames=30', { beforeLoad: () => delete window.VideoEncoder });
  await settle(page);
  await page.waitForFunction(() => document.getElementById('record').textContent !== 'Record');
  const record = await page.$eval('#record', (button) => [button.textContent, button.disabled, button.title]);
  assert.deepEqual(record.slice(0, 2), ['No video here', true]);
  assert.match(record[2], /cannot record/);
  assert.deepEqual(page.problems, []);
  await page.close();
});

// Counts the page's questions to its encoder; refuse: every answer is no.
function countingEncoder(refuse) {
  if (typeof VideoEncoder === 'undefined') {
    return;
  }
  const ask = VideoEncoder.isConfigSupported.bind(VideoEncoder);
  window.encoderAsked = 0;
  VideoEncoder.isConfigSupported = async (config) => {
    ++window.encoderAsked;
    return refuse ? { supported: false, config } : ask(config);
  };
}

// The encoder is asked nothing until Record is pressed: in some browsers
// (WebKitGTK) the question alone stops the page, water and all. Pressed, it
// records or says why not, and the water runs on either way.
for (const refuse of [false, true]) {
  const how = refuse ? 'refuses every configuration' : 'is the browser\'s own';
  test(`the encoder is asked only once Record is pressed; where it ${how}, the water runs on`,
    { skip: refuse ? unsupported('recording') : undefined }, async () => {
      const page = await browser.open('?size=160x120', { beforeLoad: `(${countingEncoder})(${refuse})` });
      await waitForFrame(page, 30);
      assert.equal(await page.evaluate(() => window.encoderAsked ?? 0), 0, 'asked before Record was pressed');
      const record = () => page.$eval('#record', (button) => ({ text: button.textContent, disabled: button.disabled,
        title: button.title }));
      if ((await record()).disabled) {
        assert.ok(unsupported('recording'), 'Record is offered wherever the page can record');
        assert.deepEqual(await record(), { text: 'No video here', disabled: true,
          title: 'This browser cannot record video: its encoder stops the page when asked.' });
      } else {
        await page.click('#record');
        await page.waitForFunction(() => /^(Recording|Cannot record)/.test(document.getElementById('status').textContent));
        assert.ok(await page.evaluate(() => window.encoderAsked) >= 1);
        const status = await page.$eval('#status', (element) => element.textContent);
        if (refuse) {
          assert.equal(status, 'Cannot record: this browser cannot record video of 160 x 120 pixels.');
          assert.deepEqual(await record(), { text: 'Record', disabled: false, title: (await record()).title });
        } else {
          // Left recording: the page closes without a download, which
          // Firefox would put where the next test looks for its own.
          assert.equal(status, 'Recording: Stop saves the video.');
        }
      }
      const now = Number((await shown(page)).frame);
      assert.equal((await waitForFrame(page, now + 30)).state, 'running');
      assert.deepEqual(page.problems, []);
      await page.close();
    });
}

// A message belongs to the run it speaks of: the video saved goes when the
// water starts again.
test('a saved recording\'s message goes at the next start', { skip: unsupported('recording') }, async () => {
  const page = await browser.open('?size=160x120');
  const folder = join(scratch, 'restart');
  await allowDownloads(page, folder);
  await page.waitForSelector('#record:not([disabled])');
  await page.click('#record');
  await page.waitForFunction(() => document.getElementById('record').textContent === 'Stop');
  await stop(page, Number((await shown(page)).frame));
  const name = await downloaded(folder, /^tidewell-\d+-\d+\.webm$/);
  await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Saved '));
  assert.match((await shown(page)).message, new RegExp(`^Saved ${name} \\(\\d+ frames\\)\\.$`));
  await page.click('#restart');
  await waitForFrame(page, 2);
  const after = await shown(page);
  assert.deepEqual([after.state, after.message], ['running', '']);
  assert.deepEqual(page.problems, []);
  await page.close();
});
