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
const core = readFileSync(coreFile, 'utf8');
const api = read('api.js');

// The core runs in a scope of its own. Under node it asks for `require` and `__dirname` only to
// read files, and it reads none: the WebAssembly is in the script.
const factory = `(function (require, __dirname) {
${core}
return createVoskCore;
})(function () { throw new Error('vosk: no file to load'); }, '.')`;

const banner = '// Vosk: Korvo BASIC images and listings. Generated from web/src by web/tools/bundle.mjs.\n';

writeFileSync(join(outputDir, 'vosk.mjs'), `${banner}
const createVoskCore = ${factory};

${api}
${read('module.js')}`);

// The worker is part of what the page loads: its comments and blanks are left out (esbuild,
// whitespace only: the names stay, `voskWorker` among them).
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
const { code } = await transform(workerScript, { minifyWhitespace: true, legalComments: 'inline', target: 'es2020' });
writeFileSync(join(outputDir, 'vosk-worker.js'), `${banner}${code}`);
