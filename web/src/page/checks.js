// The converter's check of the result shown, put before the user: its findings as the editor's
// diagnostics and in the list under it (diagnostics.js), the refusal of a listing in the page's
// words, and an entry of the list chosen taking the caret (and for an image, the byte view) to
// its place.
import { indexAt } from './bytes.js';
import { DiagnosticList, kindName, lintSeverity } from './diagnostics.js';
import { EditorSelection, EditorView } from './editor.js';
import { WIDE } from './listing-text.js';
import { charName, sizeText } from './words.js';

/**
 * `root`: the list's section; `view`: the editor; `converter`: the worker's { format,
 * layouts }; `shown`: the result shown (shown.js); `headlineOf(result)`: what happened, in
 * plain words; `byteView` and `bytesGrid`: the byte view and its grid.
 */
export function setUpChecks({ root, view, converter, shown, headlineOf, byteView, bytesGrid }) {
  // A diagnostic's message as the page shows it: the refusal of a listing with the page's
  // words for it (the character that cannot be stored named) before the command line's.
  // `charsAt(pos)`: the two characters from `pos` of the text the result is of.
  function checkMessage(result, d, charsAt) {
    if (d.kind !== 'refused' || result.kind !== 'listing') return d.message;
    if (result.refusedOutcome === 'unstorable') {
      const { format, layouts: { span: S } } = converter;
      const { spans } = result.listing;
      const s = indexAt(spans, S, spans.length / S.stride, d.begin);
      if (s >= 0 && format.listingSpanKinds[spans[s * S.stride + S.kind]] === 'unstorable') {
        // A character typed above U+00FF is named as typed.
        const typed = charsAt(d.begin);
        const wide = WIDE.test(typed.charAt(0)) ? [...typed][0] : null;
        if (wide) {
          return `Line ${result.refusedNumber}: '${wide}' (U+${wide.codePointAt(0).toString(16).toUpperCase().padStart(4, '0')}) is not one of the 256 characters a listing file holds, and cannot be stored. ${d.message}`;
        }
        return `Line ${result.refusedNumber}: ${charName(spans[s * S.stride + S.value])} cannot be stored in an image. ${d.message}`;
      }
    }
    return `${headlineOf(result)} ${d.message}`;
  }

  // The check's findings of a listing's result, the refusal among them, in the offsets of its
  // text (`length` long; `refused` its refused line or -1). The refusal is one diagnostic over
  // the whole line refused (the character that cannot be stored, shown as a sign, takes no
  // underline of its own; it is marked by its colour).
  function listingChecks(result, { refused, length, charsAt }) {
    const L = converter.layouts.line;
    const { lines } = result.listing;
    return result.check.diagnostics.map((d) => {
      let { begin, end } = d;
      if (d.kind === 'refused' && refused >= 0) {
        const l = refused * L.stride;
        begin = lines[l + L.begin];
        end = Math.max(begin, lines[l + L.end] - 1, d.end);
      }
      return { ...d, byte: d.begin, message: checkMessage(result, d, charsAt), begin: Math.min(begin, length), end: Math.min(end, length) };
    });
  }

  // The editor's diagnostics of a result's checks (those with a place in the text), `map`
  // taking their places to the editor's text.
  function lintOf(checks, map) {
    const out = [];
    for (const c of checks) {
      if (c.begin < 0) continue;
      const from = map(c.begin, -1);
      out.push({ from, to: Math.max(from, map(c.end, 1)), severity: lintSeverity(c.severity), source: kindName(c.kind), message: c.message });
    }
    return out;
  }

  function showChecks(result, empty) {
    const { format } = converter;
    let none = result.kind === 'image'
      ? `Nothing found: every line-number target names a line, the lines are in order, and the image is read to its end marker${result.fileSize > result.image.imageBegin + format.imageSize ? ` (the ${sizeText(result.fileSize - result.image.imageBegin - format.imageSize)} behind the image are not read)` : ''}.`
      : 'Nothing found: every line-number target names a line, the lines are in order, and the text is stored as it is written.';
    if (empty) none = 'Type a program: it is checked as you type.';
    list.show(result.checks, none);
  }

  // An entry of the list chosen: the caret on its text, and for an image on its bytes too.
  function pickDiagnostic(index) {
    const result = shown.current();
    const c = result && result.checks && result.checks[index];
    if (!c) return;
    if (result.kind === 'image' && !bytesGrid.hidden) byteView.activate(c.byte);
    if (c.begin < 0) {
      if (!bytesGrid.hidden) bytesGrid.focus();
      return;
    }
    const from = shown.toDoc(c.begin, -1);
    const to = Math.max(from, shown.toDoc(c.end));
    view.dispatch({ selection: EditorSelection.range(from, to), effects: EditorView.scrollIntoView(from, { y: 'center' }) });
    view.focus();
  }
  const list = new DiagnosticList(root, { onPick: pickDiagnostic });

  return { listingChecks, lintOf, showChecks };
}
