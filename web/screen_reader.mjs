// What screen readers are told of the screen: its whole text, kept up to
// date to read at will, and what changed on it, said as it comes (a live
// region).

import { ROWS } from './screen.mjs';

// The line drawing, which readers spell out a character at a time (the
// circuit's lines on the first screen).
const DRAWING = /[\u2500-\u259f]/g;
// A text of the screen apart from the others (two blanks or more between
// them) made only of the strokes of a drawing: the op-amp's slashes and its
// inputs, an underline of tildes.
const STROKES = /^[/\\<>|+\-~_]+( [/\\<>|+\-~_]+)*$/;

// A row as a reader is told it: its texts one blank apart, without the
// line drawing, the strokes and the runs of blanks between them.
function spoken(text) {
  return text.replace(DRAWING, ' ').split(/[ \u00a0]{2,}/).map((part) => part.trim())
    .filter((part) => part !== '' && !STROKES.test(part)).join(' ');
}

//   textBox: the screen's whole text; newsBox: the live region
//   lines(): the screen's rows as text
export function screenReader(textBox, newsBox, lines) {
  // What a screen reader is told: the part of each row that changed since
  // it was last told, from the row's start to the last character that
  // changed (the line being edited, a result, a message), not the screen;
  // without the drawing. The screen's text keeps it.
  let told = Array(ROWS).fill('');
  function news(now) {
    const changed = [];
    for (let row = 0; row < ROWS; ++row) {
      const line = now[row];
      const before = told[row];
      if (line === before) continue;
      let last = Math.max(line.length, before.length) - 1;
      while (last >= 0 && line[last] === before[last]) --last;
      const text = spoken(line.slice(0, last + 1));
      if (text !== '') changed.push(text);
    }
    told = now;
    return changed.join('\n');
  }

  // The screen as it is now: its text, and what changed, if anything did.
  function tell() {
    const now = lines();
    textBox.textContent = now.join('\n');
    const text = news(now);
    if (text !== '') newsBox.textContent = text;
  }

  // Something said that the screen does not show.
  function say(text) {
    newsBox.textContent = text;
  }

  return { tell, say };
}
