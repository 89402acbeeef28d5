// Keys from the browser's own key events: the line editor's keys, the
// refused line, the invalid value, Y and N, the break, the key-label line,
// the keys that the browser keeps, paste, the bell, and the end of a run.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { idle, openBrowser, openPage, paste, press, rowText, screenText, type } from './browser.mjs';

let session;
before(async () => { session = await openBrowser(); });
after(async () => { await session.close(); });

const cursor = (page) => page.evaluate(() => window.gyrator.cursor());
// What has been typed at the Q prompt (row 11 from column 13).
const typedAtQ = async (page) => (await rowText(page, 11)).slice(12, 44).trimEnd();

// Key events made in the page itself, all in one go (no key can slip in between).
const dispatchKeys = (page, keys) => page.evaluate((list) => {
  for (const init of list) document.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, ...init }));
}, keys);

const editing = [
  { name: 'Home then Del deletes the first character', keys: ['Home', 'Delete'], text: '23', column: 13 },
  { name: 'Backspace deletes left of the cursor', keys: ['Backspace'], text: '12', column: 15 },
  { name: 'typing over in overwrite mode', keys: ['Home', 'x'], text: 'x23', column: 14 },
  { name: 'Ins makes room', keys: ['ArrowLeft', 'ArrowLeft', 'Insert', 'x'], text: '1x23', column: 15 },
  { name: 'Esc erases the line', keys: ['Escape'], text: '', column: 13 },
  { name: 'Right at the end adds a space', keys: ['ArrowRight', '4'], text: '123 4', column: 18 },
  { name: 'Tab goes to the next multiple of 8', keys: ['Tab', '4'], text: '123     4', column: 22 },
  { name: 'Ctrl+Left and Ctrl+End cut the last word', keys: ['Control+ArrowLeft', 'Control+End'], text: '', column: 13 },
  { name: 'End after Home', keys: ['Home', 'End', '4'], text: '1234', column: 17 },
  { name: 'Ctrl+A enters code 1, shown as its glyph', keys: ['Control+a'], text: '123☺', column: 17 },
  { name: 'Ctrl+Backspace enters code 127', keys: ['Control+Backspace'], text: '123⌂', column: 17 },
  { name: 'Ctrl+K goes home, Ctrl+E cuts to the end', keys: ['Control+k', 'ArrowRight', 'Control+e'], text: '1', column: 14 },
  { name: 'Ctrl+H deletes as Backspace does', keys: ['Control+h'], text: '12', column: 15 },
];

// Keys that only ring, and keys that do nothing at all: the text stays.
const bellKeys = ['ArrowUp', 'ArrowDown', 'PageUp', 'PageDown', 'Control+Home', 'Shift+Tab', 'Shift+F1',
  'Control+F12', 'Alt+Digit1', 'Alt+KeyZ', 'Alt+Minus', 'Control+l', 'Control+g'];
const silentKeys = ['F1', 'F5', 'F10', 'F12', 'Control+ArrowUp', 'Alt+Enter', 'Alt+ArrowLeft', 'Control+j', 'Control+Enter'];

test('keys of the bell row ring and change nothing; F-keys and the like do nothing at all', async (t) => {
  const page = await openPage(session);
  await type(page, '123');
  const bells = () => page.evaluate(() => window.gyrator.bells());
  for (const key of bellKeys) {
    await t.test(`${key} rings`, async () => {
      const before = await bells();
      await press(page, key);
      assert.equal(await bells(), before + 1);
      assert.equal(await typedAtQ(page), '123');
    });
  }
  for (const key of silentKeys) {
    await t.test(`${key} does nothing`, async () => {
      const before = await bells();
      await press(page, key);
      assert.equal(await bells(), before);
      assert.equal(await typedAtQ(page), '123');
      assert.equal((await cursor(page)).column, 16);
    });
  }
  assert.equal(page.url(), session.url, 'no key took the page anywhere');
  await page.close();
});

