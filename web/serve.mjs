// A static server for the site on this machine only (127.0.0.1), for a look
// at the page and for the tests; browsers will not run the page from a
// file:// address. Not part of the site itself.
//
//   node web/serve.mjs [SITE [PORT]]     SITE by default build-web/site;
//                                        PORT 0 or none: a free port
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const Types = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// The longest request head taken, address and headers together: room for
// a flight of older pages, which put it in the query (the page's own links
// put it in the fragment, which is never sent), well past Node's 16 KB.
export const MaxRequestHead = 128 * 1024;

// Serves the files of site; resolves to the listening server once it has
// its port (server.address().port).
export function serve(site, port = 0) {
  const root = resolve(site);
  const server = createServer({ maxHeaderSize: MaxRequestHead }, async (request, response) => {
    let path;
    try {
      path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch {
      // A malformed escape: this request is bad, the server goes on.
      response.writeHead(400, { 'Content-Type': 'text/plain' }).end('bad request\n');
      return;
    }
    const file = normalize(join(root, path.endsWith('/') ? `${path}index.html` : path));
    if (!file.startsWith(root + '/')) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, {
        'Content-Type': Types[extname(file)] ?? 'application/octet-stream',
        'Cache-Control': 'no-store',
      });
      response.end(body);
    } catch {
      response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
    }
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => done(server));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const site = process.argv[2] ?? 'build-web/site';
  const port = Number(process.argv[3] ?? 0);
  let server;
  try {
    server = await serve(site, port);
  } catch (error) {
    console.error(`web/serve.mjs: cannot serve on 127.0.0.1:${port}: ${error.code ?? error.message}` +
      (error.code === 'EADDRINUSE' ? ' (another port: make serve-web WEB_PORT=8001, or 0 for any free one)' : ''));
    process.exit(1);
  }
  console.log(`Serving ${resolve(site)} at http://127.0.0.1:${server.address().port}/ (Ctrl+C to stop)`);
  // Ctrl+C is how it is meant to stop: a success, for make serve-web too.
  for (const signal of ['SIGINT', 'SIGTERM']) {
    process.on(signal, () => {
      server.close();
      console.log('Stopped.');
      process.exit(0);
    });
  }
}
