// Bundles the page's script (src/page/main.js with CodeMirror from node_modules) into
// one classic script, page.js, which runs from file:// as from a server.
// The shipped examples' listings go in with it, for the empty editor's menu.
// Usage: node page.mjs SOURCE_DIR OUTPUT_FILE [EXAMPLES_DIR]
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

import { build } from 'esbuild';

const [sourceDir, outputFile, examplesDir] = process.argv.slice(2);
if (!outputFile) {
  console.error('usage: node page.mjs SOURCE_DIR OUTPUT_FILE [EXAMPLES_DIR]');
  process.exit(2);
}
// { name: listing }, one character a byte, in name order.
const examples = {};
if (examplesDir) {
  for (const file of readdirSync(examplesDir).filter((f) => f.endsWith('.bas')).sort()) {
    examples[file.slice(0, -4)] = readFileSync(join(examplesDir, file)).toString('latin1');
  }
}
await build({
  entryPoints: [`${sourceDir}/page/main.js`],
  outfile: outputFile,
  bundle: true,
  format: 'iife',
  define: { VOSK_EXAMPLES: JSON.stringify(examples) },
  // The editor has no language (src/page/keys.js says which commands that leaves out).
  alias: {
    '@codemirror/language': `${sourceDir}/page/no-language.js`,
    '@lezer/common': `${sourceDir}/page/no-language.js`,
  },
  minify: true,
  target: ['chrome110', 'firefox115', 'safari16'],
  legalComments: 'eof',
  banner: { js: '// Vosk: Korvo BASIC images and listings. Generated from web/src/page by web/tools/page.mjs.' },
  logLevel: 'warning',
});
