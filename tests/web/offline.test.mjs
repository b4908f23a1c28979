// The site is installable and works offline: its manifest and icons are
// served as what they are, a service worker keeps the site's files under a
// cache named after their contents, and after one visit the page runs the
// same water with the network gone.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { serve } from '../../web/serve.mjs';
import { Site, openBrowser, settle } from './browser.mjs';

const Web = resolve(fileURLToPath(import.meta.url), '../../../web');

let browser;
before(async () => {
  browser = await openBrowser();
});
after(() => browser?.close());

// The cache name and the files a site's sw.js keeps.
function worker(site) {
  const text = readFileSync(join(site, 'sw.js'), 'utf8');
  return {
    cache: text.match(/const Cache = '([^']*)'/)[1],
    files: JSON.parse(text.match(/const Files = (\[[^\]]*\])/)[1].replaceAll("'", '"')),
  };
}

test('the manifest, its icons and the worker are served as what they are, and the worker keeps every file', async () => {
  const get = async (path, type) => {
    const response = await fetch(browser.base + path);
    assert.equal(response.status, 200, path);
    assert.equal(response.headers.get('content-type').split(';')[0], type, path);
    return response;
  };
  const manifest = await (await get('manifest.webmanifest', 'application/manifest+json')).json();
  assert.equal(manifest.name, 'Tidewell');
  assert.equal(new URL(manifest.start_url, browser.base).href, browser.base);
  assert.ok(manifest.icons.length >= 2);
  for (const icon of manifest.icons) {
    const png = Buffer.from(await (await get(icon.src, icon.type)).arrayBuffer());
    // The IHDR chunk's width and height, which the manifest must not misstate.
    assert.equal(`${png.readUInt32BE(16)}x${png.readUInt32BE(20)}`, icon.sizes, icon.src);
  }
  await get('sw.js', 'text/javascript');

  const { cache, files } = worker(Site);
  assert.match(cache, /^tidewell-\d+\.\d+\.\d+-[0-9a-f]{16}$/);
  const listed = ['./', 'index.html', 'style.css', 'page.js', 'tidewell-water.js', 'run.js', 'controls.js', 'style.js',
    'calls.js', 'recorder.js', 'webm.js',
    'tidewell.js', 'tidewell.wasm', 'manifest.webmanifest', ...manifest.icons.map((icon) => icon.src)];
  assert.deepEqual([...files].sort(), [...listed].sort());
  const page = await browser.open('?frames=1', { quick: true });
  await settle(page);
  const linked = await page.$eval('link[rel="manifest"]', (link) => link.href);
  assert.equal(linked, `${browser.base}manifest.webmanifest`);
  await page.close();
});

test('docs/web.md names every file of the site', () => {
  const doc = readFileSync(resolve(Web, '../docs/web.md'), 'utf8');
  const files = [...worker(Site).files.filter((file) => file !== './').map((file) => file.replace(/^icons\/.*/, 'icons/')),
    'sw.js'];
  assert.deepEqual(files.filter((file) => !doc.includes(`\`${file}\``)), []);
});

test('a new build of any file names a new cache, the same files the same one', () => {
  const copy = mkdtempSync(join(tmpdir(), 'tidewell-site-'));
  try {
    cpSync(Site, copy, { recursive: true });
    const { cache, files } = worker(Site);
    const write = () => {
      execFileSync(process.env.TIDEWELL_CMAKE ?? 'cmake', [`-DSITE=${copy}`, `-DFILES=${files.slice(1).join(',')}`,
        `-DTEMPLATE=${join(Web, 'sw.js.in')}`, `-DVERSION=${cache.split('-')[1]}`, '-P', join(Web, 'service-worker.cmake')]);
      return worker(copy).cache;
    };
    assert.equal(write(), cache, 'the same files');
    const seen = new Set([cache]);
    for (const file of ['tidewell.wasm', 'page.js']) {
      const bytes = readFileSync(join(copy, file));
      bytes[bytes.length - 1] ^= 1;
      writeFileSync(join(copy, file), bytes);
      const changed = write();
      assert.ok(!seen.has(changed), `${file} changed, and the cache is still ${changed}`);
      seen.add(changed);
    }
  } finally {
    rmSync(copy, { recursive: true, force: true });
  }
});

test('after one visit the page loads and runs the same water with the server gone, and the worker clears old caches',
  async () => {
    // A server of this test's own, which it can take away.
    const server = await serve(Site);
    const base = `http://127.0.0.1:${server.address().port}/`;
    const page = await browser.open('', {
      url: `${base}?frames=100`,
      quick: true,
      beforeLoad: () => {
        // An older build's cache, which the worker drops, and another site's
        // on the same host, which it leaves.
        if (!sessionStorage.getItem('seeded')) {
          sessionStorage.setItem('seeded', '1');
          caches.open('tidewell-0.0.0-0000000000000000');
          caches.open('another-site');
        }
      },
    });
    try {
      const online = await settle(page).then(() => page.evaluate(() => window.tidewell.checksum()));
      await page.evaluate(() => navigator.serviceWorker.ready);
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
      const { cache } = worker(Site);
      assert.deepEqual((await page.evaluate(() => caches.keys())).sort(), ['another-site', cache]);

      server.close();
      server.closeAllConnections();
      await page.setOfflineMode(true);
      await page.reload();
      const offline = await settle(page);
      assert.deepEqual([offline.state, offline.frame], ['stopped', '100']);
      assert.equal(await page.evaluate(() => window.tidewell.checksum()), online);
      assert.deepEqual(page.problems, []);
      // Gone indeed: what the worker does not keep does not load.
      assert.equal(await page.evaluate(() => fetch('not-kept.txt').then(() => 'loaded', () => 'failed')), 'failed');
    } finally {
      server.close();
      await page.close();
    }
  });
