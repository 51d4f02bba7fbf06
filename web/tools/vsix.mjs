// Packages the VS Code extension (web/vscode) into a .vsix with @vscode/vsce, offline: the
// manifest with the version put in, the client bundled with vscode-languageclient by esbuild, the
// fallback grammar made from the module's own keyword table, and the server and module (the web
// build's vosk-korvo.mjs and vosk.mjs) inside it.
// Usage: node vsix.mjs EXTENSION_DIR WEB_BUILD_DIR LICENSE_FILE VERSION OUTPUT_VSIX
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { build } from 'esbuild';

const [extensionDir, webBuild, license, version, output] = process.argv.slice(2).map((a, k) => (k === 3 ? a : resolve(a)));
if (!output) {
  console.error('usage: node vsix.mjs EXTENSION_DIR WEB_BUILD_DIR LICENSE_FILE VERSION OUTPUT_VSIX');
  process.exit(2);
}
const webDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const stage = join(dirname(output), 'vscode-extension');
rmSync(stage, { recursive: true, force: true });
mkdirSync(join(stage, 'syntaxes'), { recursive: true });
mkdirSync(join(stage, 'server'), { recursive: true });

writeFileSync(join(stage, 'package.json'), readFileSync(join(extensionDir, 'package.json'), 'utf8').replace('@VERSION@', version));
for (const file of ['README.md', 'language-configuration.json']) copyFileSync(join(extensionDir, file), join(stage, file));
copyFileSync(license, join(stage, 'LICENSE'));
for (const file of ['vosk-korvo.mjs', 'vosk.mjs']) copyFileSync(join(webBuild, file), join(stage, 'server', file));

// The fallback colouring, for the moment before the server's: the keywords as the module lists
// them, longest first, in either case.
const { createVosk } = await import(pathToFileURL(join(webBuild, 'vosk.mjs')).href);
const vosk = await createVosk();
const keywords = [];
for (let code = 0; code < 256; code++) {
  const text = vosk.keywordText(code);
  if (text && /^[a-z]/i.test(text)) keywords.push(text);
}
keywords.sort((a, b) => b.length - a.length);
const escape = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const grammar = {
  name: 'Korvo BASIC',
  scopeName: 'source.korvo-basic',
  patterns: [
    { name: 'entity.name.function.line-number.korvo-basic', match: '^\\s*[+-]?\\d+' },
    { name: 'comment.line.korvo-basic', match: "(?i)(rem|').*$" },
    { name: 'string.quoted.double.korvo-basic', match: '"[^"]*("|$)' },
    { match: '(?i)(goto|gosub|restore|then)\\s*(\\d+)', captures: { 1: { name: 'keyword.control.korvo-basic' }, 2: { name: 'constant.numeric.line-target.korvo-basic' } } },
    { name: 'keyword.other.korvo-basic', match: `(?i)(${keywords.map(escape).join('|')})` },
    { name: 'constant.numeric.korvo-basic', match: '\\b\\d+(\\.\\d*)?\\b' },
  ],
};
writeFileSync(join(stage, 'syntaxes', 'korvo-basic.tmLanguage.json'), `${JSON.stringify(grammar, null, 2)}\n`);
// A labelled listing's: a label defined at a row's start, and used behind a jump, before the rest.
const labelled = {
  name: 'Korvo BASIC, labelled',
  scopeName: 'source.korvo-basic-labelled',
  patterns: [
    { name: 'entity.name.label.korvo-basic', match: '^\\s*@[A-Za-z_][A-Za-z0-9_]*:' },
    { match: '(?i)(goto|gosub|restore|then)\\s*(@[A-Za-z_][A-Za-z0-9_]*)', captures: { 1: { name: 'keyword.control.korvo-basic' }, 2: { name: 'variable.other.label.korvo-basic' } } },
    { name: 'variable.other.label.korvo-basic', match: '(?<=,)\\s*@[A-Za-z_][A-Za-z0-9_]*' },
    ...grammar.patterns,
  ],
};
writeFileSync(join(stage, 'syntaxes', 'korvo-basic-labelled.tmLanguage.json'), `${JSON.stringify(labelled, null, 2)}\n`);

await build({
  entryPoints: [join(extensionDir, 'src', 'extension.js')],
  outfile: join(stage, 'extension.js'),
  bundle: true,
  platform: 'node',
  format: 'cjs',
  target: ['node18'],
  external: ['vscode'],
  minify: true,
  legalComments: 'eof',
  logLevel: 'warning',
});

rmSync(output, { force: true });
execFileSync(process.execPath, [join(webDir, 'node_modules', '@vscode', 'vsce', 'vsce'), 'package', '--no-dependencies',
  '--allow-missing-repository', '--out', output], { cwd: stage, stdio: ['ignore', 'inherit', 'inherit'] });
