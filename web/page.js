'use strict';
// The page's side of the calculator: it draws the cells that the calculator
// hands over, turns the browser's key events into the calculator's keys, and
// starts a run again when one has ended. The calculator itself (gyrator.js
// and gyrator.wasm) is the program's own code; this file is only its edge.
//
// Nothing here runs while the calculator waits for a key: it is woken by
// the key event itself. Blinking is the browser's CSS animation.

/* global gyratorFont */
var Module = (function () {
  const statusLine = document.getElementById('status');

  // A file of the page that did not come: say so, and what to do. A page
  // opened from the disk cannot load the .wasm at all.
  function cannotLoad(what) {
    statusLine.textContent = location.protocol === 'file:'
      ? 'Browsers do not run the calculator from a file: serve this folder with any web server ' +
        '(for example node web/serve.mjs 8080 in the source tree) and open it from there.'
      : `The calculator could not be loaded (${what}): serve the whole folder that web/build.sh ` +
        'makes (build-web/site), then reload the page.';
  }

  if (typeof gyratorFont === 'undefined') {
    cannotLoad('font.js is missing');
    return { instantiateWasm: () => ({}) };  // nothing to draw with: nothing is started
  }
  // gyrator.js gives this object its functions as it loads; without them it never came.
  window.addEventListener('load', () => {
    if (typeof Module.ccall !== 'function') cannotLoad('gyrator.js is missing');
  });
  const COLUMNS = 80;
  const ROWS = 25;
  const CELL_WIDTH = 9;   // the VGA text mode: 9 by 16 pixels, 720 by 400
  const CELL_HEIGHT = 16;
  const WIDTH = COLUMNS * CELL_WIDTH;
  const HEIGHT = ROWS * CELL_HEIGHT;

  // The PC's 16 colours (CGA/VGA text mode), as RGB.
  const PALETTE = [
    0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
    0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
  ].map((rgb) => [rgb >> 16, (rgb >> 8) & 0xff, rgb & 0xff]);

  // platform::KeyName, by number (page_entry.cpp checks them).
  const KEY = {
    none: 0, character: 1, enter: 2, backspace: 3, tab: 4, escape: 5, up: 6, down: 7,
    left: 8, right: 9, home: 10, end: 11, insert: 12, del: 13, pageUp: 14, pageDown: 15,
    f1: 16, printScreen: 28, breakKey: 29, unmappable: 30,
  };
  const NAMED = {
    Enter: KEY.enter, Backspace: KEY.backspace, Tab: KEY.tab, Escape: KEY.escape,
    ArrowUp: KEY.up, ArrowDown: KEY.down, ArrowLeft: KEY.left, ArrowRight: KEY.right,
    Home: KEY.home, End: KEY.end, Insert: KEY.insert, Delete: KEY.del,
    PageUp: KEY.pageUp, PageDown: KEY.pageDown, PrintScreen: KEY.printScreen, Cancel: KEY.breakKey,
  };
  for (let n = 1; n <= 12; ++n) NAMED['F' + n] = KEY.f1 + n - 1;

  const CTRL = 1 << 16;
  const ALT = 1 << 17;
  const SHIFT = 1 << 18;
  const packNamed = (name, ctrl, alt, shift) =>
    name | (ctrl ? CTRL : 0) | (alt ? ALT : 0) | (shift ? SHIFT : 0);
  const packCharacter = (code, alt) => KEY.character | (code << 8) | (alt ? ALT : 0);

  const screenBox = document.getElementById('screen');
  const cellsCanvas = document.getElementById('cells');
  const blinkCanvas = document.getElementById('blink');
  const cursorBox = document.getElementById('cursor');
  const typingBox = document.getElementById('typing');
  const endedBox = document.getElementById('ended');
  const exitText = document.getElementById('exit');

  const cellsContext = cellsCanvas.getContext('2d');
  const blinkContext = blinkCanvas.getContext('2d');
  const cellsImage = cellsContext.createImageData(WIDTH, HEIGHT);
  const blinkImage = blinkContext.createImageData(WIDTH, HEIGHT);

  // --- The glyphs -------------------------------------------------------

  let unicodeOfCode = null;  // code page 437 code -> Unicode, from the calculator
  const codeOfUnicode = new Map();
  const glyphs = [];         // code -> 16 bytes, one a pixel row
  const fontBitmaps = Uint8Array.from(atob(gyratorFont.bitmaps), (c) => c.charCodeAt(0));
  const glyphOfUnicode = new Map();
  for (let i = 0; i < gyratorFont.unicode.length; i += 2) {
    if (!glyphOfUnicode.has(gyratorFont.unicode[i])) glyphOfUnicode.set(gyratorFont.unicode[i], gyratorFont.unicode[i + 1]);
  }

  // The calculator's own tables: the glyph of every code, and the code of
  // every character it takes as typed (asked once, before the run starts).
  function learnCodePage(table, codeOf) {
    unicodeOfCode = table;
    for (let code = 0; code < 256; ++code) {
      const u = table[code];
      // Codes without a picture of their own (0, 255) show the font's blank.
      const glyph = glyphOfUnicode.has(u) ? glyphOfUnicode.get(u) : glyphOfUnicode.get(0x20);
      glyphs[code] = fontBitmaps.subarray(glyph * gyratorFont.height, (glyph + 1) * gyratorFont.height);
    }
    // Codes below 32 are keys, not text.
    for (let u = 32; u <= 0xffff; ++u) {
      const code = codeOf(u);
      if (code >= 0) codeOfUnicode.set(u, code);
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
    const fg = PALETTE[attribute & 0x0f];
    const bg = PALETTE[(attribute >> 4) & 0x07];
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

  // Draws the cells that differ from what is shown, and puts back the rows
  // that changed.
  function drawCells(cells) {
    let firstRow = ROWS;
    let lastRow = -1;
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
      lastRow = row;
    }
    firstFrame = false;
    screenBox.classList.toggle('blinking', blinkingCells > 0);
    if (lastRow < 0) return;
    const y = firstRow * CELL_HEIGHT;
    const h = (lastRow - firstRow + 1) * CELL_HEIGHT;
    cellsContext.putImageData(cellsImage, 0, 0, 0, y, WIDTH, h);
    blinkContext.putImageData(blinkImage, 0, 0, 0, y, WIDTH, h);
  }

  // The cursor: a thin underline (the two bottom pixel rows) in overwrite
  // mode, the lower half of the cell in insert mode, in the colour of the
  // character under it.
  const cursor = { row: 1, column: 1, shape: 0 };
  function placeCursor(row, column, shape) {
    cursor.row = row;
    cursor.column = column;
    cursor.shape = shape;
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
    const rgb = PALETTE[shown[2 * ((row - 1) * COLUMNS + column - 1) + 1] & 0x0f];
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

  // Whole device pixels per font pixel, as many as the window holds.
  function fitToWindow() {
    const ratio = window.devicePixelRatio || 1;
    const room = document.documentElement.clientWidth - 16;
    const roomHigh = window.innerHeight - 120;
    const scale = Math.max(1, Math.floor(Math.min((room * ratio) / WIDTH, (roomHigh * ratio) / HEIGHT)));
    screenBox.style.width = (WIDTH * scale) / ratio + 'px';
    screenBox.style.height = (HEIGHT * scale) / ratio + 'px';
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
  const SLICE = 256;
  let queue = [];
  let head = 0;            // the next key of the queue
  let sliceLeft = SLICE;   // keys the calculator may still take in this task
  let sliceWaits = false;  // the next slice's task is queued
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

  const sliceTasks = new MessageChannel();
  sliceTasks.port1.onmessage = () => {
    sliceWaits = false;
    if (!waiter || keysQueued() === 0) return;
    sliceLeft = SLICE - 1;
    wakeWith(takeKey());
  };

  function settleIdle() {
    const waiting = idleWaiters;
    idleWaiters = [];
    for (const resolve of waiting) resolve();
  }

  const push = (key) => pushKeys([key]);
  function pushKeys(keys) {
    if (!running) return;
    for (const key of keys) queue.push(key);
    if (waiter && !sliceWaits && keysQueued() > 0) {
      sliceLeft = SLICE - 1;
      wakeWith(takeKey());
    }
  }

  // Ctrl with a letter or one of @ [ \ ] ^ _ gives that control code.
  function controlCode(event) {
    const k = event.key;
    if (/^[a-zA-Z]$/.test(k)) return k.toUpperCase().charCodeAt(0) & 0x1f;
    const m = /^Key([A-Z])$/.exec(event.code);
    if (m) return m[1].charCodeAt(0) & 0x1f;
    // Ctrl+minus stays the browser's (zoom); Ctrl+_ is the calculator's code 31.
    const codes = { '@': 0, 2: 0, '[': 27, '\\': 28, ']': 29, '^': 30, 6: 30, _: 31 };
    return k in codes ? codes[k] : null;
  }

  // What Alt is held with: the key's own letter or digit, whatever the layout adds.
  function altBase(event) {
    let m = /^Key([A-Z])$/.exec(event.code);
    if (m) return m[1].toLowerCase().charCodeAt(0);
    m = /^Digit([0-9])$/.exec(event.code);
    if (m) return m[1].charCodeAt(0);
    if (event.code === 'Minus') return 0x2d;
    if (event.code === 'Equal') return 0x3d;
    return codeOfKey(event.key);
  }

  function codeOfKey(text) {
    const u = text.codePointAt(0);
    return codeOfUnicode.has(u) ? codeOfUnicode.get(u) : null;
  }

  const isCharacter = (key) => [...key].length === 1;

  let altDigits = null;  // a code being typed with Alt on the numeric keypad

  // The calculator's key for a key event; null for none: the browser keeps
  // what gives the calculator no key at all (Ctrl+plus, Ctrl+0, Ctrl+1 and
  // the like: zoom, tabs), and F11 for its full screen. The other F-keys do
  // nothing in the calculator too, but the page keeps them, so that F5 or F1
  // cannot take the page away in the middle of a calculation.
  function keyOf(event) {
    const ctrl = event.ctrlKey;
    const alt = event.altKey;
    const shift = event.shiftKey;
    if (event.metaKey) return null;
    if (event.key === 'F11' && !ctrl && !alt && !shift) return null;
    if (event.code === 'Pause' && ctrl) return packNamed(KEY.breakKey, ctrl, alt, shift);
    if (alt && !ctrl && /^Numpad[0-9]$/.test(event.code)) {
      altDigits = (altDigits || 0) * 10 + Number(event.code.slice(6));
      return KEY.none;
    }
    if (event.key in NAMED) {
      // Ctrl+Backspace and the like keep their modifiers: the editor tells them apart.
      return packNamed(NAMED[event.key], ctrl, alt, shift);
    }
    if (!isCharacter(event.key)) return null;  // Shift, Dead, Unidentified, ...
    // AltGr arrives as Ctrl+Alt with the character it makes.
    if (ctrl && alt) {
      const code = codeOfKey(event.key);
      return code === null ? KEY.unmappable : packCharacter(code, false);
    }
    if (ctrl) {
      const code = controlCode(event);
      return code === null ? null : packCharacter(code, false);
    }
    if (alt) {
      const code = altBase(event);
      return code === null ? null : packCharacter(code, true);
    }
    const code = codeOfKey(event.key);
    return code === null ? KEY.unmappable : packCharacter(code, false);
  }

  let touchTyping = false;  // the field has the focus for a touch keyboard
  function leaveField() {
    if (!touchTyping && document.activeElement === typingBox) typingBox.blur();
  }

  function onKeyDown(event) {
    leaveField();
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
    const key = keyOf(event);
    if (key === null) return;
    event.preventDefault();
    if (key !== KEY.none) push(key);
  }

  function onKeyUp(event) {
    if (event.key === 'Alt' && altDigits !== null) {
      const code = altDigits % 256;
      altDigits = null;
      if (running && code !== 0) push(packCharacter(code, false));
    }
  }

  // Pasted text is typed: line ends as Enter, tabs as Tab, other control
  // characters dropped, characters outside the code page as unmappable keys.
  function typeText(text) {
    const keys = [];
    const normalised = text.replace(/\r\n?/g, '\n');
    for (const ch of normalised) {
      if (ch === '\n') keys.push(KEY.enter);
      else if (ch === '\t') keys.push(KEY.tab);
      else if (ch.codePointAt(0) < 32 || ch.codePointAt(0) === 127) continue;
      else {
        const code = codeOfKey(ch);
        keys.push(code === null ? KEY.unmappable : packCharacter(code, false));
      }
    }
    pushKeys(keys);
  }

  // Text that arrives as text rather than as key events: touch keyboards,
  // composed characters. Keys already taken by the key handler never get here.
  function onInput(event) {
    if (event.isComposing) return;
    if (event.inputType === 'deleteContentBackward') push(KEY.backspace);
    else if (event.inputType === 'insertLineBreak') push(KEY.enter);
    else if (event.inputType.startsWith('insert')) typeText(event.data !== null ? event.data : typingBox.value);
    typingBox.value = '';
  }

  function onCompositionEnd(event) {
    typeText(event.data || '');
    typingBox.value = '';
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

  const BUTTON_KEYS = {
    'ctrl-t': () => packCharacter(20, false),
    'ctrl-w': () => packCharacter(23, false),
    'ctrl-n': () => packCharacter(14, false),
    'ctrl-pgup': () => packNamed(KEY.pageUp, true, false, false),
    'ctrl-pgdn': () => packNamed(KEY.pageDown, true, false, false),
    'ctrl-break': () => packNamed(KEY.breakKey, true, false, false),
  };

  function wireButtons() {
    for (const button of document.querySelectorAll('button')) {
      // The keys stay with the screen: a button never takes the focus.
      button.addEventListener('mousedown', (event) => event.preventDefault());
    }
    for (const button of document.querySelectorAll('[data-key]')) {
      button.addEventListener('click', () => push(BUTTON_KEYS[button.dataset.key]()));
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
      settleIdle();
    });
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
        sliceWaits = true;
        sliceTasks.port2.postMessage(null);
      }
    },
    keyWaiting: () => keysQueued() > 0,
    // The calculator is about to give control back: no key queued, or the slice used up.
    willWait: () => keysQueued() === 0 || sliceLeft === 0,
    discardKeys: clearQueue,
    present(cells, row, column, shape, bells) {
      drawCells(cells);
      placeCursor(row, column, shape);
      restartBlink();
      screenTextBox.textContent = screenLines().join('\n');
      if (bells > bellsSeen) beep();
      bellsSeen = bells;
      page.presentedAt = performance.now();
      if (page.firstScreenAt === null) page.firstScreenAt = page.presentedAt;
    },
    firstScreenAt: null,
    presentedAt: null,
  };

  // What the tests read and do (and anyone curious, from the console).
  window.gyrator = {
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
    }),
    // Types text as pasted, and a key by the names of the key table.
    typeText,
    palette: () => PALETTE.map((rgb) => '#' + rgb.map((v) => v.toString(16).padStart(2, '0')).join('').toUpperCase()),
    glyphRows: (code) => Array.from(glyphs[code]),
  };

  window.addEventListener('resize', fitToWindow);
  document.addEventListener('keydown', onKeyDown);
  document.addEventListener('keyup', onKeyUp);
  document.addEventListener('paste', onPaste);
  typingBox.addEventListener('input', onInput);
  typingBox.addEventListener('compositionend', onCompositionEnd);
  // The text field over the screen takes the focus only where text comes as
  // text: a touch (for its keyboard) and the context menu (for its Paste).
  // Otherwise the keys go to the page itself: a focused field, invisible
  // caret and all, would keep the browser blinking that caret for ever.
  typingBox.addEventListener('pointerdown', (event) => { touchTyping = event.pointerType !== 'mouse'; });
  typingBox.addEventListener('mousedown', (event) => {
    if (!touchTyping && event.button === 0) event.preventDefault();
  });
  fitToWindow();
  wireButtons();

  return {
    page,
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
      const table = Module._gyrator_cp437_table() >> 2;
      learnCodePage(Array.from(Module.HEAPU32.subarray(table, table + 256)), Module._gyrator_cp437_of);
      start();
    },
  };
})();
