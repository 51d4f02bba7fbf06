// The page: an editor of a listing that the worker encodes as it changes, and a viewer of an
// opened image. What a byte or a character means comes from the converter (the worker's
// inspections), never from a rule of its own here. This file puts the page's modules together:
// each is set up here with what it needs, and owns its part of the page's state.
import { forEachDiagnostic, nextDiagnostic, previousDiagnostic } from '@codemirror/lint';

import { setUpBytePanel } from './byte-panel.js';
import { setUpCaret } from './caret.js';
import { setUpChecks } from './checks.js';
import { draftStore } from './drafts.js';
import { createEditor, goToLine, withResult } from './editor.js';
import { setUpImageMode } from './image-mode.js';
import { setUpJumps } from './jumps.js';
import { setUpLabels } from './labels.js';
import { bytesOfLatin1, byteTextOf, fileOfText, WIDE } from './listing-text.js';
import { setUpListingMode } from './listing-mode.js';
import { setUpOpening } from './opening.js';
import { setUpOutcome } from './outcome.js';
import { setUpRenumber } from './renumber.js';
import { shownExtension, shownIn } from './shown.js';
import { JumpBar, jumpExtensions } from './targets.js';
import { startWorker } from './worker-client.js';
import { baseName, plural } from './words.js';

const DRAFT_LIMIT = 2_000_000;        // a longer text is not kept as a draft
const DRAFT_KEY = 'vosk-korvo-draft';

const $ = (id) => document.getElementById(id);
const ui = Object.fromEntries(['choose', 'file', 'new-listing', 'autorun', 'kind-auto', 'file-line', 'outcome',
  'headline', 'message', 'status-line', 'download', 'download-recoded', 'save-listing', 'download-listing',
  'line-ends', 'copy-listing', 'show-line', 'edit-decoded', 'used-line', 'used', 'used-text', 'listing-note',
  'editor', 'caret-info', 'say-caret', 'bytes-note', 'header-fields', 'goto-offset', 'offset', 'bytes',
  'byte-info', 'drop-zone', 'draft-offer', 'draft-text', 'draft-restore', 'draft-discard', 'ask', 'ask-text',
  'announce', 'batch', 'batch-summary', 'batch-table', 'batch-download', 'batch-close', 'diagnostics', 'jumps',
  'renumber-open', 'download-renumbered', 'renumber-note', 'bytes-key', 'read-as-listing', 'empty-help', 'examples',
  'labelled', 'labels-open', 'download-numbered', 'labels-note']
  .map((id) => [id.replace(/-(\w)/g, (_, c) => c.toUpperCase()), $(id)]));

// --- The worker: worker-client.js --------------------------------------------------------------

performance.mark('vosk-module-start');
const worker = startWorker({
  onReady(converter) {
    performance.mark('vosk-module-ready');
    ui.used.max = converter.format.programBytes;
    document.body.dataset.state = 'ready';
    document.body.dataset.ready = 'true';
  },
});
const { converter, run } = worker;

// --- State ------------------------------------------------------------------------------------

// The page's own; the result shown and the versions of the text are the editor's (shown.js),
// the encoding of the listing is listing-mode.js's.
const state = {
  mode: 'listing',     // 'listing': the editor's text is encoded; 'image': an opened image is shown
  name: '',            // the file's name, '' for a new listing
  lineEnds: 'crlf',    // how the listing's lines end when it is saved
  saved: null,         // the text as opened or last saved: edits beyond it are unsaved
  file: null,          // the last file opened alone: { name, bytes, source }, read again for another kind
  image: null,         // image mode: { bytes, result }
  sscHeader: null,     // the ssc header of the image a listing was made from, kept when it is saved
  labelled: false,     // the editor holds a labelled listing: numbered before it is encoded
};

// --- The editor: editor.js, its result: shown.js, its jumps: jumps.js and targets.js ------------

// (The functions handed on are wrapped: they are defined further down.)
const editor = createEditor(ui.editor, {
  label: 'Listing',
  describedBy: 'listing-help',
  keys: [
    { key: 'Alt-i', run: () => { sayCaret(); return true; } },
    { key: 'F12', run: () => goToTarget(), preventDefault: true },
    { key: 'Alt-j', run: () => goToTarget(), preventDefault: true },
    { key: 'Shift-F12', run: () => toJumpsHere(), preventDefault: true },
    { key: 'Alt-Shift-j', run: () => toJumpsHere(), preventDefault: true },
    { key: 'F8', run: nextDiagnostic, preventDefault: true },
    { key: 'Shift-F8', run: previousDiagnostic, preventDefault: true },
    { key: 'Mod-s', run: () => { downloadListing(); return true; }, preventDefault: true },
  ],
  onChange: (update) => {
    // A text opened with its result has nothing to encode.
    if (update.transactions.some((tr) => tr.docChanged && !tr.annotation(withResult))) listing.edited();
    saveDraftSoon();
  },
  onCaret: () => caret.caretSoon(),
  extensions: [shownExtension, jumpExtensions({ at: (pos, side) => jumpAt(pos, side), go: (pos) => goFrom(pos) })],
});
const view = editor.view;
const shown = shownIn(view);
const jumpBar = new JumpBar(ui.jumps);
const { lineNumbersOf, jumpAt, goFrom, goToTarget, toJumpsHere, showJumps } = setUpJumps({
  view, current: shown.current, toDoc: shown.toDoc, fromDoc: shown.fromDoc,
  layouts: () => converter.layouts, say: (text) => say(text), bar: jumpBar,
});
state.saved = view.state.doc;
const dirty = () => state.mode === 'listing' && !view.state.doc.eq(state.saved);

