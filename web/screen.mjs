// The screen as the calculator shows it: its cells drawn in the VGA's font
// pixels (pixels.mjs) with the font's glyphs (glyphs.mjs), the cursor on a
// small canvas over them, and the screen's rows as text. Blinking is the
// browser's CSS animation.
import { glyphsOfFont } from './glyphs.mjs';
import { CELL_HEIGHT, CELL_WIDTH, COLUMNS, HEIGHT, pixelLayers, ROWS, WIDTH } from './pixels.mjs';
import { screenSize } from './screen_size.mjs';

export { COLUMNS, ROWS };

// The screen of the page's elements, drawn with its font (font.js):
//   elements: { screenBox, cellsCanvas, blinkCanvas, cursorBox, main, side }
export function screen(elements, font) {
  const { screenBox, cursorBox } = elements;
  const layers = pixelLayers(elements.cellsCanvas, elements.blinkCanvas);
  // The screen in device pixels, as the last fit made it.
  let device = { width: WIDTH, height: HEIGHT, ratio: 1, step: 1 };
  const size = screenSize(screenBox, elements, layers, (fit) => {
    device = fit;
    placeCursor();
  });
  const glyphTable = glyphsOfFont(font);
  // The sizes as the loops of every paint read them (see pixels.mjs).
  const columns = COLUMNS;
  const rows = ROWS;
  const cellWidth = CELL_WIDTH;
  const cellHeight = CELL_HEIGHT;

  let palette = null;        // the PC's 16 colours as [R, G, B], from the calculator
  let unicodeOfCode = null;  // code page 437 code -> Unicode, from the calculator
  let glyphs = null;         // code -> 16 bytes, one a pixel row

  // The calculator's glyph of every code and its colours (calculator.mjs).
  function learnTables(tables) {
    unicodeOfCode = tables.unicodeOfCode;
    palette = tables.palette;
    glyphs = glyphTable(unicodeOfCode);
  }

  // --- Drawing the cells -----------------------------------------------

  const shown = new Uint8Array(columns * rows * 2);  // what the canvas shows
  let firstFrame = true;
  let blinkingCells = 0;

  // One cell: the background, and the glyph in the foreground colour; the
  // line-drawing codes C0-DF join their neighbours.
  function drawCell(index, code, attribute) {
    const x0 = (index % columns) * cellWidth;
    const y0 = Math.floor(index / columns) * cellHeight;
    const fg = palette[attribute & 0x0f];
    const bg = palette[(attribute >> 4) & 0x07];
    layers.drawGlyph(x0, y0, glyphs[code], fg, bg, (attribute & 0x80) !== 0, code >= 0xc0 && code <= 0xdf);
  }

  // Draws the cells that differ from what is shown into the images, and
  // notes the rows that changed for the next paint.
  let firstRow = rows;  // the rows the canvases have yet to be given
  let lastRow = -1;
  function drawCells(cells) {
    for (let i = 0; i < columns * rows; ++i) {
      const code = cells[2 * i];
      const attribute = cells[2 * i + 1];
      if (!firstFrame && shown[2 * i] === code && shown[2 * i + 1] === attribute) continue;
      if (!firstFrame) blinkingCells -= shown[2 * i + 1] >> 7;
      blinkingCells += attribute >> 7;
      shown[2 * i] = code;
      shown[2 * i + 1] = attribute;
      drawCell(i, code, attribute);
      const row = Math.floor(i / columns);
      if (row < firstRow) firstRow = row;
      if (row > lastRow) lastRow = row;
    }
    firstFrame = false;
  }

  // A new run draws every cell afresh.
  function restart() {
    firstFrame = true;
    blinkingCells = 0;
  }

  // Puts the rows that changed on the canvases.
  function putRows() {
    screenBox.classList.toggle('blinking', blinkingCells > 0);
    if (lastRow < 0) return;
    layers.putRows(firstRow * cellHeight, (lastRow + 1) * cellHeight);
    firstRow = rows;
    lastRow = -1;
  }

  // --- The cursor --------------------------------------------------------

  // A thin underline (the two bottom pixel rows) in overwrite mode, the
  // lower half of the cell in insert mode, in the colour of the character
  // under it. It is drawn as the glyphs are, on a canvas of device pixels:
  // its edges on the device pixels where the font pixels begin (device pixel
  // x shows font pixel floor(x * WIDTH / width)), in a box of whole CSS
  // pixels that are whole device pixels, so that at a fractional pixel ratio
  // it blends with nothing (a box at fractional CSS pixels is drawn blurred).
  const cursor = { row: 1, column: 1, shape: 0 };
  const cursorContext = cursorBox.getContext('2d');
  const columnEdge = (x) => Math.ceil((x * device.width) / WIDTH);
  const rowEdge = (y) => Math.ceil((y * device.height) / HEIGHT);
  function setCursor(row, column, shape) {
    cursor.row = row;
    cursor.column = column;
    cursor.shape = shape;
  }

  function placeCursor() {
    const { row, column, shape } = cursor;
    if (shape === 0 || !palette) {
      cursorBox.hidden = true;
      return;
    }
    const lines = shape === 1 ? 2 : cellHeight / 2;
    const [left, right] = [columnEdge((column - 1) * cellWidth), columnEdge(column * cellWidth)];
    const [top, bottom] = [rowEdge(row * cellHeight - lines), rowEdge(row * cellHeight)];
    // The box: the cursor's device pixels, widened to the grid of whole CSS pixels.
    const grid = Math.round(device.step * device.ratio);
    const [boxLeft, boxTop] = [Math.floor(left / grid) * grid, Math.floor(top / grid) * grid];
    const [boxWidth, boxHeight] = [Math.ceil(right / grid) * grid - boxLeft, Math.ceil(bottom / grid) * grid - boxTop];
    const style = cursorBox.style;
    style.left = `${boxLeft / device.ratio}px`;
    style.top = `${boxTop / device.ratio}px`;
    style.width = `${boxWidth / device.ratio}px`;
    style.height = `${boxHeight / device.ratio}px`;
    if (cursorBox.width !== boxWidth) cursorBox.width = boxWidth;
    if (cursorBox.height !== boxHeight) cursorBox.height = boxHeight;
    const rgb = palette[shown[2 * ((row - 1) * columns + column - 1) + 1] & 0x0f];
    cursorContext.clearRect(0, 0, boxWidth, boxHeight);
    cursorContext.fillStyle = `rgb(${rgb[0]},${rgb[1]},${rgb[2]})`;
    cursorContext.fillRect(left - boxLeft, top - boxTop, right - left, bottom - top);
    cursorBox.hidden = false;
  }

  // Each change of the screen starts the cursor's ten seconds of blinking
  // again, on from the start (the other of two like animations restarts it).
  function restartBlink() {
    const again = cursorBox.classList.contains('a');
    cursorBox.classList.toggle('a', !again);
    cursorBox.classList.toggle('b', again);
  }

  // The cells drawn since the last paint, and the cursor, put on the screen.
  function paint() {
    putRows();
    placeCursor();
    restartBlink();
  }

  // --- The screen as text ------------------------------------------------

  // A row (1-25) as text, each code as its Unicode glyph.
  function rowText(row) {
    let text = '';
    for (let c = 0; c < columns; ++c) text += String.fromCodePoint(unicodeOfCode[shown[2 * ((row - 1) * columns + c)]]);
    return text;
  }

  // The rows as text, trailing blanks left off: for every paint, so its
  // loop is written out here rather than calling rowText (which V8 leaves
  // three times slower in a long paste).
  function lines() {
    const texts = [];
    for (let row = 0; row < rows; ++row) {
      let text = '';
      for (let c = 0; c < columns; ++c) text += String.fromCodePoint(unicodeOfCode[shown[2 * (row * columns + c)]]);
      texts.push(text.replace(/[ \u00a0]+$/, ''));
    }
    return texts;
  }

  return {
    learnTables,
    drawCells,
    restart,
    setCursor,
    paint,
    fitToWindow: size.fitToWindow,
    keepFitted: size.keepFitted,
    rowText,
    lines,
    // For the tests: the 2,000 cells as [code, attribute] pairs, row by row,
    // the cursor, the colours as #RRGGBB and the pixel rows of a code's glyph.
    cells: () => Array.from({ length: COLUMNS * ROWS }, (_, i) => [shown[2 * i], shown[2 * i + 1]]),
    cursor: () => ({ ...cursor }),
    palette: () => palette.map((rgb) => '#' + rgb.map((v) => v.toString(16).padStart(2, '0')).join('').toUpperCase()),
    glyphRows: (code) => Array.from(glyphs[code]),
  };
}
