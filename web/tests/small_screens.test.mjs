// The page on other screens: exact pixels at the common device pixel
// ratios, phones in portrait and landscape, the on-screen keys of touch
// devices, and the keys of Android's keyboards.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { inflateSync } from 'node:zlib';
import { join } from 'node:path';
import { idle, openBrowser, openPage, repoRoot, rowText, type } from './browser.mjs';

let session;
before(async () => { session = await openBrowser(); });
after(async () => { await session.close(); });

// A PNG screenshot as RGBA pixels (8-bit RGB or RGBA, not interlaced, as Chromium writes them).
function decodePng(png) {
  let at = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const data = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.equal(body[8], 8, '8 bits a channel');
      channels = { 2: 3, 6: 4 }[body[9]];
      assert.ok(channels && body[12] === 0, 'RGB or RGBA, not interlaced');
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(width * height * 4);
  const previous = Buffer.alloc(stride);
  const line = Buffer.alloc(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; ++x) {
      const value = raw[y * (stride + 1) + 1 + x];
      const a = x >= channels ? line[x - channels] : 0;
      const b = previous[x];
      const c = x >= channels ? previous[x - channels] : 0;
      const p = a + b - c;
      const pa = Math.abs(p - a);
      const pb = Math.abs(p - b);
      const pc = Math.abs(p - c);
      const predictor = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      line[x] = (value + predictor) & 0xff;
    }
    for (let x = 0; x < width; ++x) {
      for (let k = 0; k < 3; ++k) pixels[(y * width + x) * 4 + k] = line[x * channels + k];
      pixels[(y * width + x) * 4 + 3] = 255;
    }
    line.copy(previous);
  }
  return { width, height, pixels };
}

// The screen's font pixels, 720 by 400, as the canvas holds them at a pixel
// ratio of 1, with the cursor over them in the colour of its cell's character:
// the two bottom pixel rows of its cell in overwrite mode, the lower half in
// insert mode. Its blinking is stopped, so that it is always seen.
const fontImage = (page) => page.evaluate(() => {
  const image = Array.from(document.getElementById('cells').getContext('2d').getImageData(0, 0, 720, 400).data);
  const { row, column, shape } = window.gyrator.cursor();
  const attribute = window.gyrator.cells()[(row - 1) * 80 + column - 1][1];
  const colour = window.gyrator.palette()[attribute & 0x0f];
  const rgb = [1, 3, 5].map((i) => parseInt(colour.slice(i, i + 2), 16));
  const lines = shape === 1 ? 2 : 8;
  for (let y = row * 16 - lines; y < row * 16; ++y) {
    for (let x = (column - 1) * 9; x < column * 9; ++x) image.splice((y * 720 + x) * 4, 3, ...rgb);
  }
  document.getElementById('cursor').style.animation = 'none';
  return image;
});

// Compares the screen as the browser shows it with the font pixels blown
// up: device pixel x shows font pixel floor(x * 720 / width), and likewise
// down, where width is the screen's width in device pixels (720 times the
// scale where the ratio allows, a little more where it does not). Gives the
// number of device pixels that differ, the cursor's included, with the
// screen's place and size in device pixels.
async function inexactPixels(page, canvas) {
  const { box, ratio } = await page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return { box: { left: r.left, top: r.top, width: r.width, height: r.height }, ratio: window.devicePixelRatio };
  });
  const shot = decodePng(await page.screenshot({ type: 'png', captureBeyondViewport: false }));
  const [left, top, width, height] = [box.left, box.top, box.width, box.height].map((v) => v * ratio);
  const scale = Math.floor(width / 720);
  let differ = 0;
  for (let y = 0; y < Math.round(height); ++y) {
    for (let x = 0; x < Math.round(width); ++x) {
      const sx = Math.round(left) + x;
      const sy = Math.round(top) + y;
      const want = (Math.floor((y * 400) / Math.round(height)) * 720 + Math.floor((x * 720) / Math.round(width))) * 4;
      const got = (sy * shot.width + sx) * 4;
      if (shot.pixels[got] !== canvas[want] || shot.pixels[got + 1] !== canvas[want + 1] || shot.pixels[got + 2] !== canvas[want + 2]) ++differ;
    }
  }
  return { differ, scale, left, top, width, height };
}

