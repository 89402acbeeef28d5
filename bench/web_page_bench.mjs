// The web page's figures, each beside its goal (PASS or FAIL): the size of
// what a browser loads, the time to the first screen, the time from a key
// to the screen, how a long paste shares the page, and the work the page does
// while it waits for a key.
//   node bench/web_page_bench.mjs      (after web/build.sh; bench/run-all.sh runs it)
import { appendFileSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { idle, openBrowser, openPage, openPanel, siteRoot } from '../web/tests/browser.mjs';

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
// Each figure also goes to the file GYRATOR_BENCH_TABLE names, as bench/report.hpp
// writes it (tab-separated), for the tables of docs/performance.md.
function record(name, figure, goal, status) {
  if (process.env.GYRATOR_BENCH_TABLE) appendFileSync(process.env.GYRATOR_BENCH_TABLE, `${name}\t${figure}\t\t${goal}\t${status}\n`);
}
function report(ok, name, figure, goal) {
  console.log(`${ok ? 'PASS' : 'FAIL'}  ${name.padEnd(50)} ${figure.padEnd(36)} goal ${goal}`);
  record(name, figure, goal, ok ? 'PASS' : 'FAIL');
}
// A figure that has no goal of its own.
function note(name, figure) {
  console.log(`      ${name}: ${figure}`);
  record(name, figure, '', '');
}

// The files of the site that a first load of the page fetches, up to its first screen.
async function filesOfFirstLoad(session) {
  const page = await session.browser.newPage();
  await page.setCacheEnabled(false);
  const files = new Set();
  page.on('response', (response) => {
    if (response.ok() && response.url().startsWith(session.origin)) files.add(new URL(response.url()).pathname.slice(1) || 'index.html');
  });
  await page.goto(session.url);
  await page.waitForFunction(() => window.gyrator && window.gyrator.firstScreenAt() !== null);
  await idle(page);
  await page.close();
  return [...files].sort();
}

// The CPU time (user and system, in ms) of a process and all its descendants.
function treeCpuMs(rootPid) {
  const tick = 1000 / 100;  // USER_HZ
  const children = new Map();
  const cpu = new Map();
  for (const entry of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const parent = Number(fields[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
      cpu.set(Number(entry), (Number(fields[11]) + Number(fields[12])) * tick);
    } catch { /* gone meanwhile */ }
  }
  let total = 0;
  const stack = [rootPid];
  while (stack.length) {
    const pid = stack.pop();
    total += cpu.get(pid) || 0;
    stack.push(...(children.get(pid) || []));
  }
  return total;
}

const session = await openBrowser();
try {
  // What a browser loads to run the calculator: the files the page itself
  // asks for, the HTML counted apart.
  const loaded = await filesOfFirstLoad(session);
  const files = loaded.filter((name) => name !== 'index.html');
  const bytes = files.reduce((sum, name) => sum + statSync(join(siteRoot, name)).size, 0);
  const html = statSync(join(siteRoot, 'index.html')).size;
  report(bytes <= 400 * 1024, '.wasm and scripts, uncompressed',
    `${(bytes / 1024).toFixed(1)} KiB (+ ${(html / 1024).toFixed(1)} KiB HTML)`, '<= 400 KB');
  // Sent as the build compressed them (Brotli), as browsers that take it get them.
  const brotli = files.reduce((sum, name) => sum + statSync(join(siteRoot, `${name}.br`)).size, 0);
  const htmlBrotli = statSync(join(siteRoot, 'index.html.br')).size;
  report(brotli <= 100 * 1024, '.wasm and scripts, Brotli-compressed',
    `${(brotli / 1024).toFixed(1)} KiB (+ ${(htmlBrotli / 1024).toFixed(1)} KiB HTML)`, '<= 100 KB');
  note('Files of the first load', `${loaded.length}: ${loaded.join(', ')}`);
  const design = ['gyrator-design.wasm', 'gyrator-design.js'].reduce((sum, name) => sum + statSync(join(siteRoot, `${name}.br`)).size, 0);
  note("The design panel's module, loaded when the panel is first opened", `${(design / 1024).toFixed(1)} KiB Brotli-compressed`);

  // From the start of navigation to the first screen drawn, cache off.
  const firsts = [];
  for (let i = 0; i < 15; ++i) {
    const page = await session.browser.newPage();
    await page.setCacheEnabled(false);
    await page.goto(session.url);
    await page.waitForFunction(() => window.gyrator && window.gyrator.firstScreenAt() !== null);
    firsts.push(await page.evaluate(() => window.gyrator.firstScreenAt()));
    await page.close();
  }
  report(Math.max(...firsts) <= 300, 'Page load to the first screen (15 loads)',
    `median ${median(firsts).toFixed(0)} ms, max ${Math.max(...firsts).toFixed(0)} ms`, '<= 300 ms');

  // From a key event to its cells on the canvas: typed through the
  // browser's input pipeline, measured in the page from the event's time stamp.
  const page = await openPage(session);
  await page.evaluate(() => {
    window.keyTimes = [];
    document.addEventListener('keydown', (event) => {
      window.keyTimes.push({ at: event.timeStamp, task: true });
      const entry = window.keyTimes[window.keyTimes.length - 1];
      setTimeout(() => { entry.task = false; });
    }, { capture: true });
  });
  const delays = [];
  let sameTask = 0;
  for (let i = 0; i < 200; ++i) {
    const key = i % 2 === 0 ? '7' : 'Backspace';
    const before = await page.evaluate(() => window.gyrator.presentedAt());
    await page.keyboard.press(key);
    await idle(page);
    const { at, presented } = await page.evaluate(() => ({
      at: window.keyTimes[window.keyTimes.length - 1].at, presented: window.gyrator.presentedAt(),
    }));
    if (presented > before && presented >= at) {
      delays.push(presented - at);
      ++sameTask;
    }
  }
  const frame = 1000 / 60;
  report(sameTask === 200 && Math.max(...delays) < frame, 'Key event to its cells drawn (200 keys)',
    `median ${median(delays).toFixed(2)} ms, max ${Math.max(...delays).toFixed(2)} ms`, `< one frame (${frame.toFixed(1)} ms)`);

  // Long pastes: fed to the calculator in slices, one task each; the page's
  // longest task (Chrome reports those of 50 ms or more) and the time to the end.
  for (const [name, text] of [['200,000 characters at Q', '1'.repeat(200000)],
    ['200,000 characters, 33,334 calculations', '8\n\n\n\nY\n'.repeat(33334)]]) {
    const pastePage = await openPage(session);
    const result = await pastePage.evaluate((t) => new Promise((resolve) => {
      const long = [];
      new PerformanceObserver((list) => { for (const e of list.getEntries()) long.push(e.duration); }).observe({ type: 'longtask' });
      let frames = 0;
      const count = () => { ++frames; if (window.gyrator.keysQueued() > 0) requestAnimationFrame(count); };
      requestAnimationFrame(count);
      const data = new DataTransfer();
      data.setData('text/plain', t);
      const start = performance.now();
      document.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true }));
      window.gyrator.idle().then(() => {
        const total = performance.now() - start;
        setTimeout(() => resolve({ total, longest: Math.max(0, ...long), frames }), 100);  // late long-task entries
      });
    }), text);
    const longest = result.longest === 0 ? 'none of 50 ms' : `${result.longest.toFixed(0)} ms`;
    report(result.longest < 100, `Paste of ${name}`,
      `${(result.total / 1000).toFixed(2)} s, longest task ${longest}, ${result.frames} frames`, 'no task >= 100 ms');
    await pastePage.close();
  }

  // Bursts of key events: 5,000 handed to the page at once, through the
  // browser's input pipeline (sent without waiting for each) and as events
  // made in one task. The time to the last one handled, the longest task,
  // and how often the screen was painted meanwhile.
  for (const how of ['through the browser', 'in one task']) {
    const burstPage = await openPage(session);
    await burstPage.evaluate(() => {
      window.burst = { long: [], paints: 0 };
      new PerformanceObserver((list) => { for (const e of list.getEntries()) window.burst.long.push(e.duration); }).observe({ type: 'longtask' });
      new MutationObserver(() => { ++window.burst.paints; }).observe(document.getElementById('cursor'), { attributeFilter: ['class'] });
    });
    const keys = ['1', '2', 'Backspace', 'ArrowLeft', 'ArrowRight', '3', 'Home', 'End', '4', 'Delete'];
    const virtual = { Backspace: 8, ArrowLeft: 37, ArrowRight: 39, Home: 36, End: 35, Delete: 46 };
    const started = Date.now();
    if (how === 'in one task') {
      await burstPage.evaluate((list) => {
        for (let i = 0; i < 5000; ++i) {
          const key = list[i % list.length];
          document.dispatchEvent(new KeyboardEvent('keydown', { key, code: key.length === 1 ? `Digit${key}` : key, bubbles: true, cancelable: true }));
        }
      }, keys);
    } else {
      const client = await burstPage.createCDPSession();
      const sent = [];
      for (let i = 0; i < 5000; ++i) {
        const key = keys[i % keys.length];
        sent.push(client.send('Input.dispatchKeyEvent', key.length === 1
          ? { type: 'keyDown', key, code: `Digit${key}`, text: key, windowsVirtualKeyCode: key.charCodeAt(0) }
          : { type: 'rawKeyDown', key, code: key, windowsVirtualKeyCode: virtual[key] }));
      }
      await Promise.all(sent);
    }
    await idle(burstPage);
    const total = Date.now() - started;
    await new Promise((resolve) => setTimeout(resolve, 100));  // late long-task entries
    const { long, paints } = await burstPage.evaluate(() => window.burst);
    const longest = long.length === 0 ? 'none of 50 ms' : `${Math.max(...long).toFixed(0)} ms`;
    report(total < 1000 && paints >= 2, `5,000 key events at once, ${how}`, `${(total / 1000).toFixed(2)} s, longest task ${longest}, ${paints} paints`,
      '< 1 s, painted as it goes');
    await burstPage.close();
  }

  // Ten seconds of waiting for a key: the page's script time (Chrome's own
  // count) and the CPU time of the whole browser, blinking cursor included.
  const client = await page.createCDPSession();
  await client.send('Performance.enable');
  const metric = async () => Object.fromEntries((await client.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  const pid = session.browser.process().pid;
  const wait = async (settle) => {
    await new Promise((resolve) => setTimeout(resolve, settle));
    const cpuBefore = treeCpuMs(pid);
    const before = await metric();
    await new Promise((resolve) => setTimeout(resolve, 10000));
    const after = await metric();
    return {
      script: (after.ScriptDuration - before.ScriptDuration) * 1000,
      task: (after.TaskDuration - before.TaskDuration) * 1000,
      cpu: treeCpuMs(pid) - cpuBefore,
    };
  };
  const percent = (ms) => `${(ms / 100).toFixed(1)}% of one core`;
  // The first ten seconds after the last key, while the cursor blinks.
  await page.keyboard.press('7');
  await idle(page);
  const blinking = await wait(0);
  // The ten seconds after those, once it has stopped.
  const waiting = await wait(500);
  report(blinking.script + waiting.script < 10, 'Script time while waiting for a key (20 s)',
    `${(blinking.script + waiting.script).toFixed(1)} ms`, 'none (< 10 ms)');
  // The same tab with a blank page, for what the browser and the machine cost
  // without it; measured once the old page's teardown is over (which costs
  // more than the page did while it waited).
  await page.goto('about:blank');
  const blank = await wait(5000);
  const extra = waiting.cpu - blank.cpu;
  report(extra < 100, 'Browser CPU time, 10-20 s after the last key', `${waiting.cpu.toFixed(0)} ms, blank page ${blank.cpu.toFixed(0)} ms`,
    'idle (< 1% of one core above a blank page)');
  note('The first 10 s after a key, while the cursor blinks',
    `the page's tasks ${blinking.task.toFixed(0)} ms, the whole browser ${blinking.cpu.toFixed(0)} ms of CPU (${percent(blinking.cpu)})`);

  // The design panel's equaliser with 31 bands: how long one slider's move
  // keeps the page from answering (the longest gap in a loop of messages,
  // from the move until its picture is drawn), and what the whole answer
  // takes when the sliders rest.
  const panel = await openPanel(session);
  await panel.select('#design-eq select[name="bands"]', 'third');
  await panel.waitForFunction(() => document.querySelectorAll('#design-eq .sliders input').length === 31);
  await panel.waitForFunction(() => document.querySelector('#design-eq .command').textContent.includes('third'));
  const moves = [];
  const rests = [];
  for (const [i, value] of ['0.85', '0.2', '0.65', '0.95', '0.1'].entries()) {
    const { move, rest } = await panel.evaluate((index, to) => new Promise((resolve) => {
      const image = document.querySelector('#design-eq img');
      const command = document.querySelector('#design-eq .command');
      const slider = document.querySelectorAll('#design-eq .sliders input')[index];
      const channel = new MessageChannel();
      let last = performance.now();
      let longest = 0;
      let move = null;
      let drawn = false;
      channel.port1.onmessage = () => {
        const now = performance.now();
        longest = Math.max(longest, now - last);
        last = now;
        if (drawn && move === null) { move = longest; longest = 0; }
        if (move !== null && command.textContent.includes(`=${to}`)) resolve({ move, rest: longest });
        else channel.port2.postMessage(0);
      };
      new MutationObserver((changes, observer) => { observer.disconnect(); drawn = true; }).observe(image, { attributeFilter: ['src'] });
      slider.value = to;
      slider.dispatchEvent(new Event('input', { bubbles: true }));
      channel.port2.postMessage(0);
    }), 3 + 5 * i, value);
    moves.push(move);
    rests.push(rest);
  }
  report(Math.max(...moves) <= 50, 'A slider\'s move in the design panel, 31 bands (5)', `median ${median(moves).toFixed(0)} ms, max ${Math.max(...moves).toFixed(0)} ms blocked`,
    '<= 50 ms');
  note('The whole answer, with every band\'s figures, once the sliders rest', `median ${median(rests).toFixed(0)} ms`);
  await panel.close();
} finally {
  await session.close();
}
