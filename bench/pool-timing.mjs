// The page's figures of bench/pool-timing; see there.
import { resolve } from 'node:path';

const [site] = process.argv.slice(2);
// The tests' browser set-up takes the site from the environment when it loads.
process.env.TIDEWELL_SITE = resolve(site);
const { openBrowser } = await import('../tests/web/browser.mjs');
const { pageRate } = await import('./page-rate.mjs');

const browser = await openBrowser();
const rows = [];
try {
  for (const size of ['600x600', '1280x720']) {
    for (const look of ['plain', 'pool']) {
      const rate = await pageRate(browser, `#size=${size}&look=${look}`);
      rows.push([`page, ${size.replace('x', ' x ')}, ${look} look, frames/s`, rate.toFixed(1)]);
    }
  }
} finally {
  await browser.close();
}
console.log('\n| page (headless Chromium, SwiftShader) | |\n|---|---:|');
for (const [what, value] of rows) {
  console.log(`| ${what} | ${value} |`);
}
