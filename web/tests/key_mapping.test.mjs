// The page's key mapping (keys.mjs) in Node, without a browser, with the
// calculator's own tables read from the built gyrator.wasm through its
// gyrator.js, as the page reads them.
import { before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { runInNewContext } from 'node:vm';
import { readTables } from '../calculator.mjs';
import { keyMapper, keyNumbers } from '../keys.mjs';
import { repoRoot, siteRoot } from './browser.mjs';

let tables;
let KEY;
let packCharacter;
let packNamed;
before(async () => {
  const Module = await new Promise((resolve, reject) => {
    const module = {
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(readFileSync(join(siteRoot, 'gyrator.wasm')), imports)
          .then((result) => receive(result.instance, result.module), reject);
        return {};
      },
      onRuntimeInitialized: () => resolve(module),
      onAbort: reject,
    };
    const context = { Module: module, document: { title: '' }, self: { location: { href: 'http://localhost/' } }, console, WebAssembly, setTimeout, performance };
    context.window = context;
    runInNewContext(readFileSync(join(siteRoot, 'gyrator.js'), 'utf8'), context);
  });
  tables = readTables({
    heapU8: () => Module.HEAPU8, heapU32: () => Module.HEAPU32,
    cp437Table: Module._gyrator_cp437_table, cp437Of: Module._gyrator_cp437_of,
    palette: Module._gyrator_palette, controlCodeOf: Module._gyrator_control_code_of,
    keyNames: Module._gyrator_key_names, keyPacking: Module._gyrator_key_packing,
  });
  ({ KEY, packCharacter, packNamed } = keyNumbers(tables.keyTable));
});

const event = (init) => ({ key: '', code: '', ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...init });
const ch = (code, alt = false) => packCharacter(code, alt);

test('key events give the calculator\'s keys, or stay the browser\'s (null)', () => {
  const cases = [
    [{ key: 'a', code: 'KeyA' }, ch(0x61)],
    [{ key: 'é', code: 'Digit2' }, ch(0x82)],
    [{ key: '€', code: 'KeyE' }, KEY.unmappable],
    [{ key: 'Enter', code: 'Enter' }, packNamed(KEY.enter)],
    [{ key: 'Backspace', code: 'Backspace', ctrlKey: true }, packNamed(KEY.backspace, true)],
    [{ key: 'F12', code: 'F12', ctrlKey: true }, packNamed(KEY.f1 + 11, true)],
    [{ key: 'F11', code: 'F11' }, null],
    [{ key: 'Pause', code: 'Pause', ctrlKey: true }, packNamed(KEY.breakKey, true)],
    // Ctrl: the letter the key makes, else its place; the characters of the calculator's rule
    [{ key: 'c', code: 'KeyC', ctrlKey: true }, ch(3)],
    [{ key: 'C', code: 'KeyC', ctrlKey: true, shiftKey: true }, ch(3)],
    [{ key: 'q', code: 'KeyA', ctrlKey: true }, ch(17)],
    [{ key: 'с', code: 'KeyC', ctrlKey: true }, ch(3)],
    [{ key: '[', code: 'BracketLeft', ctrlKey: true }, ch(27)],
    [{ key: '_', code: 'Minus', ctrlKey: true, shiftKey: true }, ch(31)],
    [{ key: '2', code: 'Digit2', ctrlKey: true }, ch(0)],
    [{ key: '6', code: 'Digit6', ctrlKey: true }, ch(30)],
    [{ key: ' ', code: 'Space', ctrlKey: true }, ch(0)],
    [{ key: '-', code: 'Minus', ctrlKey: true }, null],
    [{ key: '1', code: 'Digit1', ctrlKey: true }, null],
    [{ key: '=', code: 'Equal', ctrlKey: true }, null],
    // Alt: the key's own letter or digit; AltGr: the character it makes
    [{ key: 'ß', code: 'KeyS', altKey: true }, ch(0x73, true)],
    [{ key: '1', code: 'Digit1', altKey: true }, ch(0x31, true)],
    [{ key: '@', code: 'KeyQ', ctrlKey: true, altKey: true }, ch(0x40)],
    [{ key: 'a', code: 'KeyA', metaKey: true }, null],
    [{ key: 'Shift', code: 'ShiftLeft', shiftKey: true }, null],
    [{ key: 'Unidentified', code: '' }, null],
  ];
  const keys = keyMapper(tables.codes, tables.keyTable);
  for (const [init, want] of cases) assert.equal(keys.keyDown(event(init)), want, JSON.stringify(init));
});

test('Alt with digits on the numeric keypad types that code when Alt is let go', () => {
  const keys = keyMapper(tables.codes, tables.keyTable);
  for (const digit of [1, 3, 0]) assert.equal(keys.keyDown(event({ key: String(digit), code: `Numpad${digit}`, altKey: true })), KEY.none);
  assert.equal(keys.keyUp(event({ key: 'Alt', code: 'AltLeft' })), ch(130));
  assert.equal(keys.keyUp(event({ key: 'Alt', code: 'AltLeft' })), null, 'once only');
  keys.keyDown(event({ key: '0', code: 'Numpad0', altKey: true }));
  assert.equal(keys.keyUp(event({ key: 'Alt', code: 'AltLeft' })), null, 'code 0 types nothing');
});

test('pasted text: line ends as Enter, tabs as Tab, other control characters dropped', () => {
  const keys = keyMapper(tables.codes, tables.keyTable);
  assert.deepEqual(keys.keysOfText('1\r\n2\r3\n\t\x07\x7fé€'), [
    ch(0x31), packNamed(KEY.enter), ch(0x32), packNamed(KEY.enter), ch(0x33), packNamed(KEY.enter),
    packNamed(KEY.tab), ch(0x82), KEY.unmappable,
  ]);
});

test('the calculator\'s tables: the PC palette and code page 437 as the program has them', () => {
  assert.deepEqual(tables.palette[1], [0, 0, 0xaa]);
  assert.deepEqual(tables.palette[14], [0xff, 0xff, 0x55]);
  assert.equal(tables.unicodeOfCode[0xc4], 0x2500);
  assert.equal(tables.codes.ofUnicode(0x3b2), 0xe1, 'beta typed as sharp s');
});

// The page names keys by the calculator's names only: every KEY.name in its
// scripts, and the F-keys that keys.mjs makes up, is one the program exports.
test('every key name the page uses is one the calculator exports', () => {
  const exported = Object.keys(tables.keyTable.names);
  const folder = join(repoRoot, 'web');
  const used = new Set(Array.from({ length: 12 }, (_, n) => `f${n + 1}`));
  for (const file of readdirSync(folder).filter((name) => /\.m?js$/.test(name))) {
    for (const [, name] of readFileSync(join(folder, file), 'utf8').matchAll(/\bKEY\.(\w+)/g)) used.add(name);
  }
  assert.ok(used.has('unmappable') && used.has('breakKey'), 'the scripts were read');
  assert.deepEqual([...used].filter((name) => !exported.includes(name)), []);
  assert.equal(exported.length, new Set(Object.values(tables.keyTable.names)).size, 'one number a name');
});

test('a key name the calculator does not have stops the mapping at once', () => {
  const { f12, ...names } = tables.keyTable.names;
  assert.equal(typeof f12, 'number');
  assert.throws(() => keyMapper(tables.codes, { ...tables.keyTable, names }), /no key named f12/);
  assert.throws(() => KEY.pageUpp, /no key named pageUpp/);
});
