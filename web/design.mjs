// The design panel: the answers of the design commands (`gyrator design`,
// `bands` and `eq`) for the values in its forms, from the same C++ compiled
// to a WebAssembly module of its own (gyrator-design.js and .wasm, loaded
// when the panel is first opened). Arguments go over one a line, as typed:
// nothing is parsed here but the band list of a plan.

let program = null;

// The module, loaded once.
function load() {
  if (!program) {
    program = new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = 'gyrator-design.js';
      script.addEventListener('load', () => window.GyratorDesign().then(resolve, reject));
      script.addEventListener('error', () => reject(new Error('gyrator-design.js could not be loaded')));
      document.body.append(script);
    });
    program.catch(() => { program = null; });  // tried again at the next use
  }
  return program;
}

// Runs a design command: its exit status, its answer, its messages, and
// the files named in `files` that it wrote (read at once, before any other run).
export async function runDesign(args, files = []) {
  const m = await load();
  const status = m.ccall('design_run', 'number', ['string'], [args.join('\n')]);
  return {
    status,
    out: m.UTF8ToString(m._design_output()),
    err: m.UTF8ToString(m._design_errors()),
    files: Object.fromEntries(files.map((path) => [path, m.UTF8ToString(m.ccall('design_file', 'number', ['string'], [path]))])),
  };
}

// The command line a user would type for the same answer.
export function commandLine(args) {
  return ['gyrator', ...args].map((a) => (/^[\w.,=/+-]+$/.test(a) ? a : `'${a.replace(/'/g, "'\\''")}'`)).join(' ');
}

// Options from the form's fields, each left out where it is empty (the command's default then holds).
function options(form, pairs) {
  const args = [];
  for (const [name, option] of pairs) {
    const value = form.elements[name].value.trim();
    if (value !== '') args.push(option, value);
  }
  return args;
}

function show(panel, result, args) {
  panel.querySelector('.command').textContent = commandLine(args);
  panel.querySelector('.answer').textContent = result.out;
  const message = panel.querySelector('.message');
  message.textContent = result.err.trim();
  message.hidden = result.err.trim() === '';
}

async function answer(panel, args, files = []) {
  try {
    const result = await runDesign(args, files);
    show(panel, result, args);
    return result;
  } catch (error) {
    show(panel, { out: '', err: `The design mode could not be loaded (${error.message}): reload the page.` }, args);
    return null;
  }
}

const bandArgs = (form) => ['design', ...options(form, [['f', '-f'], ['q', '-q'], ['r1', '--r1'], ['r2', '--r2'], ['series', '--series']])];
const planArgs = (form) => ['bands', ...form.elements.bands.value.trim().split(/\s+/).filter(Boolean),
  ...options(form, [['q', '-q'], ['octaves', '-b'], ['r1', '--r1'], ['r2', '--r2'], ['series', '--series']])];

// The equaliser: a slider for each band of the plan (0 full cut, 0.5 flat,
// 1 full boost), its response drawn by `eq --svg` at every move.
const SVG = 'response.svg';
// Only the sliders moved off flat are named, so that the command line and
// the picture's legend stay short ("1 kHz at 90%", not every band).
function equaliserArgs(form, sliders) {
  const moved = sliders.filter((s) => Number(s.value) !== 0.5);
  const setting = moved.length === 0 ? 'flat' : moved.map((s) => `${s.dataset.band}=${s.value}`).join(',');
  return ['eq', form.elements.bands.value, ...options(form, [['series', '--series'], ['range', '--range']]),
    '--svg', SVG, '--set', setting];
}

async function planSliders(form) {
  const box = form.querySelector('.sliders');
  box.textContent = '';
  const result = await runDesign(['bands', form.elements.bands.value, '--csv']);
  if (result.status !== 0) return [];
  const rows = result.out.trim().split('\n').slice(1).map((line) => line.split(',')[0]);
  return rows.map((nominal) => {
    const label = document.createElement('label');
    const slider = document.createElement('input');
    Object.assign(slider, { type: 'range', min: '0', max: '1', step: '0.05', value: '0.5' });
    slider.dataset.band = nominal;
    const hz = Number(nominal);
    label.append(slider, hz >= 1000 ? `${hz / 1000} kHz` : `${hz} Hz`);
    slider.setAttribute('aria-label', `Slider of the ${label.textContent} band`);
    box.append(label);
    return slider;
  });
}

export function wireDesignPanel(root) {
  const band = root.querySelector('#design-band');
  const plan = root.querySelector('#design-plan');
  const equaliser = root.querySelector('#design-eq');
  band.addEventListener('submit', (event) => { event.preventDefault(); answer(band, bandArgs(band)); });
  plan.addEventListener('submit', (event) => { event.preventDefault(); answer(plan, planArgs(plan)); });

  let sliders = [];
  let pending = null;
  const image = equaliser.querySelector('img');
  async function drawResponse() {
    pending = null;
    const args = equaliserArgs(equaliser, sliders);
    const result = await answer(equaliser, args, [SVG]);
    const svg = result && result.status === 0 ? result.files[SVG] : '';
    image.hidden = svg === '';
    if (svg) image.src = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
  }
  // The sliders move many times a second: the response follows at most every 100 ms.
  const redraw = () => { if (!pending) pending = setTimeout(drawResponse, 100); };
  async function newPlan() {
    sliders = await planSliders(equaliser);
    for (const slider of sliders) slider.addEventListener('input', redraw);
    await drawResponse();
  }
  equaliser.addEventListener('submit', (event) => { event.preventDefault(); newPlan(); });
  equaliser.elements.bands.addEventListener('change', newPlan);

  // The first answers once the panel is opened.
  root.addEventListener('toggle', () => {
    if (!root.open || root.dataset.started) return;
    root.dataset.started = 'yes';
    answer(band, bandArgs(band));
    answer(plan, planArgs(plan));
    newPlan();
  });
}
