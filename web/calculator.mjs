// The calculator's own tables, read once from the compiled program: the
// Unicode glyph of each code page 437 code, the code of each character it
// takes as typed, the control code Ctrl gives with a character, the PC's
// sixteen colours, the keys' names and numbers and how a key is packed into
// one number. The page draws and maps keys by them, so that no rule of the
// program is written a second time here.
//   program: { heapU8(), heapU32(), cp437Table(), cp437Of(u), palette(), controlCodeOf(u),
//              keyNames(), keyPacking() }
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
    keyTable: readKeyTable(program),
    codes: {
      ofUnicode: (u) => (codeOfUnicode.has(u) ? codeOfUnicode.get(u) : null),
      controlOf: (u) => (controlOfAscii.has(u) ? controlOfAscii.get(u) : null),
    },
  };
}

// The number of every key's name ('enter' -> 2), from the program's list of
// names in their order, and where a key's code, Ctrl, Alt and Shift lie in
// the number it is queued as.
function readKeyTable(program) {
  const heap = program.heapU8();
  const start = program.keyNames();
  const names = String.fromCharCode(...heap.subarray(start, heap.indexOf(0, start)));  // ASCII
  const place = program.keyPacking() >> 2;
  const [codeShift, ctrlBit, altBit, shiftBit] = program.heapU32().subarray(place, place + 4);
  return {
    names: Object.fromEntries(names.split(' ').map((name, number) => [name, number])),
    packing: { codeShift, ctrlBit, altBit, shiftBit },
  };
}
