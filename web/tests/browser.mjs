// The page in a real browser for the tests and benchmarks: the built site on
// a local server, and Debian's chromium, headless, with a fresh profile.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { serveSite } from '../serve.mjs';

export const repoRoot = normalize(join(fileURLToPath(new URL('.', import.meta.url)), '..', '..'));
export const siteRoot = join(repoRoot, 'build-web', 'site');

export function chromiumPath() {
  return process.env.GYRATOR_CHROMIUM || '/usr/bin/chromium';
}

export async function openBrowser() {
  const profile = await mkdtemp(join(tmpdir(), 'gyrator-chromium-'));
  const args = [
    '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--mute-audio',
    `--user-data-dir=${profile}`,
  ];
  // Chromium's sandbox cannot start as root; elsewhere it stays on.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: chromiumPath(), headless: true, args, userDataDir: profile,
  });
  const server = await serveSite(siteRoot, 0);
  const origin = `http://127.0.0.1:${server.address().port}/`;
  return {
    browser,
    origin,
    // The page with its test hooks (window.gyrator), which it has only when asked.
    url: `${origin}#test-hooks`,
    async close() {
      await browser.close();
      server.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

// A fresh page with the calculator's first screen up, waiting for a key.
// A script given runs in the page before any of its own.
export async function openPage(session, viewport = { width: 800, height: 600 }, script = null) {
  const page = await session.browser.newPage();
  await page.setViewport(viewport);
  if (script) await page.evaluateOnNewDocument(script);
  const problems = [];
  page.on('pageerror', (error) => problems.push(String(error)));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(message.text());
  });
  page.on('request', (request) => {
    if (!request.url().startsWith(session.origin) && !request.url().startsWith('data:')) problems.push(`request to ${request.url()}`);
  });
  await page.goto(session.url);
  await page.waitForFunction(() => window.gyrator && window.gyrator.firstScreenAt() !== null);
  await idle(page);
  page.problems = problems;
  return page;
}

export const idle = (page) => page.evaluate(() => window.gyrator.idle());
export const rowText = (page, row) => page.evaluate((r) => window.gyrator.rowText(r), row);
export const screenText = (page) =>
  page.evaluate(() => Array.from({ length: 25 }, (_, i) => window.gyrator.rowText(i + 1)));

// Types keys through the browser's own key events, then waits until the
// calculator has handled them all.
export async function press(page, ...keys) {
  for (const key of keys) {
    const parts = key.split('+');
    const main = parts.pop();
    for (const modifier of parts) await page.keyboard.down(modifier);
    await page.keyboard.press(main);
    for (const modifier of parts.reverse()) await page.keyboard.up(modifier);
  }
  await idle(page);
}

export async function type(page, text) {
  await page.keyboard.type(text);
  await idle(page);
}

// Pastes text as the browser's paste does, then waits until the calculator
// has taken it all.
export async function paste(page, text) {
  await page.evaluate((t) => {
    const data = new DataTransfer();
    data.setData('text/plain', t);
    document.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true }));
  }, text);
  await idle(page);
}

// The page with its design panel opened and its first answers in.
export async function openPanel(session) {
  const page = await openPage(session, { width: 1200, height: 900 });
  await page.click('#design summary');
  await page.waitForFunction(() => document.querySelector('#design-eq img').src.startsWith('data:'), { timeout: 30000 });
  return page;
}

// Fills a form's fields and submits it; its answer, message and command line.
export async function submit(page, form, fields) {
  return page.evaluate(async (id, values) => {
    const element = document.getElementById(id);
    for (const [name, value] of Object.entries(values)) element.elements[name].value = value;
    const before = element.querySelector('.command').textContent;
    element.requestSubmit();
    const changed = () => element.querySelector('.command').textContent !== before || element.dataset.same;
    for (let i = 0; i < 200 && !changed(); ++i) await new Promise((resolve) => setTimeout(resolve, 10));
    return {
      answer: element.querySelector('.answer').textContent,
      message: element.querySelector('.message').hidden ? '' : element.querySelector('.message').textContent,
      command: element.querySelector('.command').textContent,
    };
  }, form, fields);
}
