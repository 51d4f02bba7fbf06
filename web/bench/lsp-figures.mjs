// Figures of the language server, not a test: started as an editor starts it (node vosk-korvo.mjs
// lsp --stdio), the time from its start to curves.bas's first diagnostics, from a change (a
// keystroke that changes a target) to its diagnostics, and its resident memory (VmHWM, the
// peak, and VmRSS at the end, from /proc) while lines are typed into a 1,533-line listing
// keystroke by keystroke with a request for its semantic tokens after each: the change since
// the last ones, as VS Code and Neovim ask, or all of them each time; the server started as the
// command (`vosk-korvo lsp --stdio`, as Neovim and Emacs start it) and as the VS Code extension
// starts it (node --max-semi-space-size=1); of the resident memory, the part that is the
// server's own (RssAnon: its heaps, the WebAssembly memory) and the part that is node's program
// file (RssFile), which `node -e ''` alone shows too.
// Usage: node web/bench/lsp-figures.mjs [ROUNDS]   (after cmake --build --preset wasm)
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { startServer } from '../test/lsp-client.mjs';
import { examplesDir, webDir } from '../test/support.mjs';

const rounds = Number(process.argv[2] || 20);
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const memory = (pid) => {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const kb = (name) => Number(new RegExp(`${name}:\\s+(\\d+) kB`).exec(status)[1]);
  return { peak: kb('VmHWM') / 1024, now: kb('VmRSS') / 1024, own: kb('RssAnon') / 1024, file: kb('RssFile') / 1024 };
};

async function session(text, edits, tokens = 'full', nodeArgs = []) {
  const began = performance.now();
  const server = startServer(webDir, nodeArgs);
  const uri = 'file:///bench/listing.bas';
  await server.request('initialize', { processId: process.pid, rootUri: null, capabilities: {} });
  server.notify('initialized', {});
  const published = (version) => server.next((m) => m.method === 'textDocument/publishDiagnostics' && m.params.version === version, 30000);
  let waiting = published(1);
  server.notify('textDocument/didOpen', { textDocument: { uri, languageId: 'korvo-basic', version: 1, text } });
  await waiting;
  const first = performance.now() - began;
  const changes = [];
  let version = 1;
  let result = null;
  for (const edit of edits) {
    version++;
    waiting = published(version);
    const sent = performance.now();
    server.notify('textDocument/didChange', { textDocument: { uri, version }, contentChanges: [edit] });
    await waiting;
    changes.push(performance.now() - sent);
    result = tokens === 'delta' && result
      ? await server.request('textDocument/semanticTokens/full/delta', { textDocument: { uri }, previousResultId: result.resultId })
      : await server.request('textDocument/semanticTokens/full', { textDocument: { uri } });
  }
  const rss = memory(server.child.pid);
  await server.request('shutdown', null);
  server.notify('exit', null);
  await server.exited;
  return { first, change: median(changes), rss };
}

// curves.bas: a keystroke that changes a target (60 RESTORE 1000 to 10001 and back).
const curves = readFileSync(join(examplesDir, 'curves.bas'), 'latin1').replace(/\r\n/g, '\n');
const at = curves.indexOf('60 RESTORE 1000');
const line = curves.slice(0, at).split('\n').length - 1;
const character = '60 RESTORE 1000'.length;
const toggles = Array.from({ length: rounds }, (_, k) => (k % 2 === 0
  ? { range: { start: { line, character }, end: { line, character } }, text: '1' }
  : { range: { start: { line, character }, end: { line, character: character + 1 } }, text: '' }));
const firsts = [];
const changes = [];
for (let k = 0; k < 5; k++) {
  const { first, change } = await session(curves, toggles);
  firsts.push(first);
  changes.push(change);
}

// 1,533 short lines, about the most an image holds, and new lines typed at its end, a
// character at a time.
let long = '';
for (let k = 1; k <= 1533; k++) long += `${k} goto ${k + 1}\n`;
const typing = [];
for (let line = 1533, n = 1534; typing.length < Math.max(rounds * 60, 600); line++, n++) {
  const row = `${n} PRINT "AT ";${n}: GOTO ${n - 1500}\n`;
  for (let character = 0; character < row.length; character++) {
    const at = { line, character };
    typing.push({ range: { start: at, end: at }, text: row[character] });
  }
}
const extension = ['--max-semi-space-size=1'];
const big = await session(long, typing, 'delta');
const bigFull = await session(long, typing, 'full');
const inCode = await session(long, typing, 'delta', extension);
const inCodeFull = await session(long, typing, 'full', extension);
const bare = (() => {
  const r = spawnSync(process.execPath, ['-e', "const s = require('fs').readFileSync('/proc/self/status', 'utf8'); console.log(/VmRSS:\\s+(\\d+)/.exec(s)[1])"], { encoding: 'utf8' });
  return Number(r.stdout) / 1024;
})();

const mb = (run) => `${run.rss.peak.toFixed(1)} MB / ${run.rss.now.toFixed(1)} MB`;
console.log(`Language server figures (node ${process.version}), medians:

| | |
|---|---|
| start to curves.bas's first diagnostics | ${median(firsts).toFixed(1)} ms (goal 150 ms) |
| a change in curves.bas to its diagnostics | ${median(changes).toFixed(1)} ms (goal 20 ms) |
| 1,533-line listing: a keystroke to its diagnostics | ${big.change.toFixed(1)} ms |
| 1,533-line listing, ${typing.length} keystrokes, resident memory (goal under 60 MB), peak / at the end: | |
| ... tokens as changes, \`vosk-korvo lsp --stdio\` | ${mb(big)} |
| ... tokens as changes, as the VS Code extension starts it | ${mb(inCode)} |
| ... all the tokens each time, \`vosk-korvo lsp --stdio\` | ${mb(bigFull)} |
| ... all the tokens each time, as the VS Code extension starts it | ${mb(inCodeFull)} |
| ... of the first, the server's own (RssAnon) / node's program file (RssFile) | ${big.rss.own.toFixed(1)} MB / ${big.rss.file.toFixed(1)} MB |
| node itself, \`node -e ''\`, resident | ${bare.toFixed(1)} MB |`);
