// Bundles the vosk-korvo command (src/command, with vscode-languageserver from node_modules) into
// one script for node, vosk-korvo.mjs, which imports the module beside it (./vosk.mjs).
// Usage: node command.mjs SOURCE_DIR OUTPUT_FILE VERSION
import { build } from 'esbuild';

const [sourceDir, outputFile, version] = process.argv.slice(2);
if (!version) {
  console.error('usage: node command.mjs SOURCE_DIR OUTPUT_FILE VERSION');
  process.exit(2);
}
await build({
  entryPoints: [`${sourceDir}/command/main.mjs`],
  outfile: outputFile,
  bundle: true,
  platform: 'node',
  format: 'esm',
  target: ['node18'],
  external: ['./vosk.mjs'],
  define: { VOSK_VERSION: JSON.stringify(version) },
  // The language server's packages are CommonJS, which asks for node's own modules by require().
  banner: {
    js: '#!/usr/bin/env node\n// vosk-korvo: generated from web/src/command by web/tools/command.mjs.\n'
      + "import { createRequire as vosk_createRequire } from 'node:module';\nconst require = vosk_createRequire(import.meta.url);",
  },
  minify: true,
  legalComments: 'eof',
  logLevel: 'warning',
});
