// A listing in the editor, encoded by the worker as it changes: one text at a time with the
// worker and the newest sent when it is back, a keystroke's frame painted before its result is
// shown, and a result shown whole (colours, diagnostics, the gutter's numbers, the meter of
// program bytes, the image's bytes and its download) in the offsets of the text now in the
// editor.
import { afterPaint, offerDownload } from './downloads.js';
import { buildColours, EditorSelection, EditorView, resultEffects } from './editor.js';
import { byteTextOf, bytesOfLatin1, fileOfText } from './listing-text.js';
import { INSPECT_LIMIT } from './worker-client.js';
import { baseName, grouped, sizeText } from './words.js';

// A keystroke's frame holds no more than the editor's update: the result of the new text is
// shown after it is painted; a text longer than this is sent after that frame, as reading it
// out takes time.
const EARLY_LIMIT = 64 * 1024;

/**
 * `ui`: the page's elements; `editor` and `view`; `state`: the page's { mode, name, lineEnds,
 * saved, sscHeader }; `dirty()`; `shown` (shown.js); `converter` and `run` (worker-client.js);
 * `checks` (checks.js); `lineNumbersOf(result, map)` (jumps.js); `outcome` (outcome.js);
 * `bytePanel` (byte-panel.js); `withHeader(image)` and `headerWords()` (image-mode.js);
 * `clearOffers()`: what Renumber and Labels… told and offered goes; `showEmptyHelp(empty)`;
 * `offerNumbered(result)` (labels.js). Gives `edited()` (the text was edited), `encodeSoon()`,
 * `encodeText(text, lineEnds, labelled)` and `showListing(result, version, open)`.
 */
