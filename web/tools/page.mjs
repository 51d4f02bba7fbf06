// Bundles the page's script (src/page/main.js with CodeMirror and fflate from node_modules) into
// one classic script, page.js, which runs from file:// as from a server.
// Usage: node page.mjs SOURCE_DIR OUTPUT_FILE
import { build } from 'esbuild';

const [sourceDir, outputFile] = process.argv.slice(2);
if (!outputFile) {
  console.error('usage: node page.mjs SOURCE_DIR OUTPUT_FILE');
  process.exit(2);
}
await build({
  entryPoints: [`${sourceDir}/page/main.js`],
  outfile: outputFile,
  bundle: true,
  format: 'iife',
  minify: true,
  target: ['chrome110', 'firefox115', 'safari16'],
  legalComments: 'eof',
  banner: { js: '// Vosk: Korvo BASIC images and listings. Generated from web/src/page by web/tools/page.mjs.' },
  logLevel: 'warning',
});
