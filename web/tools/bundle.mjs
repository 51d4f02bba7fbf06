// Puts the files of the page and the module together from the compiled core (vosk-core.js,
// SINGLE_FILE: the WebAssembly inside) and the hand-written parts.
// Usage: node bundle.mjs CORE_JS SOURCE_DIR OUTPUT_DIR
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { transform } from 'esbuild';

const [coreFile, sourceDir, outputDir] = process.argv.slice(2);
if (!outputDir) {
  console.error('usage: node bundle.mjs CORE_JS SOURCE_DIR OUTPUT_DIR');
  process.exit(2);
}
const read = (name) => readFileSync(join(sourceDir, name), 'utf8');
// The text helpers that the module, the worker and the page share (the page imports them), as a
// script: without their `export`s, in the scope of api.js.
const shared = read('bytes-text.js').replace(/^export /gm, '');
const api = `${shared}\n${read('api.js')}`;

// The core's WebAssembly comes inside its script as base64; it is taken out and put in a string
// of one character for each byte (codes 0 to 255, only a quote, a backslash and the line ends
// escaped), which gzips to a fifth less than the base64 does, and is handed to the core as its
// `wasmBinary`. The core's data URI is left empty, so that it still looks for no file.
const dataUri = /(data:application\/octet-stream;base64,)([A-Za-z0-9+/=]+)/;
const coreText = readFileSync(coreFile, 'utf8');
const found = dataUri.exec(coreText);
if (!found) throw new Error(`bundle: no WebAssembly inside ${coreFile}`);
const wasm = Buffer.from(found[2], 'base64');
const core = coreText.replace(dataUri, '$1');
const escapes = { 0x22: '\\"', 0x5C: '\\\\', 0x0A: '\\n', 0x0D: '\\r' };
let wasmText = '';
for (let i = 0; i < wasm.length; i += 8192) {
  wasmText += Array.from(wasm.subarray(i, i + 8192), (b) => escapes[b] || String.fromCharCode(b)).join('');
}
const wasmLiteral = `"${wasmText}"`;
// Where the string goes; put in after esbuild has been over the worker, which would write
// every control character as an escape.
const wasmPlace = '"vosk: the WebAssembly"';

// The core runs in a scope of its own. Under node it asks for `require` and `__dirname` only to
// read files, and it reads none: the WebAssembly is in the script. A core made with
// `instantiateWasm` (a helper given the compiled module) needs no bytes.
const factory = `(function () {
const create = (function (require, __dirname) {
${core}
return createVoskCore;
})(function () { throw new Error('vosk: no file to load'); }, '.');
const wasm = ${wasmPlace};
const bytes = () => {
  if (typeof Buffer === 'function') return Buffer.from(wasm, 'latin1');   // node
  const out = new Uint8Array(wasm.length);
  for (let i = 0; i < wasm.length; i++) out[i] = wasm.charCodeAt(i);
  return out;
};
return (options = {}) => create(options.instantiateWasm ? options : { ...options, wasmBinary: bytes() });
})()`;
const withWasm = (code) => {
  const at = code.indexOf(wasmPlace);
  if (at < 0 || code.indexOf(wasmPlace, at + 1) >= 0) throw new Error('bundle: the place of the WebAssembly is not found once');
  return code.slice(0, at) + wasmLiteral + code.slice(at + wasmPlace.length);
};

const banner = '// Vosk: Korvo BASIC images and listings. Generated from web/src by web/tools/bundle.mjs.\n';

writeFileSync(join(outputDir, 'vosk.mjs'), withWasm(`${banner}
const createVoskCore = ${factory};

${api}
${read('module.js')}`));

// The worker is part of what the page loads: it is minified by esbuild (its top-level names
// stay, `voskWorker` among them).
const workerScript = `
// A classic worker script. The page starts it from this function's own text (a Blob), which
// works from file:// as well as from a server; started by URL it runs by itself.
function voskWorker(scope) {
const createVoskCore = ${factory};

${api}
${read('worker.js')}
}
if (typeof WorkerGlobalScope !== 'undefined' && self instanceof WorkerGlobalScope) voskWorker(self);
`;
const { code } = await transform(workerScript, { minify: true, legalComments: 'inline', target: 'es2020' });
writeFileSync(join(outputDir, 'vosk-worker.js'), withWasm(`${banner}${code}`));
