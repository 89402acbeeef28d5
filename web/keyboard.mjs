// The keyboard: the browser's key events on the page as the calculator's
// keys (keys.mjs maps them), and who has the keys. The calculator's keyboard
// is the page's keyboard while the screen (or nothing in particular) has the
// focus. Ctrl+Shift+L hands the keyboard to the page's controls, where Tab
// goes from one to the next as anywhere; Tab back to the screen, or a click
// on it, gives it to the calculator again.

export const calculatorHasKeys = (screenBox, typingBox) => {
  const at = document.activeElement;
  return at === null || at === document.body || at === screenBox || at === typingBox;
};

//   elements: { screenBox, typingBox, endedBox, statusLine, firstButton }
//   page: { keys() (the key mapping), queue, start(), copyScreen(), leaveField() }
export function wireKeyboard(elements, page) {
  const { screenBox, typingBox, endedBox, statusLine } = elements;

  function leaveKeyboard() {
    elements.firstButton().focus();
    statusLine.textContent = 'The keys are the page\'s now: Tab goes from control to control. ' +
      'Tab to the screen, or click it, to type into the calculator again.';
  }
  screenBox.addEventListener('focus', () => {
    if (statusLine.textContent.startsWith('The keys are the page\'s')) statusLine.textContent = 'The keys are the calculator\'s again.';
  });

  // A plain Enter pressed anew after a run has ended starts the next: an
  // Enter held down from the answer N, or Ctrl+Enter, must not start the
  // calculator again at once.
  function startAgain(event) {
    const plain = !event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey;
    if (event.key === 'Enter' && plain && !event.repeat && !endedBox.hidden) {
      event.preventDefault();
      page.start();
    }
  }

  // As in a terminal, Ctrl+Shift+V and Shift+Insert paste (the browser's own
  // paste, which the paste handler types) and Ctrl+Shift+C copies the
  // screen; Ctrl+V, Ctrl+C and Ins are the calculator's. True where the
  // page takes the key for one of them.
  function terminalShortcut(event) {
    const letter = event.key.toLowerCase();
    if (event.ctrlKey && event.shiftKey && !event.altKey && letter === 'v') return true;
    if (event.shiftKey && !event.ctrlKey && !event.altKey && event.key === 'Insert') return true;
    if (event.ctrlKey && event.shiftKey && !event.altKey && letter === 'c') {
      event.preventDefault();
      page.copyScreen();
      return true;
    }
    return false;
  }

  function onKeyDown(event) {
    if (!calculatorHasKeys(screenBox, typingBox)) return;
    page.leaveField();
    if (event.ctrlKey && event.shiftKey && !event.altKey && !event.metaKey && event.key.toLowerCase() === 'l') {
      event.preventDefault();
      leaveKeyboard();
      return;
    }
    if (!page.queue.running()) {
      startAgain(event);
      return;
    }
    if (terminalShortcut(event)) return;
    const keys = page.keys();
    const key = keys.keyDown(event);
    if (key === null) return;
    event.preventDefault();
    if (key !== keys.KEY.none) page.queue.push(key);
  }

  function onKeyUp(event) {
    const key = page.keys().keyUp(event);
    if (page.queue.running() && key !== null) page.queue.push(key);
  }

  document.addEventListener('keydown', onKeyDown);
  document.addEventListener('keyup', onKeyUp);
}
