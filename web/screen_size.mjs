// The screen's size: whole device pixels per font pixel, as many as the
// window holds, kept so as the window changes.
import { HEIGHT, WIDTH } from './pixels.mjs';

//   screenBox: the screen's element; layout: { main, side }; layers: pixels.mjs's;
//   fitted: called after each fit, with the screen's size in device pixels, the
//   ratio and the step (the smallest whole CSS length that is whole device pixels)
export function screenSize(screenBox, layout, layers, fitted) {
  // The room the layout leaves the screen: a phone on its side has the
  // page's buttons beside the screen rather than below it, in a column that
  // gives way to the screen down to its least width.
  function roomForScreen() {
    const beside = getComputedStyle(layout.main).flexDirection === 'row';
    const wide = document.documentElement.clientWidth - 16 - (beside ? parseFloat(getComputedStyle(layout.side).minWidth) + 8 : 0);
    const high = window.innerHeight - (beside ? 16 : 120);
    return { wide, high };
  }

  // Whole device pixels per font pixel, as many as the window holds. The
  // screen's size and corner are whole CSS pixels (what the browser lays
  // out) that are whole device pixels too: a multiple of the smallest CSS
  // length that is, 1 at whole ratios, 4 at 1.25, 2 at 1.5, 8 at 2.625.
  function fitToWindow() {
    const ratio = window.devicePixelRatio || 1;
    const { wide, high } = roomForScreen();
    const scale = Math.max(1, Math.floor(Math.min((wide * ratio) / WIDTH, (high * ratio) / HEIGHT)));
    let step = 1;
    while (step < 64 && Math.abs(step * ratio - Math.round(step * ratio)) > 1e-6) ++step;
    const cssOf = (devicePixels) => Math.ceil(devicePixels / ratio / step - 1e-6) * step;
    const width = cssOf(WIDTH * scale);
    const height = cssOf(HEIGHT * scale);
    screenBox.style.width = width + 'px';
    screenBox.style.height = height + 'px';
    const device = { width: Math.round(width * ratio), height: Math.round(height * ratio) };
    const exact = device.width === WIDTH * scale && device.height === HEIGHT * scale;
    layers.useDeviceSize(exact ? null : device);
    screenBox.style.left = '0px';
    screenBox.style.top = '0px';
    const box = screenBox.getBoundingClientRect();
    const nudge = (edge) => Math.ceil(edge / step - 1e-6) * step - edge;
    screenBox.style.left = nudge(box.left + window.scrollX) + 'px';
    screenBox.style.top = nudge(box.top + window.scrollY) + 'px';
    fitted({ ...device, ratio, step });
  }

  // Fitted again whenever the window changes. A new pixel ratio with the same
  // window size (a window moved to a screen of another scale) fires no
  // resize: the ratio's own media query tells it.
  function keepFitted() {
    window.addEventListener('resize', fitToWindow);
    const watchRatio = () => {
      matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener('change', () => {
        fitToWindow();
        watchRatio();
      }, { once: true });
    };
    watchRatio();
  }

  return { fitToWindow, keepFitted };
}
