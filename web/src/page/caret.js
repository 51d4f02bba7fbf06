// What stands at the caret, in words under the editor (and said on Alt+I): its row and column,
// the BASIC line it is on and how that line is stored, what the character or token at it is
// stored as, and the image bytes of its record, which the byte view marks.
import { afterPaint } from './downloads.js';
import { grouped, hex2, charName, keywordName, plural } from './words.js';

/**
 * `ui`: caretInfo, sayCaret and bytes (the byte view's grid); `view`: the editor; `converter`:
 * the worker's { format, layouts, keywords }; `shown`: the result shown (shown.js);
 * `byteView`; `showJumps(result, pos)` and `jumpBar`: the line of jumps under the editor;
 * `say(text)`: words for a screen reader. Gives `caretSoon()`, `updateCaret()`, `sayCaret()`.
 */
export function setUpCaret({ ui, view, converter, shown, byteView, showJumps, jumpBar, say }) {
  // The caret moved or the text changed: told once the frame that shows it is painted (a
  // keystroke's frame holds no more than the editor's own update).
  let caretWaiting = false;
  function caretSoon() {
    if (caretWaiting) return;
    caretWaiting = true;
    afterPaint(() => { caretWaiting = false; updateCaret(); });
  }

  // What stands at the caret, and the bytes of its record marked in the byte view.
  function updateCaret() {
    const result = shown.current();
    const doc = view.state.doc;
    const head = view.state.selection.main.head;
    const line = doc.lineAt(head);
    // Rows are the editor's; "line" is said of BASIC line numbers alone, as every message speaks.
    let text = `Row ${grouped(line.number)} of ${grouped(doc.lines)}, column ${head - line.from + 1}`;
    if (!result || !result.listing) { ui.caretInfo.textContent = `${text}.`; showJumps(null, 0); return; }
    const { line: L, span: S, record: R } = converter.layouts;
    // The caret in the offsets of the text the result is of.
    const pos = shown.fromDoc(head);
    const { lines, spans } = result.listing;
    let lo = 0;
    const lastLine = lines.length / L.stride - 1;
    let hi = lastLine;
    let found = -1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      const m = mid * L.stride;
      if (pos < lines[m + L.begin]) hi = mid - 1;
      else if (pos >= lines[m + L.end] && !(mid === lastLine && pos === lines[m + L.end])) lo = mid + 1;
      else { found = mid; break; }
    }
    let range = null;
    if (found >= 0) {
      const l = found * L.stride;
      text += `; line ${lines[l + L.number]}, ${describeOutcome(lines, l)}`;
      for (let s = lines[l + L.firstSpan]; s < lines[l + L.firstSpan] + lines[l + L.spanCount]; s++) {
        const at = s * S.stride;
        if (pos >= spans[at + S.begin] && pos < spans[at + S.end]) { text += `; at the caret ${describeSpan(spans, s)}`; break; }
      }
      const r = result.lineToRecord ? result.lineToRecord[found] : -1;
      const records = result.image && result.image.records;
      const rec = r * R.stride;
      if (records && r >= 0 && rec < records.length) {
        range = [records[rec + R.begin], records[rec + R.end]];
        text += `; image bytes ${grouped(range[0])} to ${grouped(range[1] - 1)}`;
      }
    }
    ui.caretInfo.textContent = `${text}.`;
    showJumps(result, pos);
    if (!ui.bytes.hidden) byteView.markRange(range);
  }
  function sayCaret() {
    updateCaret();
    say(jumpBar.text ? `${ui.caretInfo.textContent} ${jumpBar.text}` : ui.caretInfo.textContent);
  }
  ui.sayCaret.addEventListener('click', sayCaret);

  function describeSpan(spans, s) {
    const { format, keywords, layouts: { span: S } } = converter;
    const kind = format.listingSpanKinds[spans[s * S.stride + S.kind]];
    const value = spans[s * S.stride + S.value];
    switch (kind) {
      case 'lineNumber': return `the line number, stored as ${value}`;
      case 'separator': return 'the blanks before the text';
      case 'keyword': return `keyword ${keywordName(keywords, value)}, stored as code ${hex2(value)}`;
      case 'number': return `a number token, stored as ${hex2(format.numberToken)} ${hex2(value & 0xFF)} ${hex2(value >> 8)} (${value})`;
      case 'dropped': return 'text dropped: a number token takes everything up to the next blank';
      case 'character': return `${charName(value)}, stored as ${hex2(value)}`;
      case 'unstorable': return `${charName(value)}, which an image cannot store`;
      case 'unread': return 'text not read: the line is refused before this';
      case 'lineFeed': return 'the end of the line';
      case 'carriageReturn': return 'a carriage return, dropped';
      case 'leftOut': return 'a line without text, left out';
      case 'afterEnd': return 'behind the end of the text (Ctrl-Z), not read';
      case 'byteOrderMark': return 'a byte-order mark, skipped';
      default: return kind;
    }
  }
  // The outcome of the line whose fields begin at lines[l].
  function describeOutcome(lines, l) {
    const { format, layouts: { line: L } } = converter;
    switch (format.lineOutcomes[lines[l + L.outcome]]) {
      case 'stored': return `stored in ${plural(lines[l + L.bodySize] + format.recordOverhead, 'byte')} (${grouped(lines[l + L.usedAfter])} used with it)`;
      case 'leftOut': return 'left out';
      case 'tooLong': return `too long: ${plural(lines[l + L.bodySize], 'body byte')} and more`;
      case 'unstorable': return 'refused: a character cannot be stored';
      case 'programTooLong': return 'refused: the program no longer fits';
      case 'notRead': return 'not read: an earlier line is refused';
      default: return '';
    }
  }

  return { caretSoon, updateCaret, sayCaret };
}
