// Keys wait in the queue until the calculator takes them, as type-ahead
// does on the console: the calculator asks whether a key is waiting, so
// pasted characters and keys typed while it was busy are entered in groups.
// It takes keys straight from the queue, in the same task, up to a slice;
// then the screen is drawn and the rest follows in a task of its own, so
// that a long paste never holds up the page.
//
// The slice holds for key events too: a burst of them that the browser
// hands over in one task (thousands of keys typed or sent at once) is
// type-ahead after its first slice, entered in slices of their own, with
// the screen painted between them.
//
// Nothing here runs while the calculator waits for a key: it is woken by
// the key itself.

const SLICE = 256;

export function keyQueue() {
  let queue = [];
  let head = 0;            // the next key of the queue
  let sliceLeft = SLICE;   // keys the calculator may still take in this task
  let sliceWaits = false;  // the next slice's task is queued
  let inTask = false;      // the calculator has run in this task (its end is queued)
  let paintsInTask = 0;
  let waiter = null;       // the calculator's wake-up while it waits for a key
  let running = false;
  let idleWaiters = [];

  const keysQueued = () => queue.length - head;
  function takeKey() {
    const key = queue[head++];
    if (head === queue.length) clear();
    return key;
  }
  function clear() {
    queue = [];
    head = 0;
  }
  function wakeWith(key) {
    const wake = waiter;
    waiter = null;
    wake(key);
  }

  // One channel, so that a task's end always comes before the next slice.
  const tasks = new MessageChannel();
  tasks.port1.onmessage = (message) => {
    if (message.data === 'end') {
      inTask = false;
      return;
    }
    sliceWaits = false;
    if (!waiter || keysQueued() === 0) return;
    beginTask();
    --sliceLeft;
    wakeWith(takeKey());
  };
  // The first run of the calculator in a task: a new slice, and a note when the task is over.
  function beginTask() {
    if (inTask) return;
    inTask = true;
    sliceLeft = SLICE;
    paintsInTask = 0;
    tasks.port2.postMessage('end');
  }
  function queueSlice() {
    sliceWaits = true;
    tasks.port2.postMessage('slice');
  }

  function settleIdle() {
    const waiting = idleWaiters;
    idleWaiters = [];
    for (const resolve of waiting) resolve();
  }

  function pushKeys(keys) {
    if (!running) return;
    for (const key of keys) queue.push(key);
    if (!waiter || sliceWaits || keysQueued() === 0) return;
    beginTask();
    if (sliceLeft === 0) {
      queueSlice();
      return;
    }
    --sliceLeft;
    wakeWith(takeKey());
  }

  // The calculator asks for a key (page_entry.cpp): one at once while the
  // slice lasts, else it waits for one, or for the next slice's task.
  function nextKey(wakeUp) {
    if (keysQueued() > 0 && sliceLeft > 0) {
      --sliceLeft;
      wakeUp(takeKey());
      return;
    }
    waiter = wakeUp;
    if (keysQueued() === 0) {
      settleIdle();
    } else {
      queueSlice();
    }
  }

  return {
    push: (key) => pushKeys([key]),
    pushKeys,
    nextKey,
    keyWaiting: () => keysQueued() > 0,
    // The calculator is about to give control back: no key queued, or the slice used up.
    willWait: () => keysQueued() === 0 || sliceLeft === 0,
    keysQueued,
    clear,
    // A run begins, and ends (or stops where it stands); at its end whoever
    // waits for the calculator to be idle is told.
    begin() {
      running = true;
      clear();
    },
    stop() {
      running = false;
      waiter = null;
    },
    settleIdle,
    running: () => running,
    // Whether a screen shown now is painted at once: the first of a task,
    // or one outside the calculator's tasks; the others wait for the next frame.
    paintsAtOnce: () => paintsInTask++ === 0 || !inTask,
    // Resolves when the calculator waits for a key with none queued, or has ended.
    idle: () => new Promise((resolve) => {
      if (!running || (waiter && keysQueued() === 0)) resolve();
      else idleWaiters.push(resolve);
    }),
  };
}