const screens = [
  { ratio: 1, width: 1280, height: 800 },
  { ratio: 1.25, width: 1536, height: 864 },
  { ratio: 1.5, width: 1280, height: 720 },
  { ratio: 1.75, width: 1280, height: 720 },
  { ratio: 2, width: 1440, height: 900 },
  // The same window on a screen of another scale: no resize, a new ratio.
  { ratio: 1.25, width: 1440, height: 900 },
  { ratio: 2.625, width: 915, height: 412 },
  { ratio: 3, width: 844, height: 390 },
  { ratio: 3, width: 390, height: 844 },
  { ratio: 2.625, width: 412, height: 915 },
];

// Where 720 and 400 times the scale are whole CSS pixels at the ratio, each
// font pixel is a square of `scale` device pixels; elsewhere (400 rows at
// 1.5 and 3, both sides at 2.625, at the scales that fit) the screen is the
// next whole CSS size up, and a few font pixels are one device pixel more:
// none is lost and none blends with another.
test('every device pixel of the screen shows one font pixel, the cursor\'s too, at the common pixel ratios', async () => {
  const page = await openPage(session, { width: 800, height: 600 });
  const overwrite = await fontImage(page);
  await page.keyboard.press('Insert');
  await idle(page);
  const insert = await fontImage(page);
  for (const [i, { ratio, width, height }] of screens.entries()) {
    // Each cursor's shape at every other screen, so that both are seen at fractional ratios.
    const canvas = i % 2 === 0 ? overwrite : insert;
    await page.keyboard.press('Insert');
    await idle(page);
    await page.setViewport({ width, height, deviceScaleFactor: ratio });
    await page.waitForFunction((r) => window.devicePixelRatio === r, {}, ratio);
    // Media queries see a new ratio at the next frame drawn, which headless
    // Chromium draws for a screenshot.
    await page.screenshot({ captureBeyondViewport: false });
    await new Promise((resolve) => setTimeout(resolve, 100));
    const result = await inexactPixels(page, canvas);
    const where = `${width}x${height} at ${ratio}: ${JSON.stringify(result)}`;
    assert.equal(result.differ, 0, where);
    for (const edge of [result.left, result.top, result.width, result.height]) assert.ok(Math.abs(edge - Math.round(edge)) < 1e-6, `${where}: whole device pixels`);
    assert.ok(result.width >= 720 * result.scale && result.width < 720 * (result.scale + 1), `${where}: each column ${result.scale} or ${result.scale + 1} pixels`);
    assert.ok(result.height >= 400 * result.scale && result.height < 400 * (result.scale + 1), `${where}: each row ${result.scale} or ${result.scale + 1} pixels`);
    const whole = (v) => Math.abs(v - Math.round(v)) < 1e-6;
    if (whole((720 * result.scale) / ratio) && whole((400 * result.scale) / ratio)) {
      assert.deepEqual([result.width, result.height], [720 * result.scale, 400 * result.scale], `${where}: exact squares`);
    }
  }
  await page.close();
});

const phone = (width, height, ratio) => ({ width, height, deviceScaleFactor: ratio, isMobile: true, hasTouch: true });
const layout = (page) => page.evaluate(() => {
  const shown = (id) => getComputedStyle(document.getElementById(id)).display !== 'none';
  const box = document.getElementById('screen').getBoundingClientRect();
  const keys = document.getElementById('touch-keys').getBoundingClientRect();
  return {
    screen: { left: box.left, top: box.top, right: box.right, bottom: box.bottom },
    keysBottom: keys.bottom,
    scrolls: document.documentElement.scrollHeight > window.innerHeight || document.documentElement.scrollWidth > window.innerWidth,
    turn: shown('turn'), tap: shown('tap'), touchKeys: shown('touch-keys'),
  };
});

