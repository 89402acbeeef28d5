// The design panel: the answers of the design commands (`gyrator design`,
// `bands` and `eq`) for the values in its forms, from the same C++ compiled
// to a WebAssembly module of its own (gyrator-design.js and .wasm, loaded
// when the panel is first opened). Arguments go over one a line, as typed:
// nothing is parsed here but the band list of a plan. Each field of an option
// says in data-option how the command line writes it (-f, --series); the
// command's own table of options names the field (its long name) and tells
// what it is, and a refusal names the options it is about.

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
// the files named in `files` that it wrote (read at once, before any other
// run); `given` are files for it to read, by name.
export async function runDesign(args, files = [], given = {}) {
  const m = await load();
  for (const [path, content] of Object.entries(given)) m.ccall('design_give_file', null, ['string', 'string'], [path, content]);
  const status = m.ccall('design_run', 'number', ['string'], [args.join('\n')]);
  return {
    status,
    out: m.UTF8ToString(m._design_output()),
    err: m.UTF8ToString(m._design_errors()),
    refused: m.UTF8ToString(m._design_refused()).split('\n').filter(Boolean),
    files: Object.fromEntries(files.map((path) => [path, m.UTF8ToString(m.ccall('design_file', 'number', ['string'], [path]))])),
  };
}

// The command line a user would type for the same answer.
export function commandLine(args) {
  return ['gyrator', ...args].map((a) => (/^[\w.,=/+-]+$/.test(a) ? a : `'${a.replace(/'/g, "'\\''")}'`)).join(' ');
}

// The options of a design command, as its --help tells them: name, letter,
// value, help and default of each.
export async function designOptions(command) {
  const m = await load();
  return JSON.parse(m.UTF8ToString(m.ccall('design_options', 'number', ['string'], [command])));
}

// Each option's field named by its long name, with its help as its title and
// its default, where it has one, shown while it is empty.
async function nameFields(form) {
  const options = await designOptions(form.dataset.command);
  for (const field of form.querySelectorAll('[data-option]')) {
    const spelled = field.dataset.option;
    const option = options.find((o) => (spelled.startsWith('--') ? `--${o.name}` : `-${o.letter}`) === spelled);
    if (!option) throw new Error(`${spelled} is no option of ${form.dataset.command}`);
    field.name = option.name;
    field.title = option.help;
    if (option.default && 'placeholder' in field) field.placeholder = option.default;
  }
}

// The options of the form's fields, as written, each left out where it is
// empty (the command's default then holds).
function options(form) {
  return [...form.querySelectorAll('[data-option]')].flatMap((field) => {
    const value = field.value.trim();
    return value === '' ? [] : [field.dataset.option, value];
  });
}

// The fields of the options a refusal is about; the band list, where the
// form has one, for a refusal of no option of the form.
function refusedFields(form, refused) {
  const named = refused.map((name) => form.querySelector(`[data-option][name="${name}"], textarea[name="${name}"]`))
    .filter(Boolean);
  if (named.length === 0 && form.elements.bands instanceof HTMLInputElement) named.push(form.elements.bands);
  return named;
}

function show(panel, result, args) {
  panel.querySelector('.command').textContent = commandLine(args);
  panel.querySelector('.answer').textContent = result.out;
  const message = panel.querySelector('.message');
  const said = result.err.trim();
  message.textContent = said;
  message.hidden = said === '';
  // A refused value (exit status 2): its field is marked and described by the
  // message until an answer comes.
  const refused = result.status === 2 ? refusedFields(panel, result.refused) : [];
  for (const field of panel.elements) {
    if (refused.includes(field)) {
      field.setAttribute('aria-invalid', 'true');
      field.setAttribute('aria-describedby', message.id);
    } else if (field.hasAttribute('aria-invalid')) {
      field.removeAttribute('aria-invalid');
      field.removeAttribute('aria-describedby');
    }
  }
}

