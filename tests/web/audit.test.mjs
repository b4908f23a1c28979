// axe-core's accessibility audit finds nothing on the page in any state it
// can be in: running, recording, paused (for reduced motion, or by Space),
// stopped with its link shown, failed, with notes on its link, full screen,
// and in a browser that cannot record; on a laptop, a large screen and a
// phone.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openBrowser, settle, waitForFrame } from './browser.mjs';
import { axeScript } from './packages.mjs';

let browser;
before(async () => {
  browser = await openBrowser();
});
after(() => browser?.close());

// The rules that fail, each with the elements it fails on.
async function violations(page) {
  await page.addScriptTag({ content: axeScript });
  const found = await page.evaluate(async () => (await window.axe.run(document)).violations);
  return found.map((rule) => `${rule.id}: ${rule.nodes.map((node) => node.target.join(' ')).join(', ')}`);
}

const Laptop = { width: 1280, height: 800 };
const Phone = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

const States = [
  ['running', '', Laptop, (page) => waitForFrame(page, 2)],
  ['running on a phone', '', Phone, (page) => waitForFrame(page, 2)],
  ['recording', '', Laptop, async (page) => {
    await page.waitForSelector('#record:not([disabled])');
    await page.click('#record');
    await page.waitForFunction(() => document.getElementById('record').textContent === 'Stop');
  }],
  ['stopped by Esc with its link shown', '', Laptop, async (page) => {
    await waitForFrame(page, 2);
    await page.keyboard.press('Escape');
    await settle(page);
    await page.click('#share');
    await page.waitForFunction(() => document.getElementById('copied').textContent !== '');
  }],
  ['failed on a bad link', '?frames=x', Phone, (page) => settle(page)],
  ['with notes on its link', '#frame=600&keys=5:W', Phone, (page) => waitForFrame(page, 2)],
  ['on a large screen with size=', '#size=1280x720', { width: 1920, height: 1080 }, (page) => waitForFrame(page, 2)],
  ['full screen', '', Laptop, async (page) => {
    await waitForFrame(page, 2);
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement !== null);
  }],
  ['paused for reduced motion', '', Laptop, async (page) => {
    await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
    await page.reload();
    await page.waitForFunction(() => document.body.dataset.state === 'paused');
  }],
  ['paused by Space on a phone', '', Phone, async (page) => {
    await waitForFrame(page, 2);
    await page.keyboard.press(' ');
    await page.waitForFunction(() => document.body.dataset.state === 'paused');
  }],
  ['in a browser that cannot record', '?frames=3', Laptop, async (page) => {
    await page.evaluateOnNewDocument(() => delete window.VideoEncoder);
    await page.reload();
    await settle(page);
    await page.waitForFunction(() => document.getElementById('record').textContent !== 'Record');
  }],
];

test('the page has no accessibility violations in any state', async () => {
  for (const [state, query, viewport, reach] of States) {
    const page = await browser.open(query, { viewport });
    await reach(page);
    assert.deepEqual(await violations(page), [], state);
    assert.deepEqual(page.problems, [], state);
    await page.close();
  }
});
