// The language server through the protocol, as an editor drives it: a JSON-RPC client over the
// pipes of `vosk-korvo lsp --stdio` (lsp-client.mjs). Initialise, open, change, every request the
// server answers, a renumbering applied and one refused, shutdown and exit.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';

import { startServer } from './lsp-client.mjs';
import { missing, webDir } from './support.mjs';

const skip = missing() || (!existsSync(join(webDir, 'vosk-korvo.mjs')) && 'no vosk-korvo.mjs built') || false;
const uri = 'file:///tmp/jumps.bas';

// Semantic tokens as "type text", read back from their numbers with the legend the server gave.
function tokensOf(data, text, legend) {
  const tokens = [];
  for (let i = 0, line = 0, character = 0; i < data.length; i += 5) {
    line += data[i];
    character = data[i] === 0 ? character + data[i + 1] : data[i + 1];
    tokens.push(`${legend.tokenTypes[data[i + 3]]} ${text.split('\n')[line].slice(character, character + data[i + 2])}`);
  }
  return tokens;
}

// The position of the `n`th `what` in `text` (from 0), as the protocol counts: line and character.
function positionOf(text, what, n = 0) {
  let at = -1;
  for (let k = 0; k <= n; k++) at = text.indexOf(what, at + 1);
  const before = text.slice(0, at);
  return { line: before.split('\n').length - 1, character: at - before.lastIndexOf('\n') - 1 };
}

