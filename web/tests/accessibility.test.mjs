// The page for screen readers and the keyboard, checked in Chromium's own
// accessibility tree: what the live region says, the screen's text
// alternative, the key that leaves the calculator's keyboard, and the
// design panel's fields, messages, sliders and picture.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { openBrowser, openPage, openPanel, press, rowText, submit, type } from './browser.mjs';

let session;
before(async () => { session = await openBrowser(); });
after(async () => { await session.close(); });

// A node of the accessibility tree and all below it, depth first.
function flatten(node) {
  const all = [];
  const walk = (n) => {
    all.push(n);
    for (const child of n.children || []) walk(child);
  };
  walk(node);
  return all;
}
const nodes = async (page) => flatten(await page.accessibility.snapshot({ interestingOnly: false }));
// The node of the element that the selector finds.
const nodeOf = async (page, selector) => page.accessibility.snapshot({ root: await page.$(selector), interestingOnly: false });

// The text of the live region that tells the screen's changes, as the tree has it.
async function liveText(page) {
  const all = await nodes(page);
  const regions = all.filter((n) => n.live === 'polite' && n.role !== 'status');
  assert.equal(regions.length, 1, 'one live region for the screen');
  const texts = [];
  const walk = (node) => {
    if (node.role === 'StaticText') texts.push(node.name);
    for (const child of node.children || []) walk(child);
  };
  walk(regions[0]);
  return texts.join('\n');
}

test('the live region says the line being edited and the results, never the whole screen', async () => {
  const page = await openPage(session);
  // The first screen: its texts, without the circuit's line drawing, which readers would spell out.
  const first = await liveText(page);
  for (const line of ['Graphic Equaliser Gyrator Circuit', 'Suggested Q for one octave filter = 3', 'Q = [3] ?']) {
    assert.ok(first.split('\n').some((said) => said.startsWith(line)), `${line} in ${JSON.stringify(first)}`);
  }
  assert.doesNotMatch(first, /[\u2500-\u259f]/, 'no line drawing');
  await type(page, '12');
  assert.equal(await liveText(page), 'Q = [3] ? 12');
  await press(page, 'Backspace');
  assert.equal(await liveText(page), 'Q = [3] ? 1');
  await press(page, 'Enter', 'Enter', 'Enter', 'Enter');
  const said = await liveText(page);
  for (const line of ['C1 = 159.15nF', 'C2 = 1.5915nF', 'Inductance of Gyrator = 159.15mH', 'Calculate Another (Y/N) ?']) {
    assert.ok(said.includes(line), `${line} in ${JSON.stringify(said)}`);
  }
  assert.ok(!said.includes('Graphic Equaliser') && !said.includes('OP-AMP'), 'nothing that did not change');
  // A value the calculator refuses: its message is said.
  await press(page, 'x');
  assert.match(await liveText(page), /Calculate Another \(Y\/N\) \? x/);
  // The end of the run, whose screen is blank, is said too.
  await press(page, 'Backspace', 'N', 'Enter');
  await page.waitForFunction(() => !window.gyrator.running());
  assert.equal(await liveText(page), 'The calculator ended after the answer N: exit status 0. Enter starts it again.');
  await page.close();
});

// The first screen's texts, each row's one blank apart: no stroke of the
// circuit (the op-amp's slashes, its + and -, the tildes under a heading)
// and no run of blanks, which readers would say one by one.
test('the first announcement says the first screen\'s texts, without the drawing\'s strokes or runs of blanks', async () => {
  const page = await openPage(session);
  assert.equal(await liveText(page), [
    'Graphic Equaliser Gyrator Circuit', 'Component Calculation Program', 'for the audio filter builder C1', 'R1',
    'Suggested Q for one octave filter = 3', 'Suggested Q for 1/3 octave filter = 8', 'Design Values C2', 'Q = [3] ?',
    'OP-AMP', 'R2', '0V',
  ].join('\n'));
  // What is typed is said as typed, a lone stroke too.
  await type(page, '-');
  assert.equal(await liveText(page), 'Q = [3] ? -');
  await page.close();
});

