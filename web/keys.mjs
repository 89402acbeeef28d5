// The browser's key events as the calculator's keys. A key is one number,
// its base::KeyName with the code and Ctrl, Alt and Shift packed in beside
// it. The names' numbers and the packing, which code a character is and
// which control code Ctrl gives with it are the calculator's own rules,
// handed in as `keyTable` and `codes` (calculator.mjs reads them from the
// compiled program): nothing here restates them.

// The key numbers by name, and the packing of a key into one number.
//   keyTable.names: the number of each name ('enter' -> 2)
//   keyTable.packing: { codeShift, ctrlBit, altBit, shiftBit }
// A name the calculator does not have is refused where it is first used,
// so that a key renamed in the program cannot quietly become another here.
export function keyNumbers(keyTable) {
  const KEY = new Proxy(Object.freeze({ ...keyTable.names }), {
    get(names, name) {
      if (typeof name === 'string' && !Object.hasOwn(names, name)) throw new Error(`the calculator has no key named ${name}`);
      return names[name];
    },
  });
  const { codeShift, ctrlBit, altBit, shiftBit } = keyTable.packing;
  const CTRL = 1 << ctrlBit;
  const ALT = 1 << altBit;
  const SHIFT = 1 << shiftBit;
  const character = KEY.character;
  const packNamed = (name, ctrl = false, alt = false, shift = false) =>
    name | (ctrl ? CTRL : 0) | (alt ? ALT : 0) | (shift ? SHIFT : 0);
  const packCharacter = (code, alt = false) => character | (code << codeShift) | (alt ? ALT : 0);
  return { KEY, packNamed, packCharacter };
}

const isCharacter = (key) => [...key].length === 1;

// The key mapping of one page: keyDown gives the calculator's key for a
// keydown event, null where the browser keeps the key, KEY.none where the
// page takes it but the calculator gets nothing (yet); keyUp gives the code
// typed with Alt and the numeric keypad once Alt is let go, or null.
//   codes.ofUnicode(u): the code page 437 code of a typed character, or null
//   codes.controlOf(u): the control code Ctrl gives with a character, or null
//   keyTable: the key numbers and their packing, as keyNumbers takes them
export function keyMapper(codes, keyTable) {
  const { KEY, packNamed, packCharacter } = keyNumbers(keyTable);
  const NAMED = {
    Enter: KEY.enter, Backspace: KEY.backspace, Tab: KEY.tab, Escape: KEY.escape,
    ArrowUp: KEY.up, ArrowDown: KEY.down, ArrowLeft: KEY.left, ArrowRight: KEY.right,
    Home: KEY.home, End: KEY.end, Insert: KEY.insert, Delete: KEY.del,
    PageUp: KEY.pageUp, PageDown: KEY.pageDown, PrintScreen: KEY.printScreen, Cancel: KEY.breakKey,
  };
  for (let n = 1; n <= 12; ++n) NAMED['F' + n] = KEY['f' + n];

  const codeOfKey = (text) => codes.ofUnicode(text.codePointAt(0));

  // Ctrl with the letter the key makes, or, where it makes none, the letter
  // of its place; otherwise with the character it makes. Ctrl+minus stays
  // the browser's (zoom); Ctrl+_ is the calculator's code 31.
  function controlCode(event) {
    if (/^[a-zA-Z]$/.test(event.key)) return codes.controlOf(event.key.toUpperCase().charCodeAt(0));
    const m = /^Key([A-Z])$/.exec(event.code);
    if (m) return codes.controlOf(m[1].charCodeAt(0));
    if (event.key === '-') return null;
    return codes.controlOf(event.key.codePointAt(0));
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

  let altDigits = null;  // a code being typed with Alt on the numeric keypad

  // The browser keeps what gives the calculator no key at all (Ctrl+plus,
  // Ctrl+0, Ctrl+1 and the like: zoom, tabs), and F11 for its full screen.
  // The other F-keys do nothing in the calculator too, but the page keeps
  // them, so that F5 or F1 cannot take the page away in the middle of a
  // calculation.
  function keyDown(event) {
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
      return code === null ? KEY.unmappable : packCharacter(code);
    }
    if (ctrl) {
      const code = controlCode(event);
      return code === null ? null : packCharacter(code);
    }
    if (alt) {
      const code = altBase(event);
      return code === null ? null : packCharacter(code, true);
    }
    const code = codeOfKey(event.key);
    return code === null ? KEY.unmappable : packCharacter(code);
  }

  function keyUp(event) {
    if (event.key !== 'Alt' || altDigits === null) return null;
    const code = altDigits % 256;
    altDigits = null;
    return code === 0 ? null : packCharacter(code);
  }

  // Text typed as pasted: line ends as Enter, tabs as Tab, other control
  // characters dropped, characters outside the code page as unmappable keys.
  function keysOfText(text) {
    const keys = [];
    for (const ch of text.replace(/\r\n?/g, '\n')) {
      const u = ch.codePointAt(0);
      if (ch === '\n') keys.push(KEY.enter);
      else if (ch === '\t') keys.push(KEY.tab);
      else if (u < 32 || u === 127) continue;
      else {
        const code = codeOfKey(ch);
        keys.push(code === null ? KEY.unmappable : packCharacter(code));
      }
    }
    return keys;
  }

  // The key of a key event of just these fields, no modifier but those
  // named: what the page's buttons and the text field's edits stand in for.
  const keyFor = (init) => keyDown({ ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...init });

  return { keyDown, keyUp, keysOfText, keyFor, KEY, packNamed, packCharacter };
}
