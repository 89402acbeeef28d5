// Makes font.js for the page: the glyph of each character of code page 437
// (as the calculator's table in base/include/base/cp437.hpp names them), and
// which Unicode character each shows. The glyphs come from an 8x16 PCF
// bitmap font with a Unicode encoding (Terminus Font's ter-u16n, from
// Debian's xfonts-terminus, under the SIL Open Font License 1.1), except
// those drawn in GLYPHS.txt, the page's own. With a copyright file given,
// the font's notice and licence are written out, for the page to serve.
//   node make_font.mjs FONT.pcf.gz GLYPHS.txt CP437.cpp OUT.js [COPYRIGHT LICENCE-OUT]
import { readFileSync, writeFileSync } from 'node:fs';
import { gunzipSync } from 'node:zlib';

const [fontPath, ownPath, tablePath, outPath, copyrightPath, licenceOut] = process.argv.slice(2);
if (!fontPath || !ownPath || !tablePath || !outPath) {
  console.error('usage: node make_font.mjs FONT.pcf.gz GLYPHS.txt CP437.cpp OUT.js [COPYRIGHT LICENCE-OUT]');
  process.exit(2);
}

function fail(message, path = fontPath) {
  console.error(`${path}: ${message}`);
  process.exit(1);
}

const WIDTH = 8;
const HEIGHT = 16;
// The characters of code page 437: the 256 numbers of the calculator's table.
const tableText = readFileSync(tablePath, 'utf8');
const tableBody = /cp437ToUnicode = \{([^}]*)\}/.exec(tableText);
const cp437 = tableBody ? [...tableBody[1].replace(/\/\/.*$/gm, '').matchAll(/0x([0-9A-Fa-f]+)/g)].map((m) => parseInt(m[1], 16)) : [];
if (cp437.length !== 256) fail(`no table of 256 characters in cp437ToUnicode (found ${cp437.length})`, tablePath);
const wanted = new Set(cp437);

