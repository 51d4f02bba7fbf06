// The language server for Korvo listings, on vscode-languageserver over standard input and
// output: the module's check as diagnostics, its program model for definitions, references,
// hovers and symbols, the encoder's spans and the model's strings and remarks as semantic tokens,
// and renumbering as one workspace edit. A listing is bytes 0 to 255, one character each: an
// editor opens it as Latin-1, and the server takes each character for its byte. A labelled
// listing (*.lbas) is checked as one: its labels are symbols, with definitions, references,
// renaming and completion, and a numbered listing can be turned into labels.
import {
  CodeActionKind, CompletionItemKind, DiagnosticSeverity, LSPErrorCodes, MessageType, ResponseError,
  ShowMessageNotification, SymbolKind, TextDocumentSyncKind, TextDocuments, createConnection,
} from 'vscode-languageserver/node.js';
import { TextDocument } from 'vscode-languageserver-textdocument';

import { grouped, lastFrom, programModel } from '../model.js';
import { TOKEN_MODIFIERS, TOKEN_TYPES, documentTokens } from './tokens.mjs';
import { bytesOfText, isLabelled, labelWords, plural, textOfBytes } from './words.mjs';

const SEVERITY = { error: DiagnosticSeverity.Error, warning: DiagnosticSeverity.Warning, information: DiagnosticSeverity.Information };
// The most of a document that the semantic tokens and hovers read: its first megabyte, as the
// page inspects its first half.
const INSPECT_LIMIT = 1 << 20;
const RENUMBER = 'vosk.renumber';
const LABEL = 'vosk.label';
// Where a label may be completed: behind a keyword that takes a line number, or in the list of
// numbers behind one, up to the caret; what is typed of it.
const LABEL_PLACE = /(?:goto|gosub|restore|then)\s*(?:@?\w*\s*,\s*)*(@?\w*)$/i;
const NAME = /^[A-Za-z_][A-Za-z0-9_]*$/;