// Keys that give the calculator nothing stay the browser's (zoom, tabs, full
// screen); keys of the calculator's own, the bell's among them, stay the page's.
const browsersKeys = [
  { key: '+', code: 'Equal', ctrlKey: true, shiftKey: true }, { key: '=', code: 'Equal', ctrlKey: true },
  { key: '+', code: 'NumpadAdd', ctrlKey: true }, { key: '-', code: 'Minus', ctrlKey: true },
  { key: '0', code: 'Digit0', ctrlKey: true }, { key: '1', code: 'Digit1', ctrlKey: true },
  { key: '9', code: 'Digit9', ctrlKey: true }, { key: 'F11', code: 'F11' },
];
const pagesKeys = [
  { key: 'F5', code: 'F5' }, { key: 'F1', code: 'F1' }, { key: 'ArrowLeft', code: 'ArrowLeft', altKey: true },
  { key: 'Enter', code: 'Enter', ctrlKey: true }, { key: '2', code: 'Digit2', ctrlKey: true },
  { key: '_', code: 'Minus', ctrlKey: true, shiftKey: true }, { key: 'a', code: 'KeyA' },
];

test('keys that give the calculator nothing are left to the browser; its own keys are not', async () => {
  const page = await openPage(session);
  const taken = (init) => page.evaluate((i) => !document.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...i })), init);
  for (const init of browsersKeys) {
    assert.equal(await taken(init), false, JSON.stringify(init));
  }
  await idle(page);
  assert.equal(await typedAtQ(page), '');
  assert.equal(await page.evaluate(() => window.gyrator.bells()), 0);
  for (const init of pagesKeys) assert.equal(await taken(init), true, JSON.stringify(init));
  await page.close();
});

