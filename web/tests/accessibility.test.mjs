// The page for screen readers and the keyboard, checked in Chromium's own
// accessibility tree: what the live region says, the screen's text
// alternative, and the key that leaves the calculator's keyboard.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { openBrowser, openPage, press, rowText, type } from './browser.mjs';

let session;
before(async () => { session = await openBrowser(); });
after(async () => { await session.close(); });

// The nodes of the accessibility tree, depth first.
async function nodes(page) {
  const all = [];
  const walk = (node) => {
    all.push(node);
    for (const child of node.children || []) walk(child);
  };
  walk(await page.accessibility.snapshot({ interestingOnly: false }));
  return all;
}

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
