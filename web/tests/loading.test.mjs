// Loading the page: from any static server, and a clear word where it cannot run.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { idle, openBrowser, rowText, siteRoot } from './browser.mjs';

let session;
before(async () => { session = await openBrowser(); });
after(async () => { await session.close(); });

test('a server that sends the .wasm as plain bytes still gets the calculator', async () => {
  const page = await session.browser.newPage();
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    if (request.url().endsWith('/gyrator.wasm')) {
      request.respond({ status: 200, contentType: 'application/octet-stream', body: readFileSync(join(siteRoot, 'gyrator.wasm')) });
    } else {
      request.continue();
    }
  });
  await page.goto(session.url);
  await page.waitForFunction(() => window.gyrator.firstScreenAt() !== null);
  await idle(page);
  assert.match(await rowText(page, 11), /^ {2}Q = \[3\] \? /);
  await page.close();
});

test('a missing .wasm is told on the page', async () => {
  const page = await session.browser.newPage();
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    if (request.url().endsWith('/gyrator.wasm')) request.respond({ status: 404, body: '' });
    else request.continue();
  });
  await page.goto(session.url);
  await page.waitForFunction(() => document.getElementById('status').textContent !== '');
  assert.match(await page.$eval('#status', (e) => e.textContent), /The calculator stopped .*404.*Reload the page/);
  await page.close();
});

test('opened as a file, the page says to serve it from a web server', async () => {
  const page = await session.browser.newPage();
  await page.goto(`file://${join(siteRoot, 'index.html')}`);
  await page.waitForFunction(() => document.getElementById('status').textContent !== '');
  assert.match(await page.$eval('#status', (e) => e.textContent), /serve this folder with any web server/);
  await page.close();
});