function toListingMode() {
  state.mode = 'listing';
  state.image = null;
  ui.readAsListing.hidden = true;
  editor.setReadOnly(false);
}

// --- Asking before edits are lost ------------------------------------------------------------

ui.askNo = $('ask-no');
function ask(text) {
  if (!dirty()) return Promise.resolve(true);
  ui.askText.textContent = text;
  ui.ask.returnValue = '';
  ui.ask.showModal();
  ui.askNo.focus();
  return new Promise((resolve) => ui.ask.addEventListener('close', () => resolve(ui.ask.returnValue === 'yes'), { once: true }));
}
window.addEventListener('beforeunload', (event) => {
  if (!dirty()) return;
  event.preventDefault();
  event.returnValue = '';
});

// Words for a screen reader, asked for by a key.
function say(text) {
  ui.announce.textContent = '';
  setTimeout(() => { ui.announce.textContent = text; }, 50);
}

// --- The page's modules -----------------------------------------------------------------------

const bytePanel = setUpBytePanel({ ui, view, converter, shown });
const caret = setUpCaret({ ui, view, converter, shown, byteView: bytePanel.byteView, showJumps, jumpBar, say });
const { sayCaret } = caret;
const outcome = setUpOutcome({ ui, converter, updateCaret: caret.updateCaret });
const checks = setUpChecks({
  root: ui.diagnostics, view, converter, shown, headlineOf: outcome.headlineOf, byteView: bytePanel.byteView, bytesGrid: ui.bytes,
});
const renumber = setUpRenumber({
  ui: {
    button: ui.renumberOpen, dialog: $('renumber'), form: $('renumber-form'), title: $('renumber-title'),
    start: $('renumber-start'), step: $('renumber-step'), keep: $('renumber-keep'), message: $('renumber-message'),
    go: $('renumber-go'), cancel: $('renumber-cancel'), note: ui.renumberNote, download: ui.downloadRenumbered,
  },
  view,
  current: () => {
    if (state.mode === 'image') return state.image ? { kind: 'image', bytes: state.image.bytes, name: state.name } : null;
    const doc = view.state.doc;
    return { kind: 'listing', doc, bytes: bytesOfLatin1(byteTextOf(doc.toString())) };
  },
  run,
  name: () => state.name,
  say,
});
// What Renumber and Labels… told and offered, taken back for a result of another text.
const clearOffers = () => {
  renumber.clear();
  labels.clear();
};
const image = setUpImageMode({ ui, editor, view, state, shown, worker, checks, lineNumbersOf, outcome, bytePanel, clearOffers });
const labels = setUpLabels({
  ui, editor, view, state, run, say, encodeSoon: () => listing.encodeSoon(), takeImageListing: () => takeImageListing(),
});
const listing = setUpListingMode({
  ui, editor, view, state, dirty, shown, converter, run, checks, lineNumbersOf, outcome, bytePanel,
  withHeader: image.withHeader, headerWords: image.headerWords, clearOffers, showEmptyHelp: (...a) => opening.showEmptyHelp(...a),
  offerNumbered: (result) => labels.offer(result),
});
const opening = setUpOpening({
  ui, view, state, dirty, ask, run, shown, outcome, openImage: image.openImage,
  encodeText: listing.encodeText, showListing: listing.showListing, toListingMode, setLabelled: (...a) => labels.set(...a),
});

// --- Drafts: drafts.js ------------------------------------------------------------------------

