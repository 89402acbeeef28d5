// The page's console: the first screen, its colours and glyphs, the cursor,
// a calculation with the defaults, and the pictures in docs/.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { openBrowser, openPage, press, repoRoot, rowText, screenText } from './browser.mjs';

let session;
before(async () => { session = await openBrowser(); });
after(async () => { await session.close(); });

// The RGB of one pixel of the drawn screen, as "#RRGGBB", at pixel (x, y) of
// cell (row, column).
const pixel = (page, row, column, x, y) => page.evaluate((r, c, px, py) => {
  const canvas = document.getElementById('cells');
  const [red, green, blue] = canvas.getContext('2d').getImageData((c - 1) * 9 + px, (r - 1) * 16 + py, 1, 1).data;
  return '#' + [red, green, blue].map((v) => v.toString(16).padStart(2, '0')).join('').toUpperCase();
}, row, column, x, y);

test('the first screen: light grey on blue, the title, the circuit and the Q prompt', async () => {
  const page = await openPage(session);
  const cells = await page.evaluate(() => window.gyrator.cells());
  assert.ok(cells.every(([, attribute]) => attribute === 0x17), 'every cell is light grey on blue');
  const rows = await screenText(page);
  assert.equal(rows[1].trimEnd(), '    Graphic Equaliser Gyrator Circuit');
  assert.match(rows[10], /^ {2}Q = \[3\] \? {2}/);
  assert.equal(rows[23].slice(44).trimEnd(), '───┴─── 0V');
  assert.equal(rows[24].trim(), '', 'the bottom row is blank');
  assert.deepEqual(await page.evaluate(() => window.gyrator.cursor()), { row: 11, column: 13, shape: 1 });
  // The exact PC colours on the canvas: blue background, light grey glyphs.
  assert.equal(await pixel(page, 11, 1, 4, 8), '#0000AA');
  assert.equal(await pixel(page, 11, 3, 1, 10), '#AAAAAA', 'a pixel of the Q');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the palette is the PC\'s sixteen text colours', async () => {
  const page = await openPage(session);
  assert.deepEqual(await page.evaluate(() => window.gyrator.palette()), [
    '#000000', '#0000AA', '#00AA00', '#00AAAA', '#AA0000', '#AA00AA', '#AA5500', '#AAAAAA',
    '#555555', '#5555FF', '#55FF55', '#55FFFF', '#FF5555', '#FF55FF', '#FFFF55', '#FFFFFF',
  ]);
  await page.close();
});

test('every code page 437 code has its own glyph, and line drawing joins across the ninth column', async () => {
  const page = await openPage(session);
  const glyphs = await page.evaluate(() => Array.from({ length: 256 }, (_, code) => window.gyrator.glyphRows(code)));
  const blank = (rows) => rows.every((bits) => bits === 0);
  for (let code = 0; code < 256; ++code) {
    const shouldBeBlank = code === 0 || code === 32 || code === 255;
    assert.equal(blank(glyphs[code]), shouldBeBlank, `code ${code}`);
  }
  const distinct = new Set(glyphs.filter((rows) => !blank(rows)).map((rows) => rows.join(',')));
  assert.equal(distinct.size, 253, 'no two codes share a picture');
  // Row 6 of the circuit: "├───────┤" from column 47; the horizontal line
  // is unbroken from one cell to the next, ninth pixel included.
  const line = await page.evaluate(() => window.gyrator.glyphRows(0xc4).findIndex((bits) => bits === 0xff));
  for (const x of [0, 7, 8]) assert.equal(await pixel(page, 7, 50, x, line), '#AAAAAA', `pixel ${x}`);
  await page.close();
});

test('the defaults give the results of the program, and the repeat question', async () => {
  const page = await openPage(session);
  await page.screenshot({ path: join(repoRoot, 'docs', 'web-first-screen.png'), clip: await screenClip(page) });
  await press(page, 'Enter', 'Enter', 'Enter', 'Enter');
  const left = async (row) => (await rowText(page, row)).slice(0, 44).trimEnd();
  assert.equal(await left(18), '  C1 = 53.051nF');
  assert.equal(await left(19), '  C2 = 4.7746nF');
  assert.equal(await left(21), '  Inductance of Gyrator = 477.46mH');
  assert.equal(await left(23), '  Calculate Another (Y/N) ?');
  assert.deepEqual(await page.evaluate(() => window.gyrator.cursor()), { row: 23, column: 29, shape: 1 });
  await page.screenshot({ path: join(repoRoot, 'docs', 'web-results.png'), clip: await screenClip(page) });
  await page.close();
});

test('the cursor: an underline in overwrite mode, the lower half of the cell in insert mode', async () => {
  const page = await openPage(session);
  const box = () => page.evaluate(() => {
    const screen = document.getElementById('screen').getBoundingClientRect();
    const cursor = document.getElementById('cursor').getBoundingClientRect();
    return { hidden: document.getElementById('cursor').hidden, lines: Math.round((cursor.height / screen.height) * 400) };
  });
  assert.deepEqual(await box(), { hidden: false, lines: 2 });
  await press(page, 'Insert');
  assert.equal((await page.evaluate(() => window.gyrator.cursor())).shape, 2);
  assert.deepEqual(await box(), { hidden: false, lines: 8 });
  await press(page, 'Insert');
  assert.deepEqual(await box(), { hidden: false, lines: 2 });
  await page.close();
});

test('the grid scales by whole pixels to the window', async () => {
  const page = await openPage(session, { width: 1600, height: 1000 });
  const size = await page.evaluate(() => {
    const box = document.getElementById('screen').getBoundingClientRect();
    return [box.width, box.height];
  });
  assert.deepEqual(size, [1440, 800]);
  await page.setViewport({ width: 700, height: 500 });
  await page.waitForFunction(() => document.getElementById('screen').getBoundingClientRect().width === 720);
  await page.setViewport({ width: 1600, height: 1000 });
  await page.waitForFunction(() => document.getElementById('screen').getBoundingClientRect().width === 1440);
  await page.close();
});

test('a window narrower than the screen scrolls to every column, the first one included', async () => {
  for (const viewport of [{ width: 600, height: 660 }, { width: 683, height: 660 }]) {
    const page = await openPage(session, viewport);
    const reach = () => page.evaluate(() => {
      const box = document.getElementById('screen').getBoundingClientRect();
      return { left: box.left + window.scrollX, right: box.right + window.scrollX, scrollWidth: document.documentElement.scrollWidth };
    });
    const { left, right, scrollWidth } = await reach();
    assert.ok(left >= 0, `${viewport.width} wide: the screen's left edge at ${left}`);
    assert.ok(right <= scrollWidth, `${viewport.width} wide: its right edge ${right} within the scrolled width ${scrollWidth}`);
    assert.equal(right - left, 720);
    await page.close();
  }
});

test('blinking cells: the glyph on the layer that blinks, the background below, and the blink only while there are any', async () => {
  const page = await openPage(session);
  // A frame as the calculator hands it over, with an A in white on blue, blinking, at row 1, column 1.
  const present = (attribute) => page.evaluate((a) => {
    const cells = new Uint8Array(4000);
    for (let i = 0; i < 2000; ++i) { cells[2 * i] = 32; cells[2 * i + 1] = 0x17; }
    cells[0] = 65;
    cells[1] = a;
    Module.page.present(cells, 2, 1, 1, window.gyrator.bells());
  }, attribute);
  const look = () => page.evaluate(() => {
    const row = window.gyrator.glyphRows(65).findIndex((bits) => bits & 0x40);
    const at = (id) => Array.from(document.getElementById(id).getContext('2d').getImageData(1, row, 1, 1).data);
    return { cells: at('cells'), blink: at('blink'), animation: getComputedStyle(document.getElementById('blink')).animationName };
  });
  await present(0x9f);
  assert.deepEqual(await look(), { cells: [0x00, 0x00, 0xaa, 255], blink: [0xff, 0xff, 0xff, 255], animation: 'blink' });
  await present(0x1f);
  assert.deepEqual(await look(), { cells: [0xff, 0xff, 0xff, 255], blink: [0, 0, 0, 0], animation: 'none' });
  await page.close();
});

async function screenClip(page) {
  return page.evaluate(() => {
    const box = document.getElementById('screen').getBoundingClientRect();
    return { x: box.x, y: box.y, width: box.width, height: box.height };
  });
}