test('Ctrl+Shift+C copies the screen\'s text, and Shift+Insert pastes, as in a terminal', async () => {
  const page = await openPage(session);
  await session.browser.defaultBrowserContext().overridePermissions(session.url, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  await type(page, '12');
  await press(page, 'Control+Shift+KeyC');
  await page.waitForFunction(() => document.getElementById('status').textContent !== '');
  assert.equal(await page.evaluate(() => window.gyrator.running()), true, 'no break');
  assert.equal(await typedAtQ(page), '12');
  assert.match(await page.evaluate(() => navigator.clipboard.readText()), /\n {2}Q = \[3\] \? 12 +└/);
  await page.evaluate(() => navigator.clipboard.writeText('34'));
  await press(page, 'Shift+Insert');
  assert.equal(await typedAtQ(page), '1234');
  assert.equal((await cursor(page)).shape, 1, 'insert mode still off');
  await page.close();
});

test('the line editor\'s keys, from the browser\'s key events', async (t) => {
  const page = await openPage(session);
  for (const c of editing) {
    await t.test(c.name, async () => {
      await press(page, 'Escape');
      await type(page, '123');
      await press(page, ...c.keys);
      assert.equal(await typedAtQ(page), c.text);
      assert.equal((await cursor(page)).column, c.column);
    });
  }
  await page.close();
});

test('word moves: Ctrl+Left and Ctrl+Right go from word to word', async () => {
  const page = await openPage(session);
  await type(page, 'ab, cd');
  await press(page, 'Control+ArrowLeft');
  assert.equal((await cursor(page)).column, 13 + 4);
  await press(page, 'Control+ArrowLeft');
  assert.equal((await cursor(page)).column, 13);
  await press(page, 'Control+ArrowRight', 'Control+ArrowRight');
  assert.equal((await cursor(page)).column, 13 + 6);
  await page.close();
});

test('insert mode shows the block cursor, and Home gives overwrite and the underline back', async () => {
  const page = await openPage(session);
  await type(page, '99');
  await press(page, 'Home', 'Insert');
  assert.equal((await cursor(page)).shape, 2);
  await type(page, '1');
  assert.equal(await typedAtQ(page), '199');
  await press(page, 'Home');
  assert.equal((await cursor(page)).shape, 1);
  await page.close();
});

test('a line of two fields: "Redo from start" two rows below, and the prompt again', async () => {
  const page = await openPage(session);
  await type(page, '1,5');
  await press(page, 'Enter');
  assert.equal((await rowText(page, 12)).slice(0, 44).trim(), '');
  assert.equal((await rowText(page, 13)).slice(0, 44).trimEnd(), 'Redo from start');
  assert.equal((await rowText(page, 14)).slice(0, 44).trimEnd(), '?');
  assert.deepEqual(await cursor(page), { row: 14, column: 3, shape: 1 });
  await type(page, '1.5');
  await press(page, 'Enter');
  assert.match(await rowText(page, 15), /^ {2}Frequency \(Hz\) = \[1000\] \? /);
  await page.close();
});

test('an invalid value: "Invalid Value Entered" and the same question', async () => {
  const page = await openPage(session);
  await type(page, '0');
  await press(page, 'Enter', 'Enter', 'Enter', 'Enter');
  assert.equal((await rowText(page, 20)).slice(0, 44).trimEnd(), '  Invalid Value Entered');
  assert.equal((await rowText(page, 18)).slice(0, 44).trim(), '', 'no results');
  assert.equal((await rowText(page, 23)).slice(0, 44).trimEnd(), '  Calculate Another (Y/N) ?');
  await page.close();
});

test('Y starts again with the values entered last; N ends with the end screen, status 0, and the offer to start again', async () => {
  const page = await openPage(session);
  await type(page, '8');
  await press(page, 'Enter', 'Enter', 'Enter', 'Enter');
  await type(page, 'x');
  await press(page, 'Enter');
  assert.equal((await rowText(page, 23)).slice(0, 44).trimEnd(), '  Calculate Another (Y/N) ?', 'asked again');
  assert.deepEqual(await cursor(page), { row: 23, column: 29, shape: 1 });
  await type(page, 'y');
  await press(page, 'Enter');
  assert.match(await rowText(page, 11), /^ {2}Q = \[8\] \? /);
  await press(page, 'Enter', 'Enter', 'Enter', 'Enter');
  await type(page, 'n');
  await press(page, 'Enter');
  const cells = await page.evaluate(() => window.gyrator.cells());
  assert.ok(cells.every(([code, attribute]) => code === 32 && attribute === 0x07), 'a blank grey-on-black screen');
  assert.equal((await cursor(page)).row, 2);
  assert.equal(await page.evaluate(() => window.gyrator.exitStatus()), 0);
  assert.equal(await page.$eval('#ended', (e) => e.hidden), false);
  assert.match(await page.$eval('#exit', (e) => e.textContent), /exit status 0\b/);
  await press(page, 'Enter');
  await idle(page);
  assert.equal(await page.evaluate(() => window.gyrator.runs()), 2);
  assert.match(await rowText(page, 11), /^ {2}Q = \[3\] \? /, 'a new run from the start values');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('on the end screen an Enter held down from the answer, or Ctrl+Enter, does not start again; a new Enter does', async () => {
  const page = await openPage(session);
  await press(page, 'Enter', 'Enter', 'Enter', 'Enter');
  await type(page, 'n');
  await page.keyboard.down('Enter');
  await page.waitForFunction(() => window.gyrator.exitStatus() !== null);
  await page.keyboard.down('Enter');  // the key's auto-repeat
  await page.keyboard.down('Enter');
  await page.keyboard.up('Enter');
  await press(page, 'Control+Enter');
  assert.equal(await page.evaluate(() => window.gyrator.runs()), 1);
  assert.equal(await page.$eval('#ended', (e) => e.hidden), false);
  await press(page, 'Enter');
  assert.equal(await page.evaluate(() => window.gyrator.runs()), 2);
  await page.close();
});

test('the break: "*Break*" behind the text, the key prompt, keys typed before it dropped, status 130', async () => {
  const page = await openPage(session);
  await type(page, '12');
  await press(page, 'Home');
  // Ctrl+C and a key right behind it, before the prompt's pause is over.
  await dispatchKeys(page, [{ key: 'c', code: 'KeyC', ctrlKey: true }, { key: 'a', code: 'KeyA' }]);
  await idle(page);
  assert.equal((await rowText(page, 11)).slice(0, 44).trimEnd(), '  Q = [3] ? 12*Break*');
  assert.equal((await rowText(page, 12)).slice(0, 44).trimEnd(), 'Hit any key to return to system');
  assert.equal(await page.evaluate(() => window.gyrator.running()), true, 'the early key did not end the wait');
  await press(page, 'b');
  assert.equal(await page.evaluate(() => window.gyrator.exitStatus()), 130);
  assert.match(await page.$eval('#exit', (e) => e.textContent), /exit status 130\b/);
  await page.click('#again');
  await idle(page);
  assert.match(await rowText(page, 11), /^ {2}Q = \[3\] \? /);
  await page.close();
});

test('Ctrl+Break, as Ctrl+Pause and as the page\'s button, is the break too', async () => {
  const page = await openPage(session);
  await press(page, 'Control+Pause');
  assert.match(await rowText(page, 11), /\*Break\*/);
  await press(page, 'x');
  await press(page, 'Enter');
  await page.click('[data-key="ctrl-break"]');
  await idle(page);
  assert.match(await rowText(page, 11), /\*Break\*/);
  await page.close();
});

test('Ctrl+T shows the key-label line and hides it again, from the button and from the key', async () => {
  const page = await openPage(session);
  await type(page, '5');
  const labels = Array.from({ length: 10 }, (_, i) => String(i + 1).padEnd(8)).join('');
  await page.click('[data-key="ctrl-t"]');
  await idle(page);
  assert.equal(await rowText(page, 25), labels);
  await press(page, 'Control+t');
  assert.equal((await rowText(page, 25)).trim(), '');
  assert.equal(await typedAtQ(page), '5');
  await page.close();
});

test('the other buttons stand in for the keys that the browser keeps', async () => {
  const page = await openPage(session);
  await type(page, '123');
  await press(page, 'Home');
  await page.click('[data-key="ctrl-n"]');  // Ctrl+N: End
  await page.click('[data-key="ctrl-w"]');  // Ctrl+W: code 23
  await idle(page);
  assert.equal(await typedAtQ(page), '123↨');
  const bells = await page.evaluate(() => window.gyrator.bells());
  await page.click('[data-key="ctrl-pgup"]');
  await page.click('[data-key="ctrl-pgdn"]');
  await idle(page);
  assert.equal(await page.evaluate(() => window.gyrator.bells()), bells + 2);
  await page.close();
});

test('paste types the text: line ends as Enter, other control characters dropped', async () => {
  const page = await openPage(session);
  await page.evaluate(() => {
    const data = new DataTransfer();
    data.setData('text/plain', '8\u0003\r\n4.7e3\n');
    document.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true }));
  });
  await idle(page);
  assert.match(await rowText(page, 11), /^ {2}Q = \[3\] \? 8 /);
  assert.match(await rowText(page, 12), /^ {2}Frequency \(Hz\) = \[1000\] \? 4\.7e3 /);
  assert.equal((await cursor(page)).row, 16, 'at the R1 prompt');
  await page.close();
});

