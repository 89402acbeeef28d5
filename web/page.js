// The page's side of the calculator: it draws the cells that the calculator
// hands over (screen.mjs), turns the browser's key events into the
// calculator's keys (keyboard.mjs, keys.mjs, touch_typing.mjs, buttons.mjs,
// clipboard.mjs) and queues them (key_queue.mjs), tells screen readers what
// changed (screen_reader.mjs), rings the bell (bell.mjs), and starts a run
// again when one has ended. The calculator itself (gyrator.js and
// gyrator.wasm) is the program's own code; this file is only its edge.
//
// Nothing here runs while the calculator waits for a key: it is woken by
// the key event itself. Blinking is the browser's CSS animation.

/* global gyratorFont */
import { bell } from './bell.mjs';
import { wireButtons } from './buttons.mjs';
import { readTables } from './calculator.mjs';
import { wireClipboard } from './clipboard.mjs';
import { wireDesignPanel } from './design.mjs';
import { keyQueue } from './key_queue.mjs';
import { wireKeyboard } from './keyboard.mjs';
import { keyMapper } from './keys.mjs';
import { screen } from './screen.mjs';
import { screenReader } from './screen_reader.mjs';
import { wireTouchTyping } from './touch_typing.mjs';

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

  const screenBox = document.getElementById('screen');
  const typingBox = document.getElementById('typing');
  const endedBox = document.getElementById('ended');
  const exitText = document.getElementById('exit');
  const display = screen({
    screenBox,
    cellsCanvas: document.getElementById('cells'),
    blinkCanvas: document.getElementById('blink'),
    cursorBox: document.getElementById('cursor'),
    main: document.querySelector('main'),
    side: document.getElementById('side'),
  }, gyratorFont);
  const reader = screenReader(document.getElementById('screen-text'), document.getElementById('screen-news'), display.lines);
  const speaker = bell(document.getElementById('mute'));
  const queue = keyQueue();

  let keys = null;  // the key mapping, by the calculator's tables

  // The calculator's own tables: the glyph of every code, the code of every
  // character it takes as typed, Ctrl's control codes, the colours and the
  // keys' numbers (asked once, before the run starts).
  function learnTables(tables) {
    display.learnTables(tables);
    keys = keyMapper(tables.codes, tables.keyTable);
  }

  // Pasted text is typed as keys (keys.mjs says how).
  const typeText = (text) => queue.pushKeys(keys.keysOfText(text));

  const field = wireTouchTyping(typingBox, screenBox, { keys: () => keys, queue, typeText });
  const clipboard = wireClipboard(statusLine, {
    running: queue.running, typeText, leaveField: field.leaveField, lines: display.lines,
  });
  wireKeyboard({ screenBox, typingBox, endedBox, statusLine, firstButton: () => document.querySelector('#keys button') }, {
    keys: () => keys, queue, start, copyScreen: clipboard.copyScreen, leaveField: field.leaveField,
  });

  // --- The run -------------------------------------------------------------

  const STATUS_TEXT = { 0: 'the answer N', 1: 'a fatal error', 130: 'the break key' };
  let runs = 0;

  function start() {
    if (queue.running()) return;
    queue.begin();
    display.restart();
    endedBox.hidden = true;
    statusLine.textContent = '';
    ++runs;
    field.leaveField();
    Module.ccall('gyrator_run', 'number', [], [], { async: true }).then((status) => {
      queue.stop();
      queue.clear();
      page.exitStatus = status;
      exitText.textContent = `The calculator ended after ${STATUS_TEXT[status] || 'an error'}: exit status ${status}.`;
      endedBox.hidden = false;
      // The end screen is blank, so the live region says the end itself.
      reader.say(`${exitText.textContent} Enter starts it again.`);
      queue.settleIdle();
    });
  }

  let paintQueued = false;
  function paint() {
    paintQueued = false;
    display.paint();
    reader.tell();
  }

  const page = {
    exitStatus: null,
    // The calculator's calls (page_entry.cpp).
    nextKey: queue.nextKey,
    keyWaiting: queue.keyWaiting,
    willWait: queue.willWait,
    discardKeys: queue.clear,
    // The screen as the calculator shows it. The first of a task is painted
    // at once; others in the same task (a burst of keys) are painted once,
    // before the browser's next frame, so that their cost does not add up.
    present(cells, row, column, shape, bells) {
      display.drawCells(cells);
      display.setCursor(row, column, shape);
      speaker.ring(bells);
      if (queue.paintsAtOnce()) paint();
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
    cells: display.cells,
    // A row (1-25) as text, each code as its Unicode glyph.
    rowText: display.rowText,
    cursor: display.cursor,
    running: queue.running,
    exitStatus: () => page.exitStatus,
    runs: () => runs,
    beeps: speaker.beeps,
    keysQueued: queue.keysQueued,
    bells: speaker.bells,
    muted: speaker.muted,
    firstScreenAt: () => page.firstScreenAt,
    presentedAt: () => page.presentedAt,
    // Resolves when the calculator waits for a key with none queued, or has ended.
    idle: () => queue.idle().then(() => { if (paintQueued) paint(); }),
    // Types text as pasted, and a key by the names of the key table.
    typeText,
    palette: display.palette,
    glyphRows: display.glyphRows,
  };

  display.keepFitted();
  display.fitToWindow();
  wireButtons(statusLine, { keys: () => keys, queue, clipboard, start });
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
      queue.stop();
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
