// Figures of the page, not a test, measured in headless Chromium with `performance` marks:
// - its size as a browser loads it (uncompressed and gzipped);
// - a file chosen to its result painted, for curves.bin, curves.bas, curves.bas as a labelled
//   listing (curves.lbas, numbered by the page before it is encoded), a listing of 1,533 short
//   lines (about the most lines an image holds) and a 30 MB image of 6 million records;
// - the renderer's memory (all its processes, the worker's included) over an empty page;
// - the DOM after opening curves.bin: elements and nodes in the document, and the renderer's
//   node count before and after a garbage collection (nodes taken out of the page are counted
//   until one runs);
// - opening a different file each round (the examples in turn), as the figures above open the
//   same file again and again;
// - a keystroke in curves.bas to the character painted, three ways: the page's frame with it
//   done on the main thread (an animation frame and the task after it); the frame on the screen
//   whose pixels show it (the screencast: each frame drawn and timed by the compositor); and
//   Chromium's Event Timing of the key's events (the next paint, 8 ms steps; also with the
//   caret higher in the editor, see there), beside a contenteditable on an empty page measured
//   the same ways, the floor of each; then to the
//   result of the new text (colours, diagnostics, bytes, meter) painted; long tasks while a key
//   is held for 30 repeats, and whether the colours were ever blank meanwhile; the result and
//   the key held again in curves.lbas;
// - the module's start, in the page and under node.
// Usage: node web/bench/figures.mjs [ROUNDS]   (after cmake --build --preset wasm, npm ci in web/)
// The page is build/wasm/web, or VOSK_WEB_DIR (an installed share/vosk/web). With
// VOSK_FIGURES_TRACE=FILE, a Chromium trace of the keystrokes from file:// is written to FILE
// (for the Performance panel of DevTools, or chrome://tracing).
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';

import { browserMissing, launchBrowser, serve } from '../test/browser.mjs';
import { examplesDir, missing, webDir, workDir } from '../test/support.mjs';

const rounds = Number(process.argv[2] || 12);
const why = missing() || (await browserMissing());
if (why) {
  console.error(`figures: ${why}`);
  process.exit(1);
}
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const ms = (v) => `${v.toFixed(1)} ms`;
const mb = (v) => `${(v / 1e6).toFixed(1)} MB`;

// What index.html loads: itself, its style sheet and its two scripts (the worker runs from the
// text of one of them).
const files = ['index.html', 'style.css', 'page.js', 'vosk-worker.js'];
let raw = 0;
let gzipped = 0;
const rows = [];
for (const name of files) {
  const bytes = readFileSync(join(webDir, name));
  const packed = gzipSync(bytes, { level: 9 }).length;
  raw += bytes.length;
  gzipped += packed;
  rows.push(`| ${name} | ${bytes.length.toLocaleString('en')} | ${packed.toLocaleString('en')} |`);
}

// The inputs: 1,533 records of one body byte fill 7,666 bytes; 6 million records "10  a".
const lines = join(workDir, 'lines.bas');
writeFileSync(lines, Array.from({ length: 1533 }, (_, i) => `${i + 1} A\r\n`).join(''));
const records = 6_000_000;
const large = Buffer.alloc(7 + records * 5 + 1);
large.write('BF0', 0, 'latin1');
for (let i = 0, at = 7; i < records; i++, at += 5) {
  large[at] = 5; large[at + 1] = 10; large[at + 2] = 0; large[at + 3] = 0x61; large[at + 4] = 0x0D;
}
large[large.length - 1] = 1;
const largeFile = join(workDir, 'large.bin');
writeFileSync(largeFile, large);
// The module under node, for comparison: its first start in this process. It makes curves.bas
// a labelled listing, which the page numbers before it encodes.
const { createVosk } = await import(pathToFileURL(join(webDir, 'vosk.mjs')).href);
const nodeStart = performance.now();
const nodeVosk = await createVosk();
const nodeStartMs = performance.now() - nodeStart;
const curvesLabelled = join(workDir, 'curves.lbas');
writeFileSync(curvesLabelled, nodeVosk.label(readFileSync(join(examplesDir, 'curves.bas'))).output);
const inputs = [
  ['curves.bin', join(examplesDir, 'curves.bin'), rounds],
  ['curves.bas', join(examplesDir, 'curves.bas'), rounds],
  ['curves.lbas (labelled)', curvesLabelled, rounds],
  ['1,533-line listing', lines, rounds],
  ['30 MB image', largeFile, Math.min(rounds, 10)],
];

