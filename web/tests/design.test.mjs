// The page's design panel: the answers of the design commands, from the
// same C++ compiled to WebAssembly, are the native program's, byte for
// byte; the equaliser's sliders redraw its response as `eq --svg` draws it.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openBrowser, openPage, repoRoot } from './browser.mjs';

const native = process.env.GYRATOR_NATIVE || join(repoRoot, 'build', 'gyrator');
const run = (args) => spawnSync(native, args, { encoding: 'utf8' });

let session;
before(async () => { session = await openBrowser(); });
after(async () => { await session.close(); });

async function openPanel() {
  const page = await openPage(session, { width: 1200, height: 900 });
  await page.click('#design summary');
  await page.waitForFunction(() => document.querySelector('#design-eq img').src.startsWith('data:'), { timeout: 30000 });
  return page;
}

// Fills a form's fields and submits it; its answer, message and command line.
async function submit(page, form, fields) {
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

const words = (command) => command.split(' ').slice(1).map((w) => w.replace(/^'(.*)'$/, '$1'));

test('a band and a band plan: the native program\'s answers and messages, for the same command line', async () => {
  const page = await openPanel();
  const cases = [
    ['design-band', { f: '1k', q: '3', r1: '1k', r2: '100k', series: 'E24' }],
    ['design-band', { f: '31.5', q: '0.7', r1: '2k2', r2: '220k', series: '' }],
    ['design-band', { f: 'abc', q: '3', r1: '1k', r2: '100k', series: '' }],
    ['design-band', { f: '1k', q: '3', r1: '100k', r2: '1k', series: '' }],
    ['design-plan', { bands: 'third', q: '', octaves: '', r1: '1k', r2: '100k', series: 'E12' }],
    ['design-plan', { bands: '60 250 1k 4k 15k', q: '2', octaves: '', r1: '1k', r2: '100k', series: '' }],
    ['design-plan', { bands: '60,250', q: '', octaves: '', r1: '1k', r2: '100k', series: '' }],
  ];
  for (const [form, fields] of cases) {
    const shown = await submit(page, form, fields);
    const want = run(words(shown.command));
    const where = `${form} ${JSON.stringify(fields)}: ${shown.command}`;
    assert.equal(shown.answer, want.stdout, where);
    assert.equal(shown.message, want.stderr.trim(), where);
    if (want.status !== 0) assert.notEqual(shown.message, '', `${where}: a message`);
  }
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the equaliser: a slider for each band, its response redrawn as the native eq --svg draws it', async () => {
  const page = await openPanel();
  assert.equal(await page.$$eval('#design-eq .sliders input', (s) => s.length), 10, 'octave bands');
  // Two sliders moved, as a user drags them.
  await page.evaluate(() => {
    const sliders = document.querySelectorAll('#design-eq .sliders input');
    for (const [index, value] of [[5, '0.9'], [1, '0.2']]) {
      sliders[index].value = value;
      sliders[index].dispatchEvent(new Event('input', { bubbles: true }));
    }
  });
  await page.waitForFunction(() => document.querySelector('#design-eq .command').textContent.includes('1000=0.9'));
  const { command, svg } = await page.evaluate(() => ({
    command: document.querySelector('#design-eq .command').textContent,
    svg: decodeURIComponent(document.querySelector('#design-eq img').src.replace(/^data:image\/svg\+xml;charset=utf-8,/, '')),
  }));
  assert.match(command, /--set 31\.5=0\.5,63=0\.2,125=0\.5,250=0\.5,500=0\.5,1000=0\.9,/);
  const folder = mkdtempSync(join(tmpdir(), 'gyrator-eq-'));
  try {
    const args = words(command).map((w) => (w === 'response.svg' ? join(folder, 'response.svg') : w));
    const want = run(args);
    assert.equal(want.status, 0, want.stderr);
    assert.equal(svg, readFileSync(join(folder, 'response.svg'), 'utf8'));
    assert.equal(await page.$eval('#design-eq .answer', (e) => e.textContent), want.stdout);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
  // Third-octave bands: 31 sliders.
  await page.select('#design-eq select[name="bands"]', 'third');
  await page.waitForFunction(() => document.querySelectorAll('#design-eq .sliders input').length === 31);
  await page.close();
});

test('typing in the panel goes to its fields, not to the calculator', async () => {
  const page = await openPanel();
  await page.click('#design-band input[name="q"]', { clickCount: 3 });
  await page.keyboard.type('4.5');
  assert.equal(await page.$eval('#design-band input[name="q"]', (e) => e.value), '4.5');
  assert.equal((await page.evaluate(() => window.gyrator.rowText(11))).slice(12, 20).trim(), '');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.querySelector('#design-band .command').textContent.includes('-q 4.5'));
  await page.close();
});
