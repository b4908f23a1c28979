// The local server answers what it can and keeps serving after a request it
// cannot, and never serves a file from outside the site.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { after, before, test } from 'node:test';
import { MaxRequestHead, serve } from '../../web/serve.mjs';

let folder;
let server;
before(async () => {
  folder = mkdtempSync(join(tmpdir(), 'tidewell-serve-'));
  writeFileSync(join(folder, 'index.html'), '<p>water</p>');
  writeFileSync(join(tmpdir(), 'tidewell-serve-outside.txt'), 'outside');
  // A sibling whose name begins with the site's: inside it by the letters
  // of its path, outside it by its folders.
  mkdirSync(`${folder}-other`);
  writeFileSync(join(`${folder}-other`, 'secret.txt'), 'outside');
  server = await serve(join(folder));
});
after(() => {
  server?.close();
  rmSync(folder, { recursive: true, force: true });
  rmSync(`${folder}-other`, { recursive: true, force: true });
  rmSync(join(tmpdir(), 'tidewell-serve-outside.txt'), { force: true });
});

// The raw path as sent, not as a URL parser would tidy it.
function get(path) {
  return new Promise((done, fail) => {
    const asked = request({ host: '127.0.0.1', port: server.address().port, path }, (response) => {
      response.resume();
      response.on('end', () => done(response.statusCode));
    });
    asked.on('error', fail);
    asked.setTimeout(5000, () => asked.destroy(new Error(`no answer to ${path}`)));
    asked.end();
  });
}

test('each request gets its answer and the server keeps serving', async () => {
  const cases = [
    ['/', 200],
    ['/index.html', 200],
    ['/%E0%A4%A', 400],
    ['/%', 400],
    ['/missing.js', 404],
    ['/', 200],
  ];
  for (const [path, status] of cases) {
    assert.equal(await get(path), status, path);
  }
  // Whichever way the climb is written, it ends inside the site (not found)
  // or is refused.
  const sibling = `${basename(folder)}-other/secret.txt`;
  for (const path of ['/../tidewell-serve-outside.txt', '/%2e%2e/tidewell-serve-outside.txt',
    '/..%2ftidewell-serve-outside.txt', '/%2e%2e%2ftidewell-serve-outside.txt', `/..%2f${sibling}`,
    `/%2e%2e%2f${sibling}`]) {
    assert.ok([403, 404].includes(await get(path)), path);
  }
  assert.equal(await get('/'), 200);
});

test('a link with a long flight in its query is served, up to the head the server takes', async () => {
  const keys = `?frames=600&keys=1:${'w'.repeat(64 * 1024)}`;
  assert.equal(await get(`/${keys}`), 200);
  assert.equal(await get(`/index.html${keys}`), 200);
  // Past it, the request is refused (431) and the server goes on.
  assert.equal(await get(`/?keys=1:${'w'.repeat(MaxRequestHead)}`), 431);
  assert.equal(await get('/'), 200);
});