const { browser } = await launchBrowser();
const server = await serve(webDir);

// The renderer processes' resident memory, added up.
const cdp = await browser.newBrowserCDPSession();
const rendererMemory = async () => {
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  let total = 0;
  for (const p of processInfo.filter((q) => q.type === 'renderer')) {
    try {
      const status = readFileSync(`/proc/${p.id}/status`, 'utf8');
      total += Number(/VmRSS:\s+(\d+)/.exec(status)[1]) * 1024;
    } catch { /* gone meanwhile */ }
  }
  return total;
};
const settle = async (page, session) => {
  await session.send('HeapProfiler.collectGarbage');
  await page.waitForTimeout(400);
  await session.send('HeapProfiler.collectGarbage');
};

const results = async (page) => Number((await page.getAttribute('body', 'data-results')) || 0);
async function chooseAndTime(page, path) {
  const count = await results(page);
  await page.evaluate(() => performance.clearMarks('vosk-result-shown'));
  await page.setInputFiles('#file', path);
  await page.waitForFunction((n) => Number(document.body.dataset.results || 0) > n, count, { timeout: 120000 });
  // Painted: the frame after the result is in the page.
  return page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(() => {
    const chosen = performance.getEntriesByName('vosk-file-chosen').at(-1).startTime;
    resolve({
      shown: performance.getEntriesByName('vosk-result-shown').at(-1).startTime - chosen,
      painted: performance.now() - chosen,
    });
  }, 0))));
}

// The check in the page, in a browser of its own: the worker's time for the check of curves.bas
// as opened, and per keystroke that changes a target in it ("60 RESTORE 1000" to 10001 and
// back: a number token keeps its size, so the image stays full and the listing encodes; the
// target names no line, then one again), and each such keystroke from its keydown to the frame
// after the list of diagnostics changed (the editor's diagnostics go in the same update).
async function checkFigures(checkBrowser, url) {
  const context = await checkBrowser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForSelector('body[data-ready]');
  const opened = [];
  for (let i = 0; i < rounds; i++) {
    const count = await results(page);
    await page.setInputFiles('#file', join(examplesDir, 'curves.bas'));
    await page.waitForFunction((n) => Number(document.body.dataset.results || 0) > n, count, { timeout: 60000 });
    opened.push(await page.evaluate(() => window.voskPage.checkMilliseconds()));
  }
  await page.click('.cm-content');
  await page.evaluate(() => {
    const { view } = window.voskPage;
    const line = '60 RESTORE 1000';
    view.dispatch({ selection: { anchor: view.state.doc.toString().indexOf(line) + line.length } });
    window.checkTimes = [];
    const list = document.getElementById('diagnostics');
    document.addEventListener('keydown', (event) => {
      const down = event.timeStamp;
      const entry = { repainted: null, check: null };
      window.checkTimes.push(entry);
      const seen = new MutationObserver(() => {
        seen.disconnect();
        requestAnimationFrame(() => setTimeout(() => {
          entry.repainted = performance.now() - down;
          entry.check = window.voskPage.checkMilliseconds();
        }, 0));
      });
      seen.observe(list, { childList: true, subtree: true, characterData: true });
    }, true);
  });
  const keys = [];
  for (let i = 0; i < rounds; i++) {
    await page.keyboard.press(i % 2 === 0 ? '1' : 'Backspace');
    await page.waitForFunction(() => window.checkTimes.at(-1).repainted !== null, null, { timeout: 10000 });
    keys.push(await page.evaluate(() => window.checkTimes.at(-1)));
    await page.waitForTimeout(150);
  }
  const shown = await page.evaluate(() => document.getElementById('diagnostics').dataset.count);
  await context.close();
  if (shown !== '0') throw new Error('figures: curves.bas did not come back to no diagnostics');
  return { opened: median(opened), check: median(keys.map((k) => k.check)), repainted: median(keys.map((k) => k.repainted)) };
}

async function newPage(url) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  // A dialog (an unsaved-edits question of the page) is answered yes.
  page.on('dialog', (d) => d.accept());
  await page.goto(url);
  await page.waitForSelector('body[data-ready], body[data-state="ready"]');
  const session = await context.newCDPSession(page);
  await session.send('Performance.enable');
  return { context, page, session };
}

// Where the listing is typed into: the page's editor, whichever it is.
const editorSelector = '.cm-content, #listing-text';

