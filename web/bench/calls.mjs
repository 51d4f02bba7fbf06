// Figures of the module's calls that the page's worker makes, not a test: the median time of a
// check (packed, as the worker asks for it) and of a renumbering of curves.bas and curves.bin,
// under node, with the module of VOSK_WEB_DIR (or build/wasm/web), so that two builds compare.
// Usage: node web/bench/calls.mjs [ROUNDS]
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

import { examplesDir, webDir } from '../test/support.mjs';

const rounds = Number(process.argv[2] || 300);
const { createVosk } = await import(pathToFileURL(join(webDir, 'vosk.mjs')).href);
const vosk = await createVosk();
const time = (call) => {
  for (let i = 0; i < 50; i++) call();
  const times = [];
  for (let i = 0; i < rounds; i++) {
    const began = performance.now();
    call();
    times.push(performance.now() - began);
  }
  return times.sort((a, b) => a - b)[Math.floor(rounds / 2)].toFixed(3);
};
const listing = readFileSync(join(examplesDir, 'curves.bas'));
const image = readFileSync(join(examplesDir, 'curves.bin'));
console.log(`Medians of ${rounds} calls, node ${process.version}, ${webDir}:

| | curves.bas | curves.bin |
|---|---|---|
| check | ${time(() => vosk.check(listing, { kind: 'listing', packed: true }))} ms | ${time(() => vosk.check(image, { kind: 'image', packed: true }))} ms |
| renumber from 100 by 5 | ${time(() => vosk.renumber(listing, { kind: 'listing', start: 100, step: 5 }))} ms | ${time(() => vosk.renumber(image, { kind: 'image', start: 100, step: 5 }))} ms |`);
