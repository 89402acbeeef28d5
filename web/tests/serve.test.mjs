// The local server of the README: what a static server does, and nothing that a
// request can turn into a crash or a file outside the site.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFile, mkdir, mkdtemp, rm, symlink, writeFile } from 'node:fs/promises';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { readFileSync } from 'node:fs';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { serveSite } from '../serve.mjs';
import { siteRoot } from './browser.mjs';

let server;
let port;
before(async () => { server = await serveSite(siteRoot, 0); port = server.address().port; });
after(() => server.close());

// A raw request, so that the path goes out exactly as written.
function ask(method, path, headers = {}, to = port) {
  return new Promise((resolve, reject) => {
    const r = request({ host: '127.0.0.1', port: to, method, path, headers }, (response) => {
      const chunks = [];
      response.on('data', (c) => chunks.push(c));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
    });
    r.on('error', reject);
    r.end();
  });
}

test('requests are answered as a static server answers them', async () => {
  const cases = [
    ['GET', '/', 200],
    ['GET', '/gyrator.wasm', 200],
    ['GET', '/no-such-file', 404],
    ['GET', '/../README.md', 404],
    ['GET', '/%2e%2e/README.md', 404],
    ['GET', '/%E0%A4%A', 400],
    ['POST', '/', 405],
  ];
  for (const [method, path, status] of cases) {
    assert.equal((await ask(method, path)).status, status, `${method} ${path}`);
  }
  // After every one of them the server still serves the page.
  assert.equal((await ask('GET', '/')).status, 200);
});

test('HEAD gives the headers of GET without the body', async () => {
  const get = await ask('GET', '/gyrator.wasm');
  const head = await ask('HEAD', '/gyrator.wasm');
  assert.equal(head.status, 200);
  assert.equal(head.headers['content-type'], 'application/wasm');
  assert.equal(head.headers['content-length'], String(get.body.length));
  assert.equal(head.body.length, 0);
});

test('the build\'s compressed copies go to browsers that take them, the file itself to the others', async () => {
  for (const file of ['gyrator.wasm', 'gyrator.js', 'page.js', 'index.html']) {
    const original = readFileSync(join(siteRoot, file));
    const cases = [
      ['gzip, deflate, br', 'br', brotliDecompressSync],
      ['gzip', 'gzip', gunzipSync],
      ['br;q=0, gzip;q=0.5', 'gzip', gunzipSync],
      ['identity', undefined, (b) => b],
      [undefined, undefined, (b) => b],
    ];
    for (const [accept, encoding, decode] of cases) {
      const answer = await ask('GET', `/${file === 'index.html' ? '' : file}`, accept ? { 'Accept-Encoding': accept } : {});
      assert.equal(answer.headers['content-encoding'], encoding, `${file}, ${accept}`);
      assert.equal(answer.headers.vary, 'Accept-Encoding');
      assert.ok(decode(answer.body).equals(original), `${file}, ${accept}: the file itself`);
      if (encoding) assert.ok(answer.body.length < original.length * 0.6, `${file} compressed: ${answer.body.length} of ${original.length}`);
    }
  }
  // The copies themselves are not files of the site.
  assert.equal((await ask('GET', '/gyrator.wasm.gz')).status, 404);
});

test('validators and security headers: 304 while unchanged, no sniffing, no framing', async () => {
  const first = await ask('GET', '/page.js');
  assert.equal(first.headers['cache-control'], 'no-cache');
  assert.equal(first.headers['x-content-type-options'], 'nosniff');
  assert.equal(first.headers['x-frame-options'], 'DENY');
  assert.match(first.headers['content-security-policy'], /^default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; .*; frame-ancestors 'none'$/);
  assert.ok(first.headers.etag && first.headers['last-modified']);
  const cases = [
    [{ 'If-None-Match': first.headers.etag }, 304],
    [{ 'If-None-Match': `"other", ${first.headers.etag}` }, 304],
    [{ 'If-None-Match': '"other"' }, 200],
    [{ 'If-Modified-Since': first.headers['last-modified'] }, 304],
    [{ 'If-Modified-Since': 'Thu, 01 Jan 1970 00:00:00 GMT' }, 200],
    [{ 'If-None-Match': '"other"', 'If-Modified-Since': first.headers['last-modified'] }, 200],
  ];
  for (const [headers, status] of cases) {
    const answer = await ask('GET', '/page.js', headers);
    assert.equal(answer.status, status, JSON.stringify(headers));
    if (status === 304) assert.equal(answer.body.length, 0);
  }
  // Each encoding has a tag of its own: a tag names one body, and is answered 304 only for it.
  const tags = {};
  for (const encoding of ['br', 'gzip', 'identity']) {
    tags[encoding] = (await ask('GET', '/page.js', { 'Accept-Encoding': encoding })).headers.etag;
  }
  assert.equal(new Set(Object.values(tags)).size, 3, JSON.stringify(tags));
  for (const [encoding, tag] of Object.entries(tags)) {
    for (const asked of ['br', 'gzip', 'identity']) {
      const answer = await ask('GET', '/page.js', { 'Accept-Encoding': asked, 'If-None-Match': tag });
      assert.equal(answer.status, asked === encoding ? 304 : 200, `${encoding}'s tag, ${asked} asked`);
    }
    assert.equal((await ask('GET', '/page.js', { 'Accept-Encoding': encoding, 'If-None-Match': `W/${tag}` })).status, 304, 'a weak match');
  }
});