// The page's own glyphs: "U+XXXX name" and 16 rows of '#' and '.'.
function ownGlyphs() {
  const own = new Map();
  const lines = readFileSync(ownPath, 'utf8').split('\n');
  for (let i = 0; i < lines.length; ++i) {
    const m = /^U\+([0-9A-F]{4,5})\b/.exec(lines[i]);
    if (!m) continue;
    const rows = new Uint8Array(HEIGHT);
    for (let y = 0; y < HEIGHT; ++y) {
      const row = lines[i + 1 + y] || '';
      if (!/^[#.]{8}$/.test(row)) fail(`line ${i + 2 + y}: a glyph row is 8 of '#' and '.', not '${row}'`, ownPath);
      for (let x = 0; x < WIDTH; ++x) if (row[x] === '#') rows[y] |= 0x80 >> x;
    }
    own.set(parseInt(m[1], 16), rows);
    i += HEIGHT;
  }
  return own;
}

// --- The PCF container -----------------------------------------------------

const PCF_METRICS = 1 << 2;
const PCF_BITMAPS = 1 << 3;
const PCF_BDF_ENCODINGS = 1 << 5;
const PCF_BDF_ACCELERATORS = 1 << 8;
const PCF_ACCELERATORS = 1 << 1;
const PCF_COMPRESSED_METRICS = 0x100;

let data = readFileSync(fontPath);
if (data[0] === 0x1f && data[1] === 0x8b) data = gunzipSync(data);
if (data.toString('latin1', 0, 4) !== '\x01fcp') fail('not a PCF font');

const tables = new Map();
for (let i = 0, count = data.readInt32LE(4); i < count; ++i) {
  const at = 8 + i * 16;
  tables.set(data.readInt32LE(at), { format: data.readInt32LE(at + 4), offset: data.readInt32LE(at + 12) });
}

// A table's reader: its format word (always little-endian) says the byte order of the rest.
function table(type) {
  const entry = tables.get(type);
  if (!entry) return null;
  const format = data.readInt32LE(entry.offset);
  const big = (format & 4) !== 0;
  let at = entry.offset + 4;
  const take = (size, little, bigEndian) => {
    const v = big ? bigEndian.call(data, at) : little.call(data, at);
    at += size;
    return v;
  };
  return {
    format,
    big,
    int32: () => take(4, data.readInt32LE, data.readInt32BE),
    int16: () => take(2, data.readInt16LE, data.readInt16BE),
    uint16: () => take(2, data.readUInt16LE, data.readUInt16BE),
    uint8: () => data[at++],
    skip: (n) => { at += n; },
    at: () => at,
  };
}

const metricsTable = table(PCF_METRICS);
const bitmapTable = table(PCF_BITMAPS);
const encodingTable = table(PCF_BDF_ENCODINGS);
const acceleratorTable = table(PCF_BDF_ACCELERATORS) || table(PCF_ACCELERATORS);
if (!metricsTable || !bitmapTable || !encodingTable || !acceleratorTable) fail('a PCF table is missing');

acceleratorTable.skip(8);
const fontAscent = acceleratorTable.int32();
const fontDescent = acceleratorTable.int32();
if (fontAscent + fontDescent !== HEIGHT) fail(`the font is ${fontAscent + fontDescent} pixels high, not ${HEIGHT}`);

const metrics = [];
if (metricsTable.format & PCF_COMPRESSED_METRICS) {
  for (let i = 0, n = metricsTable.int16(); i < n; ++i) {
    const [left, right, width, ascent, descent] = Array.from({ length: 5 }, () => metricsTable.uint8() - 0x80);
    metrics.push({ left, right, width, ascent, descent });
  }
} else {
  for (let i = 0, n = metricsTable.int32(); i < n; ++i) {
    const [left, right, width, ascent, descent] = Array.from({ length: 5 }, () => metricsTable.int16());
    metricsTable.skip(2);
    metrics.push({ left, right, width, ascent, descent });
  }
}

const glyphCount = bitmapTable.int32();
const offsets = Array.from({ length: glyphCount }, () => bitmapTable.int32());
bitmapTable.skip(16);
const bitmapBase = bitmapTable.at();
const rowPad = 1 << (bitmapTable.format & 3);
const msbFirst = (bitmapTable.format & 8) !== 0;
if (((bitmapTable.format >> 4) & 3) !== 0 && !bitmapTable.big && msbFirst) fail('an unusual scan unit');

// One glyph as 16 rows of 8 bits, the leftmost pixel the top bit.
function glyphRows(index) {
  const m = metrics[index];
  if (m.width !== WIDTH) fail(`glyph ${index} is ${m.width} pixels wide, not ${WIDTH}`);
  const rows = new Uint8Array(HEIGHT);
  const bitsWide = m.right - m.left;
  const stride = Math.ceil(Math.ceil(bitsWide / 8) / rowPad) * rowPad;
  for (let y = 0; y < m.ascent + m.descent; ++y) {
    const cellRow = fontAscent - m.ascent + y;
    for (let x = 0; x < bitsWide; ++x) {
      const byte = data[bitmapBase + offsets[index] + y * stride + (x >> 3)];
      const on = msbFirst ? (byte >> (7 - (x & 7))) & 1 : (byte >> (x & 7)) & 1;
      const cellColumn = m.left + x;
      if (on && cellRow >= 0 && cellRow < HEIGHT && cellColumn >= 0 && cellColumn < WIDTH) {
        rows[cellRow] |= 0x80 >> cellColumn;
      }
    }
  }
  return rows;
}

const min2 = encodingTable.int16();
const max2 = encodingTable.int16();
const min1 = encodingTable.int16();
const max1 = encodingTable.int16();
encodingTable.skip(2);
const perRow = max2 - min2 + 1;
const glyphOf = new Map();
for (let b1 = min1; b1 <= max1; ++b1) {
  for (let b2 = min2; b2 <= max2; ++b2) {
    const index = encodingTable.uint16();
    const u = (b1 << 8) | b2;
    if (index !== 0xffff && wanted.has(u)) glyphOf.set(u, index);
  }
}
if (perRow <= 0 || glyphOf.size === 0) fail('the font has no Unicode encoding');

// --- font.js -----------------------------------------------------------------

const own = ownGlyphs();
const characters = [...wanted].sort((a, b) => a - b);
const bitmaps = Buffer.alloc(characters.length * HEIGHT);
const pairs = [];
characters.forEach((u, i) => {
  if (!own.has(u) && !glyphOf.has(u)) fail(`no glyph for U+${u.toString(16).toUpperCase()}`);
  bitmaps.set(own.has(u) ? own.get(u) : glyphRows(glyphOf.get(u)), i * HEIGHT);
  pairs.push(u, i);
});
const name = fontPath.split('/').pop();
writeFileSync(outPath, `// The page's glyphs: Terminus Font (${name}), by Dimitar Toshkov Zhekov,
// under the SIL Open Font License 1.1 (font-licence.txt beside this file),
// for the characters of code page 437, and the page's own drawings of
// ${[...own.keys()].map((u) => 'U+' + u.toString(16).toUpperCase()).join(', ')} (web/tools/glyphs.txt); made by web/tools/make_font.mjs.
const gyratorFont = {
  height: ${HEIGHT},
  bitmaps: '${bitmaps.toString('base64')}',
  unicode: [${pairs.join(',')}],
};
`);

// The notice and licence from the Debian package's copyright file: its first
// part, up to the line of = signs that starts the notes on other files.
if (copyrightPath && licenceOut) {
  const text = readFileSync(copyrightPath, 'utf8');
  const end = text.search(/^=+$/m);
  const start = text.search(/^Terminus Font is licensed/m);
  if (start < 0 || end < 0) fail(`${copyrightPath}: no Terminus Font licence found`);
  writeFileSync(licenceOut, `The glyphs of this page (font.js) are a subset of Terminus Font,\n` +
    `converted to a bitmap table for the page; it is not the font itself.\n\n` + text.slice(start, end).trimEnd() + '\n');
}
