// The screen's pixels: two layers of the VGA's 720 by 400 font pixels, the
// cells and the blinking glyphs (which the page's CSS blinks), put on their
// canvases a band of rows at a time, as font pixels or as device pixels.

// The VGA text mode: 80 by 25 cells of 9 by 16 pixels, 720 by 400. (Written
// out as whole numbers: the drawing's arithmetic stays in small integers.)
export const COLUMNS = 80;
export const ROWS = 25;
export const CELL_WIDTH = 9;
export const CELL_HEIGHT = 16;
export const WIDTH = 720;
export const HEIGHT = 400;

export function pixelLayers(cellsCanvas, blinkCanvas) {
  const cellsContext = cellsCanvas.getContext('2d');
  const blinkContext = blinkCanvas.getContext('2d');
  // The screen in font pixels: what the canvases show, blown up.
  const cellsImage = new ImageData(WIDTH, HEIGHT);
  const blinkImage = new ImageData(WIDTH, HEIGHT);
  // Where the screen is a whole number of CSS pixels of whole device pixels,
  // the canvases hold the font pixels and the browser blows them up. Where
  // it cannot be (a pixel ratio of 3 or 2.625 on a phone), they hold device
  // pixels, each font pixel drawn as `scale` or `scale + 1` of them: none
  // lost, none blended. `deviceSize` is null in the first case.
  let deviceSize = null;
  let deviceImages = null;
  // The sizes as the hot loops below read them: V8 reads a module's own
  // constants slower than a function's (a third more time per glyph).
  const pixelsAcross = WIDTH;
  const glyphWidth = CELL_WIDTH;
  const glyphHeight = CELL_HEIGHT;

  function putPixel(image, x, y, rgb, alpha) {
    const at = (y * pixelsAcross + x) * 4;
    image.data[at] = rgb[0];
    image.data[at + 1] = rgb[1];
    image.data[at + 2] = rgb[2];
    image.data[at + 3] = alpha;
  }

  // One cell's glyph (16 rows of 8 bits) at its corner, in the foreground
  // colour on the background. A blinking glyph goes to the blink layer,
  // which the page's CSS shows and hides. The ninth pixel column repeats the
  // eighth where the cell joins its neighbours, as the VGA's line drawing does.
  function drawGlyph(x0, y0, glyph, fg, bg, blinks, joins) {
    for (let y = 0; y < glyphHeight; ++y) {
      const bits = glyph[y];
      for (let x = 0; x < glyphWidth; ++x) {
        const on = x < 8 ? (bits & (0x80 >> x)) !== 0 : joins && (bits & 1) !== 0;
        putPixel(cellsImage, x0 + x, y0 + y, on && !blinks ? fg : bg, 255);
        putPixel(blinkImage, x0 + x, y0 + y, fg, on && blinks ? 255 : 0);
      }
    }
  }

  // Font pixel rows [from, to) put on the canvases.
  function putRows(from, to) {
    if (deviceSize) {
      putDeviceRows(from, to);
    } else {
      cellsContext.putImageData(cellsImage, 0, 0, 0, from, WIDTH, to - from);
      blinkContext.putImageData(blinkImage, 0, 0, 0, from, WIDTH, to - from);
    }
  }

  // Font pixel rows [from, to) drawn in device pixels: device pixel x shows
  // font pixel floor(x * 720 / width), and likewise down.
  function putDeviceRows(from, to) {
    const { width, height } = deviceSize;
    const top = Math.ceil((from * height) / HEIGHT);
    const bottom = Math.ceil((to * height) / HEIGHT);
    const column = new Uint32Array(width);
    for (let x = 0; x < width; ++x) column[x] = Math.floor((x * WIDTH) / width);
    for (const [image, context, device] of [[cellsImage, cellsContext, deviceImages[0]], [blinkImage, blinkContext, deviceImages[1]]]) {
      const source = new Uint32Array(image.data.buffer);
      const target = new Uint32Array(device.data.buffer);
      for (let y = top; y < bottom; ++y) {
        const row = Math.floor((y * HEIGHT) / height) * WIDTH;
        for (let x = 0; x < width; ++x) target[y * width + x] = source[row + column[x]];
      }
      context.putImageData(device, 0, 0, 0, top, width, bottom - top);
    }
  }

  // The canvases in font pixels (null) or in these device pixels, all drawn anew.
  function useDeviceSize(size) {
    const same = (a, b) => (a === null ? b === null : b !== null && a.width === b.width && a.height === b.height);
    if (same(deviceSize, size)) return;
    deviceSize = size;
    const { width, height } = size || { width: WIDTH, height: HEIGHT };
    deviceImages = size ? [new ImageData(width, height), new ImageData(width, height)] : null;
    for (const canvas of [cellsCanvas, blinkCanvas]) {
      canvas.width = width;
      canvas.height = height;
    }
    if (size) {
      putDeviceRows(0, HEIGHT);
    } else {
      cellsContext.putImageData(cellsImage, 0, 0);
      blinkContext.putImageData(blinkImage, 0, 0);
    }
  }

  return {
    drawGlyph,
    putRows,
    useDeviceSize,
  };
}
