// A static server for the site on this machine only (127.0.0.1), for a look
// at the page and for the tests; browsers will not run the page from a
// file:// address. Not part of the site itself.
//
//   node web/serve.mjs [SITE [PORT]]     SITE by default build-web/site;
//                                        PORT 0 or none: a free port
import { createServer } from 'node:http';
import { constants } from 'node:fs';
import { open, realpath } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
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

// How long a connection may take to send a whole request head, or stay
// silent, in milliseconds: a client that holds half-sent requests open
// gives them up this soon.
export const HeadTime = 5000;

// Connections one client (one address) may hold, and all clients together:
// a browser opens six to a server, so a client past this is holding
// connections it does not use. One past the limit closes that client's (or
// everyone's) oldest connection that is not being answered, so a client that
// floods the server with half-sent requests only ever displaces its own.
export const ConnectionsPerClient = 32;
export const Connections = 1024;

// What a connection is doing (the requests being answered on it), and its
// client's connections.
const Answering = Symbol('answering');
const Client = Symbol('client');

// Keeps the connections within their limits as each one comes: clients maps
// an address to its connections, all holds every one.
function admit(socket, clients, all) {
  const address = socket.remoteAddress ?? '';
  if (!clients.has(address)) {
    clients.set(address, { address, sockets: new Set() });
  }
  const forget = (gone) => {
    const client = gone[Client];
    client.sockets.delete(gone);
    all.delete(gone);
    if (client.sockets.size === 0 && clients.get(client.address) === client) {
      clients.delete(client.address);
    }
  };
  socket[Answering] = 0;
  socket[Client] = clients.get(address);
  socket[Client].sockets.add(socket);
  all.add(socket);
  socket.once('close', () => forget(socket));
  for (const [held, limit] of [[socket[Client].sockets, ConnectionsPerClient], [all, Connections]]) {
    if (held.size > limit) {
      // The oldest that waits for a request head (a set keeps the order it
      // was filled in); with every one being answered, the newcomer goes.
      const idle = [...held].find((other) => other !== socket && other[Answering] === 0) ?? socket;
      forget(idle);
      idle.destroy();
      if (idle === socket) {
        return;
      }
    }
  }
}

// The file a path names, opened, if it is a regular file whose real path
// (every link followed) lies inside root, itself a real path; otherwise
// undefined. Opened once checked, so that what is read is what was checked.
async function siteFile(root, path) {
  const asked = normalize(join(root, path.endsWith('/') ? `${path}index.html` : path));
  if (!asked.startsWith(root + sep)) {
    return undefined;
  }
  let handle;
  try {
    const real = await realpath(asked);
    if (!real.startsWith(root + sep)) {
      return undefined;
    }
    // Not blocking: opening a FIFO for reading waits for its writer.
    handle = await open(real, constants.O_RDONLY | constants.O_NONBLOCK | constants.O_NOFOLLOW);
    if ((await handle.stat()).isFile()) {
      return { handle, type: Types[extname(real)] ?? 'application/octet-stream' };
    }
  } catch {
    // Missing, unreadable or a broken link: not found, as outside the site.
  }
  await handle?.close();
  return undefined;
}

// Serves the files of site; resolves to the listening server once it has
// its port (server.address().port).
export async function serve(site, port = 0) {
  const root = await realpath(resolve(site)).catch(() => {
    throw new Error(`no site at ${resolve(site)} (make web builds it)`);
  });
  const server = createServer({
    maxHeaderSize: MaxRequestHead,
    headersTimeout: HeadTime,
    requestTimeout: 2 * HeadTime,
    // How often the two above are looked at: by default every 30 s.
    connectionsCheckingInterval: 500,
  }, async (request, response) => {
    request.socket[Answering] += 1;
    response.once('close', () => {
      request.socket[Answering] -= 1;
    });
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.writeHead(405, { Allow: 'GET, HEAD', 'Content-Type': 'text/plain' }).end('GET or HEAD only\n');
      return;
    }
    let path;
    try {
      path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch {
      // A malformed escape: this request is bad, the server goes on.
      response.writeHead(400, { 'Content-Type': 'text/plain' }).end('bad request\n');
      return;
    }
    const file = await siteFile(root, path);
    if (!file) {
      response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
      return;
    }
    try {
      const body = await file.handle.readFile();
      // HEAD: the same head, and Node sends no body.
      response.writeHead(200, { 'Content-Type': file.type, 'Content-Length': body.length, 'Cache-Control': 'no-store' });
      response.end(body);
    } catch {
      response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
    } finally {
      await file.handle.close();
    }
  });
  // A connection silent this long, before its first request or between
  // requests, is closed: headersTimeout counts only from a request's first
  // byte.
  server.timeout = HeadTime;
  const clients = new Map();
  const all = new Set();
  server.on('connection', (socket) => admit(socket, clients, all));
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
