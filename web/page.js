// The page's side of the calculator: it draws the cells that the calculator
// hands over, turns the browser's key events into the calculator's keys
// (keys.mjs), and starts a run again when one has ended. The calculator
// itself (gyrator.js and gyrator.wasm) is the program's own code; this file
// is only its edge.
//
// Nothing here runs while the calculator waits for a key: it is woken by
// the key event itself. Blinking is the browser's CSS animation.

/* global gyratorFont */
import { readTables } from './calculator.mjs';
import { wireDesignPanel } from './design.mjs';
import { keyMapper } from './keys.mjs';

// The Module object of gyrator.js: the page's calls for the calculator and
// how the program is loaded and started.
window.Module = (function () {
  const statusLine = document.getElementById('status');

  // A file of the page that did not come: say so, and what to do. (A page
  // opened from the disk never gets here: boot.js tells it.)
  function cannotLoad(what) {
    statusLine.textContent = `The calculator could not be loaded (${what}): serve the whole folder ` +
      'that web/build.sh makes (build-web/site), then reload the page.';
  }

  if (typeof gyratorFont === 'undefined') {
    cannotLoad('font.js is missing');
    return null;  // nothing to draw with: nothing is started
  }
  const COLUMNS = 80;
  const ROWS = 25;
  const CELL_WIDTH = 9;   // the VGA text mode: 9 by 16 pixels, 720 by 400
  const CELL_HEIGHT = 16;
  const WIDTH = COLUMNS * CELL_WIDTH;
  const HEIGHT = ROWS * CELL_HEIGHT;

  // The PC's 16 colours as [R, G, B], from the calculator.
  let palette = null;

  const screenBox = document.getElementById('screen');
  const cellsCanvas = document.getElementById('cells');
  const blinkCanvas = document.getElementById('blink');
  const cursorBox = document.getElementById('cursor');
  const typingBox = document.getElementById('typing');
  const endedBox = document.getElementById('ended');
  const exitText = document.getElementById('exit');

  const cellsContext = cellsCanvas.getContext('2d');
  const blinkContext = blinkCanvas.getContext('2d');
  // The screen in font pixels, 720 by 400: what the canvases show, blown up.
  const cellsImage = new ImageData(WIDTH, HEIGHT);
  const blinkImage = new ImageData(WIDTH, HEIGHT);
  // Where the screen is a whole number of CSS pixels of whole device pixels,
  // the canvases hold the font pixels and the browser blows them up. Where
  // it cannot be (a pixel ratio of 3 or 2.625 on a phone), they hold device
  // pixels, each font pixel drawn as `scale` or `scale + 1` of them: none
  // lost, none blended. `deviceSize` is null in the first case.
  let deviceSize = null;
  let deviceImages = null;

  // --- The glyphs -------------------------------------------------------

  let unicodeOfCode = null;  // code page 437 code -> Unicode, from the calculator
  let keys = null;           // the key mapping, by the calculator's tables
  const glyphs = [];         // code -> 16 bytes, one a pixel row
  const fontBitmaps = Uint8Array.from(atob(gyratorFont.bitmaps), (c) => c.charCodeAt(0));
  const glyphOfUnicode = new Map();
  for (let i = 0; i < gyratorFont.unicode.length; i += 2) {
    if (!glyphOfUnicode.has(gyratorFont.unicode[i])) glyphOfUnicode.set(gyratorFont.unicode[i], gyratorFont.unicode[i + 1]);
  }

  // The calculator's own tables: the glyph of every code, the code of every
  // character it takes as typed, Ctrl's control codes and the colours
  // (asked once, before the run starts).
  function learnTables(tables) {
    unicodeOfCode = tables.unicodeOfCode;
    palette = tables.palette;
    keys = keyMapper(tables.codes, tables.keyTable);
    for (let code = 0; code < 256; ++code) {
      const u = unicodeOfCode[code];
      // Codes without a picture of their own (0, 255) show the font's blank.
      const glyph = glyphOfUnicode.has(u) ? glyphOfUnicode.get(u) : glyphOfUnicode.get(0x20);
      glyphs[code] = fontBitmaps.subarray(glyph * gyratorFont.height, (glyph + 1) * gyratorFont.height);
    }
  }

  // --- Drawing the cells -----------------------------------------------

  const shown = new Uint8Array(COLUMNS * ROWS * 2);  // what the canvas shows
  let firstFrame = true;
  let blinkingCells = 0;

  function putPixel(image, x, y, rgb, alpha) {
    const at = (y * WIDTH + x) * 4;
    image.data[at] = rgb[0];
    image.data[at + 1] = rgb[1];
    image.data[at + 2] = rgb[2];
    image.data[at + 3] = alpha;
  }

  // One cell: the background, and the glyph in the foreground colour. A
  // blinking cell's glyph goes to the blink layer, which the page's CSS
  // shows and hides. The ninth pixel column repeats the eighth for the
  // line-drawing codes C0-DF, as the VGA does, so that lines join.
  function drawCell(index, code, attribute) {
    const x0 = (index % COLUMNS) * CELL_WIDTH;
    const y0 = Math.floor(index / COLUMNS) * CELL_HEIGHT;
    const fg = palette[attribute & 0x0f];
    const bg = palette[(attribute >> 4) & 0x07];
    const blinks = (attribute & 0x80) !== 0;
    const glyph = glyphs[code];
    const joins = code >= 0xc0 && code <= 0xdf;
    for (let y = 0; y < CELL_HEIGHT; ++y) {
      const bits = glyph[y];
      for (let x = 0; x < CELL_WIDTH; ++x) {
        const on = x < 8 ? (bits & (0x80 >> x)) !== 0 : joins && (bits & 1) !== 0;
        putPixel(cellsImage, x0 + x, y0 + y, on && !blinks ? fg : bg, 255);
        putPixel(blinkImage, x0 + x, y0 + y, fg, on && blinks ? 255 : 0);
      }
    }
  }

  // Draws the cells that differ from what is shown into the images, and
  // notes the rows that changed for the next paint.
  let firstRow = ROWS;  // the rows the canvases have yet to be given
  let lastRow = -1;
  function drawCells(cells) {
    for (let i = 0; i < COLUMNS * ROWS; ++i) {
      const code = cells[2 * i];
      const attribute = cells[2 * i + 1];
      if (!firstFrame && shown[2 * i] === code && shown[2 * i + 1] === attribute) continue;
      if (!firstFrame) blinkingCells -= shown[2 * i + 1] >> 7;
      blinkingCells += attribute >> 7;
      shown[2 * i] = code;
      shown[2 * i + 1] = attribute;
      drawCell(i, code, attribute);
      const row = Math.floor(i / COLUMNS);
      if (row < firstRow) firstRow = row;
      if (row > lastRow) lastRow = row;
    }
    firstFrame = false;
  }

  // Puts the rows that changed on the canvases.
  function putRows() {
    screenBox.classList.toggle('blinking', blinkingCells > 0);
    if (lastRow < 0) return;
    const y = firstRow * CELL_HEIGHT;
    const h = (lastRow - firstRow + 1) * CELL_HEIGHT;
    if (deviceSize) {
      putDeviceRows(y, y + h);
    } else {
      cellsContext.putImageData(cellsImage, 0, 0, 0, y, WIDTH, h);
      blinkContext.putImageData(blinkImage, 0, 0, 0, y, WIDTH, h);
    }
    firstRow = ROWS;
    lastRow = -1;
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

  // The cursor: a thin underline (the two bottom pixel rows) in overwrite
  // mode, the lower half of the cell in insert mode, in the colour of the
  // character under it.
  const cursor = { row: 1, column: 1, shape: 0 };
  function placeCursor() {
    const { row, column, shape } = cursor;
    if (shape === 0) {
      cursorBox.hidden = true;
      return;
    }
    const lines = shape === 1 ? 2 : CELL_HEIGHT / 2;
    const style = cursorBox.style;
    style.left = ((column - 1) * CELL_WIDTH / WIDTH) * 100 + '%';
    style.top = (((row - 1) * CELL_HEIGHT + CELL_HEIGHT - lines) / HEIGHT) * 100 + '%';
    style.width = (CELL_WIDTH / WIDTH) * 100 + '%';
    style.height = (lines / HEIGHT) * 100 + '%';
    const rgb = palette[shown[2 * ((row - 1) * COLUMNS + column - 1) + 1] & 0x0f];
    style.background = `rgb(${rgb[0]},${rgb[1]},${rgb[2]})`;
    cursorBox.hidden = false;
  }

  // Each change of the screen starts the cursor's ten seconds of blinking
  // again, on from the start (the other of two like animations restarts it).
  function restartBlink() {
    const again = cursorBox.classList.contains('a');
    cursorBox.classList.toggle('a', !again);
    cursorBox.classList.toggle('b', again);
  }

  // Whole device pixels per font pixel, as many as the window holds. The
  // screen's size and corner are whole CSS pixels (what the browser lays
  // out) that are whole device pixels too: a multiple of the smallest CSS
  // length that is, 1 at whole ratios, 4 at 1.25, 2 at 1.5, 8 at 2.625.
  function fitToWindow() {
    const ratio = window.devicePixelRatio || 1;
    const { wide, high } = roomForScreen();
    const scale = Math.max(1, Math.floor(Math.min((wide * ratio) / WIDTH, (high * ratio) / HEIGHT)));
    let step = 1;
    while (step < 64 && Math.abs(step * ratio - Math.round(step * ratio)) > 1e-6) ++step;
    const cssOf = (devicePixels) => Math.ceil(devicePixels / ratio / step - 1e-6) * step;
    const width = cssOf(WIDTH * scale);
    const height = cssOf(HEIGHT * scale);
    screenBox.style.width = width + 'px';
    screenBox.style.height = height + 'px';
    const device = { width: Math.round(width * ratio), height: Math.round(height * ratio) };
    const exact = device.width === WIDTH * scale && device.height === HEIGHT * scale;
    useDeviceSize(exact ? null : device);
    screenBox.style.left = '0px';
    screenBox.style.top = '0px';
    const box = screenBox.getBoundingClientRect();
    const nudge = (edge) => Math.ceil(edge / step - 1e-6) * step - edge;
    screenBox.style.left = nudge(box.left + window.scrollX) + 'px';
    screenBox.style.top = nudge(box.top + window.scrollY) + 'px';
  }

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

  // The room the layout leaves the screen: a phone on its side has the
  // page's buttons beside the screen rather than below it, in a column that
  // gives way to the screen down to its least width.
  function roomForScreen() {
    const side = document.getElementById('side');
    const beside = getComputedStyle(document.querySelector('main')).flexDirection === 'row';
    const wide = document.documentElement.clientWidth - 16 - (beside ? parseFloat(getComputedStyle(side).minWidth) + 8 : 0);
    const high = window.innerHeight - (beside ? 16 : 120);
    return { wide, high };
  }

  // The rows as text, each code as its Unicode glyph, trailing blanks left off.
  function screenLines() {
    const lines = [];
    for (let row = 0; row < ROWS; ++row) {
      let text = '';
      for (let c = 0; c < COLUMNS; ++c) text += String.fromCodePoint(unicodeOfCode[shown[2 * (row * COLUMNS + c)]]);
      lines.push(text.replace(/[ \u00a0]+$/, ''));
    }
    return lines;
  }
  const screenTextBox = document.getElementById('screen-text');
  const newsBox = document.getElementById('screen-news');

  // What a screen reader is told: the part of each row that changed since
  // it was last told, from the row's start to the last character that
  // changed (the line being edited, a result, a message), not the screen;
  // without line drawing, which readers spell out a character at a time
  // (the circuit's lines on the first screen). The screen's text keeps it.
  const DRAWING = /[\u2500-\u259f]/g;
  let told = Array(ROWS).fill('');
  function news(lines) {
    const changed = [];
    for (let row = 0; row < ROWS; ++row) {
      const now = lines[row];
      const before = told[row];
      if (now === before) continue;
      let last = Math.max(now.length, before.length) - 1;
      while (last >= 0 && now[last] === before[last]) --last;
      const text = now.slice(0, last + 1).replace(DRAWING, ' ').trim();
      if (text !== '') changed.push(text);
    }
    told = lines;
    return changed.join('\n');
  }
  function tellScreen() {
    const lines = screenLines();
    screenTextBox.textContent = lines.join('\n');
    const text = news(lines);
    if (text !== '') newsBox.textContent = text;
  }

  // --- The bell ----------------------------------------------------------

  let audio = null;
  // Local storage may be refused (a private window, a file: page): the bell is then on at start.
  const remembered = (name) => { try { return localStorage.getItem(name); } catch { return null; } };
  const remember = (name, value) => { try { localStorage.setItem(name, value); } catch { /* kept for this visit */ } };
  let muted = remembered('gyrator.muted') === '1';
  let bellsSeen = 0;
  let beeps = 0;
  let beepEnds = 0;  // when the last beep scheduled ends, in the audio clock
  const muteButton = document.getElementById('mute');
  function showMute() {
    muteButton.textContent = muted ? 'Bell off' : 'Bell on';
    muteButton.setAttribute('aria-pressed', muted ? 'true' : 'false');
  }
  muteButton.addEventListener('click', () => {
    muted = !muted;
    remember('gyrator.muted', muted ? '1' : '0');
    showMute();
  });
  showMute();

  const BEEP_SECONDS = 0.15;
  // A short square-wave beep near the PC speaker's tone. Beeps follow one
  // another, never sounding together (that would only be louder), and one
  // waiting behind the one that sounds is enough: a paste that rings for
  // every refused group gives a beep or two, not a burst.
  function beep() {
    if (muted) return;
    if (!audio) {
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return;
      audio = new Context();
    }
    const start = Math.max(audio.currentTime, beepEnds);
    if (start > audio.currentTime + BEEP_SECONDS) return;
    beepEnds = start + BEEP_SECONDS + 0.01;
    const tone = audio.createOscillator();
    const volume = audio.createGain();
    tone.type = 'square';
    tone.frequency.value = 800;
    volume.gain.setValueAtTime(0.08, start);
    volume.gain.setValueAtTime(0, start + BEEP_SECONDS);
    tone.connect(volume).connect(audio.destination);
    tone.start(start);
    tone.stop(beepEnds);
    ++beeps;
  }

  // --- Keys ----------------------------------------------------------------

  // Keys wait in the queue until the calculator takes them, as type-ahead
  // does on the console: the calculator asks whether a key is waiting, so
  // pasted characters and keys typed while it was busy are entered in groups.
  // It takes keys straight from the queue, in the same task, up to a slice;
  // then the screen is drawn and the rest follows in a task of its own, so
  // that a long paste never holds up the page.
  //
  // The slice holds for key events too: a burst of them that the browser
  // hands over in one task (thousands of keys typed or sent at once) is
  // type-ahead after its first slice, entered in slices of their own, with
  // the screen painted between them.
  const SLICE = 256;
  let queue = [];
  let head = 0;            // the next key of the queue
  let sliceLeft = SLICE;   // keys the calculator may still take in this task
  let sliceWaits = false;  // the next slice's task is queued
  let inTask = false;      // the calculator has run in this task (its end is queued)
  let paintsInTask = 0;
  let waiter = null;       // the calculator's wake-up while it waits for a key
  let running = false;
  let idleWaiters = [];

  const keysQueued = () => queue.length - head;
  function takeKey() {
    const key = queue[head++];
    if (head === queue.length) clearQueue();
    return key;
  }
  function clearQueue() {
    queue = [];
    head = 0;
  }
  function wakeWith(key) {
    const wake = waiter;
    waiter = null;
    wake(key);
  }

  // One channel, so that a task's end always comes before the next slice.
  const tasks = new MessageChannel();
  tasks.port1.onmessage = (message) => {
    if (message.data === 'end') {
      inTask = false;
      return;
    }
    sliceWaits = false;
    if (!waiter || keysQueued() === 0) return;
    beginTask();
    --sliceLeft;
    wakeWith(takeKey());
  };
  // The first run of the calculator in a task: a new slice, and a note when the task is over.
  function beginTask() {
    if (inTask) return;
    inTask = true;
    sliceLeft = SLICE;
    paintsInTask = 0;
    tasks.port2.postMessage('end');
  }
  function queueSlice() {
    sliceWaits = true;
    tasks.port2.postMessage('slice');
  }

  function settleIdle() {
    const waiting = idleWaiters;
    idleWaiters = [];
    for (const resolve of waiting) resolve();
  }

  const push = (key) => pushKeys([key]);
  function pushKeys(keys) {
    if (!running) return;
    for (const key of keys) queue.push(key);
    if (!waiter || sliceWaits || keysQueued() === 0) return;
    beginTask();
    if (sliceLeft === 0) {
      queueSlice();
      return;
    }
    --sliceLeft;
    wakeWith(takeKey());
  }

  let touchTyping = false;  // the field has the focus for a touch keyboard
  function leaveField() {
    if (!touchTyping && document.activeElement === typingBox) typingBox.blur();
  }

  // The calculator's keyboard is the page's keyboard while the screen (or
  // nothing in particular) has the focus. Ctrl+Shift+L hands the keyboard to
  // the page's controls, where Tab goes from one to the next as anywhere; Tab
  // back to the screen, or a click on it, gives it to the calculator again.
  const calculatorHasKeys = () => {
    const at = document.activeElement;
    return at === null || at === document.body || at === screenBox || at === typingBox;
  };
  function leaveKeyboard() {
    document.querySelector('#keys button').focus();
    statusLine.textContent = 'The keys are the page\'s now: Tab goes from control to control. ' +
      'Tab to the screen, or click it, to type into the calculator again.';
  }
  screenBox.addEventListener('focus', () => {
    if (statusLine.textContent.startsWith('The keys are the page\'s')) statusLine.textContent = 'The keys are the calculator\'s again.';
  });

  function onKeyDown(event) {
    if (!calculatorHasKeys()) return;
    leaveField();
    if (event.ctrlKey && event.shiftKey && !event.altKey && !event.metaKey && event.key.toLowerCase() === 'l') {
      event.preventDefault();
      leaveKeyboard();
      return;
    }
    if (!running) {
      // A plain Enter pressed anew: an Enter held down from the answer N, or
      // Ctrl+Enter, must not start the calculator again at once.
      const plain = !event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey;
      if (event.key === 'Enter' && plain && !event.repeat && !endedBox.hidden) {
        event.preventDefault();
        start();
      }
      return;
    }
    // As in a terminal, Ctrl+Shift+V and Shift+Insert paste (the browser's own
    // paste, which the paste handler types) and Ctrl+Shift+C copies the
    // screen; Ctrl+V, Ctrl+C and Ins are the calculator's.
    const letter = event.key.toLowerCase();
    if (event.ctrlKey && event.shiftKey && !event.altKey && letter === 'v') return;
    if (event.shiftKey && !event.ctrlKey && !event.altKey && event.key === 'Insert') return;
    if (event.ctrlKey && event.shiftKey && !event.altKey && letter === 'c') {
      event.preventDefault();
      copyScreen();
      return;
    }
    const key = keys.keyDown(event);
    if (key === null) return;
    event.preventDefault();
    if (key !== keys.KEY.none) push(key);
  }

  function onKeyUp(event) {
    const key = keys.keyUp(event);
    if (running && key !== null) push(key);
  }

  // Pasted text is typed as keys (keys.mjs says how).
  const typeText = (text) => pushKeys(keys.keysOfText(text));

  // Text that arrives as text rather than as key events: touch keyboards
  // (Android's send keyCode 229 and say what they did in beforeinput),
  // composed characters. Keys already taken by the key handler never get
  // here. The field always holds two blanks, so that a Backspace always has
  // something to delete and is always told.
  const FIELD_TEXT = '  ';
  function resetField() {
    typingBox.value = FIELD_TEXT;
    typingBox.setSelectionRange(FIELD_TEXT.length, FIELD_TEXT.length);
  }
  const INPUT_KEYS = {
    deleteContentBackward: { key: 'Backspace', code: 'Backspace' },
    deleteContentForward: { key: 'Delete', code: 'Delete' },
    insertLineBreak: { key: 'Enter', code: 'Enter' },
    insertParagraph: { key: 'Enter', code: 'Enter' },
  };
  let takenBeforeInput = false;
  function onBeforeInput(event) {
    if (event.isComposing || event.inputType === 'insertCompositionText' || event.inputType === 'insertFromPaste') return;
    if (event.inputType in INPUT_KEYS) push(keyFor(INPUT_KEYS[event.inputType]));
    else if (event.inputType === 'insertText' || event.inputType === 'insertReplacementText') typeText(event.data || '');
    else return;
    event.preventDefault();
    // A change the browser makes all the same is followed by its input event, which must not type it again.
    takenBeforeInput = !event.defaultPrevented;
  }
  // Where the browser could not hold the change back, it is typed from here.
  function onInput(event) {
    if (event.isComposing) return;
    if (!takenBeforeInput) {
      if (event.inputType === 'deleteContentBackward') push(keys.KEY.backspace);
      else if (event.inputType === 'insertLineBreak') push(keys.KEY.enter);
      else if (event.inputType.startsWith('insert') && event.inputType !== 'insertFromPaste') {
        typeText(event.data !== null ? event.data : typingBox.value.trim());
      }
    }
    takenBeforeInput = false;
    resetField();
  }

  function onCompositionEnd(event) {
    typeText(event.data || '');
    resetField();
  }

  function onPaste(event) {
    if (!running || !event.clipboardData) return;
    event.preventDefault();
    typeText(event.clipboardData.getData('text/plain'));
    leaveField();
  }

  async function copyScreen() {
    try {
      await navigator.clipboard.writeText(screenLines().join('\n').trimEnd() + '\n');
      statusLine.textContent = 'The screen\'s text is on the clipboard.';
    } catch (error) {
      statusLine.textContent = 'The browser did not let the page write to the clipboard.';
    }
  }

  // The buttons' keys, as the key events they stand in for.
  const BUTTON_KEYS = {
    escape: { key: 'Escape', code: 'Escape' },
    insert: { key: 'Insert', code: 'Insert' },
    delete: { key: 'Delete', code: 'Delete' },
    home: { key: 'Home', code: 'Home' },
    end: { key: 'End', code: 'End' },
    left: { key: 'ArrowLeft', code: 'ArrowLeft' },
    right: { key: 'ArrowRight', code: 'ArrowRight' },
    up: { key: 'ArrowUp', code: 'ArrowUp' },
    down: { key: 'ArrowDown', code: 'ArrowDown' },
    enter: { key: 'Enter', code: 'Enter' },
    'ctrl-c': { key: 'c', code: 'KeyC', ctrlKey: true },
    'ctrl-t': { key: 't', code: 'KeyT', ctrlKey: true },
    'ctrl-w': { key: 'w', code: 'KeyW', ctrlKey: true },
    'ctrl-n': { key: 'n', code: 'KeyN', ctrlKey: true },
    'ctrl-pgup': { key: 'PageUp', code: 'PageUp', ctrlKey: true },
    'ctrl-pgdn': { key: 'PageDown', code: 'PageDown', ctrlKey: true },
    'ctrl-break': { key: 'Pause', code: 'Pause', ctrlKey: true },
  };
  const keyFor = (init) => keys.keyDown({ ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...init });
  const buttonKey = (name) => keyFor(BUTTON_KEYS[name]);

  function wireButtons() {
    for (const button of document.querySelectorAll('.bar button, #ended button')) {
      // The keys stay with the screen: a button never takes the focus.
      button.addEventListener('mousedown', (event) => event.preventDefault());
    }
    for (const button of document.querySelectorAll('[data-key]')) {
      button.addEventListener('click', () => push(buttonKey(button.dataset.key)));
    }
    document.getElementById('paste').addEventListener('click', async () => {
      try {
        typeText(await navigator.clipboard.readText());
      } catch (error) {
        statusLine.textContent = 'The browser did not give the clipboard to the page; use Ctrl+Shift+V.';
      }
    });
    document.getElementById('copy').addEventListener('click', copyScreen);
    document.getElementById('full').addEventListener('click', async () => {
      try {
        await document.documentElement.requestFullscreen();
        if (navigator.keyboard && navigator.keyboard.lock) await navigator.keyboard.lock();
      } catch (error) {
        statusLine.textContent = 'Full screen was refused.';
      }
    });
    document.getElementById('again').addEventListener('click', start);
  }

  // --- The run -------------------------------------------------------------

  const STATUS_TEXT = { 0: 'the answer N', 1: 'a fatal error', 130: 'the break key' };
  let runs = 0;

  function start() {
    if (running) return;
    running = true;
    clearQueue();
    firstFrame = true;
    blinkingCells = 0;
    endedBox.hidden = true;
    statusLine.textContent = '';
    ++runs;
    leaveField();
    Module.ccall('gyrator_run', 'number', [], [], { async: true }).then((status) => {
      running = false;
      waiter = null;
      clearQueue();
      page.exitStatus = status;
      exitText.textContent = `The calculator ended after ${STATUS_TEXT[status] || 'an error'}: exit status ${status}.`;
      endedBox.hidden = false;
      // The end screen is blank, so the live region says the end itself.
      newsBox.textContent = `${exitText.textContent} Enter starts it again.`;
      settleIdle();
    });
  }

  let paintQueued = false;
  function paint() {
    paintQueued = false;
    putRows();
    placeCursor();
    restartBlink();
    tellScreen();
  }

  const page = {
    exitStatus: null,
    // The calculator's calls (page_entry.cpp).
    nextKey(wakeUp) {
      if (keysQueued() > 0 && sliceLeft > 0) {
        --sliceLeft;
        wakeUp(takeKey());
        return;
      }
      waiter = wakeUp;
      if (keysQueued() === 0) {
        settleIdle();
      } else {
        queueSlice();
      }
    },
    keyWaiting: () => keysQueued() > 0,
    // The calculator is about to give control back: no key queued, or the slice used up.
    willWait: () => keysQueued() === 0 || sliceLeft === 0,
    discardKeys: clearQueue,
    // The screen as the calculator shows it. The first of a task is painted
    // at once; others in the same task (a burst of keys) are painted once,
    // before the browser's next frame, so that their cost does not add up.
    present(cells, row, column, shape, bells) {
      drawCells(cells);
      cursor.row = row;
      cursor.column = column;
      cursor.shape = shape;
      if (bells > bellsSeen) beep();
      bellsSeen = bells;
      if (paintsInTask++ === 0 || !inTask) paint();
      else if (!paintQueued) {
        paintQueued = true;
        requestAnimationFrame(paint);
      }
      page.presentedAt = performance.now();
      if (page.firstScreenAt === null) page.firstScreenAt = page.presentedAt;
    },
    firstScreenAt: null,
    presentedAt: null,
  };

  // What the tests read and do, only on a page opened with #test-hooks.
  if (location.hash === '#test-hooks') window.gyrator = {
    // The 2,000 cells as [code, attribute] pairs, row by row.
    cells: () => Array.from({ length: COLUMNS * ROWS }, (_, i) => [shown[2 * i], shown[2 * i + 1]]),
    // A row (1-25) as text, each code as its Unicode glyph.
    rowText: (row) => {
      let text = '';
      for (let c = 0; c < COLUMNS; ++c) text += String.fromCodePoint(unicodeOfCode[shown[2 * ((row - 1) * COLUMNS + c)]]);
      return text;
    },
    cursor: () => ({ ...cursor }),
    running: () => running,
    exitStatus: () => page.exitStatus,
    runs: () => runs,
    beeps: () => beeps,
    keysQueued,
    bells: () => bellsSeen,
    muted: () => muted,
    firstScreenAt: () => page.firstScreenAt,
    presentedAt: () => page.presentedAt,
    // Resolves when the calculator waits for a key with none queued, or has ended.
    idle: () => new Promise((resolve) => {
      if (!running || (waiter && keysQueued() === 0)) resolve();
      else idleWaiters.push(resolve);
    }).then(() => { if (paintQueued) paint(); }),
    // Types text as pasted, and a key by the names of the key table.
    typeText,
    palette: () => palette.map((rgb) => '#' + rgb.map((v) => v.toString(16).padStart(2, '0')).join('').toUpperCase()),
    glyphRows: (code) => Array.from(glyphs[code]),
  };

  window.addEventListener('resize', fitToWindow);
  // A new pixel ratio with the same window size (a window moved to a screen
  // of another scale) fires no resize: the ratio's own media query tells it.
  const watchRatio = () => {
    matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener('change', () => {
      fitToWindow();
      watchRatio();
    }, { once: true });
  };
  watchRatio();
  document.addEventListener('keydown', onKeyDown);
  document.addEventListener('keyup', onKeyUp);
  document.addEventListener('paste', onPaste);
  typingBox.addEventListener('beforeinput', onBeforeInput);
  typingBox.addEventListener('input', onInput);
  resetField();
  typingBox.addEventListener('compositionend', onCompositionEnd);
  // The text field over the screen takes the focus only where text comes as
  // text: a touch (for its keyboard) and the context menu (for its Paste).
  // Otherwise the keys go to the page itself: a focused field, invisible
  // caret and all, would keep the browser blinking that caret for ever.
  typingBox.addEventListener('pointerdown', (event) => { touchTyping = event.pointerType !== 'mouse'; });
  typingBox.addEventListener('mousedown', (event) => {
    if (touchTyping || event.button !== 0) return;
    event.preventDefault();
    if (!calculatorHasKeys()) screenBox.focus();
  });
  fitToWindow();
  wireButtons();
  wireDesignPanel(document.getElementById('design'));

  return {
    page,
    cannotLoad,
    // Loads gyrator.wasm itself, so that a failure is told on the page. A
    // server that does not call it application/wasm still gets it compiled.
    instantiateWasm(imports, receive) {
      (async () => {
        const response = await fetch('gyrator.wasm');
        if (!response.ok) throw new Error(`gyrator.wasm: ${response.status} ${response.statusText}`);
        try {
          return await WebAssembly.instantiateStreaming(response.clone(), imports);
        } catch {
          return WebAssembly.instantiate(await response.arrayBuffer(), imports);
        }
      })().then((result) => receive(result.instance, result.module), (error) => cannotLoad(error instanceof Error ? error.message : String(error)));
      return {};
    },
    // The calculator could not go on: say so, and how to go on.
    onAbort(what) {
      running = false;
      waiter = null;
      statusLine.textContent = `The calculator stopped (${what}). Reload the page to start it again.`;
    },
    onRuntimeInitialized() {
      const Module = window.Module;
      learnTables(readTables({
        heapU8: () => Module.HEAPU8, heapU32: () => Module.HEAPU32,
        cp437Table: Module._gyrator_cp437_table, cp437Of: Module._gyrator_cp437_of,
        palette: Module._gyrator_palette, controlCodeOf: Module._gyrator_control_code_of,
        keyNames: Module._gyrator_key_names, keyPacking: Module._gyrator_key_packing,
      }));
      start();
    },
  };
})();

// The calculator itself, once the page is ready for it.
if (window.Module) {
  const program = document.createElement('script');
  program.src = 'gyrator.js';
  program.addEventListener('error', () => window.Module.cannotLoad('gyrator.js is missing'));
  document.body.append(program);
}