// A line for screen readers that an answer came, said again when it comes again.
function tell(root, text) {
  const news = root.querySelector('#design-news');
  clearTimeout(news.timer);
  news.textContent = '';
  if (text) news.timer = setTimeout(() => { news.textContent = text; }, 50);
}
// The answer's title: its first line, with the lines it was wrapped onto
// (each begins with blanks).
function firstLine(result) {
  const lines = result.out.split('\n');
  let title = lines[0].trim();
  for (let i = 1; i < lines.length && /^\s+\S/.test(lines[i]); ++i) title += ` ${lines[i].trim()}`;
  return title;
}

async function answer(panel, args, files = [], given = {}) {
  try {
    const result = await runDesign(args, files, given);
    show(panel, result, args);
    return result;
  } catch (error) {
    show(panel, { out: '', err: `The design mode could not be loaded (${error.message}): reload the page.` }, args);
    return null;
  }
}

const bandArgs = (form) => ['design', ...options(form)];
const planArgs = (form) => ['bands', ...form.elements.bands.value.trim().split(/\s+/).filter(Boolean), ...options(form)];

// The equaliser: a slider for each band of the plan (0 full cut, 0.5 flat,
// 1 full boost), its response drawn by `eq --svg`. A move redraws only the
// picture, by `eq --show response --svg` (whose text is not shown): the
// figures of every band take most of a second for 31 bands, and the sliders
// do not change them. The whole answer follows once the sliders rest. With
// the noise shown, the picture is the noise density (`--show noise-density`).
const SVG = 'response.svg';
const showsNoise = (form) => form.querySelector('[data-option="--show"]')?.value === 'noise';
const pictureOnly = (form) => ['--show', showsNoise(form) ? 'noise-density' : 'response'];
// Only the sliders moved off flat are named, so that the command line and
// the picture's legend stay short ("1 kHz at 90%", not every band).
function equaliserArgs(form, sliders, view = []) {
  const moved = sliders.filter((s) => Number(s.value) !== 0.5);
  const setting = moved.length === 0 ? 'flat' : moved.map((s) => `${s.dataset.band}=${s.value}`).join(',');
  return ['eq', form.elements.bands.value, ...options(form), ...view, '--svg', SVG, '--set', setting];
}

// What a slider's place means to a builder: its travel, as --set takes it
// and the picture's legend says it. The dB at the band's centre for the
// sliders as set is not in the answer (its figures are at full boost and
// cut), so none is guessed here.
export function travelText(value) {
  const percent = Math.round(Number(value) * 100);
  const side = percent === 0 ? 'full cut' : percent === 100 ? 'full boost'
    : percent === 50 ? 'flat' : percent > 50 ? 'boost side' : 'cut side';
  return `${percent}% of travel: ${side}`;
}

// The target of the fit: a shape named on a line of its own (tilt=-1,
// loudness=50), or the text of a file, given to the command as target.txt.
const TARGET = 'target.txt';
export function targetArgs(form) {
  const text = form.elements.target.value.trim();
  const shape = /^[a-z]+(=\S*)?$/.test(text);
  const args = ['--target', shape ? text : TARGET];
  if (form.elements.flatten.checked) args.push('--flatten');
  if (form.elements['fit-level'].checked) args.push('--fit-level');
  return { args, given: shape ? {} : { [TARGET]: form.elements.target.value } };
}

// The travels of the answer's --set line, by band.
export function fittedTravels(out) {
  const set = out.split('\n').find((line) => line.startsWith('--set '));
  if (!set) return new Map();
  return new Map(set.slice('--set '.length).split(',').map((item) => item.split('=')).map(([band, t]) => [Number(band), t]));
}

