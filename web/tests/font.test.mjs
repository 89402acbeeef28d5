// The page's glyphs and licences: the built page carries Terminus Font's
// glyphs (OFL-1.1) with that licence and the program's MIT licence beside
// them, and no glyph data of the GPL console font of console-data.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { gunzipSync } from 'node:zlib';
import { repoRoot, siteRoot } from './browser.mjs';

const GPL_FONT = '/usr/share/consolefonts/default8x16.psf.gz';

// The GPL font's glyphs by the Unicode character each shows (PSF1 with its table).
function gplGlyphs() {
  const data = gunzipSync(readFileSync(GPL_FONT));
  const height = data[3];
  const count = data[2] & 1 ? 512 : 256;
  const glyphs = new Map();
  let at = 4 + count * height;
  for (let glyph = 0; glyph < count; ++glyph) {
    let inSequence = false;
    for (;;) {
      const u = data.readUInt16LE(at);
      at += 2;
      if (u === 0xffff) break;
      if (u === 0xfffe) inSequence = true;
      else if (!inSequence && !glyphs.has(u)) glyphs.set(u, data.subarray(4 + glyph * height, 4 + (glyph + 1) * height));
    }
  }
  return { glyphs };
}

function pageFont() {
  const font = new Function(`${readFileSync(join(siteRoot, 'font.js'), 'utf8')}; return gyratorFont;`)();
  const bitmaps = Buffer.from(font.bitmaps, 'base64');
  const glyphs = new Map();
  for (let i = 0; i < font.unicode.length; i += 2) {
    const at = font.unicode[i + 1] * font.height;
    glyphs.set(font.unicode[i], bitmaps.subarray(at, at + font.height));
  }
  return { glyphs };
}

// Shapes made of one or two bars, which any 8x16 font draws alike: the dash,
// the equals sign, the full-width line, the full block, the left and right
// half blocks and the 2x2 dot. (Pictures that Terminus Font draws as the GPL
// font does, the heart among them, are the page's own drawings instead.)
const PLAIN = new Set([0x2d, 0x3d, 0x2500, 0x2588, 0x258c, 0x2590, 0x2219]);

test('no glyph of the page is a glyph of the GPL console font, beyond the plainest shapes', () => {
  const gpl = gplGlyphs();
  const page = pageFont();
  const alike = [];
  for (const [u, rows] of page.glyphs) {
    if (rows.every((bits) => bits === 0)) continue;
    for (const other of gpl.glyphs.values()) {
      if (Buffer.compare(rows, other) === 0 && !PLAIN.has(u)) alike.push(u.toString(16));
    }
  }
  assert.deepEqual(alike, [], 'glyphs drawn alike');
  // And the page draws from no other glyphs than these: one per character of code page 437.
  assert.equal(page.glyphs.size, 256 - 1, 'code 0 and code 32 share the space');
});

test('the site serves the licences beside the glyphs, and names no GPL font', () => {
  const licence = readFileSync(join(siteRoot, 'font-licence.txt'), 'utf8');
  assert.match(licence, /SIL OPEN FONT LICENSE Version 1\.1/);
  assert.match(licence, /Copyright \(c\) 2010-\d+ Dimitar Toshkov Zhekov/);
  assert.equal(readFileSync(join(siteRoot, 'LICENSE.txt'), 'utf8'), readFileSync(join(repoRoot, 'LICENSE'), 'utf8'));
  assert.match(readFileSync(join(repoRoot, 'LICENSE'), 'utf8'), /^MIT License\n\nCopyright \(c\) 2026 the gyrator authors\n/);
  const html = readFileSync(join(siteRoot, 'index.html'), 'utf8');
  assert.match(html, /href="LICENSE.txt">MIT licence</);
  assert.match(html, /href="font-licence.txt">SIL Open Font License 1.1</);
  for (const name of readdirSync(siteRoot)) {
    if (name.endsWith('.gz')) continue;
    const text = readFileSync(join(siteRoot, name), 'latin1');
    assert.ok(!/default8x16|console-data/.test(text), `${name} names the GPL font`);
  }
  assert.ok(existsSync(GPL_FONT), 'the GPL font to compare with (console-data) is installed');
});
