// The local server of the README: what a static server does, and nothing that a
// request can turn into a crash or a file outside the site.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { request } from 'node:http';
import { serveSite } from '../serve.mjs';
import { siteRoot } from './browser.mjs';

let server;
let port;
before(async () => { server = await serveSite(siteRoot, 0); port = server.address().port; });
after(() => server.close());

// A raw request, so that the path goes out exactly as written.
function ask(method, path) {
  return new Promise((resolve, reject) => {
    const r = request({ host: '127.0.0.1', port, method, path }, (response) => {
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
