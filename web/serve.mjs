// Serves the built page (build-web/site) on localhost, as a careful static
// web server would:  node web/serve.mjs [PORT]   (8080 when none is given; 0
// picks a free one). Only files of the site are served, nothing else: the
// build's compressed copies to browsers that take them, with validators
// for their caches, and the page's security policy as headers.
import { createServer } from 'node:http';
import { existsSync, readFileSync } from 'node:fs';
import { readFile, realpath, stat } from 'node:fs/promises';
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

// The page's own content security policy, from its <meta> tag, sent as a
// header too: there it can also forbid other sites to frame the page.
function securityPolicy(root) {
  let policy = "default-src 'self'";
  try {
    const meta = /<meta http-equiv="Content-Security-Policy" content="([^"]*)"/.exec(readFileSync(join(root, 'index.html'), 'utf8'));
    if (meta) policy = meta[1];
  } catch { /* no page yet: every request is a 404 */ }
  return `${policy}; frame-ancestors 'none'`;
}

// The encodings a request takes (Accept-Encoding), those with a q of 0 left out.
function acceptedEncodings(request) {
  const accepted = new Set();
  for (const part of String(request.headers['accept-encoding'] || '').split(',')) {
    const [name, ...parameters] = part.split(';').map((t) => t.trim().toLowerCase());
    const q = parameters.find((p) => p.startsWith('q='));
    if (name && !(q && Number(q.slice(2)) === 0)) accepted.add(name);
  }
  return accepted;
}

// A regular file whose real path lies inside the site's folder: its real path
// and its stat; null for anything else (a link that leads out of the folder
// is no file of the site, whatever it points to).
async function siteFile(root, file) {
  try {
    const [folder, real] = await Promise.all([realpath(root), realpath(file)]);
    if (!real.startsWith(folder + sep)) return null;
    const info = await stat(real);
    return info.isFile() ? { path: real, info } : null;
  } catch {
    return null;
  }
}

// The compressed copy to send, if the browser takes it and the copy is as new as the file.
async function encodingFor(request, root, file, modified) {
  const accepted = acceptedEncodings(request);
  for (const [encoding, suffix] of [['br', '.br'], ['gzip', '.gz']]) {
    if (!accepted.has(encoding)) continue;
    const copy = await siteFile(root, file + suffix);
    if (copy && copy.info.mtimeMs >= modified) return { encoding, path: copy.path };
  }
  return null;
}

export function serveSite(root, port = 8080, host = '127.0.0.1') {
  const common = {
    'X-Content-Type-Options': 'nosniff',
    'Content-Security-Policy': securityPolicy(root),
    'X-Frame-Options': 'DENY',
    'Referrer-Policy': 'no-referrer',
  };
  // Short plain-text answers for what is not a file of the site.
  const refuse = (response, status, text, extra = {}) => {
    const body = Buffer.from(`${text}\n`);
    response.writeHead(status, { ...common, ...extra, 'Content-Type': 'text/plain; charset=utf-8', 'Content-Length': body.length });
    response.end(body);
  };
  const server = createServer(async (request, response) => {
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      refuse(response, 405, 'Method not allowed: this server only serves files (GET, HEAD).', { Allow: 'GET, HEAD' });
      return;
    }
    let path;
    try {
      path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch {
      refuse(response, 400, 'Bad request: the address is not well formed.');  // must not end the server
      return;
    }
    const file = normalize(join(root, path.endsWith('/') ? path + 'index.html' : path));
    if (!file.startsWith(root + sep) || /\.(gz|br)$/.test(file)) {
      refuse(response, 404, 'Not found.');
      return;
    }
    try {
      const found = await siteFile(root, file);
      if (!found) throw new Error('not a file of the site');
      const { info } = found;
      // Names without a content hash: always asked again, answered 304 while
      // unchanged. Each encoding is a representation of its own, with a tag of its own.
      const compressed = await encodingFor(request, root, file, info.mtimeMs);
      const tag = `"${info.size.toString(16)}-${Math.floor(info.mtimeMs).toString(16)}${compressed ? `-${compressed.encoding}` : ''}"`;
      const headers = {
        ...common,
        'Content-Type': TYPES[extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-cache',
        ETag: tag,
        'Last-Modified': new Date(Math.floor(info.mtimeMs / 1000) * 1000).toUTCString(),
        Vary: 'Accept-Encoding',
      };
      const since = Date.parse(request.headers['if-modified-since'] || '');
      const match = request.headers['if-none-match'];
      if (match !== undefined ? match.split(/\s*,\s*/).map((t) => t.replace(/^W\//, '')).includes(tag) || match.trim() === '*'
        : !Number.isNaN(since) && Math.floor(info.mtimeMs / 1000) * 1000 <= since) {
        response.writeHead(304, headers).end();
        return;
      }
      const body = await readFile(compressed ? compressed.path : found.path);
      if (compressed) headers['Content-Encoding'] = compressed.encoding;
      headers['Content-Length'] = body.length;
      response.writeHead(200, headers);
      response.end(request.method === 'HEAD' ? undefined : body);
    } catch {
      refuse(response, 404, 'Not found.');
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