test('a phone on its side: the screen and the touch keys without scrolling; upright: a word to turn it', async () => {
  const page = await openPage(session, phone(844, 390, 3));
  await page.screenshot({ path: join(repoRoot, 'docs', 'web-phone.png'), captureBeyondViewport: false });
  const side = await layout(page);
  assert.equal(side.scrolls, false, JSON.stringify(side));
  assert.ok(side.screen.left >= 0 && side.screen.right <= 844 && side.screen.bottom <= 390, JSON.stringify(side));
  assert.ok(side.screen.right - side.screen.left >= 480, 'two device pixels per font pixel at least');
  assert.ok(side.keysBottom <= 390, 'the touch keys in view');
  assert.deepEqual([side.turn, side.tap, side.touchKeys], [false, true, true]);
  // Smaller phones on their side, a browser's bars taken off: still no
  // scrolling, and the screen as large as whole device pixels allow beside
  // the column of keys (the CSS width of two device pixels per font pixel where that fits).
  for (const [width, height, ratio, least] of [[740, 360, 3, 480], [800, 340, 2.625, 552], [667, 375, 2, 360], [568, 320, 2, 360]]) {
    await page.setViewport(phone(width, height, ratio));
    await page.waitForFunction((w) => window.innerWidth === w, {}, width);
    await new Promise((resolve) => setTimeout(resolve, 100));
    const small = await layout(page);
    const where = `${width}x${height} at ${ratio}: ${JSON.stringify(small)}`;
    assert.equal(small.scrolls, false, where);
    assert.ok(small.screen.left >= 0 && small.screen.right <= width && small.screen.bottom <= height, where);
    assert.ok(small.screen.right - small.screen.left >= least, `${where}: at least ${least} CSS pixels wide`);
    assert.ok(small.keysBottom <= height, `${where}: the touch keys in view`);
  }
  await page.setViewport(phone(390, 844, 3));
  await page.waitForFunction(() => window.innerWidth === 390);
  await new Promise((resolve) => setTimeout(resolve, 100));
  const upright = await layout(page);
  assert.deepEqual([upright.turn, upright.tap, upright.touchKeys], [true, true, true]);
  assert.ok(upright.screen.left >= 0 && upright.screen.right <= 390, JSON.stringify(upright));
  await page.close();
  // A desktop's window shows neither the touch keys nor the word to turn.
  const desktop = await openPage(session, { width: 390, height: 844 });
  const plain = await layout(desktop);
  assert.deepEqual([plain.turn, plain.tap, plain.touchKeys], [false, false, false]);
  await desktop.close();
});

test('the touch keys type what a phone\'s keyboard lacks, and keep the keyboard open', async () => {
  const page = await openPage(session, phone(844, 390, 3));
  await page.tap('#screen');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'typing', 'a tap on the screen opens the keyboard');
  await type(page, '123');
  const tapKey = async (name) => { await page.tap(`#touch-keys [data-key="${name}"]`); await idle(page); };
  await tapKey('left');
  await tapKey('left');
  await tapKey('delete');
  assert.equal((await rowText(page, 11)).slice(12, 20).trimEnd(), '13');
  await tapKey('home');
  await tapKey('insert');
  await type(page, '9');
  assert.equal((await rowText(page, 11)).slice(12, 20).trimEnd(), '913');
  await tapKey('escape');
  assert.equal((await rowText(page, 11)).slice(12, 20).trimEnd(), '');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'typing', 'the keyboard stayed');
  await tapKey('enter');
  assert.match(await rowText(page, 12), /Frequency/);
  await tapKey('ctrl-c');
  await tapKey('enter');  // "Hit any key to return to system"
  await page.waitForFunction(() => !window.gyrator.running());
  assert.equal(await page.evaluate(() => window.gyrator.exitStatus()), 130);
  await page.close();
});

// Android's keyboards send keydown with keyCode 229 and no key name, then
// say what they did in beforeinput: a Backspace in a field with nothing to
// delete, or an Enter, must still reach the calculator.
test('Backspace and Enter of an Android keyboard reach the calculator', async () => {
  const page = await openPage(session, phone(844, 390, 3));
  await page.tap('#screen');
  await type(page, '12');
  const android = (inputType) => page.evaluate((kind) => {
    const field = document.getElementById('typing');
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Unidentified', keyCode: 229, bubbles: true, cancelable: true }));
    const event = new InputEvent('beforeinput', { inputType: kind, bubbles: true, cancelable: true });
    field.dispatchEvent(event);
    field.dispatchEvent(new KeyboardEvent('keyup', { key: 'Unidentified', keyCode: 229, bubbles: true }));
    return event.defaultPrevented;
  }, inputType);
  assert.equal(await android('deleteContentBackward'), true);
  await idle(page);
  assert.equal((await rowText(page, 11)).slice(12, 20).trimEnd(), '1');
  // A real Backspace in the field: there is always something in it to delete.
  assert.notEqual(await page.evaluate(() => document.getElementById('typing').value), '');
  await android('insertLineBreak');
  await idle(page);
  assert.match(await rowText(page, 11), /Q = \[3\] \? 1 /);
  assert.equal((await page.evaluate(() => window.gyrator.cursor())).row, 12, 'Enter took the value');
  // Text that the keyboard inserts is typed.
  await page.evaluate(() => {
    const field = document.getElementById('typing');
    field.dispatchEvent(new InputEvent('beforeinput', { inputType: 'insertText', data: '5k', bubbles: true, cancelable: true }));
  });
  await idle(page);
  assert.match(await rowText(page, 12), /\? 5k/);
  await page.close();
});