/** Serves `connection` (by default, standard input and output) with the module `vosk`. */
export function serve(vosk, connection = createConnection()) {
  const documents = new TextDocuments(TextDocument);
  // The module's results come packed: a list of records in one Int32Array, not an object each.
  const { layouts, listingSpanKinds, lineOutcomes } = vosk.format;
  const SPAN = layouts.span;
  const LINE = layouts.line;
  const USE = layouts.labelUse;
  const analyses = new Map();   // uri -> the analysis of its version
  const tokenStates = new Map(); // uri -> { tokens, the version they are of }

  // What the module finds in a document, once per version: its bytes and the characters that
  // are none (`wide`), the check and the model (none where it is larger than a check takes:
  // `limit`), the inspection once a request needs it, a labelled listing's labels, and the
  // buffers the check and the inspection are laid in, which each version hands to the next.
  const analysis = (document) => {
    const known = analyses.get(document.uri);
    if (known && known.version === document.version) return known;
    // The version before is dropped here: its packed results' buffers take this version's.
    analyses.delete(document.uri);
    const { bytes, wide } = bytesOfText(document.getText());
    const labelled = isLabelled(document.uri);
    const limit = vosk.format.inputLimits[labelled ? 'number' : 'check'];
    const buffers = { check: known?.buffers.check ?? null, inspection: known?.buffers.inspection ?? null };
    const found = { version: document.version, bytes, wide, limit, check: null, model: null, inspection: null, labelled, labels: [], buffers };
    if (bytes.length <= limit) {
      found.check = vosk.check(bytes, { kind: labelled ? 'labelled' : 'listing', packed: true, into: found.buffers.check });
      found.buffers.check = found.check.program.lines.buffer;
      found.model = programModel(found.check.program, layouts);
      found.labels = found.check.labels;
    }
    analyses.set(document.uri, found);
    return found;
  };
  const inspection = (document) => {
    const found = analysis(document);
    if (!found.inspection) {
      found.inspection = vosk.inspectListing(found.bytes, {
        limit: INSPECT_LIMIT, kind: found.labelled ? 'labelled' : 'listing', packed: true, into: found.buffers.inspection,
      });
      found.buffers.inspection = found.inspection.spans.buffer;
    }
    return found.inspection;
  };
  const rangeOf = (document, begin, end) => ({ start: document.positionAt(begin), end: document.positionAt(end) });
  const program = (document) => analysis(document).model;
  // A message for the user, which asks nothing back.
  const say = (type, message) => connection.sendNotification(ShowMessageNotification.type, { type, message });

  connection.onInitialize(() => ({
    capabilities: {
      textDocumentSync: TextDocumentSyncKind.Incremental,
      definitionProvider: true,
      renameProvider: true,
      completionProvider: { triggerCharacters: ['@'] },
      referencesProvider: true,
      hoverProvider: true,
      documentSymbolProvider: true,
      codeActionProvider: { codeActionKinds: [CodeActionKind.Source] },
      executeCommandProvider: { commands: [RENUMBER, LABEL] },
      semanticTokensProvider: { legend: { tokenTypes: TOKEN_TYPES, tokenModifiers: TOKEN_MODIFIERS }, full: { delta: true } },
    },
    serverInfo: { name: 'vosk-korvo', version: vosk.version ?? undefined },
  }));

  const publish = (document) => {
    const found = analysis(document);
    const diagnostics = [];
    if (!found.check) {
      diagnostics.push({ range: rangeOf(document, 0, 0), severity: DiagnosticSeverity.Error, source: 'vosk', code: 'too-large',
        message: `The listing is ${found.bytes.length} bytes, more than the ${found.limit} that a check takes: it is not checked.` });
    }
    for (const at of found.wide.slice(0, 100)) {
      diagnostics.push({ range: rangeOf(document, at, at + 1), severity: DiagnosticSeverity.Error, source: 'vosk', code: 'not-a-byte',
        message: `"${document.getText().charAt(at)}" is not one of the 256 characters a listing is made of: open the file as Latin-1 (ISO 8859-1), where each byte is one character. It is checked as "?".` });
    }
    for (const d of found.check?.diagnostics ?? []) {
      diagnostics.push({ range: rangeOf(document, d.begin, d.end), severity: SEVERITY[d.severity], source: 'vosk', code: d.kind, message: d.message });
    }
    connection.sendDiagnostics({ uri: document.uri, version: document.version, diagnostics });
  };
  documents.onDidChangeContent((change) => publish(change.document));
  documents.onDidClose((event) => {
    analyses.delete(event.document.uri);
    tokenStates.delete(event.document.uri);
    connection.sendDiagnostics({ uri: event.document.uri, diagnostics: [] });
  });

  const located = (params) => {
    const document = documents.get(params.textDocument.uri);
    if (!document) return null;
    const model = program(document);
    if (!model) return null;
    return { document, model, offset: document.offsetAt(params.position) };
  };
  const lineLocation = (document, line) => ({ uri: document.uri, range: rangeOf(document, line.numberBegin, line.numberEnd) });
  // The label defined or used at `offset`: { label (its index), place }, or null. Both lists
  // are in file order.
  const labelAt = (document, offset) => {
    const { labels, check } = analysis(document);
    if (labels.length === 0) return null;
    let lo = 0;
    let hi = labels.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (labels[mid].begin <= offset) lo = mid; else hi = mid - 1;
    }
    if (labels[lo].begin <= offset && offset <= labels[lo].end) return { label: lo, place: labels[lo] };
    const u = lastFrom(check.labelUses, USE, offset) * USE.stride;
    const place = u >= 0 ? { begin: check.labelUses[u + USE.begin], end: check.labelUses[u + USE.end] } : null;
    return place && offset <= place.end ? { label: check.labelUses[u + USE.label], place } : null;
  };
  // Where label `label` is defined and where it stands for its line's number.
  const labelPlaces = (document, label) => {
    const { labels, check } = analysis(document);
    const uses = [];
    for (let u = 0; u < check.labelUses.length; u += USE.stride) {
      if (check.labelUses[u + USE.label] === label) uses.push({ begin: check.labelUses[u + USE.begin], end: check.labelUses[u + USE.end] });
    }
    return { definition: labels[label], uses };
  };

  connection.onDefinition((params) => {
    const at = located(params);
    if (!at) return null;
    const label = labelAt(at.document, at.offset);
    if (label) {
      const definition = analysis(at.document).labels[label.label];
      return { uri: at.document.uri, range: rangeOf(at.document, definition.begin, definition.end) };
    }
    const t = at.model.targetNear(at.offset);
    if (t < 0 || at.model.target(t).names < 0) return null;
    return lineLocation(at.document, at.model.line(at.model.target(t).names));
  });

  connection.onReferences((params) => {
    const at = located(params);
    if (!at) return null;
    const { model, document } = at;
    const label = labelAt(document, at.offset);
    if (label) {
      const { definition, uses } = labelPlaces(document, label.label);
      const places = params.context?.includeDeclaration ? [definition, ...uses] : uses;
      return places.map((p) => ({ uri: document.uri, range: rangeOf(document, p.begin, p.end) }));
    }
    const t = model.targetNear(at.offset);
    const l = t >= 0 ? model.target(t).names : model.lineAt(at.offset);
    if (l < 0) return [];
    const line = model.line(l);
    if (!line.first) return [];
    const found = [];
    if (params.context?.includeDeclaration) found.push(lineLocation(document, line));
    for (const j of model.jumpsTo(l)) {
      const target = model.target(j);
      found.push({ uri: document.uri, range: rangeOf(document, target.begin, target.end) });
    }
    return found;
  });

  connection.onHover((params) => {
    const at = located(params);
    if (!at) return null;
    const { model, document, offset } = at;
    const hover = (text, begin, end) => ({ contents: { kind: 'markdown', value: text }, range: rangeOf(document, begin, end) });
    const label = labelAt(document, offset);
    if (label) {
      const definition = analysis(document).labels[label.label];
      return hover(`\`@${definition.name}\` names line ${definition.number}; it stands for that number in ${plural(definition.uses, 'jump')}.`,
        label.place.begin, label.place.end);
    }
    const t = model.targetNear(offset);
    if (t >= 0) {
      const target = model.target(t);
      if (target.names < 0) return hover(`A jump to line ${target.value}, which is not in the program.`, target.begin, target.end);
      const line = model.line(target.names);
      return hover(`A jump to line ${target.value}${line.inProgram ? '' : ', which stands behind the line the encoder refuses'}.`, target.begin, target.end);
    }
    const ins = inspection(document);
    const s = lastFrom(ins.spans, SPAN, offset);
    const spanAt = s * SPAN.stride;
    if (s >= 0 && offset < ins.spans[spanAt + SPAN.end] && listingSpanKinds[ins.spans[spanAt + SPAN.kind]] === 'keyword') {
      const value = ins.spans[spanAt + SPAN.value];
      return hover(`The keyword \`${vosk.keywordText(value)}\`, stored as the byte ${value.toString(16).toUpperCase()} (hex).`,
        ins.spans[spanAt + SPAN.begin], ins.spans[spanAt + SPAN.end]);
    }
    const l = lastFrom(ins.lines, LINE, offset);
    if (l < 0) return null;
    const field = (name) => ins.lines[l * LINE.stride + LINE[name]];
    const inspected = { begin: field('begin'), end: field('end'), number: field('number'), outcome: lineOutcomes[field('outcome')],
      bodySize: field('bodySize'), usedAfter: field('usedAfter') };
    if (offset >= Math.max(inspected.end, inspected.begin + 1)) return null;
    const words = {
      stored: `stored in ${inspected.bodySize + vosk.format.recordOverhead} bytes; ${grouped(inspected.usedAfter)} of the program's ${grouped(vosk.format.programBytes)} bytes are used with it`,
      leftOut: 'left out: it has no text behind its number and a blank',
      tooLong: 'too long: the encoder refuses it',
      unstorable: 'refused: it holds a character that cannot be stored',
      programTooLong: 'refused: the program no longer fits the image',
      notRead: 'behind the line the encoder refuses: not read',
    };
    return hover(`Line ${inspected.number}: ${words[inspected.outcome]}.`, inspected.begin, Math.max(inspected.begin, inspected.end - 1));
  });

  connection.onDocumentSymbol((params) => {
    const document = documents.get(params.textDocument.uri);
    const model = document && program(document);
    if (!model) return [];
    if (analysis(document).labelled) {
      return analysis(document).labels.map((label) => ({
        name: `@${label.name}`, detail: `line ${label.number}`, kind: SymbolKind.Function,
        range: rangeOf(document, label.begin, label.end), selectionRange: rangeOf(document, label.begin, label.end),
      }));
    }
    const text = document.getText();
    const lines = [];
    for (let l = 0; l < model.lineCount; l++) if (model.line(l).inProgram) lines.push(model.line(l));
    return lines.map((line) => {
      const words = text.slice(line.fieldEnd, line.end).trim().replace(/\s+/g, ' ');
      return {
        name: String(line.number),
        detail: words.length > 40 ? `${words.slice(0, 40)}…` : words,
        kind: SymbolKind.Function,
        range: rangeOf(document, line.begin, line.end),
        selectionRange: rangeOf(document, line.numberBegin, line.numberEnd),
      };
    });
  });

  // Each document's tokens, built once a version when they are asked for.
  const tokensOf = (document) => {
    const found = analysis(document);
    if (!found.check) return null;
    let known = tokenStates.get(document.uri);
    if (!known) tokenStates.set(document.uri, known = { tokens: documentTokens(vosk.format), version: null });
    if (known.version !== document.version) {
      known.tokens.update(found.bytes, inspection(document), found.labels);
      known.version = document.version;
    }
    return known.tokens;
  };
  connection.languages.semanticTokens.on((params) => {
    const document = documents.get(params.textDocument.uri);
    return (document && tokensOf(document)?.full()) ?? { data: [] };
  });
  connection.languages.semanticTokens.onDelta((params) => {
    const document = documents.get(params.textDocument.uri);
    const tokens = document && tokensOf(document);
    if (!tokens) return { data: [] };
    return tokens.delta(params.previousResultId) ?? tokens.full();
  });

  connection.onCompletion((params) => {
    const document = documents.get(params.textDocument.uri);
    if (!document || !isLabelled(document.uri)) return [];
    const offset = document.offsetAt(params.position);
    const before = document.getText({ start: { line: params.position.line, character: 0 }, end: params.position });
    const place = LABEL_PLACE.exec(before);
    if (!place) return [];
    const range = rangeOf(document, offset - place[1].length, offset);
    return analysis(document).labels.map((label) => ({
      label: `@${label.name}`, kind: CompletionItemKind.Reference, detail: `line ${label.number}`,
      textEdit: { range, newText: `@${label.name}` }, filterText: `@${label.name}`,
    }));
  });

  connection.onRenameRequest((params) => {
    const document = documents.get(params.textDocument.uri);
    if (!document) return null;
    const found = labelAt(document, document.offsetAt(params.position));
    const refuse = (message) => new ResponseError(LSPErrorCodes.RequestFailed, message);
    if (!found) throw refuse('Only a label (@name) can be renamed here.');
    const name = params.newName.replace(/^@/, '');
    if (!NAME.test(name)) throw refuse(`"${params.newName}" is not a label name: a letter or _, then letters, digits and _.`);
    const { labels } = analysis(document);
    const clash = labels.findIndex((l, k) => k !== found.label && l.name.toLowerCase() === name.toLowerCase());
    if (clash >= 0) throw refuse(`There is a label "@${labels[clash].name}" already.`);
    const { definition, uses } = labelPlaces(document, found.label);
    const edits = [definition, ...uses].map((p) => ({ range: rangeOf(document, p.begin + 1, p.end), newText: name }));
    return { documentChanges: [{ textDocument: { uri: document.uri, version: document.version }, edits }] };
  });

  connection.onCodeAction((params) => {
    const document = documents.get(params.textDocument.uri);
    if (!document) return [];
    if (isLabelled(document.uri)) return [];
    const action = (title, keepMissing) => ({
      title, kind: CodeActionKind.Source,
      command: { title, command: RENUMBER, arguments: [{ uri: document.uri, start: 10, step: 10, keepMissing }] },
    });
    const labels = { title: 'Turn into labels', kind: CodeActionKind.Source,
      command: { title: 'Turn into labels', command: LABEL, arguments: [{ uri: document.uri, start: 10, step: 10 }] } };
    return [action('Renumber from 10 by 10', false), action('Renumber from 10 by 10, leaving targets to no line as they are', true), labels];
  });

  // A command over an open listing: `call(bytes)` gives the module's result, `editsOf(result)`
  // its edits of the document (applied as one), `said(result)` what the user is told. A
  // character that is no byte, a refusal or a bad option changes nothing and is told.
  const commandOver = async (title, options, call, editsOf, said) => {
    const document = documents.get(options.uri);
    if (!document) {
      say(MessageType.Error, `${title}: the listing is not open.`);
      return null;
    }
    const { bytes, wide } = analysis(document);
    if (wide.length > 0) {
      const message = `${title}: "${document.getText().charAt(wide[0])}" is not one of the 256 characters a listing is made of, and would be lost; replace it first.`;
      say(MessageType.Error, message);
      return { status: 1, message };
    }
    let result;
    try {
      result = call(bytes);
    } catch (error) {
      say(MessageType.Error, `${title}: ${error.message}`);
      return null;
    }
    if (result.status !== 0) {
      say(MessageType.Error, result.message);
      return { status: result.status, message: result.message };
    }
    const edits = editsOf(result, document);
    if (edits.length > 0) {
      await connection.workspace.applyEdit({ label: title, edit: { documentChanges: [{ textDocument: { uri: document.uri, version: document.version }, edits }] } });
    }
    const message = said(result);
    say(MessageType.Info, message);
    return { status: result.status, message };
  };

  connection.onExecuteCommand(async (params) => {
    const [options = {}] = params.arguments ?? [];
    const numbering = { start: options.start ?? 10, step: options.step ?? 10 };
    if (params.command === LABEL) {
      // The listing as labels, as one edit of the whole text.
      return commandOver('Turn into labels', options, (bytes) => vosk.label(bytes, { kind: 'listing', ...numbering }),
        (result, document) => [{ range: rangeOf(document, 0, document.getText().length), newText: textOfBytes(result.output) }],
        (result) => `${labelWords(result)}. Save it as a .lbas file to check it as a labelled listing.`);
    }
    if (params.command !== RENUMBER) return null;
    return commandOver('Renumber', options,
      (bytes) => vosk.renumber(bytes, { kind: 'listing', ...numbering, keepMissing: Boolean(options.keepMissing) }),
      (result, document) => result.edits.map((e) => ({ range: rangeOf(document, e.begin, e.end), newText: e.text })),
      (result) => result.message);
  });

  documents.listen(connection);
  connection.listen();
  return connection;
}
