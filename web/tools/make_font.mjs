// Turns a PSF1 console font (8 pixels wide, with a Unicode table) into
// font.js for the page: the glyph bitmaps and which Unicode character each
// glyph shows. The page picks the glyph of each code page 437 code by the
// calculator's own code-to-Unicode table.
//   node make_font.mjs FONT.psf.gz OUT.js
import { readFileSync, writeFileSync } from 'node:fs';
import { gunzipSync } from 'node:zlib';

const [fontPath, outPath] = process.argv.slice(2);
if (!fontPath || !outPath) {
  console.error('usage: node make_font.mjs FONT.psf.gz OUT.js');
  process.exit(2);
}
let data = readFileSync(fontPath);
if (data[0] === 0x1f && data[1] === 0x8b) data = gunzipSync(data);
if (data[0] !== 0x36 || data[1] !== 0x04) {
  console.error(`${fontPath}: not a PSF1 font`);
  process.exit(1);
}
const mode = data[2];
const height = data[3];
const count = mode & 1 ? 512 : 256;
if (!(mode & 2)) {
  console.error(`${fontPath}: the font has no Unicode table`);
  process.exit(1);
}
const bitmaps = data.subarray(4, 4 + count * height);
// The table: per glyph, 16-bit characters up to 0xFFFF; 0xFFFE starts
// combining sequences, which a cell never needs.
const pairs = [];
let at = 4 + count * height;
for (let glyph = 0; glyph < count && at + 1 < data.length; ++glyph) {
  let inSequence = false;
  for (;;) {
    const u = data.readUInt16LE(at);
    at += 2;
    if (u === 0xffff) break;
    if (u === 0xfffe) inSequence = true;
    else if (!inSequence) pairs.push(u, glyph);
  }
}
const text = `// Drawn from ${fontPath.split('/').pop()} by web/tools/make_font.mjs.
const gyratorFont = {
  height: ${height},
  bitmaps: '${Buffer.from(bitmaps).toString('base64')}',
  unicode: [${pairs.join(',')}],
};
`;
writeFileSync(outPath, text);