// Every key pressed from now on, timed from its keydown: `painted` at the task after the next
// animation frame (the frame that holds the character, done on the main thread); `result` at
// the frame after the page's next result (seen as its count changes; `polled` looked for once
// a frame, as these figures had it first); `timing` Chromium's Event Timing of the key's events
// (from the keydown to the next paint after their handlers, in 8 ms steps; none when under 16);
// `caret` where the character goes on the screen, `epoch` the keydown in wall-clock time.
const watchKeys = () => {
  window.keyTimes = [];
  const timings = [];
  new PerformanceObserver((list) => { timings.push(...list.getEntries()); })
    .observe({ type: 'event', durationThreshold: 16 });
  window.eventTiming = (entry) => {
    const own = timings.filter((t) => Math.abs(t.startTime - entry.down) < 0.5 && t.name === 'keydown');
    const id = own.length ? own[0].interactionId : 0;
    const all = id ? timings.filter((t) => t.interactionId === id) : own;
    return all.length ? Math.max(...all.map((t) => t.duration)) : null;
  };
  document.addEventListener('keydown', (event) => {
    const down = event.timeStamp;
    const before = Number(document.body.dataset.results || 0);
    const selection = window.getSelection();
    const rect = selection.rangeCount ? selection.getRangeAt(0).getBoundingClientRect() : null;
    const entry = { down, epoch: performance.timeOrigin + down, painted: null, result: null, polled: null,
      caret: rect && { left: rect.left, top: rect.top, bottom: rect.bottom } };
    window.keyTimes.push(entry);
    requestAnimationFrame(() => setTimeout(() => { entry.painted = performance.now() - down; }, 0));
    const seen = new MutationObserver(() => {
      if (Number(document.body.dataset.results || 0) <= before) return;
      seen.disconnect();
      requestAnimationFrame(() => setTimeout(() => { entry.result = performance.now() - down; }, 0));
    });
    seen.observe(document.body, { attributes: true, attributeFilter: ['data-results'] });
    const wait = () => {
      if (Number(document.body.dataset.results || 0) > before) {
        requestAnimationFrame(() => setTimeout(() => { entry.polled = performance.now() - down; }, 0));
      } else requestAnimationFrame(wait);
    };
    requestAnimationFrame(wait);
  }, true);
};

// The frames drawn meanwhile, from the screencast of `session`: { time (wall clock, ms), data
// (a PNG, base64) }; stop() ends it and gives them.
async function screencast(session) {
  const frames = [];
  const onFrame = ({ data, metadata, sessionId }) => {
    frames.push({ time: metadata.timestamp * 1000, data });
    session.send('Page.screencastFrameAck', { sessionId }).catch(() => {});
  };
  session.on('Page.screencastFrame', onFrame);
  await session.send('Page.startScreencast', { format: 'png', everyNthFrame: 1 });
  return async () => {
    await session.send('Page.stopScreencast');
    session.off('Page.screencastFrame', onFrame);
    return frames;
  };
}

