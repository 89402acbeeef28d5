// The page's design panel: the answers of the design commands, from the
// same C++ compiled to WebAssembly, are the native program's, byte for
// byte; the equaliser's sliders redraw its response as `eq --svg` draws it.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openBrowser, openPanel, repoRoot, submit } from './browser.mjs';

const native = process.env.GYRATOR_NATIVE || join(repoRoot, 'build', 'gyrator');
const run = (args) => spawnSync(native, args, { encoding: 'utf8' });

let session;
before(async () => { session = await openBrowser(); });
after(async () => { await session.close(); });

const words = (command) => command.split(' ').slice(1).map((w) => w.replace(/^'(.*)'$/, '$1'));

test('a band and a band plan: the native program\'s answers and messages, for the same command line', async () => {
  const page = await openPanel(session);
  const cases = [
    ['design-band', { freq: '1k', q: '3', r1: '1k', r2: '100k', series: 'E24' }],
    ['design-band', { freq: '31.5', q: '0.7', r1: '2k2', r2: '220k', series: '' }],
    ['design-band', { freq: 'abc', q: '3', r1: '1k', r2: '100k', series: '' }],
    ['design-band', { freq: '1k', q: '3', r1: '100k', r2: '1k', series: '' }],
    ['design-plan', { bands: 'third', q: '', octaves: '', r1: '1k', r2: '100k', series: 'E12' }],
    ['design-plan', { bands: '60 250 1k 4k 15k', q: '2', octaves: '', r1: '1k', r2: '100k', series: '' }],
    ['design-plan', { bands: '60,250', q: '', octaves: '', r1: '1k', r2: '100k', series: '' }],
  ];
  for (const [form, fields] of cases) {
    const shown = await submit(page, form, fields);
    const want = run(words(shown.command));
    const where = `${form} ${JSON.stringify(fields)}: ${shown.command}`;
    assert.equal(shown.answer, want.stdout, where);
    assert.equal(shown.message, want.stderr.trim(), where);
    if (want.status !== 0) assert.notEqual(shown.message, '', `${where}: a message`);
  }
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the equaliser\'s noise: an op-amp by name and the noise view, the native answer and its density picture', async () => {
  const page = await openPanel(session);
  await page.select('#design-eq select[name="opamp"]', 'NE5532');
  await page.select('#design-eq select[name="show"]', 'noise');
  await page.evaluate(() => {
    const slider = document.querySelectorAll('#design-eq .sliders input')[5];
    slider.value = '1';
    slider.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await page.waitForFunction(() => /--opamp NE5532 --show noise .*--set 1000=1$/.test(document.querySelector('#design-eq .command').textContent)
    && document.querySelector('#design-eq .answer').textContent.includes('signal to'));
  const { command, svg, alt, answer } = await page.evaluate(() => ({
    command: document.querySelector('#design-eq .command').textContent,
    svg: decodeURIComponent(document.querySelector('#design-eq img').src.replace(/^data:image\/svg\+xml;charset=utf-8,/, '')),
    alt: document.querySelector('#design-eq img').alt,
    answer: document.querySelector('#design-eq .answer').textContent,
  }));
  const folder = mkdtempSync(join(tmpdir(), 'gyrator-eq-'));
  try {
    const want = run(words(command).map((w) => (w === 'response.svg' ? join(folder, 'response.svg') : w)));
    assert.equal(want.status, 0, want.stderr);
    assert.equal(answer, want.stdout);
    assert.equal(svg, readFileSync(join(folder, 'response.svg'), 'utf8'));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
  assert.match(svg, /Noise density at the output in dB re 1 nV/);
  assert.match(alt, /^The noise density at the equaliser's output/);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the equaliser: a slider for each band, its response redrawn as the native eq --svg draws it', async () => {
  const page = await openPanel(session);
  assert.equal(await page.$$eval('#design-eq .sliders input', (s) => s.length), 10, 'octave bands');
  // Two sliders moved, as a user drags them.
  await page.evaluate(() => {
    const sliders = document.querySelectorAll('#design-eq .sliders input');
    for (const [index, value] of [[5, '0.9'], [1, '0.2']]) {
      sliders[index].value = value;
      sliders[index].dispatchEvent(new Event('input', { bubbles: true }));
    }
  });
  await page.waitForFunction(() => document.querySelector('#design-eq .command').textContent.includes('1000=0.9'));
  const { command, svg } = await page.evaluate(() => ({
    command: document.querySelector('#design-eq .command').textContent,
    svg: decodeURIComponent(document.querySelector('#design-eq img').src.replace(/^data:image\/svg\+xml;charset=utf-8,/, '')),
  }));
  assert.match(command, /--set 63=0\.2,1000=0\.9$/, 'the sliders moved, in the bands\' order');
  const folder = mkdtempSync(join(tmpdir(), 'gyrator-eq-'));
  try {
    const args = words(command).map((w) => (w === 'response.svg' ? join(folder, 'response.svg') : w));
    const want = run(args);
    assert.equal(want.status, 0, want.stderr);
    assert.equal(svg, readFileSync(join(folder, 'response.svg'), 'utf8'));
    assert.equal(await page.$eval('#design-eq .answer', (e) => e.textContent), want.stdout);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
  // Third-octave bands: 31 sliders.
  await page.select('#design-eq select[name="bands"]', 'third');
  await page.waitForFunction(() => document.querySelectorAll('#design-eq .sliders input').length === 31);
  await page.close();
});

// A target typed as a shape, or pasted as a file's text, fitted: the answer
// is the native program's for the same command line (its file written where
// the native program reads it), and the sliders move to the travels it tells.
test('a target pasted or named is fitted and the sliders move to the fit', async () => {
  const page = await openPanel(session);
  const folder = mkdtempSync(join(tmpdir(), 'gyrator-fit-'));
  try {
    const house = '* a house curve\n20 4\n200 1.5\n1000 0\n20000 -3\n';
    writeFileSync(join(folder, 'target.txt'), house);
    for (const [text, flatten] of [['tilt=-1', false], [house, true]]) {
      await page.evaluate((value, flat) => {
        const form = document.querySelector('#design-eq');
        form.elements.target.value = value;
        form.elements.flatten.checked = flat;
        form.elements['fit-level'].checked = true;
        form.querySelector('button.fit').click();
      }, text, flatten);
      await page.waitForFunction((t) => document.querySelector('#design-eq .command').textContent.includes(t),
        {}, text.includes('\n') ? '--target target.txt --flatten' : `--target ${text}`);
      const command = await page.$eval('#design-eq .command', (e) => e.textContent);
      const args = words(command).map((w) => (w === 'response.svg' ? join(folder, 'response.svg') : w))
        .map((w) => (w === 'target.txt' ? join(folder, 'target.txt') : w));
      const want = run(args);
      assert.equal(want.status, 0, want.stderr);
      const answer = await page.$eval('#design-eq .answer', (e) => e.textContent);
      assert.equal(answer, want.stdout.replaceAll(join(folder, 'target.txt'), 'target.txt'), command);
      const set = want.stdout.split('\n').find((line) => line.startsWith('--set ')).slice(6);
      const sliders = await page.$$eval('#design-eq .sliders input', (all) => all.map((s) => `${s.dataset.band}=${s.value}`));
      assert.equal(sliders.join(','), set, 'the sliders at the fit');
    }
    assert.deepEqual(page.problems, []);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
  await page.close();
});

// What the picture and the command line were when the picture last changed.
const pictureAsDrawn = (page) => page.evaluate(() => new Promise((resolve) => {
  const image = document.querySelector('#design-eq img');
  const slider = document.querySelectorAll('#design-eq .sliders input')[17];
  new MutationObserver((changes, observer) => {
    observer.disconnect();
    resolve({
      command: document.querySelector('#design-eq .command').textContent,
      svg: decodeURIComponent(image.src.replace(/^data:image\/svg\+xml;charset=utf-8,/, '')),
    });
  }).observe(image, { attributeFilter: ['src'] });
  slider.value = '0.85';
  slider.dispatchEvent(new Event('input', { bubbles: true }));
}));

// A move redraws the picture alone, as the native program draws it for the
// same sliders; the whole answer, with the figures of every band, follows
// once the sliders rest.
test('a slider\'s move redraws the picture first, its answer once the sliders rest', async () => {
  const page = await openPanel(session);
  await page.select('#design-eq select[name="bands"]', 'third');
  await page.waitForFunction(() => document.querySelectorAll('#design-eq .sliders input').length === 31);
  await page.waitForFunction(() => document.querySelector('#design-eq .command').textContent.includes('third'));
  const drawn = await pictureAsDrawn(page);
  assert.match(drawn.command, /--set flat$/, 'the picture before the answer');
  await page.waitForFunction(() => document.querySelector('#design-eq .command').textContent.includes('1000=0.85'));
  const command = await page.$eval('#design-eq .command', (e) => e.textContent);
  assert.match(command, /^gyrator eq third .*--set 1000=0\.85$/);
  const folder = mkdtempSync(join(tmpdir(), 'gyrator-eq-'));
  try {
    const args = words(command).map((w) => (w === 'response.svg' ? join(folder, 'response.svg') : w));
    const want = run(args);
    assert.equal(want.status, 0, want.stderr);
    assert.equal(drawn.svg, readFileSync(join(folder, 'response.svg'), 'utf8'), 'the picture of the move');
    assert.equal(await page.$eval('#design-eq .answer', (e) => e.textContent), want.stdout);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
  assert.deepEqual(page.problems, []);
  await page.close();
});

// The picture's legend as the browser lays it out: each label inside the
// picture and clear of the others, however many sliders are moved.
async function legendBoxes(page) {
  return page.evaluate(() => {
    const svg = decodeURIComponent(document.querySelector('#design-eq img').src.replace(/^data:image\/svg\+xml;charset=utf-8,/, ''));
    const box = document.createElement('div');
    box.innerHTML = svg.replace(/^<\?xml[^>]*>/, '');
    document.body.append(box);
    const picture = box.querySelector('svg');
    const width = Number(picture.getAttribute('width'));
    const height = Number(picture.getAttribute('height'));
    const labels = [...picture.querySelectorAll('text')].filter((t) => Number(t.getAttribute('y')) > 460).map((t) => {
      const b = t.getBBox();
      return { text: t.textContent, left: b.x, right: b.x + b.width, top: b.y, bottom: b.y + b.height };
    });
    box.remove();
    return { width, height, labels };
  });
}

// The views of the op-amp outputs, of the input and of the tapers, as the
// native program answers them; with the headroom shown, the picture is of
// those outputs.
test('the equaliser\'s headroom, input impedance and taper advice: the native program\'s answers and picture', async () => {
  const page = await openPanel(session);
  const cases = [
    { show: 'headroom', supply: '12' },
    { show: 'impedance', supply: '' },
    { show: 'taper', supply: '' },
    { show: '', supply: '12' },  // refused: --supply is for the headroom
  ];
  for (const fields of cases) {
    const shown = await submit(page, 'design-eq', fields);
    const folder = mkdtempSync(join(tmpdir(), 'gyrator-eq-'));
    try {
      const args = words(shown.command).map((w) => (w === 'response.svg' ? join(folder, 'response.svg') : w));
      const want = run(args);
      const where = `${JSON.stringify(fields)}: ${shown.command}`;
      assert.equal(shown.answer, want.stdout, where);
      assert.equal(shown.message, want.stderr.trim(), where);
      if (want.status !== 0) continue;
      const svg = await page.evaluate(() => decodeURIComponent(document.querySelector('#design-eq img').src.replace(/^data:image\/svg\+xml;charset=utf-8,/, '')));
      assert.equal(svg, readFileSync(join(folder, 'response.svg'), 'utf8'), where);
      if (fields.show === 'headroom') {
        assert.match(shown.answer, /Flat: at most .* peak in/, where);
        assert.match(svg, /highest follower, worst/, where);
        assert.match(await page.$eval('#design-eq img', (i) => i.alt), /^The op-amp outputs' gains over the input/);
      }
      if (fields.show === 'taper') assert.match(shown.answer, /Most even: /, where);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  }
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the response\'s legend stays inside the picture and clear of itself with every slider moved', async () => {
  const page = await openPanel(session);
  assert.match(await page.$eval('#design-eq .command', (e) => e.textContent), /--set flat$/, 'no slider moved: flat');
  await page.select('#design-eq select[name="bands"]', 'third');
  await page.waitForFunction(() => document.querySelectorAll('#design-eq .sliders input').length === 31);
  await page.evaluate(() => {
    for (const slider of document.querySelectorAll('#design-eq .sliders input')) {
      slider.value = '0.3';
      slider.dispatchEvent(new Event('input', { bubbles: true }));
    }
  });
  await page.waitForFunction(() => document.querySelector('#design-eq .command').textContent.includes('20000=0.3'));
  await page.waitForFunction(() => !document.querySelector('#design-eq img').hidden);
  const { width, height, labels } = await legendBoxes(page);
  assert.equal(labels.length, 2, 'ideal and standard parts');
  for (const [i, a] of labels.entries()) {
    assert.ok(a.left >= 0 && a.right <= width && a.bottom <= height, `${a.text}: inside ${width}x${height}: ${JSON.stringify(a)}`);
    for (const b of labels.slice(i + 1)) {
      const apart = a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
      assert.ok(apart, `${a.text} and ${b.text} overlap`);
    }
  }
  assert.notEqual(labels[0].text, labels[1].text, 'each says which parts');
  await page.close();
});

test('the parts list and the schematic: the native eq --show parts --schematic, byte for byte', async () => {
  const page = await openPanel(session);
  await page.select('#design-eq select[name="channels"]', '2');
  await page.click('#design-eq button.build');
  await page.waitForFunction(() => !document.querySelector('#design-eq img.schematic').hidden);
  const { command, svg, alt } = await page.evaluate(() => {
    const image = document.querySelector('#design-eq img.schematic');
    return {
      command: document.querySelector('#design-eq .command').textContent,
      svg: decodeURIComponent(image.src.replace(/^data:image\/svg\+xml;charset=utf-8,/, '')),
      alt: image.alt,
    };
  });
  assert.match(command, /^gyrator eq octave .*--channels 2 --show parts --schematic schematic\.svg$/);
  assert.match(alt, /^Schematic: Octave bands .*: the stage and 10 bands/);
  const folder = mkdtempSync(join(tmpdir(), 'gyrator-eq-'));
  try {
    const args = words(command).map((w) => (w === 'schematic.svg' ? join(folder, 'schematic.svg') : w));
    const want = run(args);
    assert.equal(want.status, 0, want.stderr);
    assert.equal(svg, readFileSync(join(folder, 'schematic.svg'), 'utf8'));
    assert.equal(await page.$eval('#design-eq .answer', (e) => e.textContent), want.stdout);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
  // The drawing's labels apart as the browser lays them out, and inside the picture.
  const overlaps = await page.evaluate((text) => {
    const box = document.createElement('div');
    document.body.append(box);
    box.innerHTML = text.replace(/^<\?xml[^>]*>/, '');
    const labels = [...box.querySelectorAll('text')].map((t) => Object.assign(t.getBBox(), { text: t.textContent })).filter((b) => b.width > 0);
    const found = [];
    labels.forEach((a, i) => labels.slice(i + 1).forEach((b) => {
      if (a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height) found.push([a, b]);
    }));
    box.remove();
    return found.map(([a, b]) => `${a.text} ${a.x},${a.y},${a.width}x${a.height} / ${b.text} ${b.x},${b.y},${b.width}x${b.height}`);
  }, svg);
  assert.deepEqual(overlaps, [], 'labels overlap in the browser');
  assert.deepEqual(page.problems, []);
  await page.close();
});

// The fields marked for a refusal are those of the options it is about, as
// the command's table names them, whatever the message's words look like.
test('a refusal marks the fields of the options it names, and only those', async () => {
  const page = await openPanel(session);
  const marked = (form) => page.$$eval(`#${form} [aria-invalid="true"]`, (all) => all.map((e) => e.name).sort());
  const cases = [
    ['design-band', { freq: 'abc' }, ['freq']],
    ['design-band', { q: '2', freq: '1e300' }, ['freq', 'q']],  // the model's refusal, of both
    // A value that reads like an option is the value of its own field alone.
    ['design-band', { freq: '1k -q', q: '3' }, ['freq']],
    ['design-band', { freq: '--r2', q: '3' }, ['freq']],
    ['design-plan', { bands: 'octave', q: '2', octaves: '1' }, ['octaves', 'q']],
    ['design-plan', { bands: '60 250', q: '', octaves: '' }, ['octaves', 'q']],
    ['design-plan', { bands: 'octave', octaves: '0' }, ['octaves']],
    ['design-plan', { bands: '1M,2M', octaves: '', q: '0.2' }, ['bands']],  // a band of the list, no option
    ['design-eq', { range: '200' }, ['range']],
  ];
  for (const [form, fields, want] of cases) {
    await submit(page, form, fields);
    assert.deepEqual(await marked(form), want, `${form} ${JSON.stringify(fields)}`);
  }
  await page.close();
});

test('the fields are named, titled and shown their default by the commands\' own options', async () => {
  const page = await openPanel(session);
  const fields = await page.$$eval('#design [data-option]', (all) => all.map((e) => [e.form.id, e.dataset.option, e.name, e.title, e.placeholder ?? '']));
  const helpOf = (command) => run([command, '--help']).stdout.replace(/\s+/g, ' ');
  for (const [form, spelled, name, title, placeholder] of fields) {
    const command = { 'design-band': 'design', 'design-plan': 'bands', 'design-eq': 'eq' }[form];
    assert.ok(spelled === `--${name}` || spelled.length === 2, `${form} ${spelled}: named ${name}`);
    assert.ok(title.length > 0 && helpOf(command).includes(title.slice(0, 40)), `${form} ${spelled}: "${title}" from its --help`);
    if (placeholder) assert.ok(title.endsWith(`(default ${placeholder})`), `${form} ${spelled}: the default ${placeholder}`);
  }
  assert.deepEqual(fields.filter(([form]) => form === 'design-band').map(([, , name]) => name), ['freq', 'q', 'r1', 'r2', 'series']);
  await page.close();
});

test('typing in the panel goes to its fields, not to the calculator', async () => {
  const page = await openPanel(session);
  await page.click('#design-band input[name="q"]', { clickCount: 3 });
  await page.keyboard.type('4.5');
  assert.equal(await page.$eval('#design-band input[name="q"]', (e) => e.value), '4.5');
  assert.equal((await page.evaluate(() => window.gyrator.rowText(11))).slice(12, 20).trim(), '');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.querySelector('#design-band .command').textContent.includes('-q 4.5'));
  await page.close();
});
