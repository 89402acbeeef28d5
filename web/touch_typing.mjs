// Text that arrives as text rather than as key events: touch keyboards
// (Android's send keyCode 229 and say what they did in beforeinput),
// composed characters, the context menu's Paste. An invisible text field
// lies over the screen for them; keys already taken by the key handler
// never get here.
import { calculatorHasKeys } from './keyboard.mjs';

// The field always holds two blanks, so that a Backspace always has
// something to delete and is always told.
const FIELD_TEXT = '  ';

// The edits of the field, as the key events they stand for.
const INPUT_KEYS = {
  deleteContentBackward: { key: 'Backspace', code: 'Backspace' },
  deleteContentForward: { key: 'Delete', code: 'Delete' },
  insertLineBreak: { key: 'Enter', code: 'Enter' },
  insertParagraph: { key: 'Enter', code: 'Enter' },
};

//   page: { keys() (the key mapping), queue, typeText(text) }
// Gives leaveField(): the field gives the focus back to the page, unless a
// touch keyboard types into it.
export function wireTouchTyping(typingBox, screenBox, page) {
  let touchTyping = false;  // the field has the focus for a touch keyboard
  function leaveField() {
    if (!touchTyping && document.activeElement === typingBox) typingBox.blur();
  }

  function resetField() {
    typingBox.value = FIELD_TEXT;
    typingBox.setSelectionRange(FIELD_TEXT.length, FIELD_TEXT.length);
  }

  // A key picked by its name; before a run (and so before the names are known) none is taken.
  const pushKey = (pick) => {
    if (page.queue.running()) page.queue.push(pick(page.keys().KEY));
  };

  let takenBeforeInput = false;
  function onBeforeInput(event) {
    if (event.isComposing || event.inputType === 'insertCompositionText' || event.inputType === 'insertFromPaste') return;
    if (event.inputType in INPUT_KEYS) page.queue.push(page.keys().keyFor(INPUT_KEYS[event.inputType]));
    else if (event.inputType === 'insertText' || event.inputType === 'insertReplacementText') page.typeText(event.data || '');
    else return;
    event.preventDefault();
    // A change the browser makes all the same is followed by its input event, which must not type it again.
    takenBeforeInput = !event.defaultPrevented;
  }
  // Where the browser could not hold the change back, it is typed from here.
  function onInput(event) {
    if (event.isComposing) return;
    if (!takenBeforeInput) {
      if (event.inputType === 'deleteContentBackward') pushKey((KEY) => KEY.backspace);
      else if (event.inputType === 'insertLineBreak') pushKey((KEY) => KEY.enter);
      else if (event.inputType.startsWith('insert') && event.inputType !== 'insertFromPaste') {
        page.typeText(event.data !== null ? event.data : typingBox.value.trim());
      }
    }
    takenBeforeInput = false;
    resetField();
  }

  function onCompositionEnd(event) {
    page.typeText(event.data || '');
    resetField();
  }

  typingBox.addEventListener('beforeinput', onBeforeInput);
  typingBox.addEventListener('input', onInput);
  resetField();
  typingBox.addEventListener('compositionend', onCompositionEnd);
  // The field takes the focus only where text comes as text: a touch (for
  // its keyboard) and the context menu (for its Paste). Otherwise the keys
  // go to the page itself: a focused field, invisible caret and all, would
  // keep the browser blinking that caret for ever.
  typingBox.addEventListener('pointerdown', (event) => { touchTyping = event.pointerType !== 'mouse'; });
  typingBox.addEventListener('mousedown', (event) => {
    if (touchTyping || event.button !== 0) return;
    event.preventDefault();
    if (!calculatorHasKeys(screenBox, typingBox)) screenBox.focus();
  });

  return { leaveField };
}
