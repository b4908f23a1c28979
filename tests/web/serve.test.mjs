// The local server answers what it can and keeps serving after a request it
// cannot, never serves a file from outside the site, answers only GET and
// HEAD, and no client can hold it up for the others.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { after, before, test } from 'node:test';
import { ConnectionsPerClient, HeadTime, MaxRequestHead, serve } from '../../web/serve.mjs';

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
  // Links out of the site, one into it, and what is no regular file.
  symlinkSync('/etc', join(folder, 'etclink'));
  symlinkSync(join(tmpdir(), 'tidewell-serve-outside.txt'), join(folder, 'outside.txt'));
  symlinkSync(join(`${folder}-other`, 'secret.txt'), join(folder, 'sibling.txt'));
  symlinkSync('index.html', join(folder, 'inside.html'));
  symlinkSync('missing', join(folder, 'broken.html'));
  mkdirSync(join(folder, 'room'));
  execFileSync('mkfifo', [join(folder, 'pipe.js')]);
  server = await serve(join(folder));
});
after(() => {
  server?.close();
  rmSync(folder, { recursive: true, force: true });
  rmSync(`${folder}-other`, { recursive: true, force: true });
  rmSync(join(tmpdir(), 'tidewell-serve-outside.txt'), { force: true });
});

// The answer to a request, its path raw as sent (not as a URL parser would
// tidy it): its status, headers and body.
function ask(path, { method = 'GET', localAddress } = {}) {
  return new Promise((done, fail) => {
    const asked = request({ host: '127.0.0.1', port: server.address().port, path, method, localAddress, agent: false },
      (response) => {
        let body = '';
        response.on('data', (chunk) => {
          body += chunk;
        });
        response.on('end', () => done({ status: response.statusCode, headers: response.headers, body }));
      });
    asked.on('error', fail);
    asked.setTimeout(5000, () => asked.destroy(new Error(`no answer to ${method} ${path}`)));
    asked.end();
  });
}

const get = async (path, options) => (await ask(path, options)).status;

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

test('only regular files whose real path lies inside the site are served', async () => {
  const cases = [
    ['/inside.html', 200],
    ['/etclink/passwd', 404],
    ['/etclink/', 404],
    ['/outside.txt', 404],
    ['/sibling.txt', 404],
    ['/broken.html', 404],
    ['/room', 404],
    ['/pipe.js', 404],
  ];
  for (const [path, status] of cases) {
    const answer = await ask(path);
    assert.equal(answer.status, status, path);
    assert.doesNotMatch(answer.body, /root:|outside/, path);
  }
  assert.equal((await ask('/inside.html')).body, '<p>water</p>');
});

test('GET and HEAD are answered, every other method gets 405 and what is allowed', async () => {
  const head = await ask('/', { method: 'HEAD' });
  assert.deepEqual([head.status, head.headers['content-length'], head.body], [200, '12', '']);
  for (const method of ['OPTIONS', 'POST', 'PUT', 'DELETE', 'TRACE', 'PATCH', 'PROPFIND']) {
    const answer = await ask('/', { method });
    assert.equal(answer.status, 405, method);
    assert.equal(answer.headers.allow, 'GET, HEAD', method);
    assert.doesNotMatch(answer.body, /water/, method);
  }
  assert.equal(await get('/'), 200);
});

// A raw connection from address: resolves once connected, with the time the
// server closed it (or undefined while it is open) and what it answered.
function hold(localAddress, first = '') {
  return new Promise((done, fail) => {
    const socket = connect({ host: '127.0.0.1', port: server.address().port, localAddress });
    const held = { socket, closedAfter: undefined, answer: '' };
    const start = Date.now();
    socket.on('data', (chunk) => {
      held.answer += chunk;
    });
    socket.on('close', () => {
      held.closedAfter = Date.now() - start;
    });
    socket.on('error', () => {});
    socket.once('connect', () => {
      socket.write(first);
      done(held);
    });
    socket.once('error', fail);
  });
}

test('a request head or a silence that lasts is cut off within a few seconds', async () => {
  const half = await hold('127.0.0.1', 'GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n');
  const silent = await hold('127.0.0.1');
  await new Promise((done) => setTimeout(done, HeadTime + 2000));
  for (const [name, held] of [['half a head', half], ['a silent connection', silent]]) {
    assert.ok(held.closedAfter !== undefined && held.closedAfter <= HeadTime + 2000,
      `${name}: closed after ${held.closedAfter} ms`);
    held.socket.destroy();
  }
  assert.doesNotMatch(half.answer, /water/);
});

test('a client holding many half-sent requests displaces only its own, and others are served at once', async () => {
  // One client (its own loopback address) opens eight times its share,
  // each with half a request head.
  const flood = [];
  for (let i = 0; i < 8 * ConnectionsPerClient; ++i) {
    flood.push(await hold('127.0.0.2', 'GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Wait: '));
  }
  await new Promise((done) => setTimeout(done, 200));
  const open = flood.filter((held) => held.closedAfter === undefined).length;
  assert.ok(open <= ConnectionsPerClient, `${open} of the flood's connections still open`);
  // The newest are the ones kept.
  assert.equal(flood.at(-1).closedAfter, undefined);
  const started = Date.now();
  assert.equal(await get('/', { localAddress: '127.0.0.1' }), 200);
  assert.equal(await get('/', { localAddress: '127.0.0.3' }), 200);
  // The flooding client itself still gets an answer to a whole request.
  assert.equal(await get('/', { localAddress: '127.0.0.2' }), 200);
  assert.ok(Date.now() - started < 1000, `answered in ${Date.now() - started} ms`);
  for (const held of flood) {
    held.socket.destroy();
  }
});
