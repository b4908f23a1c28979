// scripts/docs-pictures.mjs OUT: the web page's picture for the docs, taken
// as the picture test takes it (tests/web/docs-picture.mjs), written to OUT.
// scripts/docs-pictures runs it with the site and packages it needs.
import { resolve } from 'node:path';

const [out] = process.argv.slice(2);
const { openBrowser } = await import('../tests/web/browser.mjs');
const { takeDocsPicture } = await import('../tests/web/docs-picture.mjs');
const browser = await openBrowser();
try {
  const problems = await takeDocsPicture(browser, resolve(out));
  if (problems.length > 0) {
    throw new Error(`the page had problems: ${problems.join('; ')}`);
  }
} finally {
  await browser.close();
}