test('refusals are short plain text, with the security headers', async () => {
  for (const [method, path, status, text] of [['GET', '/nothing', 404, 'Not found.\n'], ['PUT', '/', 405, /^Method not allowed: .*GET, HEAD/],
    ['GET', '/%E0%A4%A', 400, /^Bad request/]]) {
    const answer = await ask(method, path);
    assert.equal(answer.status, status);
    assert.equal(answer.headers['content-type'], 'text/plain; charset=utf-8');
    assert.equal(answer.headers['x-content-type-options'], 'nosniff');
    assert.ok(answer.body.length > 0 && answer.body.length < 100, `${answer.body.length} bytes`);
    if (typeof text === 'string') assert.equal(answer.body.toString(), text);
    else assert.match(answer.body.toString(), text);
  }
});

// The command of the README, where it cannot serve: one line that says why, and
// status 2 for a port that is no port, 1 for a port in use or a page not built.
const serveScript = fileURLToPath(new URL('../serve.mjs', import.meta.url));
function serveCommand(script, ...args) {
  const run = spawnSync(process.execPath, [script, ...args], { encoding: 'utf8', timeout: 20000 });
  return { status: run.status, stderr: run.stderr.trimEnd(), stdout: run.stdout };
}

test('a port that is no port, a port in use and a page not built each get one clear line', async () => {
  for (const [arg, pattern] of [['abc', /'abc'/], ['80808', /'80808'/], ['-1', /'-1'/], ['', /''/]]) {
    const run = serveCommand(serveScript, arg);
    assert.equal(run.status, 2, `port ${arg}`);
    assert.match(run.stderr, /^serve\.mjs: the port must be a whole number from 0 to 65535 \(0 picks a free one\), not /);
    assert.match(run.stderr, pattern);
    assert.equal(run.stderr.split('\n').length, 1, run.stderr);
  }
  const inUse = serveCommand(serveScript, String(port));
  assert.equal(inUse.status, 1);
  assert.equal(inUse.stderr, `serve.mjs: port ${port} is in use: give another, or 0 for a free one`);
  // The server alone, away from any built page.
  const bare = await mkdtemp(join(tmpdir(), 'gyrator-serve-'));
  try {
    await mkdir(join(bare, 'web'));
    await copyFile(serveScript, join(bare, 'web', 'serve.mjs'));
    const unbuilt = serveCommand(join(bare, 'web', 'serve.mjs'), '0');
    assert.equal(unbuilt.status, 1);
    assert.match(unbuilt.stderr, /^serve\.mjs: no page built in .*build-web\/site: run web\/build\.sh first$/);
  } finally {
    await rm(bare, { recursive: true, force: true });
  }
});

// A link in the folder is served only where it leads to a regular file of
// the folder itself; one that leads out of it is no file of the site.
test('links that lead out of the folder are not followed, nor are those to folders outside', async () => {
  const outside = await mkdtemp(join(tmpdir(), 'gyrator-outside-'));
  const site = await mkdtemp(join(tmpdir(), 'gyrator-site-'));
  const linked = await serveSite(site, 0);
  try {
    await writeFile(join(outside, 'secret.txt'), 'secret\n');
    await writeFile(join(site, 'index.html'), '<!doctype html>\n');
    await writeFile(join(site, 'inside.txt'), 'inside\n');
    await symlink(join(outside, 'secret.txt'), join(site, 'leak.txt'));
    await symlink(outside, join(site, 'folder'));
    await symlink(join(site, 'inside.txt'), join(site, 'alias.txt'));
    await symlink(join(outside, 'secret.txt'), join(site, 'inside.txt.br'));
    const cases = [
      ['/leak.txt', {}, 404, 'Not found.\n'],
      ['/folder/secret.txt', {}, 404, 'Not found.\n'],
      ['/alias.txt', {}, 200, 'inside\n'],  // a link to a file of the folder is that file
      ['/inside.txt', { 'Accept-Encoding': 'br' }, 200, 'inside\n'],  // a "compressed copy" outside is not sent
    ];
    for (const [path, headers, status, body] of cases) {
      const answer = await ask('GET', path, headers, linked.address().port);
      assert.equal(answer.status, status, path);
      assert.equal(answer.body.toString(), body, path);
      assert.equal(answer.headers['content-encoding'], undefined, path);
    }
  } finally {
    linked.close();
    await rm(site, { recursive: true, force: true });
    await rm(outside, { recursive: true, force: true });
  }
});