test('Copy screen puts the screen\'s text on the clipboard, and Paste types the clipboard', async () => {
  const page = await openPage(session);
  await session.browser.defaultBrowserContext().overridePermissions(session.url, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  await press(page, 'Enter', 'Enter', 'Enter', 'Enter');
  await page.click('#copy');
  await page.waitForFunction(() => document.getElementById('status').textContent !== '');
  const copied = await page.evaluate(() => navigator.clipboard.readText());
  assert.match(copied, /\n {2}C1 = 53\.051nF {2,}/);
  assert.match(copied, /\n {2}Inductance of Gyrator = 477\.46mH/);
  assert.ok(copied.includes('───┴─── 0V'), 'the circuit in its own characters');
  assert.equal(await page.$eval('#screen-text', (e) => e.textContent.split('\n')[17]), (await rowText(page, 18)).trimEnd(),
    'the text for screen readers follows the cells');
  await page.evaluate(() => navigator.clipboard.writeText('n\n'));
  await page.click('#paste');
  await page.waitForFunction(() => window.gyrator.exitStatus() !== null);
  assert.equal(await page.evaluate(() => window.gyrator.exitStatus()), 0, 'the pasted N ended the run');
  await page.close();
});

test('the bell sounds through Web Audio, and not at all when muted', async () => {
  const page = await openPage(session);
  const count = () => page.evaluate(() => [window.gyrator.bells(), window.gyrator.beeps()]);
  await press(page, 'ArrowUp');
  assert.deepEqual(await count(), [1, 1]);
  await press(page, 'F1');
  assert.deepEqual(await count(), [1, 1], 'F1 does nothing');
  await press(page, 'Alt+KeyA');
  assert.deepEqual(await count(), [2, 2], 'Alt with a letter rings');
  await page.click('#mute');
  await press(page, 'ArrowUp');
  assert.deepEqual(await count(), [3, 2]);
  assert.equal(await page.$eval('#mute', (e) => e.textContent), 'Bell off');
  await page.close();
});

test('a paste that overflows the line rings one beep at a time, at the normal volume, never several at once', async () => {
  // Every beep the page schedules: its start, its end and its loudest volume.
  const page = await openPage(session, undefined, () => {
    localStorage.setItem('gyrator.muted', '0');  // an earlier test may have muted it
    window.beepLog = [];
    const start = OscillatorNode.prototype.start;
    const stop = OscillatorNode.prototype.stop;
    const setValueAtTime = AudioParam.prototype.setValueAtTime;
    AudioParam.prototype.setValueAtTime = function (value, when) {
      window.loudest = Math.max(window.loudest || 0, value);
      return setValueAtTime.call(this, value, when);
    };
    OscillatorNode.prototype.start = function (when) { this.startsAt = when; return start.call(this, when); };
    OscillatorNode.prototype.stop = function (when) { window.beepLog.push([this.startsAt, when]); return stop.call(this, when); };
  });
  await paste(page, '1'.repeat(2000));
  assert.equal(await typedAtQ(page), '1'.repeat(32), 'the first 240 characters taken, in groups');
  assert.ok(await page.evaluate(() => window.gyrator.bells()) > 100, 'each refused group rang');
  const log = await page.evaluate(() => window.beepLog);
  assert.ok(log.length >= 1 && log.length <= 3, `${log.length} beeps`);
  log.slice(1).forEach(([startsAt], i) => assert.ok(startsAt >= log[i][1], `beep ${i + 1} begins after beep ${i} has ended`));
  assert.ok(await page.evaluate(() => window.loudest) <= 0.08, 'no beep louder than one');
  await page.close();
});

test('a long paste is typed over many tasks with the screen drawn between them, and keys typed meanwhile come after it', async () => {
  const page = await openPage(session);
  const text = '8\n\n\n\nY\n'.repeat(2000);  // 12,000 keys, 2,000 calculations
  const meanwhile = await page.evaluate((t) => new Promise((resolve) => {
    const data = new DataTransfer();
    data.setData('text/plain', t);
    const drawnBefore = window.gyrator.presentedAt();
    document.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true }));
    // A task queued behind the paste's first one runs before the paste is done.
    setTimeout(() => {
      document.dispatchEvent(new KeyboardEvent('keydown', { key: '5', code: 'Digit5', bubbles: true }));
      resolve({ left: window.gyrator.keysQueued(), drawn: window.gyrator.presentedAt() !== drawnBefore });
    }, 0);
  }), text);
  assert.ok(meanwhile.left > 0, 'keys of the paste were still waiting');
  assert.equal(meanwhile.drawn, true, 'the screen was drawn before the paste was done');
  await idle(page);
  assert.match(await rowText(page, 11), /^ {2}Q = \[8\] \? 5 /, 'the key typed meanwhile, behind the paste');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('Alt with digits on the numeric keypad enters that code when Alt is let go', async () => {
  const page = await openPage(session);
  await page.keyboard.down('Alt');
  for (const digit of ['Numpad2', 'Numpad5', 'Numpad1']) await page.keyboard.press(digit);
  await page.keyboard.up('Alt');
  await idle(page);
  assert.equal(await typedAtQ(page), '√');
  await page.close();
});

