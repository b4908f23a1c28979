// The page's figures of bench/pool-timing; see there.
import { resolve } from 'node:path';

const [site] = process.argv.slice(2);
process.env.TIDEWELL_SITE = resolve(site);
const { openBrowser, waitForFrame } = await import('../tests/web/browser.mjs');

// Frames per second of the page in look at a drawing buffer of size, past
// the start and the first frames, with animation frames uncapped (the
// tests' browser flags), over 5 seconds.
async function pageRate(browser, size, look) {
  const shown = await browser.open(`#size=${size}&look=${look}`, { viewport: { width: 1920, height: 1080 } });
  await waitForFrame(shown, 100);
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
    throw new Error(`the page at ${size} in the ${look} look: ${problems.join('; ')}`);
  }
  return rate;
}

const browser = await openBrowser();
const rows = [];
try {
  for (const size of ['600x600', '1280x720']) {
    for (const look of ['plain', 'pool']) {
      rows.push([`page, ${size.replace('x', ' x ')}, ${look} look, frames/s`, (await pageRate(browser, size, look)).toFixed(1)]);
    }
  }
} finally {
  await browser.close();
}
console.log('\n| page (headless Chromium, SwiftShader) | |\n|---|---:|');
for (const [what, value] of rows) {
  console.log(`| ${what} | ${value} |`);
}
