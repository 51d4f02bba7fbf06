// The VS Code extension as the build packages it (VS Code itself cannot be installed here): the
// .vsix's manifest and files, its grammar, and its server, run from the files the .vsix holds;
// and the conversion its Save as Image runs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { pathToFileURL } from 'node:url';

import { unzipSync } from 'fflate';

import { imageOfText } from '../src/command/words.mjs';
import { missing, webDir } from './support.mjs';

const buildDir = dirname(webDir);
const vsix = existsSync(buildDir) ? readdirSync(buildDir).find((f) => /^vosk-korvo-basic-.*\.vsix$/.test(f)) : undefined;
const skip = (!vsix && `no .vsix in ${buildDir}: cmake --build --preset wasm`) || false;

test('the .vsix: its manifest, files, grammar and server', { skip }, () => {
  const files = unzipSync(new Uint8Array(readFileSync(join(buildDir, vsix))));
  const text = (name) => new TextDecoder().decode(files[name]);
  assert.deepEqual(Object.keys(files).filter((f) => !f.endsWith('/')).sort(), ['[Content_Types].xml', 'extension.vsixmanifest',
    'extension/LICENSE.txt', 'extension/extension.js', 'extension/language-configuration.json', 'extension/package.json',
    'extension/readme.md', 'extension/server/vosk-korvo.mjs', 'extension/server/vosk.mjs', 'extension/syntaxes/korvo-basic-labelled.tmLanguage.json',
    'extension/syntaxes/korvo-basic.tmLanguage.json']);

  const manifest = JSON.parse(text('extension/package.json'));
  assert.match(manifest.version, /^\d+\.\d+\.\d+$/);
  assert.equal(manifest.main, './extension.js');
  const [language, labelledLanguage] = manifest.contributes.languages;
  assert.equal(language.id, 'korvo-basic');
  assert.ok(language.extensions.includes('.bas'));
  assert.equal(labelledLanguage.id, 'korvo-basic-labelled');
  assert.deepEqual(labelledLanguage.extensions, ['.lbas']);
  assert.deepEqual(manifest.contributes.configurationDefaults, {
    '[korvo-basic]': { 'files.encoding': 'iso88591' }, '[korvo-basic-labelled]': { 'files.encoding': 'iso88591' } });
  assert.deepEqual(manifest.contributes.commands.map((c) => c.command), ['korvo.saveAsImage', 'korvo.openImageAsListing', 'korvo.renumber']);
  // Save as Image in both languages (a labelled listing is numbered first); Renumber in listings.
  const when = Object.fromEntries(manifest.contributes.menus.commandPalette.map((m) => [m.command, m.when]));
  assert.equal(when['korvo.saveAsImage'], 'editorLangId == korvo-basic || editorLangId == korvo-basic-labelled');
  assert.equal(when['korvo.renumber'], 'editorLangId == korvo-basic && !editorReadonly');
  const [grammar] = manifest.contributes.grammars;
  assert.ok(files[`extension/${grammar.path.replace('./', '')}`], grammar.path);
  assert.match(text('extension.vsixmanifest'), /Id="vosk-korvo-basic"/);

  // The client is bundled: it asks for nothing but VS Code and node's own modules.
  const client = text('extension/extension.js');
  const required = new Set([...client.matchAll(/require\("([^"]+)"\)/g)].map((m) => m[1]));
  assert.deepEqual([...required].filter((name) => name !== 'vscode' && !/^(node:)?[a-z_]+$/.test(name)), []);

  // The grammar: line numbers, remarks, strings, targets and the keywords of the module's table.
  const { patterns } = JSON.parse(text('extension/syntaxes/korvo-basic.tmLanguage.json'));
  const rule = (scope) => {
    const found = patterns.find((p) => (p.name || '').startsWith(scope) || Object.values(p.captures || {}).some((c) => c.name.startsWith(scope)));
    return new RegExp(found.match.replace('(?i)', ''), found.match.startsWith('(?i)') ? 'i' : '');
  };
  assert.equal(rule('entity.name.function.line-number').exec('10 PRINT')[0], '10');
  assert.equal(rule('comment.line').exec('20 REM hello')[0], 'REM hello');
  assert.equal(rule('string.quoted').exec('30 PRINT "HI"')[0], '"HI"');
  assert.equal(rule('constant.numeric.line-target').exec('40 GOTO 10')[2], '10');
  assert.equal(rule('keyword.other').exec('50 PRINT RND(1)')[0].toLowerCase(), 'print');
  // The labelled grammar: a label defined, and used behind a jump.
  const labelled = JSON.parse(text('extension/syntaxes/korvo-basic-labelled.tmLanguage.json')).patterns;
  const labelRule = (scope) => {
    const found = labelled.find((p) => (p.name || '').startsWith(scope) || Object.values(p.captures || {}).some((c) => c.name.startsWith(scope)));
    return new RegExp(found.match.replace('(?i)', ''), found.match.startsWith('(?i)') ? 'i' : '');
  };
  assert.equal(labelRule('entity.name.label').exec('  @main_loop: PRINT')[0], '  @main_loop:');
  assert.equal(labelRule('variable.other.label').exec('GOSUB @draw')[2], '@draw');

  // The server that the extension starts, from the files of the .vsix.
  const dir = mkdtempSync(join(tmpdir(), 'vosk-vsix-'));
  try {
    mkdirSync(join(dir, 'server'));
    for (const name of ['vosk-korvo.mjs', 'vosk.mjs']) writeFileSync(join(dir, 'server', name), files[`extension/server/${name}`]);
    writeFileSync(join(dir, 'p.bas'), '10 goto 30\n');
    const r = spawnSync(process.execPath, [join(dir, 'server', 'vosk-korvo.mjs'), 'check', 'p.bas'], { cwd: dir, encoding: 'utf8' });
    assert.equal(r.stdout, 'p.bas:1:9: error: There is no line 30 in the program. [missing-target]\n');
    assert.equal(r.status, 1);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

// Save as Image's conversion, which the extension runs on the editor's text: the encoder's image
// of a listing (a labelled one numbered first), or the sentence that says why it is not saved.
test('Save as Image: the image a listing saves to, or why not', { skip: missing() || false }, async () => {
  const { createVosk } = await import(pathToFileURL(join(webDir, 'vosk.mjs')).href);
  const vosk = await createVosk();
  const bytes = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));
  const numbered = '10 PRINT "HI"\n20 GOTO 10\n';
  const cases = [
    ['a listing', numbered, {}, { output: vosk.encode(bytes(numbered)).output }],
    ['a listing, autorun', numbered, { autorun: true }, { output: vosk.encode(bytes(numbered), { autorun: true }).output }],
    ['a labelled listing, numbered first', '@top: PRINT "HI"\n GOTO @top\n', { labelled: true }, { output: vosk.encode(bytes(numbered)).output }],
    ['a label no row defines', '@top: PRINT\n GOTO @tpo\n', { labelled: true }, { refusal: /^Row 2, column 7: The label "@tpo"/ }],
    ['a character that is no byte', '10 PRINT "A"\n20 PRINT "€"\n', {}, { refusal: /^"€" on line 2 is not one of the 256 characters/ }],
    ['a line the encoder refuses', `10 PRINT "${'X'.repeat(300)}"\n`, {}, { refusal: /^Line 10 is too long!$/ }],
  ];
  for (const [what, text, options, expected] of cases) {
    const saved = imageOfText(vosk, text, options);
    if (expected.output) {
      assert.deepEqual(saved.output, expected.output, what);
      assert.match(saved.console, /^Encoding sucessful!/, what);
    } else {
      assert.equal(saved.output, undefined, what);
      assert.match(saved.refusal, expected.refusal, what);
    }
  }
});
