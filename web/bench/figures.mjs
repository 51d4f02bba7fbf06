// Figures of the page, not a test: its size as a browser loads it (uncompressed and gzipped),
// the time from a file chosen to its result shown for the largest program, and the time to
// start the module, all measured in Chromium with `performance` marks.
// Usage: node web/bench/figures.mjs [ROUNDS]   (after cmake --build --preset wasm, npm ci in web/)
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';

import { browserMissing, launch, serve } from '../test/browser.mjs';
import { examplesDir, missing, webDir } from '../test/support.mjs';

const rounds = Number(process.argv[2] || 15);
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

const chromium = await launch();
const server = await serve(webDir);
const measure = async (url) => {
  const page = await chromium.context.newPage();
  await page.goto(url);
  await page.waitForSelector('body[data-state="ready"]');
  const start = await page.evaluate(() => performance.measure('start', 'vosk-module-start', 'vosk-module-ready').duration);
  const times = {};
  for (const name of ['curves.bin', 'curves.bas']) {
    const values = [];
    for (let i = 0; i < rounds; i++) {
      const count = Number(await page.getAttribute('body', 'data-results') || 0);
      await page.evaluate(() => performance.clearMarks('vosk-result-shown'));
      await page.setInputFiles('#file', join(examplesDir, name));
      await page.waitForFunction((n) => Number(document.body.dataset.results || 0) > n, count);
      // Shown: the result is in the page and the next frame has been painted.
      values.push(await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(() => {
        performance.mark('vosk-result-painted');
        const chosen = performance.getEntriesByName('vosk-file-chosen').at(-1).startTime;
        resolve({
          shown: performance.getEntriesByName('vosk-result-shown').at(-1).startTime - chosen,
          painted: performance.getEntriesByName('vosk-result-painted').at(-1).startTime - chosen,
        });
      }, 0)))));
    }
    times[name] = { shown: median(values.map((v) => v.shown)), painted: median(values.map((v) => v.painted)) };
  }
  await page.close();
  return { start, times };
};
const starts = [];
let last;
for (let i = 0; i < 5; i++) {
  last = await measure(pathToFileURL(join(webDir, 'index.html')).href);
  starts.push(last.start);
}
const served = await measure(server.url);
await server.close();
await chromium.close();

// The module under node, for comparison.
const { createVosk } = await import(pathToFileURL(join(webDir, 'vosk.mjs')).href);
const nodeStart = performance.now();
await createVosk();
const nodeStartMs = performance.now() - nodeStart;

console.log(`Page size: ${raw.toLocaleString('en')} bytes, ${gzipped.toLocaleString('en')} gzipped (level 9)\n`);
console.log('| file | bytes | gzipped |\n|---|---|---|');
console.log(rows.join('\n'));
console.log(`\nMedians of ${rounds} rounds (Chromium headless):\n`);
console.log('| | file:// | http://127.0.0.1 |\n|---|---|---|');
for (const name of ['curves.bin', 'curves.bas']) {
  console.log(`| ${name}: chosen to result shown | ${ms(last.times[name].shown)} | ${ms(served.times[name].shown)} |`);
  console.log(`| ${name}: chosen to next frame painted | ${ms(last.times[name].painted)} | ${ms(served.times[name].painted)} |`);
}
console.log(`| module start (worker started to ready), median of 5 loads | ${ms(median(starts))} | ${ms(served.start)} |`);
console.log(`\ncreateVosk() under node ${process.version}: ${ms(nodeStartMs)}`);
