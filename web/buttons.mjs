// The page's buttons: the keys that touch keyboards lack and those that the
// browser keeps for itself, as the key events they stand in for; paste,
// copy, full screen and starting again.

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

// Full screen, and there the keyboard locked to the page where the browser
// can: then every key comes through.
async function fullScreen(statusLine) {
  try {
    await document.documentElement.requestFullscreen();
    if (navigator.keyboard && navigator.keyboard.lock) await navigator.keyboard.lock();
  } catch (error) {
    statusLine.textContent = 'Full screen was refused.';
  }
}

//   page: { keys() (the key mapping), queue, clipboard: { copyScreen(), pasteClipboard() }, start() }
export function wireButtons(statusLine, page) {
  for (const button of document.querySelectorAll('.bar button, #ended button')) {
    // The keys stay with the screen: a button never takes the focus.
    button.addEventListener('mousedown', (event) => event.preventDefault());
  }
  for (const button of document.querySelectorAll('[data-key]')) {
    button.addEventListener('click', () => page.queue.push(page.keys().keyFor(BUTTON_KEYS[button.dataset.key])));
  }
  document.getElementById('paste').addEventListener('click', page.clipboard.pasteClipboard);
  document.getElementById('copy').addEventListener('click', page.clipboard.copyScreen);
  document.getElementById('full').addEventListener('click', () => fullScreen(statusLine));
  document.getElementById('again').addEventListener('click', page.start);
}