test('characters outside code page 437 ring the bell and enter nothing, as keys and as text', async () => {
  const page = await openPage(session);
  await page.focus('#typing');
  await page.keyboard.sendCharacter('€');  // text, as a touch keyboard or an input method gives it
  await dispatchKeys(page, [{ key: '€' }, { key: 'é' }]);
  await idle(page);
  assert.equal(await typedAtQ(page), 'é');
  assert.equal(await page.evaluate(() => window.gyrator.bells()), 2);
  await page.close();
});

test('a touch on the screen brings up the text field, and text that arrives as text is typed', async () => {
  const page = await openPage(session, { width: 800, height: 600, hasTouch: true });
  assert.equal(await page.evaluate(() => document.activeElement.id), '', 'keys go to the page itself at first');
  await page.mouse.click(300, 200);
  assert.equal(await page.evaluate(() => document.activeElement.id), '', 'and after a click of the mouse');
  await page.touchscreen.tap(300, 200);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'typing');
  await page.keyboard.sendCharacter('4.7ü');
  await idle(page);
  assert.equal(await typedAtQ(page), '4.7ü');
  await page.evaluate(() => {
    document.getElementById('typing').dispatchEvent(new InputEvent('input', { inputType: 'deleteContentBackward', bubbles: true }));
  });
  await idle(page);
  assert.equal(await typedAtQ(page), '4.7');
  assert.equal(await page.$eval('#typing', (e) => e.value.trim()), '', 'nothing typed is left in the field');
  await page.close();
});