test('the language server over its protocol', { skip }, async (t) => {
  const server = startServer(webDir);
  t.after(() => server.child.kill());
  const init = await server.request('initialize', { processId: process.pid, rootUri: null, capabilities: {} });
  const caps = init.capabilities;
  for (const name of ['definitionProvider', 'referencesProvider', 'hoverProvider', 'documentSymbolProvider']) assert.ok(caps[name], name);
  assert.deepEqual(caps.semanticTokensProvider.legend.tokenTypes, ['function', 'keyword', 'number', 'string', 'comment']);
  assert.deepEqual(caps.executeCommandProvider.commands, ['vosk.renumber', 'vosk.label']);
  server.notify('initialized', {});

  // Open: the jump to a missing line, where it stands.
  let text = '10 GOTO 30\n20 PRINT "HI": REM THEN 5\n';
  const published = (version) => server.next((m) => m.method === 'textDocument/publishDiagnostics' && m.params.version === version);
  let diagnostics = published(1);
  server.notify('textDocument/didOpen', { textDocument: { uri, languageId: 'korvo-basic', version: 1, text } });
  let { params } = await diagnostics;
  assert.deepEqual(params.diagnostics.map((d) => [d.code, d.severity, d.range.start, d.range.end]), [
    ['missing-target', 1, { line: 0, character: 8 }, { line: 0, character: 10 }],
    ['missing-target', 1, positionOf(text, '5'), { line: 1, character: 25 }],
  ]);
  assert.equal(params.diagnostics[0].message, 'There is no line 30 in the program.');
  assert.match(params.diagnostics[1].message, /stands in a remark/);

  // A change adds line 30: the first diagnostic goes.
  diagnostics = published(2);
  server.notify('textDocument/didChange', { textDocument: { uri, version: 2 }, contentChanges: [{ range: { start: { line: 2, character: 0 }, end: { line: 2, character: 0 } }, text: '30 END\n' }] });
  text += '30 END\n';
  ({ params } = await diagnostics);
  assert.deepEqual(params.diagnostics.map((d) => d.code), ['missing-target']);

  // From the 30 of GOTO 30 to line 30; the references of line 30: the jump.
  const doc = { textDocument: { uri } };
  const definition = await server.request('textDocument/definition', { ...doc, position: { line: 0, character: 9 } });
  assert.deepEqual(definition.range, { start: { line: 2, character: 0 }, end: { line: 2, character: 2 } });
  const references = await server.request('textDocument/references', { ...doc, position: { line: 2, character: 1 }, context: { includeDeclaration: false } });
  assert.deepEqual(references.map((r) => r.range.start), [{ line: 0, character: 8 }]);
  assert.equal((await server.request('textDocument/references', { ...doc, position: { line: 2, character: 1 }, context: { includeDeclaration: true } })).length, 2);

  // Hovers: a target, a keyword, a line.
  const hover = async (position) => (await server.request('textDocument/hover', { ...doc, position }))?.contents.value;
  assert.equal(await hover({ line: 0, character: 9 }), 'A jump to line 30.');
  assert.equal(await hover(positionOf(text, '5')), 'A jump to line 5, which is not in the program.');
  assert.equal(await hover({ line: 1, character: 4 }), 'The keyword `print`, stored as the byte 89 (hex).');
  assert.match(await hover({ line: 2, character: 2 }), /^Line 30: stored in 5 bytes; \d+ of the program's 7,668 bytes are used with it\.$/);

  // Symbols: one a line, its number and its first words.
  const symbols = await server.request('textDocument/documentSymbol', doc);
  assert.deepEqual(symbols.map((s) => [s.name, s.detail]), [['10', 'GOTO 30'], ['20', 'PRINT "HI": REM THEN 5'], ['30', 'END']]);

  // Semantic tokens, decoded: the tokenizer's line numbers, keywords and targets, the model's
  // strings and remarks.
  const { data } = await server.request('textDocument/semanticTokens/full', doc);
  assert.deepEqual(tokensOf(data, text, caps.semanticTokensProvider.legend), ['function 10', 'keyword GOTO', 'number 30', 'function 20', 'keyword PRINT', 'string "HI"',
    'comment REM THEN ', 'number 5', 'function 30', 'keyword END']);

  // Renumber: one workspace edit from the model's edits, applied by the client.
  const actions = await server.request('textDocument/codeAction', { ...doc, range: { start: { line: 0, character: 0 }, end: { line: 0, character: 0 } }, context: { diagnostics: [] } });
  assert.deepEqual(actions.map((a) => a.command.command), ['vosk.renumber', 'vosk.renumber', 'vosk.label']);
  let applied = null;
  server.onRequest('workspace/applyEdit', (p) => { applied = p; return { applied: true }; });
  const done = await server.request('workspace/executeCommand', { command: 'vosk.renumber', arguments: [{ uri, start: 100, step: 5, keepMissing: true }] });
  assert.equal(done.status, 0);
  const [change] = applied.edit.documentChanges;
  assert.equal(change.textDocument.version, 2);
  assert.deepEqual(change.edits.map((e) => [e.range.start.line, e.range.start.character, e.newText]),
    [[0, 0, '100'], [0, 8, '110'], [1, 0, '105'], [2, 0, '110']]);
  // Refused: a message, and no edit.
  applied = null;
  const shown = server.next((m) => m.method === 'window/showMessage');
  const refused = await server.request('workspace/executeCommand', { command: 'vosk.renumber', arguments: [{ uri, start: 10, step: 10 }] });
  assert.equal(refused.status, 1);
  assert.equal((await shown).params.message, 'Not renumbered: 1 target names no line of the program: line 20 names 5.');
  assert.equal(applied, null);

  // A character that is no byte: said, and checked as '?'.
  diagnostics = published(3);
  server.notify('textDocument/didChange', { textDocument: { uri, version: 3 }, contentChanges: [{ text: '10 PRINT "€"\n' }] });
  ({ params } = await diagnostics);
  assert.deepEqual(params.diagnostics.map((d) => d.code), ['not-a-byte']);

  await server.request('shutdown', null);
  server.notify('exit', null);
  assert.equal(await server.exited, 0);
});

test('the language server answers a listing of any size', { skip }, async (t) => {
  const server = startServer(webDir);
  t.after(() => server.child.kill());
  await server.request('initialize', { processId: process.pid, rootUri: null, capabilities: {} });
  server.notify('initialized', {});
  // 500 lines that jump to no line, then 12,000 that are left out: the diagnostics stop at the
  // module's limit, the last saying that more follow.
  let text = '';
  for (let k = 0; k < 500; k++) text += `${k + 1} goto 0\n`;
  for (let k = 0; k < 12000; k++) text += `${k + 501}\n`;
  const diagnostics = server.next((m) => m.method === 'textDocument/publishDiagnostics', 30000);
  server.notify('textDocument/didOpen', { textDocument: { uri, languageId: 'korvo-basic', version: 1, text } });
  const { params } = await diagnostics;
  assert.equal(params.diagnostics.length, 10001);
  assert.deepEqual([params.diagnostics[0].code, params.diagnostics.at(-1).code], ['missing-target', 'more']);
  const symbols = await server.request('textDocument/documentSymbol', { textDocument: { uri } });
  assert.equal(symbols.length, 500);
  const { data } = await server.request('textDocument/semanticTokens/full', { textDocument: { uri } });
  assert.ok(data.length > 0);
  await server.request('shutdown', null);
  server.notify('exit', null);
  assert.equal(await server.exited, 0);
});

// The tokens an editor keeps by asking for the change since its last ones: after each edit, the
// edits applied to its copy give what a document of the same text gets whole.
test('the language server gives semantic tokens as changes', { skip }, async (t) => {
  const server = startServer(webDir);
  t.after(() => server.child.kill());
  const init = await server.request('initialize', { processId: process.pid, rootUri: null, capabilities: {} });
  assert.deepEqual(init.capabilities.semanticTokensProvider.full, { delta: true });
  server.notify('initialized', {});
  const kept = 'file:///tmp/kept.bas';
  const whole = 'file:///tmp/whole.bas';
  let text = '10 PRINT "HI"\n20 GOTO 10\n30 REM X\n';
  let version = 1;
  for (const u of [kept, whole]) server.notify('textDocument/didOpen', { textDocument: { uri: u, languageId: 'korvo-basic', version, text } });
  let copy = await server.request('textDocument/semanticTokens/full', { textDocument: { uri: kept } });
  let { resultId } = copy;
  copy = copy.data;
  const steps = [
    ['a line put in the middle', (s) => s.replace('20 GOTO 10\n', '15 GOSUB 30\n20 GOTO 10\n')],
    ['a keyword typed inside a string', (s) => s.replace('"HI"', '"HI GOTO"')],
    ['the string closed no more', (s) => s.replace('"HI GOTO"', '"HI GOTO')],
    ['a line taken out', (s) => s.replace('30 REM X\n', '')],
    ['lines ended by CR LF and by a lone CR', (s) => s.replace('\n', '\r\n').replace('\n', '\r')],
    ['nothing changed', (s) => s],
    ['everything gone', () => ''],
    ['a listing again', () => '1 END\n2 GOTO 1\n'],
  ];
  for (const [name, edit] of steps) {
    text = edit(text);
    version++;
    const published = server.next((m) => m.method === 'textDocument/publishDiagnostics' && m.params.uri === whole && m.params.version === version);
    for (const u of [kept, whole]) server.notify('textDocument/didChange', { textDocument: { uri: u, version }, contentChanges: [{ text }] });
    await published;
    const delta = await server.request('textDocument/semanticTokens/full/delta', { textDocument: { uri: kept }, previousResultId: resultId });
    assert.ok(delta.edits, name);
    assert.notEqual(delta.resultId, resultId, name);
    for (const e of [...delta.edits].reverse()) copy.splice(e.start, e.deleteCount, ...(e.data ?? []));
    ({ resultId } = delta);
    const { data } = await server.request('textDocument/semanticTokens/full', { textDocument: { uri: whole } });
    assert.deepEqual(copy, data, name);
  }
  // Asked for the change since tokens it did not give last: all of them.
  const stale = await server.request('textDocument/semanticTokens/full/delta', { textDocument: { uri: kept }, previousResultId: 'old' });
  assert.deepEqual([stale.edits, stale.data], [undefined, copy]);
  await server.request('shutdown', null);
  server.notify('exit', null);
  assert.equal(await server.exited, 0);
});

// A labelled listing (*.lbas): its errors at its own rows, labels as symbols with definitions,
// references, hovers, completion and renaming as one edit; and a numbered listing turned into
// labels by the code action.
test('the language server and labelled listings', { skip }, async (t) => {
  const server = startServer(webDir);
  t.after(() => server.child.kill());
  const init = await server.request('initialize', { processId: process.pid, rootUri: null, capabilities: {} });
  assert.ok(init.capabilities.renameProvider && init.capabilities.completionProvider);
  server.notify('initialized', {});
  const labelled = 'file:///tmp/loop.lbas';
  const text = '@top:\nPRINT "HI"\nGOTO @top\nGOSUB @nowhere\n';
  const published = server.next((m) => m.method === 'textDocument/publishDiagnostics');
  server.notify('textDocument/didOpen', { textDocument: { uri: labelled, languageId: 'korvo-basic-labelled', version: 1, text } });
  const { params } = await published;
  assert.deepEqual(params.diagnostics.map((d) => [d.code, d.range.start]), [['label', positionOf(text, '@nowhere')]]);
  assert.match(params.diagnostics[0].message, /^The label "@nowhere" stands where a line number goes/);

  const doc = { textDocument: { uri: labelled } };
  const use = positionOf(text, '@top', 1);
  const definition = await server.request('textDocument/definition', { ...doc, position: use });
  assert.deepEqual(definition.range, { start: { line: 0, character: 0 }, end: { line: 0, character: 4 } });
  const references = await server.request('textDocument/references', { ...doc, position: { line: 0, character: 1 }, context: { includeDeclaration: true } });
  assert.deepEqual(references.map((r) => r.range.start), [{ line: 0, character: 0 }, use]);
  const hover = await server.request('textDocument/hover', { ...doc, position: use });
  assert.equal(hover.contents.value, '`@top` names line 10; it stands for that number in 1 jump.');
  const symbols = await server.request('textDocument/documentSymbol', doc);
  assert.deepEqual(symbols.map((s) => [s.name, s.detail]), [['@top', 'line 10']]);
  // Colours from the tokenizer's reading of the numbered listing, at the labelled places: the
  // label defined, keywords, the string, and the label that stands for a number.
  const { data } = await server.request('textDocument/semanticTokens/full', doc);
  assert.deepEqual(tokensOf(data, text, init.capabilities.semanticTokensProvider.legend), ['function @top', 'keyword PRINT', 'string "HI"', 'keyword GOTO', 'number @top', 'keyword GOSUB', 'number @nowhere']);
  assert.match((await server.request('textDocument/hover', { ...doc, position: { line: 1, character: 1 } })).contents.value, /^The keyword `print`/);

  // Completion behind GOSUB, the @ typed: every label, replacing what is typed.
  const completion = await server.request('textDocument/completion', { ...doc, position: { line: 3, character: 7 } });
  assert.deepEqual(completion.map((c) => [c.label, c.detail, c.textEdit.range.start.character]), [['@top', 'line 10', 6]]);
  assert.deepEqual(await server.request('textDocument/completion', { ...doc, position: { line: 1, character: 3 } }), []);

  // Completion in the list behind ON ... GOTO, nothing typed of the name yet; renaming onto the
  // name of another label, in another case, refused.
  const list = { textDocument: { uri: 'file:///tmp/list.lbas' } };
  server.notify('textDocument/didOpen', { textDocument: { ...list.textDocument, languageId: 'korvo-basic-labelled', version: 1, text: '@a:\nPRINT\n@b: END\nON I GOTO @a,\n' } });
  const listed = await server.request('textDocument/completion', { ...list, position: { line: 3, character: 13 } });
  assert.deepEqual(listed.map((c) => [c.label, c.textEdit.range.start.character, c.textEdit.range.end.character]), [['@a', 13, 13], ['@b', 13, 13]]);
  await assert.rejects(server.request('textDocument/rename', { ...list, position: { line: 0, character: 1 }, newName: 'B' }), /There is a label "@b" already/);
  // A hover on the definition; no code action turns a labelled listing into labels again.
  assert.equal((await server.request('textDocument/hover', { ...doc, position: { line: 0, character: 2 } })).contents.value,
    '`@top` names line 10; it stands for that number in 1 jump.');
  assert.deepEqual(await server.request('textDocument/codeAction', { ...doc, range: { start: { line: 0, character: 0 }, end: { line: 0, character: 0 } }, context: { diagnostics: [] } }), []);

  // Renaming: the definition and the use, as one edit; a name that is no label name is refused.
  const rename = await server.request('textDocument/rename', { ...doc, position: use, newName: 'start' });
  assert.deepEqual(rename.documentChanges[0].edits.map((e) => [e.range.start, e.newText]),
    [[{ line: 0, character: 1 }, 'start'], [{ line: use.line, character: use.character + 1 }, 'start']]);
  await assert.rejects(server.request('textDocument/rename', { ...doc, position: use, newName: '9lives' }), /not a label name/);
  // From the definition too.
  const fromDefinition = await server.request('textDocument/rename', { ...doc, position: { line: 0, character: 2 }, newName: '@begin' });
  assert.equal(fromDefinition.documentChanges[0].edits.length, 2);

  // A numbered listing into labels: one edit of the whole text.
  const numbered = 'file:///tmp/numbered.bas';
  server.notify('textDocument/didOpen', { textDocument: { uri: numbered, languageId: 'korvo-basic', version: 1, text: '10 REM MAIN LOOP\n20 GOTO 10\n' } });
  let applied = null;
  server.onRequest('workspace/applyEdit', (p) => { applied = p; return { applied: true }; });
  const done = await server.request('workspace/executeCommand', { command: 'vosk.label', arguments: [{ uri: numbered }] });
  assert.equal(done.status, 0);
  assert.deepEqual(applied.edit.documentChanges[0].edits.map((e) => e.newText), ['@main_loop:\nREM MAIN LOOP\nGOTO @main_loop\n']);
  // With a start and a step; a refusal and a character that is no byte change nothing.
  applied = null;
  await server.request('workspace/executeCommand', { command: 'vosk.label', arguments: [{ uri: numbered, start: 100, step: 5 }] });
  assert.deepEqual(applied.edit.documentChanges[0].edits.map((e) => e.newText), ['@main_loop:\n10 REM MAIN LOOP\n20 GOTO @main_loop\n']);
  applied = null;
  const other = 'file:///tmp/other.bas';
  server.notify('textDocument/didOpen', { textDocument: { uri: other, languageId: 'korvo-basic', version: 1, text: '20 PRINT\n10 END\n' } });
  const refused = await server.request('workspace/executeCommand', { command: 'vosk.label', arguments: [{ uri: other }] });
  assert.equal(refused.status, 1);
  assert.match(refused.message, /is not above the line 20/);
  server.notify('textDocument/didOpen', { textDocument: { uri: 'file:///tmp/wide.bas', languageId: 'korvo-basic', version: 1, text: '10 PRINT "€"\n' } });
  const wide = await server.request('workspace/executeCommand', { command: 'vosk.label', arguments: [{ uri: 'file:///tmp/wide.bas' }] });
  assert.match(wide.message, /"€" is not one of the 256 characters/);
  assert.equal(applied, null);

  await server.request('shutdown', null);
  server.notify('exit', null);
  assert.equal(await server.exited, 0);
});
