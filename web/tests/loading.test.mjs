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

// Each of the page's files missing, as from a server that lacks it.
for (const file of ['gyrator.wasm', 'gyrator.js', 'font.js']) {
  test(`a missing ${file} is told on the page, with what to do`, async () => {
    const page = await session.browser.newPage();
    await page.setRequestInterception(true);
    page.on('request', (request) => {
      if (request.url().endsWith(`/${file}`)) request.respond({ status: 404, body: '' });
      else request.continue();
    });
    await page.goto(session.url);
    await page.waitForFunction(() => /could not/.test(document.getElementById('status').textContent));
    const status = await page.$eval('#status', (e) => e.textContent);
    assert.ok(status.startsWith('The calculator could not be loaded'), status);
    assert.ok(status.includes(file), status);
    assert.match(status, /web\/build\.sh.*reload the page\.$/);
    await page.close();
  });
}

test('while the calculator loads, the page says so', async () => {
  const page = await session.browser.newPage();
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    if (!request.url().endsWith('/gyrator.wasm')) request.continue();  // held: never answered
  });
  await page.goto(session.url);
  assert.equal(await page.$eval('#status', (e) => e.textContent), 'Loading the calculator…');
  await page.close();
});

test('opened as a file, the page says to serve it from a web server', async () => {
  const page = await session.browser.newPage();
  await page.goto(`file://${join(siteRoot, 'index.html')}`);
  await page.waitForFunction(() => document.getElementById('status').textContent !== '');
  assert.match(await page.$eval('#status', (e) => e.textContent), /serve this folder with any web server/);
  await page.close();
});

test('the page has its test hooks only when opened with #test-hooks', async () => {
  const page = await session.browser.newPage();
  await page.goto(session.origin);
  await page.waitForFunction(() => document.getElementById('status').textContent === '');
  assert.equal(await page.evaluate(() => typeof window.gyrator), 'undefined');
  await page.close();
});