test('Esc blanks the typed text on the screen and leaves the rest as it was', async () => {
  const page = await openPage(session);
  const before = await screenText(page);
  await type(page, 'abc');
  await press(page, 'Escape');
  assert.deepEqual(await screenText(page), before);
  await page.close();
});

// A burst of key events in one task: the first slice is taken as it comes,
// the rest as type-ahead in slices of their own; every key is entered.
test('thousands of key events at once are all entered, the page painting between slices', async () => {
  const page = await openPage(session);
  await page.evaluate(() => {
    window.paints = 0;
    new MutationObserver(() => { ++window.paints; }).observe(document.getElementById('cursor'), { attributeFilter: ['class'] });
  });
  const burst = [];
  for (let i = 0; i < 2000; ++i) burst.push({ key: '7', code: 'Digit7' }, { key: 'Backspace', code: 'Backspace' });
  burst.push({ key: '4', code: 'Digit4' }, { key: 'ArrowLeft', code: 'ArrowLeft' }, { key: '2', code: 'Digit2' });
  await dispatchKeys(page, burst);
  await idle(page);
  assert.equal(await typedAtQ(page), '2');
  assert.ok(await page.evaluate(() => window.paints) >= 4000 / 256, 'a paint for each slice');
  await press(page, 'End', '5');
  assert.equal(await typedAtQ(page), '25');
  await page.close();
});
