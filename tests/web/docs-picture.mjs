// The picture at the top of docs/web.md: Tidewell's page, 640 CSS pixels
// wide, paused on frame 600 (past the sources' cut-off), so that the same
// build takes the same picture every time. make docs-pictures writes it into
// docs/; the picture test holds docs/ to it.
import { waitForFrame } from './browser.mjs';

export const DocsPicture = 'docs/tidewell-web.png';

// Takes it in browser (openBrowser's) and writes it to path.
export async function takeDocsPicture(browser, path) {
  const page = await browser.open('', { viewport: { width: 640, height: 900 } });
  await waitForFrame(page, 1);
  await page.evaluate(async () => {
    window.tidewell.pause();
    await window.tidewell.seek(600);
    // The frame's picture and the controls' state painted.
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
  });
  await page.screenshot({ path, fullPage: true });
  const problems = page.problems;
  await page.close();
  return problems;
}