export function setUpListingMode({
  ui, editor, view, state, dirty, shown, converter, run, checks, lineNumbersOf, outcome, bytePanel,
  withHeader, headerWords, clearOffers, showEmptyHelp, offerNumbered,
}) {
  let paintWait = null;   // resolved once the frame with the latest edit is painted
  let encodeWaiting = false;
  let busy = false;       // a listing is with the worker
  let again = false;      // ... and the text changed since

  function notePaint() {
    if (paintWait) return;
    paintWait = new Promise((resolve) => afterPaint(() => { paintWait = null; resolve(); }));
  }
  function encodeAfterPaint() {
    if (encodeWaiting) return;
    encodeWaiting = true;
    afterPaint(() => { encodeWaiting = false; encodeSoon(); });
  }
  // The editor's text was edited: a short text goes to the worker at once, and its result is
  // shown after the frame with the typed character; a long one is sent after that frame.
  function edited() {
    if (state.mode !== 'listing') return;
    notePaint();
    if (view.state.doc.length <= EARLY_LIMIT) encodeSoon();
    else encodeAfterPaint();
  }
  // One listing at a time with the worker; a change meanwhile sends the newest text when it is back.
  function encodeSoon() {
    if (busy) { again = true; return; }
    encodeNow();
  }
  async function encodeNow() {
    busy = true;
    again = false;
    const version = shown.version();
    try {
      const result = await encodeText(view.state.doc.toString());
      if (paintWait) await paintWait;
      if (state.mode === 'listing' && version >= shown.openedAt()) showListing(result, version);
    } catch (error) {
      outcome.showFailure(error);
    } finally {
      busy = false;
      if (again && state.mode === 'listing') encodeNow();
    }
  }

  // The worker's result for `text`, as the editor would hold it, read as a labelled listing or not.
  function encodeText(wideText, lineEnds = state.lineEnds, labelled = state.labelled) {
    const text = byteTextOf(wideText);
    const textBytes = bytesOfLatin1(text);
    const saved = fileOfText(text, lineEnds);
    const message = { job: 'listing', autorun: ui.autorun.checked, limit: INSPECT_LIMIT, labelled };
    const transfer = [textBytes.buffer];
    if (saved === text) message.bytes = textBytes.buffer;
    else {
      const bytes = bytesOfLatin1(saved);
      message.bytes = bytes.buffer;
      message.text = textBytes.buffer;
      transfer.push(bytes.buffer);
    }
    return run(message, transfer);
  }

  // The size of the listing as it is saved.
  const textLength = () => {
    const doc = view.state.doc;
    return state.lineEnds === 'crlf' ? doc.length + doc.lines - 1 : doc.length;
  };

  // The worker's `answer` for the text of `version`, or with `open`, of that text put in the
  // editor with it.
  function showListing(answer, version, open = null) {
    const { format, layouts } = converter;
    const L = layouts.line;
    const { listing, conversion } = answer;
    const lineCount = listing.lines.length / L.stride;
    const refused = listing.refused ? listing.refusedLine : -1;
    // The result's offsets in the editor's text: mapped through the edits since its text, or
    // as they are for a text opened with it.
    const since = open === null ? shown.since(version) : null;
    const map = since ? since.toDoc : (pos) => pos;
    // The text the result is of: the one being opened, or the editor's (not yet replaced).
    const length = open === null ? view.state.doc.length : open.length;
    const resultLength = open !== null ? open.length : since.resultLength ?? view.state.doc.length;
    const charsAt = open !== null ? (pos) => open.slice(pos, pos + 2) : (pos) => view.state.doc.sliceString(map(pos), map(pos) + 2);

    const result = {
      ...answer,
      kind: 'listing',
      // Where each stored line's record stands in the image.
      ...bytePanel.recordsOf(lineCount, (l) => format.lineOutcomes[listing.lines[l * L.stride + L.outcome]] === 'stored'),
    };
    // The check's findings, the refusal among them, in the text's offsets.
    result.checks = checks.listingChecks(result, { refused, length: resultLength, charsAt });

    // Colours, diagnostics and the gutter's numbers, in the offsets of the text now in the editor.
    let colours = buildColours(listing, layouts, format.listingSpanKinds, format.standings, { refused });
    if (since) colours = since.mapSet(colours);
    const effects = resultEffects(view.state, { diagnostics: checks.lintOf(result.checks, map), colours,
      lineNumbers: lineNumbersOf(result, map), more: [since ? since.show(result) : shown.opened(result)] });

    const fileLine = () => {
      ui.fileLine.textContent = state.name
        ? `${state.name}: ${sizeText(textLength())} as a ${result.labelled ? 'labelled listing' : 'listing'}${dirty() ? ', edited' : ''}.`
        : `New listing: ${sizeText(textLength())}; it is encoded as you type.`;
    };
    if (open === null) fileLine();
    outcome.showOutcome(result);
    ui.usedLine.hidden = false;
    ui.used.value = Math.min(listing.used, format.programBytes);
    ui.usedText.textContent = result.needed
      ? `${grouped(format.programBytes)} of ${grouped(format.programBytes)}: the program needs ${result.needed.exact ? '' : 'at least '}${grouped(result.needed.needed)}, ${grouped(result.needed.needed - format.programBytes)} over`
      : `${grouped(listing.used)} of ${grouped(format.programBytes)}`;
    let note = '';
    if (listing.inspectedEnd < length) {
      note = `Colours cover the first ${sizeText(listing.inspectedEnd)} of ${sizeText(length)}; the converter reads it all, and checks it all.`;
    }
    ui.listingNote.textContent = note;
    ui.listingNote.hidden = note === '';
    ui.showLine.hidden = refused < 0;
    if (refused >= 0) {
      const n = result.refusedNumber;
      ui.showLine.textContent = result.refusedOutcome === 'programTooLong' ? `Show line ${n}, the first that does not fit` : `Show line ${n}`;
    }
    ui.editDecoded.hidden = true;
    ui.downloadRecoded.hidden = true;
    ui.saveListing.hidden = false;
    // An empty listing offers no image: there is nothing in it to keep.
    showEmptyHelp(length === 0);
    offerDownload(ui.download, conversion.kept && length > 0 ? withHeader(conversion.output) : null, `${baseName(state.name)}.bin`,
      state.sscHeader ? `Download ${baseName(state.name)}.bin${headerWords()}` : undefined);
    // A text opened: what was told and offered of the text before goes.
    if (open !== null) clearOffers();
    offerNumbered(result);
    checks.showChecks(result, length === 0);
    bytePanel.showBytes(result.image, result.image ? conversion.output : null, result, open === null);
    // The editor last: the page is laid out once, with all of it; the result is shown with it.
    if (open === null) view.dispatch({ effects });
    else {
      editor.open(open, { readOnly: false, effects, result: true });
      state.saved = view.state.doc;
      fileLine();
    }
    outcome.finish('listing');
  }

  // The line refused, selected.
  ui.showLine.addEventListener('click', () => {
    const result = shown.current();
    if (!result || result.kind !== 'listing' || !result.listing.refused) return;
    const L = converter.layouts.line;
    const { lines } = result.listing;
    const l = result.listing.refusedLine * L.stride;
    const from = shown.toDoc(lines[l + L.begin]);
    const to = shown.toDoc(Math.max(lines[l + L.begin], lines[l + L.end] - 1));
    view.dispatch({ selection: EditorSelection.range(from, to), effects: EditorView.scrollIntoView(from, { y: 'center' }) });
    view.focus();
  });

  return { edited, encodeSoon, encodeText, showListing };
}