async function planSliders(form) {
  const box = form.querySelector('.sliders');
  box.textContent = '';
  // A module that cannot be loaded leaves no sliders; the response's own run then says why.
  const result = await runDesign(['bands', form.elements.bands.value, '--csv']).catch(() => null);
  if (!result || result.status !== 0) return [];
  const rows = result.out.trim().split('\n').slice(1).map((line) => line.split(',')[0]);
  return rows.map((nominal) => {
    const label = document.createElement('label');
    const slider = document.createElement('input');
    Object.assign(slider, { type: 'range', min: '0', max: '1', step: '0.05', value: '0.5' });
    slider.dataset.band = nominal;
    const hz = Number(nominal);
    label.append(slider, hz >= 1000 ? `${hz / 1000} kHz` : `${hz} Hz`);
    slider.setAttribute('aria-label', label.textContent);
    slider.setAttribute('aria-orientation', 'vertical');
    const says = () => slider.setAttribute('aria-valuetext', travelText(slider.value));
    says();
    slider.addEventListener('input', says);
    box.append(label);
    return slider;
  });
}

// The response picture's text alternative, from its own texts: its axes and
// curves for the name, its heading (the bands and the stage) for the description.
function describeResponse(image, text, svg, noise) {
  const picture = new DOMParser().parseFromString(svg, 'image/svg+xml');
  const texts = (selector) => [...picture.querySelectorAll(selector)].map((t) => t.textContent.trim());
  const ticks = texts('g > text');
  const gains = ticks.filter((t) => t.endsWith(' dB'));
  const hertz = ticks.filter((t) => /^[\d.]+k?$/.test(t)).map((t) => (t.endsWith('k') ? `${t.slice(0, -1)} kHz` : `${t} Hz`));
  const curves = [...picture.querySelectorAll('polyline')].filter((line) => line.querySelector('title'))
    .map((line) => `${line.hasAttribute('stroke-dasharray') ? 'dashed' : 'solid'} line, ${line.querySelector('title').textContent.trim()}`);
  const what = noise ? "The noise density at the equaliser's output, in dB re 1 nV/\u221aHz, from" : "The equaliser's response, gain from";
  image.alt = `${what} ${gains[0]} to ${gains.at(-1)} over ${hertz[0]} to ${hertz.at(-1)}: ${curves.join('; ')}`;
  text.textContent = texts('svg > text').slice(0, 2).join('. ');
}