// The page's groups as the tree names them: the two rows of keys, and each
// <details> by its summary.
test('the rows of keys are named groups, and so is each part that opens', async () => {
  const named = async (page) => (await nodes(page)).filter((n) => n.role === 'group' && n.name).map((n) => n.name);
  const desktop = await openPage(session);
  const groups = await named(desktop);
  for (const name of ['Keys that the browser keeps for itself', 'Keys in this page',
    'Design mode: a band, a band plan, the whole equaliser', 'About']) {
    assert.ok(groups.includes(name), `${name} in ${JSON.stringify(groups)}`);
  }
  await desktop.close();
  const phone = await openPage(session, { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  assert.ok((await named(phone)).includes('Keys that a touch keyboard lacks'));
  await phone.close();
});

test('the screen has a name, a description and its whole text; the canvases are not in the tree', async () => {
  const page = await openPage(session);
  const all = await nodes(page);
  const screen = all.find((n) => n.role === 'application');
  assert.equal(screen.name, 'gyrator calculator, an 80 by 25 text screen');
  assert.match(screen.description, /Ctrl\+Shift\+L gives the keys to the\s+page's buttons/);
  const region = all.find((n) => n.role === 'region' && n.name === 'The screen\'s text');
  const text = JSON.stringify(region);
  assert.ok(text.includes('Graphic Equaliser Gyrator Circuit') && text.includes('Q = [3] ?'), 'the screen as text');
  assert.ok(!all.some((n) => n.role === 'canvas' || n.role === 'img'), 'no canvas or image without text');
  await page.close();
});

const focused = (page) => page.evaluate(() => {
  const at = document.activeElement;
  return at.id || at.textContent.trim() || at.tagName;
});

test('Ctrl+Shift+L gives the keys to the page\'s buttons, and Tab back to the screen gives them to the calculator', async () => {
  const page = await openPage(session);
  await type(page, '1');
  await press(page, 'Tab');
  assert.equal((await rowText(page, 11)).slice(12, 22).trimEnd(), '1', 'Tab is the calculator\'s');
  await press(page, 'Control+Shift+KeyL');
  assert.equal(await focused(page), 'Ctrl+T');
  assert.match(await page.$eval('#status', (e) => e.textContent), /^The keys are the page's now/);
  await press(page, 'Tab');
  assert.equal(await focused(page), 'Ctrl+W', 'Tab goes from button to button');
  await type(page, '9');
  assert.equal((await rowText(page, 11)).slice(12, 22).trimEnd(), '1', 'the calculator got no key');
  await press(page, 'Shift+Tab', 'Shift+Tab');
  assert.equal(await focused(page), 'screen');
  assert.equal((await nodes(page)).find((n) => n.role === 'application').focused, true);
  await type(page, '2');
  assert.equal((await rowText(page, 11)).slice(12, 22).trimEnd(), '1       2', 'the keys are the calculator\'s again');
  assert.equal(await page.$eval('#status', (e) => e.textContent), 'The keys are the calculator\'s again.');
  await page.close();
});

test('a click on the screen gives the keys back to the calculator', async () => {
  const page = await openPage(session);
  await press(page, 'Control+Shift+KeyL');
  const box = await page.$eval('#screen', (e) => { const r = e.getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; });
  await page.mouse.click(box.x, box.y);
  await type(page, '7');
  assert.equal((await rowText(page, 11)).slice(12, 22).trimEnd(), '7');
  await page.close();
});

// WCAG's contrast ratio of two colours given as CSS rgb() texts.
function contrast(a, b) {
  const luminance = (text) => {
    const [r, g, bl] = text.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number).map((c) => {
      const v = c / 255;
      return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

test('the About text and its licence links are reachable by keyboard and readable on the page\'s dark ground', async () => {
  const page = await openPage(session);
  await press(page, 'Control+Shift+KeyL');
  let at = '';
  for (let i = 0; i < 30 && at !== 'About'; ++i) {
    await page.keyboard.press('Tab');
    at = await focused(page);
  }
  assert.equal(at, 'About');
  await page.keyboard.press('Enter');
  const links = await page.$$eval('#about a', (all) => all.map((a) => ({
    href: a.getAttribute('href'), colour: getComputedStyle(a).color, ground: getComputedStyle(document.body).backgroundColor,
    shown: a.getBoundingClientRect().height > 0,
  })));
  assert.deepEqual(links.map((l) => l.href), ['LICENSE.txt', 'font-licence.txt']);
  for (const link of links) {
    assert.ok(link.shown, `${link.href} shown`);
    assert.ok(contrast(link.colour, link.ground) >= 4.5, `${link.href}: ${link.colour} on ${link.ground}, contrast ${contrast(link.colour, link.ground).toFixed(2)}`);
  }
  for (const { href } of links) {
    const response = await page.evaluate(async (h) => { const r = await fetch(h); return { status: r.status, text: await r.text() }; }, href);
    assert.equal(response.status, 200, href);
  }
  await page.close();
});

// The design panel's line for screen readers, once it has said something.
const news = (page) => page.waitForFunction(() => document.getElementById('design-news').textContent)
  .then(() => page.$eval('#design-news', (e) => e.textContent));

test('the design panel: each field is named by its label, and says that an answer came in a line', async () => {
  const page = await openPanel(session);
  assert.equal(await news(page), 'The design mode is ready: a band, a band plan and the equaliser, each with its answer.');
  const fields = await page.$$eval('#design form input:not([type=range]), #design form select, #design form button',
    (all) => all.map((e) => ({ id: `#${e.form.id} ${e.name ? `[name=${e.name}]` : 'button'}`, label: (e.closest('label')?.firstChild.textContent ?? e.textContent).trim() })));
  assert.equal(fields.length, 26);  // with the fit's file, its two boxes and its button; the parts-and-schematic button and channels; the supply
  for (const { id, label } of fields) {
    const node = await nodeOf(page, id);
    assert.ok(node.name.startsWith(label), `${id}: "${node.name}" starts with its label "${label}"`);
  }
  const said = await nodes(page);
  assert.ok(said.some((n) => n.role === 'status' && n.name === '' && JSON.stringify(n).includes('The design mode is ready')), 'a status in the tree');
  // Each answer asked for is said by its first line, never the table.
  await page.evaluate(() => { document.getElementById('design-news').textContent = ''; });
  await submit(page, 'design-band', { freq: '2k' });
  assert.equal(await news(page), 'Answer: Band at 2 kHz, Q 3, R1 1 kΩ, R2 100 kΩ.');
  await page.evaluate(() => { document.getElementById('design-news').textContent = ''; });
  await page.select('#design-eq select[name="bands"]', 'third');
  assert.equal(await news(page), 'Response drawn, 31 sliders: Third-octave bands of ISO 266: Q 4.318 (1/3 octave), R1 1 kΩ, R2 100 kΩ, parts from E24.');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('a refused value: its message is an alert, and its field is marked and described by it until an answer comes', async () => {
  const page = await openPanel(session);
  // form, the values refused, the fields marked, the message, the values that mend it
  const cases = [
    ['design-band', { freq: 'abc' }, ['freq'], /^gyrator design: -f 'abc': expected a frequency above zero/, { freq: '1k' }],
    ['design-band', { r1: '100k', r2: '1k' }, ['r2'], /--r2 '1k': expected R2 above R1/, { r1: '1k', r2: '100k' }],
    ['design-band', { q: '0', series: 'E7' }, ['q'], /-q '0'/, { q: '2', series: 'E24' }],
    // A warning is said but marks nothing; with a refusal after it, the refusal's field is marked.
    ['design-band', { freq: '5' }, [], /warning: -f '5' is 5 Hz, far below/, { freq: '1k' }],
    ['design-band', { freq: '5', r1: '1x' }, ['r1'], /--r1 '1x': expected a resistance/, { freq: '1k', r1: '1k' }],
    ['design-plan', { bands: 'foo' }, ['bands'], /'foo': expected octave, third or a frequency/, { bands: 'third' }],
    ['design-plan', { bands: '60 250' }, ['q', 'octaves'], /a list of frequencies needs -q Q or --octaves N/, { bands: '60 250', q: '2' }],
    ['design-plan', { q: '2', octaves: '1' }, ['q', 'octaves'], /options '-q' and '-b' exclude each other/, { q: '', octaves: '1' }],
    ['design-eq', { range: '200' }, ['range'], /--range '200': expected a boost and cut in dB above zero/, { range: '12' }],
  ];
  for (const [form, refused, marked, message, mended] of cases) {
    const where = `${form} ${JSON.stringify(refused)}`;
    await submit(page, form, refused);
    const names = await page.$$eval(`#${form} [name]:not([type=range])`, (all) => all.map((e) => e.name));
    for (const name of names) {
      const node = await nodeOf(page, `#${form} [name=${name}]`);
      if (marked.includes(name)) {
        assert.equal(node.invalid, 'true', `${where}: ${name} marked`);
        assert.match(node.description, message, `${where}: ${name} described by the message`);
      } else {
        assert.equal(node.invalid, undefined, `${where}: ${name} not marked`);
      }
    }
    const alerts = flatten(await nodeOf(page, `#${form}`)).filter((n) => n.role === 'alert');
    assert.equal(alerts.length, 1, `${where}: an alert`);
    const text = flatten(alerts[0]).filter((n) => n.role === 'StaticText').map((n) => n.name).join('');
    assert.match(text, message, `${where}: the alert says the message`);
    await submit(page, form, mended);
    for (const name of marked) {
      const node = await nodeOf(page, `#${form} [name=${name}]`);
      assert.equal(node.invalid, undefined, `${where}: ${name} no longer marked once mended`);
      assert.doesNotMatch(node.description || '', message, `${where}: ${name} no longer described by the message`);
    }
    assert.equal(flatten(await nodeOf(page, `#${form}`)).filter((n) => n.role === 'alert').length, 0, `${where}: the alert gone`);
  }
  await page.close();
});

test('the equaliser\'s sliders: named by their band, their travel said as they move by keyboard, the command following', async () => {
  const page = await openPanel(session);
  const sliders = (await nodes(page)).filter((n) => n.role === 'slider');
  assert.deepEqual(sliders.map((n) => n.name),
    ['31.5 Hz', '63 Hz', '125 Hz', '250 Hz', '500 Hz', '1 kHz', '2 kHz', '4 kHz', '8 kHz', '16 kHz']);
  assert.ok(sliders.every((n) => n.orientation === 'vertical' && n.valuemin === 0 && n.valuemax === 1 && n.value === 0.5));
  const group = (await nodes(page)).find((n) => n.role === 'group' && n.name.startsWith('The sliders'));
  assert.equal(group.name, 'The sliders: 0% of travel full cut, 50% flat, 100% full boost');
  const oneK = '#design-eq .sliders input[data-band="1000"]';
  await page.focus(oneK);
  // keys pressed, the travel then, what the slider says, the --set of the command line
  const moves = [
    [[], 0.5, '50% of travel: flat', 'flat'],
    [['ArrowUp'], 0.55, '55% of travel: boost side', '1000=0.55'],
    [['PageUp'], 0.65, '65% of travel: boost side', '1000=0.65'],
    [['End'], 1, '100% of travel: full boost', '1000=1'],
    [['ArrowDown', 'ArrowDown'], 0.9, '90% of travel: boost side', '1000=0.9'],
    [['Home'], 0, '0% of travel: full cut', '1000=0'],
    [['ArrowUp', 'ArrowUp', 'ArrowRight', 'ArrowRight'], 0.2, '20% of travel: cut side', '1000=0.2'],
    [['PageUp', 'PageUp', 'PageUp'], 0.5, '50% of travel: flat', 'flat'],
  ];
  for (const [keys, travel, says, setting] of moves) {
    for (const key of keys) await page.keyboard.press(key);
    await page.waitForFunction((s) => document.querySelector('#design-eq .command').textContent.endsWith(`--set ${s}`), {}, setting);
    const node = await nodeOf(page, oneK);
    assert.ok(node.focused && Math.abs(node.value - travel) < 1e-6, `${keys}: ${node.value}`);
    // Chromium keeps aria-valuetext out of the tree it shows DevTools, so it is read from the element.
    assert.equal(await page.$eval(oneK, (e) => e.getAttribute('aria-valuetext')), says, `${keys}`);
  }
  await page.close();
});

test('the response picture: its axes and curves as its name, its heading as its description, following the sliders', async () => {
  const page = await openPanel(session);
  const picture = async () => {
    await page.waitForFunction(() => !document.querySelector('#design-eq img').hidden);
    const node = (await nodes(page)).find((n) => n.role === 'image');
    return [node.name, node.description];
  };
  const heading = 'Octave bands of ISO 266: Q 1.414 (1 octave), R1 1 kΩ, R2 100 kΩ';
  const stage = 'Stage: RIN 3.3 kΩ, RFB 3.3 kΩ, pots 10 kΩ linear, ideal op-amps';
  // what changes, the name and the description then
  const cases = [
    [null, 'The equaliser\'s response, gain from -4 dB to +4 dB over 20 Hz to 20 kHz: solid line, flat, ideal parts; dashed line, flat, E24 parts',
      `${heading}, parts from E24. ${stage}`],
    [{ slider: '1000', value: '1' }, 'The equaliser\'s response, gain from -4 dB to +10 dB over 20 Hz to 20 kHz: solid line, 1 kHz boost, ideal parts; dashed line, 1 kHz boost, E24 parts',
      `${heading}, parts from E24. ${stage}`],
    // Drawn again for other parts: the sliders start flat.
    [{ series: '' }, 'The equaliser\'s response, gain from -4 dB to +4 dB over 20 Hz to 20 kHz: solid line, flat', `${heading}. ${stage}`],
    [{ slider: '63', value: '0.2' }, /^The equaliser's response, gain from -\d+ dB to \+\d+ dB over 20 Hz to 20 kHz: solid line, 63 Hz at 20%$/, `${heading}. ${stage}`],
  ];
  for (const [change, name, description] of cases) {
    if (change?.slider) {
      await page.$eval(`#design-eq .sliders input[data-band="${change.slider}"]`, (e, v) => { e.value = v; e.dispatchEvent(new Event('input', { bubbles: true })); }, change.value);
      await page.waitForFunction((b) => document.querySelector('#design-eq .command').textContent.includes(`${b}=`), {}, change.slider);
    } else if (change) {
      await submit(page, 'design-eq', change);
    }
    const [shownName, shownDescription] = await picture();
    if (typeof name === 'string') assert.equal(shownName, name);
    else assert.match(shownName, name);
    assert.equal(shownDescription, description);
  }
  await page.close();
});

test('a design module that cannot be loaded: each form\'s alert says so, no field is marked, and nothing is left saying "Loading"', async () => {
  const page = await session.browser.newPage();
  await page.setViewport({ width: 1200, height: 900 });
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    if (request.url().endsWith('/gyrator-design.js')) request.respond({ status: 404, body: '' });
    else request.continue();
  });
  await page.goto(session.url);
  await page.waitForFunction(() => window.gyrator && window.gyrator.firstScreenAt() !== null);
  await page.click('#design summary');
  await page.waitForFunction(() => [...document.querySelectorAll('#design .message')].every((m) => !m.hidden));
  await new Promise((resolve) => setTimeout(resolve, 100));
  for (const form of ['design-band', 'design-plan', 'design-eq']) {
    const all = flatten(await nodeOf(page, `#${form}`));
    const alert = all.find((n) => n.role === 'alert');
    assert.match(flatten(alert).map((n) => n.name).join(''), /^The design mode could not be loaded \(.*\): reload the page\.$/, form);
    assert.ok(!all.some((n) => n.invalid), `${form}: no field marked`);
  }
  assert.equal(await page.$eval('#design-news', (e) => e.textContent), '');
  await page.close();
});