// For each key: the time from its keydown to the first frame whose pixels where the character
// goes (beside the caret before it, clear of the caret itself) differ from the last frame before
// the keydown; null where none does within 250 ms. The PNGs are read in a page of their own.
async function shownTimes(context, keys, frames) {
  const reader = await context.newPage();
  const times = [];
  for (const key of keys) {
    const before = frames.filter((f) => f.time < key.epoch).at(-1);
    const after = frames.filter((f) => f.time >= key.epoch && f.time < key.epoch + 250);
    if (!before || !key.caret || after.length === 0) { times.push(null); continue; }
    const box = { x: Math.round(key.caret.left) + 2, y: Math.round(key.caret.top) + 3, width: 4,
      height: Math.max(1, Math.round(key.caret.bottom - key.caret.top) - 6) };
    const first = await reader.evaluate(async ({ base, later, box }) => {
      const pixels = async (png) => {
        const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${png}`)).blob());
        const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        const g = canvas.getContext('2d');
        g.drawImage(bitmap, 0, 0);
        return g.getImageData(box.x, box.y, box.width, box.height).data;
      };
      const old = await pixels(base);
      for (let i = 0; i < later.length; i++) {
        const now = await pixels(later[i]);
        let diff = 0;
        for (let j = 0; j < now.length; j++) diff += Math.abs(now[j] - old[j]);
        if (diff > 200) return i;
      }
      return -1;
    }, { base: before.data, later: after.map((f) => f.data), box });
    times.push(first < 0 ? null : after[first].time - key.epoch);
  }
  await reader.close();
  return times;
}

const known = (values) => values.filter((v) => v !== null && v !== undefined);
// Event Timing: entries under 16 ms are not reported; such a key counts as 8 (its 8 ms step).
const timingMedian = (keys) => median(keys.map((k) => (k.timing === null ? 8 : k.timing)));

// Presses `rounds` keys, each once the page is idle again: their times, and the frames drawn
// meanwhile when `cast`.
async function pressKeys(page, session, { cast = false, result = true } = {}) {
  await page.evaluate(() => { window.keyTimes = []; });
  const stop = cast ? await screencast(session) : null;
  if (cast) await page.waitForTimeout(300);
  for (let i = 0; i < rounds; i++) {
    await page.keyboard.press('X');
    await page.waitForFunction((r) => {
      const k = window.keyTimes.at(-1);
      return k.painted !== null && (!r || (k.result !== null && k.polled !== null));
    }, result, { timeout: 10000 });
    // A pause that falls on a different part of the frame each time.
    await page.waitForTimeout(150 + ((i * 37) % 50));
  }
  const keys = await page.evaluate(() => window.keyTimes.map((k) => ({ ...k, timing: window.eventTiming(k) })));
  return { keys, frames: stop ? await stop() : [] };
}

// A contenteditable on an empty page, typed into at its end the same ways: the floor of each
// measure on this machine.
async function floor() {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  await page.setContent(`<div contenteditable style="font: 15px/1.5 monospace; height: 30rem; border: 1px solid">${
    Array.from({ length: 20 }, (_, i) => `<div>${(i + 1) * 10} PRINT ${i}</div>`).join('')}</div>`);
  await page.click('[contenteditable]');
  await page.keyboard.press('Control+End');
  await page.evaluate(watchKeys);
  const session = await context.newCDPSession(page);
  const plain = await pressKeys(page, session, { result: false });
  const cast = await pressKeys(page, session, { cast: true, result: false });
  const shown = await shownTimes(context, cast.keys, cast.frames);
  await context.close();
  return { painted: median(plain.keys.map((k) => k.painted)), timing: timingMedian(plain.keys), shown: median(known(shown)),
    missed: shown.length - known(shown).length };
}

// `path` opened (the edits of the keystrokes before given up), a new row begun at its end with
// `typed`, and the keys watched.
async function openAndType(page, path, typed) {
  await page.setInputFiles('#file', path);
  // The edits of the keystrokes before are given up.
  await page.waitForFunction((name) => document.getElementById('ask').open ||
    document.getElementById('file-line').textContent.startsWith(name), basename(path));
  if (await page.evaluate(() => document.getElementById('ask').open)) await page.click('#ask-yes');
  await page.waitForFunction((name) => document.getElementById('file-line').textContent.startsWith(name), basename(path));
  await page.click(editorSelector);
  await page.keyboard.press('Control+End');
  await page.keyboard.press('Enter');
  await page.keyboard.type(typed, { delay: 20 });
  await page.waitForTimeout(600);
  await page.evaluate(watchKeys);
}

// Keystrokes in curves.lbas: each to its result, and a key held.
async function labelledKeystrokes(page, session) {
  await openAndType(page, curvesLabelled, 'PRINT ');
  const plain = await pressKeys(page, session);
  return { result: median(plain.keys.map((k) => k.result)), held: await holdKey(page) };
}

// Keystrokes in curves.bas: the frame and its result, and a key held.
async function keystrokes(page, session, trace) {
  await openAndType(page, join(examplesDir, 'curves.bas'), '9999 PRINT ');
  const stopTrace = trace ? await tracing(session) : null;
  const plain = await pressKeys(page, session);
  if (stopTrace) await stopTrace(trace);
  const cast = await pressKeys(page, session, { cast: true });
  const shown = await shownTimes(page.context(), cast.keys, cast.frames);
  // Event Timing again with the caret eight lines up, away from the bottom of the window: typed
  // at the bottom of the scrolled page, this Chromium draws no frame for the keystroke alone
  // (its compositor finds no damage in it), and the next paint is the result's.
  for (let i = 0; i < 8; i++) await page.keyboard.press('ArrowUp');
  await page.keyboard.press('End');
  await page.waitForTimeout(300);
  const higher = await pressKeys(page, session);
  const held = await holdKey(page);
  const keys = plain.keys;
  return {
    painted: median(keys.map((k) => k.painted)),
    timing: timingMedian(keys),
    timingHigher: timingMedian(higher.keys),
    shown: median(known(shown)),
    missed: shown.length - known(shown).length,
    result: median(keys.map((k) => k.result)),
    polled: median(keys.map((k) => k.polled)),
    held,
  };
}

// A key held: 30 repeats 33 ms apart, each frame checked for colours in the editor.
async function holdKey(page) {
  await page.evaluate(() => {
    window.longTasks = [];
    new PerformanceObserver((list) => { for (const e of list.getEntries()) window.longTasks.push(e.duration); })
      .observe({ type: 'longtask', buffered: false });
    window.blankFrames = 0;
    window.frames = 0;
    window.watching = true;
    const look = () => {
      if (!window.watching) return;
      window.frames++;
      if (document.querySelectorAll('#editor .k-keyword').length === 0) window.blankFrames++;
      requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  });
  for (let i = 0; i < 30; i++) {
    await page.keyboard.press('Y');
    await page.waitForTimeout(33);
  }
  await page.waitForTimeout(800);
  return page.evaluate(() => {
    window.watching = false;
    return { longTasks: window.longTasks, blankFrames: window.blankFrames, frames: window.frames };
  });
}

// A Chromium trace from now on; the function it gives ends it and writes it to `file`.
async function tracing(session) {
  const events = [];
  const collect = ({ value }) => events.push(...value);
  session.on('Tracing.dataCollected', collect);
  await session.send('Tracing.start', { transferMode: 'ReportEvents', traceConfig: {
    includedCategories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'disabled-by-default-devtools.timeline.frame',
      'blink.user_timing', 'toplevel', 'v8.execute', 'input', 'latencyInfo', 'benchmark', 'cc', 'viz'] } });
  return async (file) => {
    const complete = new Promise((done) => session.once('Tracing.tracingComplete', done));
    await session.send('Tracing.end');
    await complete;
    session.off('Tracing.dataCollected', collect);
    writeFileSync(file, JSON.stringify({ traceEvents: events }));
  };
}

async function measure(url, trace = '') {
  const { context, page, session } = await newPage(url);
  const start = await page.evaluate(() => performance.measure('start', 'vosk-module-start', 'vosk-module-ready').duration);
  await settle(page, session);
  const empty = await rendererMemory();
  const times = {};
  const memory = {};
  let dom = null;
  for (const [label, path, n] of inputs) {
    const values = [];
    for (let i = 0; i < n; i++) values.push(await chooseAndTime(page, path));
    times[label] = { shown: median(values.map((v) => v.shown)), painted: median(values.map((v) => v.painted)) };
    if (label === 'curves.bin') {
      const nodeMetric = async () => (await session.send('Performance.getMetrics')).metrics.find((m) => m.name === 'Nodes').value;
      const before = await nodeMetric();
      await settle(page, session);
      dom = {
        elements: await page.evaluate(() => document.getElementsByTagName('*').length),
        inDocument: await page.evaluate(() => {
          let n = 0;
          const walker = document.createTreeWalker(document, NodeFilter.SHOW_ALL);
          while (walker.nextNode()) n++;
          return n;
        }),
        nodes: before,
        collected: await nodeMetric(),
      };
    }
    if (label === 'curves.bin' || label === '30 MB image') {
      await settle(page, session);
      memory[label] = (await rendererMemory()) - empty;
    }
  }
  // A different file each round.
  const others = [];
  const names = readdirSync(examplesDir).filter((f) => /\.(bas|bin)$/.test(f)).sort();
  for (let i = 0; i < Math.max(rounds, names.length); i++) others.push(await chooseAndTime(page, join(examplesDir, names[i % names.length])));
  times.others = { shown: median(others.map((v) => v.shown)), painted: median(others.map((v) => v.painted)) };
  const keys = await keystrokes(page, session, trace);
  const labelledKeys = await labelledKeystrokes(page, session);
  await context.close();
  return { start, times, memory, dom, keys, labelledKeys };
}

const local = await measure(pathToFileURL(join(webDir, 'index.html')).href, process.env.VOSK_FIGURES_TRACE || '');
const served = await measure(server.url);
const bare = await floor();
await server.close();
await browser.close();


console.log(`Page size: ${raw.toLocaleString('en')} bytes, ${gzipped.toLocaleString('en')} gzipped (level 9)\n`);
console.log('| file | bytes | gzipped |\n|---|---|---|');
console.log(rows.join('\n'));
console.log(`\nMedians of ${rounds} rounds (10 for the 30 MB image), Chromium headless, 1280×900:\n`);
console.log('| | file:// | http://127.0.0.1 |\n|---|---|---|');
for (const [label] of inputs) {
  console.log(`| ${label}: chosen to result shown / painted | ${ms(local.times[label].shown)} / ${ms(local.times[label].painted)} | ${ms(served.times[label].shown)} / ${ms(served.times[label].painted)} |`);
}
console.log(`| a different example each round: chosen to result shown / painted | ${ms(local.times.others.shown)} / ${ms(local.times.others.painted)} | ${ms(served.times.others.shown)} / ${ms(served.times.others.painted)} |`);
for (const label of ['curves.bin', '30 MB image']) {
  console.log(`| renderer memory over an empty page, after ${label} | ${mb(local.memory[label])} | ${mb(served.memory[label])} |`);
}
const domText = (d) => `${d.elements} / ${d.inDocument} / ${d.nodes} / ${d.collected}`;
console.log(`| DOM after curves.bin: elements / nodes in the document / renderer's nodes, before / after a collection | ${domText(local.dom)} | ${domText(served.dom)} |`);
const shownText = (k) => `${ms(k.shown)}${k.missed ? ` (${k.missed} not seen)` : ''}`;
console.log(`| keystroke in curves.bas to the character painted: the frame done on the main thread | ${ms(local.keys.painted)} | ${ms(served.keys.painted)} |`);
console.log(`| ... the frame on the screen that shows it (screencast) | ${shownText(local.keys)} | ${shownText(served.keys)} |`);
console.log(`| ... Event Timing's next paint of the key (8 ms steps) | ${ms(local.keys.timing)} | ${ms(served.keys.timing)} |`);
console.log(`| ... the same with the caret eight lines up | ${ms(local.keys.timingHigher)} | ${ms(served.keys.timingHigher)} |`);
console.log(`| the floor: a contenteditable on an empty page, the same three ways | ${ms(bare.painted)} / ${shownText(bare)} / ${ms(bare.timing)} | |`);
console.log(`| keystroke to its result (colours, diagnostics, bytes, meter) painted | ${ms(local.keys.result)} | ${ms(served.keys.result)} |`);
console.log(`| ... the result looked for once a frame, as these figures had it first | ${ms(local.keys.polled)} | ${ms(served.keys.polled)} |`);
const heldText = (h) => `longest task ${h.longTasks.length ? ms(Math.max(...h.longTasks)) : 'none over 50 ms'}, ` +
  `${h.longTasks.length} long tasks; colours blank in ${h.blankFrames} of ${h.frames} frames`;
console.log(`| a key held for 30 repeats | ${heldText(local.keys.held)} | ${heldText(served.keys.held)} |`);
console.log(`| curves.lbas (labelled): keystroke to its result painted | ${ms(local.labelledKeys.result)} | ${ms(served.labelledKeys.result)} |`);
console.log(`| ... a key held for 30 repeats | ${heldText(local.labelledKeys.held)} | ${heldText(served.labelledKeys.held)} |`);
console.log(`| module start (worker started to ready) | ${ms(local.start)} | ${ms(served.start)} |`);
console.log(`\ncreateVosk() under node ${process.version}: ${ms(nodeStartMs)}`);

// The check in the page: a browser and a server of its own.
const checkBrowser = await launchBrowser();
const checkServer = await serve(webDir);
const checks = [await checkFigures(checkBrowser.browser, pathToFileURL(join(webDir, 'index.html')).href),
  await checkFigures(checkBrowser.browser, checkServer.url)];
await checkServer.close();
await checkBrowser.close();
console.log(`\nThe check in the page, medians of ${rounds} rounds:\n`);
console.log('| | file:// | http://127.0.0.1 |\n|---|---|---|');
console.log(`| the worker's check of curves.bas, as opened | ${ms(checks[0].opened)} | ${ms(checks[1].opened)} |`);
console.log(`| ... of the text of a keystroke that changes a target in it | ${ms(checks[0].check)} | ${ms(checks[1].check)} |`);
console.log(`| that keystroke to its diagnostics repainted (list and editor) | ${ms(checks[0].repainted)} | ${ms(checks[1].repainted)} |`);