// What the editor holds, kept on the computer while it has unsaved edits.
const drafts = draftStore(DRAFT_KEY, () => {
  if (!dirty()) return null;
  const doc = view.state.doc;
  if (doc.length > DRAFT_LIMIT) return undefined;   // too large to keep: the one kept stays
  return { name: state.name, text: doc.toString(), lineEnds: state.lineEnds, autorun: ui.autorun.checked, labelled: state.labelled, time: Date.now() };
});
const saveDraftSoon = () => drafts.soon();
function offerDraft() {
  const draft = drafts.load();
  if (!draft) return;
  const lines = draft.text.split('\n').length;
  ui.draftText.textContent = `Unsaved edits of ${draft.name || 'a new listing'} (${plural(lines, 'line')}, ` +
    `${new Date(draft.time).toLocaleString('en-GB')}) were kept on this computer.`;
  ui.draftOffer.hidden = false;
  ui.draftRestore.onclick = async () => {
    if (!(await ask('The listing has unsaved edits. Replace them with the kept draft?'))) return;
    ui.draftOffer.hidden = true;
    state.name = draft.name || '';
    state.lineEnds = draft.lineEnds === 'lf' ? 'lf' : 'crlf';
    ui.lineEnds.value = state.lineEnds;
    ui.autorun.checked = Boolean(draft.autorun);
    labels.set(Boolean(draft.labelled));
    toListingMode();
    state.saved = view.state.doc;   // the empty text before it: the draft stays unsaved
    editor.open(draft.text, { readOnly: false });
    view.focus();
  };
  ui.draftDiscard.onclick = () => {
    drafts.remove();
    ui.draftOffer.hidden = true;
  };
}

// --- Controls ---------------------------------------------------------------------------------

ui.autorun.addEventListener('change', () => {
  if (state.mode === 'listing') listing.encodeSoon();
  else image.recodeImage();
});

ui.newListing.addEventListener('click', async () => {
  if (!(await ask('The listing has unsaved edits. Start a new listing in their place?'))) return;
  toListingMode();
  clearOffers();
  state.name = '';
  state.file = null;
  state.sscHeader = null;
  state.lineEnds = 'crlf';
  ui.autorun.checked = false;
  labels.set(false);
  ui.lineEnds.value = 'crlf';
  editor.open('', { readOnly: false });
  state.saved = view.state.doc;
  listing.encodeSoon();
  view.focus();
});

// The opened image's listing made the editor's, as it stands (saved): its ssc header kept for
// the image saved from it, its lines ended as the command line ends them.
function takeImageListing() {
  const header = image.headerOf(state.image);
  clearOffers();
  state.lineEnds = 'crlf';
  ui.lineEnds.value = 'crlf';
  toListingMode();
  state.sscHeader = header;
  state.saved = view.state.doc;
}

ui.editDecoded.addEventListener('click', () => {
  if (state.mode !== 'image') return;
  takeImageListing();
  state.name = `${baseName(state.name)}.bas`;
  labels.set(false);
  listing.encodeSoon();
  view.focus();
});

function downloadListing() {
  // An opened image's listing is the converter's output, offered as it writes it.
  if (state.mode !== 'listing') {
    if (!ui.download.hidden) ui.download.click();
    return;
  }
  const text = view.state.doc.toString();
  const wide = WIDE.exec(text);
  if (wide) {
    const typed = [...text.slice(wide.index, wide.index + 2)][0];
    // A listing file holds bytes: the character would be lost, so nothing is saved.
    const line = view.state.doc.lineAt(wide.index).number;
    say(`Not saved: '${typed}' on row ${line} is not one of the 256 characters a listing file holds. Replace it, then save.`);
    ui.fileLine.textContent = `Not saved: the listing holds '${typed}' (row ${line}), which a listing file cannot hold. Replace it, then save.`;
    return;
  }
  const name = `${baseName(state.name)}${state.labelled ? '.lbas' : '.bas'}`;
  const a = document.createElement('a');
  const url = URL.createObjectURL(new Blob([bytesOfLatin1(fileOfText(text, ui.lineEnds.value))], { type: 'application/octet-stream' }));
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
  state.saved = view.state.doc;
  drafts.save();
  ui.announce.textContent = `${name} downloaded.`;
}
ui.downloadListing.addEventListener('click', downloadListing);
ui.lineEnds.addEventListener('change', () => {
  state.lineEnds = ui.lineEnds.value;
  if (state.mode === 'listing') listing.encodeSoon();
});
ui.copyListing.addEventListener('click', async () => {
  try {
    await navigator.clipboard.writeText(view.state.doc.toString());
    ui.announce.textContent = 'The listing is copied.';
  } catch (error) {
    ui.announce.textContent = `The listing could not be copied: ${error.message}`;
  }
});

// For scripts that drive the page (its tests and figures): the editor's view, its diagnostics,
// and the worker's time for the last result's check.
window.voskPage = Object.freeze({
  view,
  gotoLine: () => goToLine(view),
  diagnostics: () => {
    const out = [];
    forEachDiagnostic(view.state, (d, from, to) => out.push({ from, to, severity: d.severity, source: d.source, message: d.message }));
    return out;
  },
  checkMilliseconds: () => (shown.current() ? shown.current().checkMilliseconds : null),
});

worker.ready.then(() => {
  listing.encodeSoon();
}, (error) => {
  document.body.dataset.state = 'failed';
  ui.headline.textContent = 'The converter could not start.';
  ui.message.textContent = error.message;
  ui.message.className = 'message error';
});
offerDraft();
