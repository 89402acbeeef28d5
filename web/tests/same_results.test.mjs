// The page computes what the program computes, to the last digit: a few
// hundred random value sets typed into the page and piped into the native
// program (build/gyrator, batch mode) give the same result lines.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { idle, openBrowser, openPage, paste, press, repoRoot, screenText } from './browser.mjs';

const native = process.env.GYRATOR_NATIVE || join(repoRoot, 'build', 'gyrator');
const SETS = 300;

let session;
before(async () => { session = await openBrowser(); });
after(async () => { await session.close(); });

// A small seeded generator, so that a failure can be run again as it was.
function generator(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// A value as someone might type it: plain, with a point, with an exponent
// (E or D), negative, zero, blank (keeps the default), with spaces around.
function valueText(random) {
  const digits = (n) => Array.from({ length: n }, () => Math.floor(random() * 10)).join('');
  const mantissa = () => {
    const whole = digits(1 + Math.floor(random() * 5)).replace(/^0+(?=\d)/, '');
    return random() < 0.5 ? whole : `${whole}.${digits(1 + Math.floor(random() * 8))}`;
  };
  const kind = random();
  if (kind < 0.05) return '';
  if (kind < 0.08) return '0';
  if (kind < 0.12) return `-${mantissa()}`;
  if (kind < 0.18) return `.${digits(1 + Math.floor(random() * 6))}`;
  if (kind < 0.40) {
    const exponent = Math.floor(random() * 600) - 300;
    return `${mantissa()}${random() < 0.5 ? 'e' : 'D'}${exponent}`;
  }
  if (kind < 0.45) return `  ${mantissa()} `;
  return mantissa();
}

const RESULT = /^ {2}(C1 =|C2 =|Inductance of Gyrator =|Invalid Value Entered)/;

function nativeResults(sets) {
  const keys = sets.map((set) => set.map((v) => `${v}\r`).join('')).join('Y\r') + 'N\r';
  const run = spawnSync(native, [], { input: Buffer.from(keys, 'latin1'), maxBuffer: 64 << 20 });
  assert.equal(run.status, 0, `the native program ended with ${run.status}: ${run.stderr}`);
  const lines = run.stdout.toString('latin1').split('\r\n').filter((line) => RESULT.test(line));
  // Each pass gives three result lines or the one message.
  const passes = [];
  for (let i = 0; i < lines.length;) {
    const count = lines[i].startsWith('  Invalid') ? 1 : 3;
    passes.push(lines.slice(i, i + count));
    i += count;
  }
  return passes;
}

test(`${SETS} random value sets give the native program's result lines`, async () => {
  assert.ok(existsSync(native), `${native} is built first (scripts/test-all.sh does)`);
  const random = generator(0x6779);
  const sets = Array.from({ length: SETS }, () => [valueText(random), valueText(random), valueText(random), valueText(random)]);
  const expected = nativeResults(sets);
  assert.equal(expected.length, SETS);

  const page = await openPage(session);
  let invalid = 0;
  for (const [i, set] of sets.entries()) {
    await page.evaluate((text) => window.gyrator.typeText(text), set.map((v) => `${v}\n`).join(''));
    await idle(page);
    const rows = (await screenText(page)).filter((row) => RESULT.test(row));
    const want = expected[i];
    assert.equal(rows.length, want.length, `set ${i} ${JSON.stringify(set)}`);
    // The circuit begins in column 45: a shorter line has blanks up to it.
    rows.forEach((row, k) => {
      const line = want[k];
      assert.equal(row.slice(0, line.length), line, `set ${i} ${JSON.stringify(set)}`);
      if (line.length < 44) assert.equal(row.slice(line.length, 44).trim(), '', `set ${i}`);
    });
    if (want[0].startsWith('  Invalid')) ++invalid;
    await page.evaluate(() => window.gyrator.typeText('Y\n'));
    await idle(page);
  }
  // Both kinds of pass were compared, not only one.
  assert.ok(invalid > 10 && invalid < SETS - 100, `${invalid} invalid of ${SETS}`);
  await page.close();
});

// Pasted keys are type-ahead, as in a terminal: the editor takes them in
// groups of up to 16, and a group that would make the line too long is refused
// whole; so a paste longer than the line leaves the same text as the same keys
// piped into the program.
test('a paste longer than the line leaves the text that the native program keeps from the same keys', async () => {
  const typed = '1'.repeat(300);
  const run = spawnSync(native, [], { input: `${typed}\r\r\r\rN\r` });
  const want = run.stdout.toString('latin1').split('\r\n').find((line) => line.startsWith('  C1 = '));
  assert.equal(want, '  C1 = 1.4323D-249nF');
  const page = await openPage(session);
  await paste(page, typed);
  await press(page, 'Enter', 'Enter', 'Enter', 'Enter');
  const rows = await screenText(page);
  assert.equal(rows.find((row) => row.startsWith('  C1 = ')).slice(0, want.length + 2), `${want}  `);
  await page.close();
});
