// The glyph of every code page 437 code, from the page's font (font.js) by
// the Unicode character the calculator says each code shows.

// The font read at once, while the calculator loads; what it gives makes
// the table (code -> 16 bytes, one a pixel row) of the calculator's Unicode
// character of each code.
//   font: { bitmaps (base64), height, unicode: [character, glyph, ...] }
export function glyphsOfFont(font) {
  const fontBitmaps = Uint8Array.from(atob(font.bitmaps), (c) => c.charCodeAt(0));
  const glyphOfUnicode = new Map();
  for (let i = 0; i < font.unicode.length; i += 2) {
    if (!glyphOfUnicode.has(font.unicode[i])) glyphOfUnicode.set(font.unicode[i], font.unicode[i + 1]);
  }
  return (unicodeOfCode) => glyphTable(font, fontBitmaps, glyphOfUnicode, unicodeOfCode);
}

function glyphTable(font, fontBitmaps, glyphOfUnicode, unicodeOfCode) {
  const glyphs = [];
  for (let code = 0; code < 256; ++code) {
    const u = unicodeOfCode[code];
    // Codes without a picture of their own (0, 255) show the font's blank.
    const glyph = glyphOfUnicode.has(u) ? glyphOfUnicode.get(u) : glyphOfUnicode.get(0x20);
    glyphs[code] = fontBitmaps.subarray(glyph * font.height, (glyph + 1) * font.height);
  }
  return glyphs;
}
