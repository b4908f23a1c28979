// Frames per second of the page, for the benchmarks that drive it.
import { waitForFrame } from '../tests/web/browser.mjs';

// The page opened at link (its fragment, such as '#size=600x600') in
// browser, past the start and the first frames, with animation frames
// uncapped (the tests' browser flags), counted over 5 seconds; with record,
// while it records a video. A page that reports a problem fails.
export async function pageRate(browser, link, { record = false } = {}) {
  const shown = await browser.open(link, { viewport: { width: 1920, height: 1080 } });
  await waitForFrame(shown, 100);
  if (record) {
    await shown.waitForSelector('#record:not([disabled])');
    await shown.click('#record');
    await shown.waitForFunction(() => document.getElementById('record').textContent === 'Stop');
  }
  const rate = await shown.evaluate(
    () =>
      new Promise((done) => {
        const first = Number(document.body.dataset.frame);
        const start = performance.now();
        setTimeout(() => {
          done(((Number(document.body.dataset.frame) - first) * 1000) / (performance.now() - start));
        }, 5000);
      }),
  );
  const problems = shown.problems;
  await shown.close();
  if (problems.length > 0) {
    throw new Error(`the page at ${link}: ${problems.join('; ')}`);
  }
  return rate;
}
