// The clipboard: pasted text typed as keys (keys.mjs says how), and the
// screen's text copied.

//   page: { running(), typeText(text), leaveField(), lines() (the screen's rows as text) }
export function wireClipboard(statusLine, page) {
  function onPaste(event) {
    if (!page.running() || !event.clipboardData) return;
    event.preventDefault();
    page.typeText(event.clipboardData.getData('text/plain'));
    page.leaveField();
  }

  async function copyScreen() {
    try {
      await navigator.clipboard.writeText(page.lines().join('\n').trimEnd() + '\n');
      statusLine.textContent = 'The screen\'s text is on the clipboard.';
    } catch (error) {
      statusLine.textContent = 'The browser did not let the page write to the clipboard.';
    }
  }

  // The text on the clipboard typed, where the browser gives it to the page.
  async function pasteClipboard() {
    try {
      page.typeText(await navigator.clipboard.readText());
    } catch (error) {
      statusLine.textContent = 'The browser did not give the clipboard to the page; use Ctrl+Shift+V.';
    }
  }

  document.addEventListener('paste', onPaste);
  return { copyScreen, pasteClipboard };
}
