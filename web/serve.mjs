// Serves the built page (build-web/site) on localhost, as any static web
// server would:  node web/serve.mjs [PORT]   (8080 when none is given; 0
// picks a free one). Only files of the site are served, nothing else.
import { createServer } from 'node:http';
import { existsSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.txt': 'text/plain; charset=utf-8',
};

export function serveSite(root, port = 8080, host = '127.0.0.1') {
  const server = createServer(async (request, response) => {
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.writeHead(405, { Allow: 'GET, HEAD' }).end();
      return;
    }
    let path;
    try {
      path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch {
      response.writeHead(400).end();  // a malformed address must not end the server
      return;
    }
    const file = normalize(join(root, path.endsWith('/') ? path + 'index.html' : path));
    if (!file.startsWith(root + sep)) {
      response.writeHead(404).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, { 'Content-Type': TYPES[extname(file)] || 'application/octet-stream',
                                'Content-Length': body.length });
      response.end(request.method === 'HEAD' ? undefined : body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);  // a port in use, or not open to this user
    server.listen(port, host, () => {
      server.off('error', reject);
      resolve(server);
    });
  });
}

// The port of the command line: a whole number from 0 to 65535, null otherwise.
function portOf(text) {
  if (text === undefined) return 8080;
  return /^[0-9]{1,5}$/.test(text) && Number(text) <= 65535 ? Number(text) : null;
}

function fail(status, message) {
  console.error(`serve.mjs: ${message}`);
  process.exit(status);
}

// Why the server could not listen, in one line.
function listenProblem(error, port) {
  if (error.code === 'EADDRINUSE') return `port ${port} is in use: give another, or 0 for a free one`;
  if (error.code === 'EACCES') return `port ${port} is not open to this user: give one above 1023, or 0 for a free one`;
  return `cannot listen on port ${port}: ${error.message}`;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const root = normalize(join(fileURLToPath(new URL('.', import.meta.url)), '..', 'build-web', 'site'));
  const port = portOf(process.argv[2]);
  if (port === null || process.argv.length > 3) {
    fail(2, `the port must be a whole number from 0 to 65535 (0 picks a free one), not '${process.argv.slice(2).join(' ')}'`);
  }
  if (!existsSync(join(root, 'index.html')) || !existsSync(join(root, 'gyrator.wasm'))) {
    fail(1, `no page built in ${root}: run web/build.sh first`);
  }
  const server = await serveSite(root, port).catch((error) => fail(1, listenProblem(error, port)));
  console.log(`gyrator: http://localhost:${server.address().port}/ (Ctrl+C stops the server)`);
}
