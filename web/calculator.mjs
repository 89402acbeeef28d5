// The calculator's own tables, read once from the compiled program: the
// Unicode glyph of each code page 437 code, the code of each character it
// takes as typed, the control code Ctrl gives with a character, and the
// PC's sixteen colours. The page draws and maps keys by them, so that no rule
// of the program is written a second time here.
//   program: { heapU32(), cp437Table(), cp437Of(u), palette(), controlCodeOf(u) }
export function readTables(program) {
  const table = program.cp437Table() >> 2;
  const unicodeOfCode = Array.from(program.heapU32().subarray(table, table + 256));
  const palettePlace = program.palette() >> 2;
  const palette = Array.from(program.heapU32().subarray(palettePlace, palettePlace + 16),
    (rgb) => [rgb >> 16, (rgb >> 8) & 0xff, rgb & 0xff]);
  // Codes below 32 are keys, not text.
  const codeOfUnicode = new Map();
  for (let u = 32; u <= 0xffff; ++u) {
    const code = program.cp437Of(u);
    if (code >= 0) codeOfUnicode.set(u, code);
  }
  const controlOfAscii = new Map();
  for (let u = 32; u < 127; ++u) {
    const code = program.controlCodeOf(u);
    if (code >= 0) controlOfAscii.set(u, code);
  }
  return {
    unicodeOfCode,
    palette,
    codes: {
      ofUnicode: (u) => (codeOfUnicode.has(u) ? codeOfUnicode.get(u) : null),
      controlOf: (u) => (controlOfAscii.has(u) ? controlOfAscii.get(u) : null),
    },
  };
}
