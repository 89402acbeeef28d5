'use strict';
// Before the page's modules: a page opened from the disk runs none of them
// (browsers load neither modules nor the .wasm from a file: address), so it
// is told here what to do instead.
if (location.protocol === 'file:') {
  document.getElementById('status').textContent =
    'Browsers do not run the calculator from a file: serve this folder with any web server ' +
    '(for example node web/serve.mjs 8080 in the source tree) and open it from there.';
}