export function wireDesignPanel(root) {
  const band = root.querySelector('#design-band');
  const plan = root.querySelector('#design-plan');
  const equaliser = root.querySelector('#design-eq');
  // Each answer asked for is told in a line: the first of the answer, which names what it is for.
  const asked = async (form, args) => {
    const result = await answer(form, args);
    if (result && result.status === 0) tell(root, `Answer: ${firstLine(result)}.`);
    else tell(root, '');  // the message speaks for itself
  };
  band.addEventListener('submit', (event) => { event.preventDefault(); asked(band, bandArgs(band)); });
  plan.addEventListener('submit', (event) => { event.preventDefault(); asked(plan, planArgs(plan)); });

  let sliders = [];
  let pending = null;  // the picture's redraw
  let resting = null;  // the whole answer's, once the sliders rest
  let held = false;  // a slider held by the pointer: its let-go brings the whole answer
  let unanswered = false;  // moved since the whole answer
  const image = equaliser.querySelector('img');
  const imageText = equaliser.querySelector('#design-eq-picture');
  function showPicture(result) {
    const svg = result && result.status === 0 ? result.files[SVG] : '';
    image.hidden = svg === '';
    if (svg) {
      describeResponse(image, imageText, svg, showsNoise(equaliser));
      image.src = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
    }
  }
  async function drawResponse() {
    clearTimeout(pending);
    clearTimeout(resting);
    pending = resting = null;
    unanswered = false;
    const result = await answer(equaliser, equaliserArgs(equaliser, sliders), [SVG]);
    showPicture(result);
    return result;
  }
  // The picture alone; a refusal is left for the whole answer to tell.
  async function drawPicture() {
    pending = null;
    showPicture(await runDesign(equaliserArgs(equaliser, sliders, pictureOnly(equaliser)), [SVG]).catch(() => null));
  }
  const settle = (after) => {
    clearTimeout(resting);
    resting = setTimeout(() => { if (!held && unanswered) drawResponse(); }, after);
  };
  // The sliders move many times a second: the picture follows at most every
  // 100 ms, untold (each slider says its own value); the whole answer comes
  // when the slider is let go, or after half a second without a move.
  const moved = () => {
    unanswered = true;
    if (!pending) pending = setTimeout(drawPicture, 100);
    settle(500);
  };
  const box = equaliser.querySelector('.sliders');
  box.addEventListener('pointerdown', () => { held = true; });
  const letGo = () => {
    if (held && unanswered) settle(0);
    held = false;
  };
  window.addEventListener('pointerup', letGo);
  window.addEventListener('pointercancel', letGo);
  async function newPlan(told = true) {
    sliders = await planSliders(equaliser);
    for (const slider of sliders) slider.addEventListener('input', moved);
    const result = await drawResponse();
    if (!told) return;
    if (result && result.status === 0) tell(root, `Response drawn, ${sliders.length} sliders: ${firstLine(result)}.`);
    else tell(root, '');
  }
  equaliser.addEventListener('submit', (event) => { event.preventDefault(); newPlan(); });

  // The fit: its answer and picture shown, and the sliders moved to it (to
  // the travel it tells, finer than their steps); a move after it is a move.
  async function fit() {
    clearTimeout(pending);
    clearTimeout(resting);
    pending = resting = null;
    const target = targetArgs(equaliser);
    // The fit has views of its own: the panel's choice of view is not one of them.
    const own = options(equaliser).filter((word, i, all) => word !== '--show' && all[i - 1] !== '--show');
    const args = ['eq', equaliser.elements.bands.value, ...own, ...target.args, '--svg', SVG];
    const result = await answer(equaliser, args, [SVG], target.given);
    showPicture(result);
    if (!result || result.status !== 0) return tell(root, '');
    const travels = fittedTravels(result.out);
    for (const slider of sliders) {
      const travel = travels.get(Number(slider.dataset.band));
      if (travel === undefined) continue;
      slider.step = 'any';
      slider.value = travel;
      slider.setAttribute('aria-valuetext', travelText(slider.value));
    }
    const residual = result.out.split('\n').find((line) => line.startsWith('Residual'));
    tell(root, `Sliders moved to the fit. ${residual || ''}`);
  }
  equaliser.querySelector('button.fit').addEventListener('click', fit);
  // A file chosen or dropped: its text is the target.
  const targetText = equaliser.elements.target;
  equaliser.elements['target-file'].addEventListener('change', async (event) => {
    const [file] = event.target.files;
    if (file) targetText.value = await file.text();
  });
  targetText.addEventListener('dragover', (event) => event.preventDefault());
  targetText.addEventListener('drop', async (event) => {
    const [file] = event.dataTransfer.files;
    if (!file) return;
    event.preventDefault();
    targetText.value = await file.text();
  });
  equaliser.elements.bands.addEventListener('change', () => newPlan());
  // Another op-amp or view: the same sliders, answered again.
  for (const option of ['--opamp', '--show']) {
    equaliser.querySelector(`[data-option="${option}"]`).addEventListener('change', () => drawResponse());
  }

  // The first answers once the panel is opened.
  root.addEventListener('toggle', async () => {
    if (!root.open || root.dataset.started) return;
    root.dataset.started = 'yes';
    tell(root, 'Loading the design mode…');
    // A module that cannot be loaded leaves the fields unnamed; each form's answer then says why.
    await Promise.all([band, plan, equaliser].map(nameFields)).catch(() => {});
    const results = await Promise.all([answer(band, bandArgs(band)), answer(plan, planArgs(plan)), newPlan(false)]);
    // Where the module could not be loaded, the forms' alerts say so.
    tell(root, results[0] ? 'The design mode is ready: a band, a band plan and the equaliser, each with its answer.' : '');
  });
}
