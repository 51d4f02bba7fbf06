// The page: an editor of a listing that the worker encodes as it changes, and a viewer of an
// opened image. What a byte or a character means comes from the converter (the worker's
// inspections), never from a rule of its own here.
/* global voskWorker */
import { isolateHistory } from '@codemirror/commands';
import { forEachDiagnostic, nextDiagnostic, previousDiagnostic } from '@codemirror/lint';

import { ByteView, indexAt } from './bytes.js';
import {
  asByteText, buildColours, bytesOfLatin1, createEditor, EditorSelection, EditorView, fileOfText, goToLine,
  setColours, setDiagnostics, setLineNumbers, textOfFile, withResult,
} from './editor.js';
import { DiagnosticList, kindName, lintSeverity } from './diagnostics.js';
import { setUpRenumber } from './renumber.js';
import { baseName, charName, grouped, hex2, hex4, plural, sizeText } from './words.js';
import { afterPaint, fileOf, offerDownload } from './downloads.js';
import { entriesOf, isZip, kindByName, readFile } from './files.js';
import { setUpBatch } from './batch.js';
import { JumpBar, jumpExtensions } from './targets.js';
import { setUpJumps } from './jumps.js';
import { draftStore } from './drafts.js';

const INSPECT_LIMIT = 512 * 1024;     // lines and bytes behind this are not coloured or walked
const SHOW_LIMIT = 4_000_000;         // the part of an image's listing that the editor holds
const DRAFT_LIMIT = 2_000_000;        // a longer text is not kept as a draft
const DRAFT_KEY = 'vosk-korvo-draft';

const $ = (id) => document.getElementById(id);
const ui = Object.fromEntries(['choose', 'file', 'new-listing', 'autorun', 'kind-auto', 'file-line', 'outcome',
  'headline', 'message', 'status-line', 'download', 'download-recoded', 'save-listing', 'download-listing',
  'line-ends', 'copy-listing', 'show-line', 'edit-decoded', 'used-line', 'used', 'used-text', 'listing-note',
  'editor', 'caret-info', 'say-caret', 'bytes-note', 'header-fields', 'goto-offset', 'offset', 'bytes',
  'byte-info', 'drop-zone', 'draft-offer', 'draft-text', 'draft-restore', 'draft-discard', 'ask', 'ask-text',
  'announce', 'batch', 'batch-summary', 'batch-table', 'batch-download', 'batch-close', 'diagnostics', 'jumps',
  'renumber-open', 'download-renumbered', 'renumber-note', 'bytes-key', 'read-as-listing', 'empty-help', 'examples']
  .map((id) => [id.replace(/-(\w)/g, (_, c) => c.toUpperCase()), $(id)]));

// --- Words: words.js ------------------------------------------------------------------------

const selectedKind = () => document.querySelector('input[name="kind"]:checked').value;

// --- The worker -------------------------------------------------------------------------------

performance.mark('vosk-module-start');
const workerUrl = URL.createObjectURL(new Blob([`(${voskWorker.toString()})(self);`], { type: 'text/javascript' }));
const worker = new Worker(workerUrl);
let compiledCore = null;  // the worker's compiled WebAssembly, for helpers
let format = null;
// How the worker packs the inspections' lists (lines, spans, items, records): each one's stride
// and where each of its fields stands, by name. From the worker's ready message.
let layouts = null;
let LINE = null;
let SPAN = null;
let ITEM = null;
let RECORD = null;
let keywords = new Map();
let remarkCode = -1;
let nextId = 1;
const pending = new Map();
const ready = new Promise((resolve, reject) => {
  worker.addEventListener('message', ({ data }) => {
    if ('ready' in data) {
      if (!data.ready) return reject(new Error(data.error));
      performance.mark('vosk-module-ready');
      format = data.format;
      layouts = data.layouts;
      ({ line: LINE, span: SPAN, item: ITEM, record: RECORD } = layouts);
      compiledCore = data.module || null;
      keywords = new Map(data.keywords);
      spareSoon();
      for (const [code, text] of keywords) if (text === 'rem') remarkCode = code;
      ui.used.max = format.programBytes;
      document.body.dataset.state = 'ready';
      document.body.dataset.ready = 'true';
      return resolve();
    }
    const job = pending.get(data.id);
    if (!job) return;
    pending.delete(data.id);
    if (data.error) job.reject(new Error(data.error));
    else job.resolve(data.result);
  });
  worker.addEventListener('error', (event) => reject(new Error(event.message || 'the worker failed')));
});
const run = (message, transfer = []) => ready.then(() => new Promise((resolve, reject) => {
  const id = nextId++;
  pending.set(id, { resolve, reject });
  worker.postMessage({ ...message, id }, transfer);
}));

// A large file is converted by a helper worker that ends with the job: what the job grew (the
// WebAssembly memory holding the file and its output) is given back at once. One helper is
// kept started for the next such file.
const ALONE_SIZE = 4_000_000;
const spares = [];
const SPARES = 2;
let spareTimer = 0;
const startHelper = () => {
  const helper = new Worker(workerUrl, { name: 'vosk-helper' });
  helper.postMessage({ module: compiledCore });
  return helper;
};
function spareSoon() {
  if (!compiledCore || spares.length >= SPARES || spareTimer) return;
  spareTimer = setTimeout(() => {
    spareTimer = 0;
    while (spares.length < SPARES) spares.push(startHelper());
  }, 100);
}
function runAlone(message, transfer) {
  if (!compiledCore) return run(message, transfer);
  const helper = spares.pop() || startHelper();
  return new Promise((resolve, reject) => {
    const end = () => { helper.terminate(); spareSoon(); };
    helper.onmessage = ({ data }) => {
      if ('ready' in data) {
        if (!data.ready) { end(); reject(new Error(data.error)); }
        return;
      }
      end();
      if (data.error) reject(new Error(data.error));
      else resolve(data.result);
    };
    helper.onerror = (event) => { end(); reject(new Error(event.message || 'the worker failed')); };
    helper.postMessage({ ...message, id: 0 }, transfer);
  });
}

// --- State ------------------------------------------------------------------------------------

const state = {
  mode: 'listing',     // 'listing': the editor's text is encoded; 'image': an opened image is shown
  name: '',            // the file's name, '' for a new listing
  lineEnds: 'crlf',    // how the listing's lines end when it is saved
  saved: null,         // the text as opened or last saved: edits beyond it are unsaved
  file: null,          // the last file opened alone: { name, bytes }, read again for another kind
  image: null,         // image mode: { bytes, result, recoded }
  sscHeader: null,     // the ssc header of the image a listing was made from, kept when it is saved
  result: null,        // the result shown
  version: 0,          // of the editor's text; each change adds one
  log: [],             // [{ version, changes }] since the result shown
  busy: false,         // a listing is with the worker
  again: false,        // ... and the text changed since
  openedAt: 0,         // the version of the text last opened: results of older texts are dropped
};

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
    let edited = false;
    for (const tr of update.transactions) {
      if (!tr.docChanged) continue;
      if (tr.annotation(withResult)) {
        // A text opened with its result: nothing to map, nothing to encode.
        state.openedAt = ++state.version;
        state.log = [];
        continue;
      }
      edited = true;
      state.log.push({ version: ++state.version, changes: tr.changes });
      // The result shown follows the text: its offsets are mapped through every change since.
      if (state.result) state.result.mapping = state.result.mapping ? state.result.mapping.compose(tr.changes) : tr.changes;
    }
    if (edited && state.mode === 'listing') {
      notePaint();
      // A short text goes to the worker at once, and its result is shown after the frame with
      // the typed character; a long one is sent after that frame, as reading it out takes time.
      if (view.state.doc.length <= EARLY_LIMIT) encodeSoon();
      else encodeAfterPaint();
    }
    saveDraftSoon();
  },
  onCaret: () => caretSoon(),
  extensions: jumpExtensions({ at: (pos, side) => jumpAt(pos, side), go: (pos) => goFrom(pos) }),
});
const view = editor.view;
const { lineNumbersOf, jumpAt, goFrom, goToTarget, toJumpsHere, showJumps } = setUpJumps({
  // (Wrapped: the offsets' functions and the words are defined further down.)
  view, current: () => state.result, toDoc: (...a) => toDoc(...a), fromDoc: (...a) => fromDoc(...a),
  layouts: () => layouts, say: (text) => say(text), bar: new JumpBar(ui.jumps),
});
state.saved = view.state.doc;
const dirty = () => state.mode === 'listing' && !view.state.doc.eq(state.saved);

// The changes since `version`, as one.
function changesSince(version) {
  state.log = state.log.filter((entry) => entry.version > version);
  let changes = null;
  for (const entry of state.log) changes = changes ? changes.compose(entry.changes) : entry.changes;
  return changes;
}

// Puts `text` in the editor as one step of its history.
function setText(text, readOnly) {
  editor.open(text, { readOnly });
}

// --- Asking before edits are lost ------------------------------------------------------------

function ask(text) {
  if (!dirty()) return Promise.resolve(true);
  ui.askText.textContent = text;
  ui.ask.returnValue = '';
  ui.ask.showModal();
  ui.askNo.focus();
  return new Promise((resolve) => ui.ask.addEventListener('close', () => resolve(ui.ask.returnValue === 'yes'), { once: true }));
}
ui.askNo = $('ask-no');
window.addEventListener('beforeunload', (event) => {
  if (!dirty()) return;
  event.preventDefault();
  event.returnValue = '';
});

// --- Drafts -----------------------------------------------------------------------------------

// What the editor holds, kept on the computer (drafts.js) while it has unsaved edits.
const drafts = draftStore(DRAFT_KEY, () => {
  if (!dirty()) return null;
  const doc = view.state.doc;
  if (doc.length > DRAFT_LIMIT) return undefined;   // too large to keep: the one kept stays
  return { name: state.name, text: doc.toString(), lineEnds: state.lineEnds, autorun: ui.autorun.checked, time: Date.now() };
});
const saveDraftSoon = () => drafts.soon();
const saveDraft = () => drafts.save();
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
    toListingMode();
    state.saved = view.state.doc;   // the empty text before it: the draft stays unsaved
    setText(draft.text, false);
    view.focus();
  };
  ui.draftDiscard.onclick = () => {
    drafts.remove();
    ui.draftOffer.hidden = true;
  };
}

// --- Encoding what the editor holds ----------------------------------------------------------


// A keystroke's frame holds no more than the editor's update: the result of the new text is
// shown after it is painted.
const EARLY_LIMIT = 64 * 1024;
let paintWait = null;   // resolved once the frame with the latest edit is painted
function notePaint() {
  if (paintWait) return;
  paintWait = new Promise((resolve) => afterPaint(() => { paintWait = null; resolve(); }));
}
let encodeWaiting = false;
function encodeAfterPaint() {
  if (encodeWaiting) return;
  encodeWaiting = true;
  afterPaint(() => { encodeWaiting = false; encodeSoon(); });
}
// One listing at a time with the worker; a change meanwhile sends the newest text when it is back.
function encodeSoon() {
  if (state.busy) { state.again = true; return; }
  encodeNow();
}
async function encodeNow() {
  state.busy = true;
  state.again = false;
  const version = state.version;
  try {
    const result = await encodeText(view.state.doc.toString());
    if (paintWait) await paintWait;
    if (state.mode === 'listing' && version >= state.openedAt) showListing(result, version);
  } catch (error) {
    showFailure(error);
  } finally {
    state.busy = false;
    if (state.again && state.mode === 'listing') encodeNow();
  }
}
// A character above U+00FF (typed or pasted: € in a listing) is none of the 256 that a listing
// file holds. It stays one character in the editor, and the converter is handed in its place a
// byte that no line can store (a keyword's code), so that the line is refused as the command
// line refuses a character that cannot be stored; the page names the character as typed.
const UNSTORABLE = 0x8F;
const WIDE = /[^\u0000-\u00ff]/;
function byteTextOf(text) {
  if (!WIDE.test(text)) return text;
  return text.replace(/[^\u0000-\u00ff]/g, String.fromCharCode(UNSTORABLE));
}

// The worker's result for `text`, as the editor would hold it.
function encodeText(wideText, lineEnds = state.lineEnds) {
  const text = byteTextOf(wideText);
  const textBytes = bytesOfLatin1(text);
  const saved = fileOfText(text, lineEnds);
  const message = { job: 'listing', autorun: ui.autorun.checked, limit: INSPECT_LIMIT };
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

// A result of the text of `version`, or with `open`, of that text put in the editor with it.
function showListing(result, version, open = null) {
  const mapping = open === null ? changesSince(version) : null;
  result.mapping = mapping;
  result.kind = 'listing';
  state.result = result;
  const { listing, conversion } = result;
  const lineCount = listing.lines.length / LINE.stride;
  const refused = listing.refused ? listing.refusedLine : -1;
  const map = (pos, assoc = 1) => (mapping ? mapping.mapPos(pos, assoc) : pos);

  // Colours and diagnostics, in the offsets of the text now in the editor.
  let colours = buildColours(listing, layouts, format.listingSpanKinds, remarkCode, { refused });
  if (mapping) colours = colours.map(mapping);
  // The check's findings, the refusal among them, in the text's offsets. The refusal is one
  // diagnostic over the whole line refused (the character that cannot be stored, shown as a
  // sign, takes no underline of its own; it is marked by its colour).
  const shownLength = open !== null ? open.length : mapping ? mapping.length : view.state.doc.length;
  result.checks = result.check.diagnostics.map((d) => {
    let { begin, end } = d;
    if (d.kind === 'refused' && refused >= 0) {
      const l = refused * LINE.stride;
      begin = listing.lines[l + LINE.begin];
      end = Math.max(begin, listing.lines[l + LINE.end] - 1, d.end);
    }
    return { ...d, byte: d.begin, message: checkMessage(result, d), begin: Math.min(begin, shownLength), end: Math.min(end, shownLength) };
  });
  const diagnostics = lintOf(result.checks, map);
  const effects = [...[].concat(setDiagnostics(view.state, diagnostics).effects || []), setColours.of(colours),
    setLineNumbers.of(lineNumbersOf(result, map))];

  // Where each stored line's record stands in the image.
  result.lineToRecord = new Int32Array(lineCount).fill(-1);
  result.recordToLine = [];
  for (let i = 0; i < lineCount; i++) {
    if (format.lineOutcomes[listing.lines[i * LINE.stride + LINE.outcome]] === 'stored') {
      result.lineToRecord[i] = result.recordToLine.length;
      result.recordToLine.push(i);
    }
  }

  const fileLine = () => {
    ui.fileLine.textContent = state.name
      ? `${state.name}: ${sizeText(textLength())} as a listing${dirty() ? ', edited' : ''}.`
      : `New listing: ${sizeText(textLength())}; it is encoded as you type.`;
  };
  if (open === null) fileLine();
  showOutcome(result);
  ui.usedLine.hidden = false;
  ui.used.value = Math.min(listing.used, format.programBytes);
  ui.usedText.textContent = result.needed
    ? `${grouped(format.programBytes)} of ${grouped(format.programBytes)}: the program needs ${result.needed.exact ? '' : 'at least '}${grouped(result.needed.needed)}, ${grouped(result.needed.needed - format.programBytes)} over`
    : `${grouped(listing.used)} of ${grouped(format.programBytes)}`;
  let note = '';
  // The text the result is of: the one being opened, or the editor's (not yet replaced).
  const length = open === null ? view.state.doc.length : open.length;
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
  if (open !== null) clearRenumbered();
  showChecks(result, length === 0);
  showBytes(result.image, result.image ? conversion.output : null, result, open === null);
  // The editor last: the page is laid out once, with all of it.
  if (open === null) view.dispatch({ effects });
  else {
    editor.open(open, { readOnly: false, effects, result: true });
    state.openedAt = state.version;   // also where the text was the same and nothing changed
    state.log = [];
    state.saved = view.state.doc;
    fileLine();
  }
  finish('listing');
}
const textLength = () => {
  const doc = view.state.doc;
  return state.lineEnds === 'crlf' ? doc.length + doc.lines - 1 : doc.length;
};

// --- Opening an image -------------------------------------------------------------------------

async function openImage(name, bytes, how = 'detected') {
  busy(`Converting ${name}…`);
  const message = { job: 'image', limit: INSPECT_LIMIT, show: SHOW_LIMIT };
  let result;
  if (bytes.length > ALONE_SIZE && compiledCore) {
    // Decoded by one helper and walked by another, at once; each reads the file itself where
    // it is at hand, else is given a copy of its bytes.
    const source = state.file && state.file.bytes === bytes ? state.file.source : null;
    const part = (name) => {
      if (source) return runAlone({ ...message, part: name, bytes: source });
      const copy = bytes.slice();
      return runAlone({ ...message, part: name, bytes: copy.buffer }, [copy.buffer]);
    };
    const [decoded, walked] = await Promise.all([part('decode'), part('walk')]);
    result = { ...decoded, image: walked.image };
  } else {
    const copy = bytes.slice();
    result = await run({ ...message, bytes: copy.buffer }, [copy.buffer]);
  }
  result.kind = 'image';
  result.fileSize = bytes.length;
  state.mode = 'image';
  state.name = name;
  state.image = { bytes, result };
  state.result = result;
  result.mapping = null;
  ui.autorun.checked = Boolean(result.image.autorun);
  const records = result.image.records.length / RECORD.stride;
  result.recordToLine = Array.from({ length: records }, (_, i) => i);
  result.lineToRecord = Int32Array.from({ length: result.listing.lines.length / LINE.stride }, (_, i) => (i < records ? i : -1));

  const behind = bytes.length - result.image.imageBegin - format.imageSize;
  ui.fileLine.textContent = `${name}: ${sizeText(bytes.length)}, read as an image (${how})`
    + `${behind > 0 ? `; the ${sizeText(behind)} behind its ${grouped(format.imageSize)} bytes are not part of the image, and are not read` : ''}.`;
  showOutcome(result);
  // Not an image at all: reading it as a listing is one click away.
  ui.readAsListing.hidden = result.image.outcome !== 'notKorvo';
  ui.usedLine.hidden = true;
  const cut = result.shownSize < result.listingSize;
  let note = result.salvaged
    ? 'Unverified: the records this image holds, read on past what the decoder refuses (read-only). The command line writes no listing of it.'
    : 'The listing that the image decodes to (read-only).';
  if (cut) note = `The editor shows the first ${sizeText(result.shownSize)} of the listing's ${sizeText(result.listingSize)} (read-only); the download has it all.`;
  else if (result.listingSize === 0) note = 'The image gives no listing.';
  ui.listingNote.textContent = note;
  ui.listingNote.hidden = false;
  ui.showLine.hidden = true;
  ui.saveListing.hidden = true;
  ui.editDecoded.hidden = (result.conversion.status !== 0 && !result.salvaged) || cut;
  ui.editDecoded.textContent = result.salvaged ? 'Edit these records, to save a whole image' : 'Edit this listing';
  offerDownload(ui.download, result.conversion.kept ? (result.conversion.blob || result.conversion.output) : null, `${baseName(name)}.bas`);
  ui.downloadRecoded.hidden = true;
  clearRenumbered();
  // The check's findings, each at the text of the listing that its bytes decode to.
  result.checks = result.check.diagnostics.map((d) => {
    const [begin, end] = textOfBytes(result, d.begin) || [-1, -1];
    return { ...d, byte: d.begin, begin, end };
  });
  showChecks(result, false);
  showBytes(result.image, bytes, result);
  // The editor last: the page is laid out once, with all of it.
  const colours = buildColours(result.listing, layouts, format.listingSpanKinds, remarkCode, {});
  editor.open(result.shownText, { readOnly: true, result: true,
    effects: [...[].concat(setDiagnostics(view.state, lintOf(result.checks, (p) => p)).effects || []), setColours.of(colours),
      setLineNumbers.of(lineNumbersOf(result, (p) => p))] });
  result.shownText = null;
  state.saved = view.state.doc;
  state.openedAt = state.version;
  state.log = [];
  finish('image');
}

// An image saved from a file that came behind an ssc header keeps the header: the 512 bytes as
// they were, in front of the new image. The words of its download say so.
const withHeader = (image) => {
  if (!state.sscHeader || !image) return image;
  const out = new Uint8Array(state.sscHeader.length + image.length);
  out.set(state.sscHeader, 0);
  out.set(image, state.sscHeader.length);
  return out;
};
const headerWords = () => (state.sscHeader ? `, its ${format.sscHeaderSize}-byte ssc header kept in front` : '');

// The opened image encoded again from its listing with the autorun flag changed.
async function recodeImage() {
  const image = state.image;
  if (!image || image.result.conversion.status !== 0) return;
  const flag = ui.autorun.checked;
  if (flag === Boolean(image.result.image.autorun)) { ui.downloadRecoded.hidden = true; return; }
  const { conversion } = image.result;
  const listing = conversion.blob ? new Uint8Array(await conversion.blob.arrayBuffer()) : conversion.output.slice();
  const result = await run({ job: 'listing', bytes: listing.buffer, autorun: flag, limit: 0 }, [listing.buffer]);
  if (state.image !== image || ui.autorun.checked !== flag) return;
  offerDownload(ui.downloadRecoded, result.conversion.kept ? withHeader(result.conversion.output) : null, `${baseName(state.name)}.bin`,
    `Download ${baseName(state.name)}.bin, autorun ${flag ? 'on' : 'off'}${headerWords()}`);
  ui.announce.textContent = ui.downloadRecoded.hidden ? '' : `${ui.downloadRecoded.textContent} is offered.`;
}

// The empty editor offers the shipped examples, each a button that opens it as a file would.
/* global VOSK_EXAMPLES */
const EXAMPLES = typeof VOSK_EXAMPLES === 'object' ? VOSK_EXAMPLES : {};
for (const [name, text] of Object.entries(EXAMPLES)) {
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'link';
  button.textContent = `${name}.bas`;
  button.addEventListener('click', () => {
    performance.mark('vosk-file-chosen');
    openOne(`${name}.bas`, bytesOfLatin1(text)).catch((error) => showFailure(error, `${name}.bas`));
  });
  ui.examples.append(button, ' ');
}
function showEmptyHelp(empty) {
  ui.emptyHelp.hidden = !empty || state.mode !== 'listing' || Object.keys(EXAMPLES).length === 0;
}

function toListingMode() {
  state.mode = 'listing';
  state.image = null;
  ui.readAsListing.hidden = true;
  editor.setReadOnly(false);
}

// --- Showing a result -------------------------------------------------------------------------

const messageText = (conversion) => conversion.console.replace(/\r\n/g, '\n').replace(/\n$/, '');

// What happened, in plain words; the converter's own message stands beneath it.
function headlineOf(result) {
  const { conversion } = result;
  if (result.kind === 'listing') {
    const used = result.listing.used;
    if (conversion.status === 0) return `The listing encodes into an image: ${grouped(used)} of its ${grouped(format.programBytes)} program bytes used.`;
    const n = result.refusedNumber;
    switch (result.refusedOutcome) {
      case 'tooLong': return `Line ${n} is too long: a line's text may take at most ${grouped(format.maxBodySize)} bytes in the image.`;
      case 'unstorable': return `Line ${n} holds a character that an image cannot store.`;
      case 'programTooLong': {
        const { needed, exact } = result.needed;
        return `The program needs ${exact ? '' : 'at least '}${plural(needed, 'byte')}, ${grouped(needed - format.programBytes)} more than the ${grouped(format.programBytes)} an image holds; line ${n} is the first that does not fit.`;
      }
      default: return 'The listing cannot be encoded.';
    }
  }
  const image = result.image;
  const lines = result.lineCount;
  if (conversion.status === 0) return `The image decodes to a listing of ${plural(lines, 'line')}.`;
  // A file shorter than an image: that is the cause, whatever the decoder met first.
  const held = result.fileSize - image.imageBegin;
  const short = held < format.imageSize && image.outcome !== 'notKorvo'
    ? `This file is ${plural(result.fileSize, 'byte')}${image.sscHeader ? ` (an ssc header and ${grouped(held)} of an image)` : ''}; an image is ${grouped(format.imageSize)}: it is cut short. ` : '';
  if (result.salvaged) {
    return `${short}${image.outcome === 'badChecksum' && !short ? 'The image\'s checksum does not match its bytes, so the decoder refuses it. ' : ''}Below are the ${plural(lines, 'line')} its records hold, unverified: edit them and save a new, whole image.`;
  }
  if (short && conversion.kept) return `${short}Its listing of ${plural(lines, 'line')} stops where the file ends, and is kept as the command line keeps it.`;
  if (conversion.kept) return `The image is cut short: its listing of ${plural(lines, 'line')} stops where the file ends, and is kept as the command line keeps it.`;
  switch (image.outcome) {
    case 'notKorvo': return `This file is not a Korvo program image: it does not start with "${format.magic}".`;
    case 'headerCut': return 'The file ends inside the image header.';
    case 'otherVersion': return `The image is of another format version: this decoder reads version ${format.formatVersion}.`;
    case 'badChecksum': return 'The image\'s checksum does not match its bytes, so the decoder refuses it.';
    default: return 'The image cannot be decoded.';
  }
}

function showOutcome(result) {
  const { conversion } = result;
  ui.outcome.removeAttribute('aria-busy');
  const good = conversion.status === 0;
  ui.headline.textContent = headlineOf(result);
  ui.headline.className = `headline ${good ? 'ok' : 'error'}`;
  ui.message.textContent = messageText(conversion);
  ui.message.className = `message ${good ? 'ok' : 'error'}`;
  let statusNote = '';
  if (!conversion.kept) statusNote = ': the command line writes nothing (an output file that was there stays as it was; a new one is left empty)';
  else if (!good) statusNote = ': the partial listing is kept, as the command line keeps it';
  ui.statusLine.textContent = `Exit status ${conversion.status}${statusNote}.`;
}


function finish(kind) {
  document.body.dataset.kind = kind;
  document.body.dataset.state = 'done';
  document.body.dataset.results = String(Number(document.body.dataset.results || 0) + 1);
  // The caret's line and record told with the result, in the same frame.
  updateCaret();
  performance.mark('vosk-result-shown');
}

function busy(text) {
  document.body.dataset.state = 'busy';
  ui.outcome.setAttribute('aria-busy', 'true');
  ui.statusLine.textContent = text;
}

function showFailure(error, name) {
  ui.outcome.removeAttribute('aria-busy');
  // What was offered belongs to the result before; the editor keeps its text.
  offerDownload(ui.download, null);
  offerDownload(ui.downloadRecoded, null);
  ui.showLine.hidden = true;
  ui.editDecoded.hidden = true;
  ui.headline.textContent = name ? `${name} could not be opened.` : 'The converter failed.';
  ui.headline.className = 'headline error';
  ui.message.textContent = String(error && error.message || error);
  ui.message.className = 'message error';
  ui.statusLine.textContent = '';
  document.body.dataset.state = 'done';
  document.body.dataset.results = String(Number(document.body.dataset.results || 0) + 1);
}

// --- The byte view ----------------------------------------------------------------------------

const itemTitles = {
  sscHeader: 'ssc header, skipped unread', magic: 'magic', version: 'format version', checksum: 'checksum',
  length: 'length and autorun flag', recordLength: 'record length', lineNumber: 'line number',
  keyword: 'keyword code', number: 'number token', character: 'character', recordEnd: 'line end',
  programEnd: 'end marker', cutShort: 'cut short by the end of the file or of the image', fill: 'fill',
  beyond: 'behind the image, not read', unused: 'not read by the decoder',
};
const keywordName = (code) => (keywords.has(code) ? `"${keywords.get(code)}"` : hex2(code));

function describeItem(index) {
  const ins = state.result && state.result.image;
  if (!ins) return '';
  const items = ins.items;
  const at = index * ITEM.stride;
  const kind = format.imageItemKinds[items[at + ITEM.kind]];
  const value = items[at + ITEM.value];
  const begin = items[at + ITEM.begin];
  const end = items[at + ITEM.end];
  switch (kind) {
    case 'magic': return `magic "${String.fromCharCode(value & 0xFF, value >> 8)}"`;
    case 'version':
      return `format version '${String.fromCharCode(value)}'${value === format.formatVersion.charCodeAt(0) ? '' : `: this decoder reads version ${format.formatVersion}`}`;
    case 'checksum':
      return `checksum ${hex4(value)}${ins.outcome === 'notKorvo' || ins.outcome === 'otherVersion' ? '' : ins.checksumMatches ? ', matches' : `, does not match the bytes: they sum to ${hex4(ins.computedChecksum)}`}`;
    case 'length': return `length: ${ins.covered} bytes covered by the checksum, autorun flag ${ins.autorun ? 'set' : 'not set'}`;
    case 'recordLength': return `record length ${value}, not needed by the decoder`;
    case 'lineNumber': return `line number ${value}`;
    case 'keyword': return `keyword ${keywordName(value)}`;
    case 'number': return `number token ${value}`;
    case 'character': return charName(value);
    case 'recordEnd': return 'line end';
    case 'programEnd': return 'end marker, the end of the program';
    case 'fill': {
      const bytes = byteView.bytes;
      let zero = true;
      for (let i = begin; i < end; i++) if (bytes[i] !== 0) { zero = false; break; }
      return `fill, ${zero ? 'all 00' : 'not all zero'}`;
    }
    default: return itemTitles[kind] || kind;
  }
}

// The record holding byte `offset`, or -1.
function recordAt(records, offset) {
  return indexAt(records, RECORD, records.length / RECORD.stride, offset);
}

const byteView = new ByteView(ui.bytes, ui.byteInfo, { describe: describeItem, onPick: pickByte });
byteView.recordName = (item) => {
  const ins = state.result && state.result.image;
  const r = ins ? recordAt(ins.records, ins.items[item * ITEM.stride + ITEM.begin]) : -1;
  return r >= 0 ? `line ${ins.records[r * RECORD.stride + RECORD.lineNumber]}` : 'record';
};

// Where a header field ends, from the image's start.
const fieldEnd = (name) => {
  const field = format.headerFields.find((f) => f.name === name);
  return field.offset + field.size;
};

function showBytes(ins, bytes, result, keepScroll = false) {
  ui.headerFields.textContent = '';
  if (!ins) {
    byteView.set(new Uint8Array(0), null, ITEM, []);
    ui.bytes.hidden = true;
    ui.bytesKey.hidden = true;
    ui.gotoOffset.hidden = true;
    ui.headerFields.hidden = true;
    ui.bytesNote.hidden = false;
    ui.bytesNote.textContent = result && result.kind === 'listing'
      ? 'The listing is refused: there is no image.'
      : 'Open an image, or a listing that encodes, to see its bytes.';
    return;
  }
  const walked = ins.items.length ? ins.items[ins.items.length - ITEM.stride + ITEM.end] : 0;
  ui.bytesNote.hidden = !ins.cut && ins.outcome !== 'notKorvo';
  ui.bytesNote.textContent = ins.outcome === 'notKorvo'
    ? `The file does not start with the magic "${format.magic}": it is not an image.`
    : `The structure is shown for the first ${sizeText(walked)} of ${sizeText(bytes.length)}; the bytes behind it are shown plain.`;
  const field = (term, value, good) => {
    const dt = document.createElement('dt');
    dt.textContent = term;
    const dd = document.createElement('dd');
    dd.textContent = value;
    if (good === true) dd.className = 'good';
    if (good === false) dd.className = 'bad';
    ui.headerFields.append(dt, dd);
  };
  const h = ins.header;
  const held = ins.headerHeld;
  if (ins.sscHeader) field('ssc header', `${format.sscHeaderSize} bytes, skipped`);
  field('Magic', held >= fieldEnd('magic') ? `"${String.fromCharCode(h.magic[0], h.magic[1])}" (${hex2(h.magic[0])} ${hex2(h.magic[1])})` : 'missing',
    ins.outcome !== 'notKorvo');
  if (ins.outcome !== 'notKorvo') {
    if (held >= fieldEnd('version')) field('Version', `'${String.fromCharCode(h.version)}' (${hex2(h.version)})`, ins.outcome !== 'otherVersion');
    if (held >= fieldEnd('checksum') && ins.outcome !== 'otherVersion') {
      field('Checksum', ins.checksumMatches ? `${hex4(h.checksum)}, matches`
        : `${hex4(h.checksum)}, does not match: the bytes sum to ${hex4(ins.computedChecksum)}`, ins.checksumMatches);
    }
    if (held >= fieldEnd('length') && ins.outcome !== 'otherVersion') {
      field('Length', `${plural(ins.covered, 'byte')} covered`);
      field('Autorun', ins.autorun ? 'yes (flag set)' : 'no');
      const records = ins.records.length / RECORD.stride;
      field('Records', ins.cut ? `${plural(records, 'line')} in the first ${sizeText(walked)}` : plural(records, 'line'));
    }
  }
  ui.headerFields.hidden = false;
  ui.bytes.hidden = false;
  ui.bytesKey.hidden = false;
  ui.gotoOffset.hidden = false;
  byteView.set(bytes, ins.items, ITEM, format.imageItemKinds, keepScroll && !ui.bytes.hidden);
}

// The text that the image bytes from `offset` come from, [from, to) in the offsets of the text
// the result is of, or null: a body byte's span of the line that stored it (counted alike on
// both sides), a line number's, else the start of the record's line.
const bodyKinds = new Set(['keyword', 'number', 'character']);
function textOfBytes(result, offset) {
  if (!result || !result.image || !result.recordToLine) return null;
  const { records, items } = result.image;
  const r = recordAt(records, offset);
  if (r < 0 || r >= result.recordToLine.length) return null;
  const line = result.recordToLine[r];
  const { lines, spans } = result.listing;
  const l = line * LINE.stride;
  if (l >= lines.length) return null;
  const begin = lines[l + LINE.begin];
  const item = indexAt(items, ITEM, items.length / ITEM.stride, offset);
  const firstItem = records[r * RECORD.stride + RECORD.firstItem];
  const itemKind = (i) => format.imageItemKinds[items[i * ITEM.stride + ITEM.kind]];
  const spanKind = (s) => format.listingSpanKinds[spans[s * SPAN.stride + SPAN.kind]];
  const firstSpan = lines[l + LINE.firstSpan];
  const spanEnd = firstSpan + lines[l + LINE.spanCount];
  const spanOf = (s) => [spans[s * SPAN.stride + SPAN.begin], spans[s * SPAN.stride + SPAN.end]];
  if (item >= 0 && bodyKinds.has(itemKind(item))) {
    let j = 0;
    for (let i = firstItem; i < item; i++) if (bodyKinds.has(itemKind(i))) j++;
    for (let s = firstSpan; s < spanEnd; s++) if (bodyKinds.has(spanKind(s)) && j-- === 0) return spanOf(s);
  } else if (item >= 0 && itemKind(item) === 'lineNumber') {
    for (let s = firstSpan; s < spanEnd; s++) if (spanKind(s) === 'lineNumber') return spanOf(s);
  }
  return [begin, begin];
}

// A byte chosen in the byte view: the caret goes to the text it comes from.
function pickByte(offset) {
  const result = state.result;
  const found = textOfBytes(result, offset);
  if (!found) return;
  const pos = toDoc(result, found[0]);
  view.dispatch({ selection: EditorSelection.cursor(pos), effects: EditorView.scrollIntoView(pos, { y: 'center' }) });
  view.focus();
}

// A place in the text a result is of, in the editor's text now, and back.
function toDoc(result, pos, assoc = 1) {
  const mapped = result && result.mapping ? result.mapping.mapPos(Math.min(pos, result.mapping.length), assoc) : pos;
  return Math.min(mapped, view.state.doc.length);
}
const fromDoc = (result, pos) => (result && result.mapping ? result.mapping.invertedDesc.mapPos(pos, -1) : pos);

ui.gotoOffset.addEventListener('submit', (event) => {
  event.preventDefault();
  const text = ui.offset.value.trim();
  const offset = /^0x[0-9a-f]+$/i.test(text) ? parseInt(text, 16) : /^\d+$/.test(text.replace(/,/g, '')) ? Number(text.replace(/,/g, '')) : NaN;
  if (!Number.isFinite(offset) || offset < 0 || offset >= byteView.bytes.length) {
    ui.byteInfo.textContent = `No offset ${text}: the file has ${sizeText(byteView.bytes.length)}.`;
    return;
  }
  byteView.activate(offset);
  ui.bytes.focus();
});

// --- The caret --------------------------------------------------------------------------------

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
  const result = state.result;
  const doc = view.state.doc;
  const head = view.state.selection.main.head;
  const line = doc.lineAt(head);
  // Rows are the editor's; "line" is said of BASIC line numbers alone, as every message speaks.
  let text = `Row ${grouped(line.number)} of ${grouped(doc.lines)}, column ${head - line.from + 1}`;
  if (!result || !result.listing) { ui.caretInfo.textContent = `${text}.`; showJumps(null, 0); return; }
  // The caret in the offsets of the text the result is of.
  const pos = result.mapping ? result.mapping.invertedDesc.mapPos(head, -1) : head;
  const { lines, spans } = result.listing;
  let lo = 0;
  const lastLine = lines.length / LINE.stride - 1;
  let hi = lastLine;
  let found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    const m = mid * LINE.stride;
    if (pos < lines[m + LINE.begin]) hi = mid - 1;
    else if (pos >= lines[m + LINE.end] && !(mid === lastLine && pos === lines[m + LINE.end])) lo = mid + 1;
    else { found = mid; break; }
  }
  let range = null;
  if (found >= 0) {
    const l = found * LINE.stride;
    text += `; line ${lines[l + LINE.number]}, ${describeOutcome(lines, l)}`;
    for (let s = lines[l + LINE.firstSpan]; s < lines[l + LINE.firstSpan] + lines[l + LINE.spanCount]; s++) {
      const at = s * SPAN.stride;
      if (pos >= spans[at + SPAN.begin] && pos < spans[at + SPAN.end]) { text += `; at the caret ${describeSpan(spans, s)}`; break; }
    }
    const r = result.lineToRecord ? result.lineToRecord[found] : -1;
    const records = result.image && result.image.records;
    const rec = r * RECORD.stride;
    if (records && r >= 0 && rec < records.length) {
      range = [records[rec + RECORD.begin], records[rec + RECORD.end]];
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
  const kind = format.listingSpanKinds[spans[s * SPAN.stride + SPAN.kind]];
  const value = spans[s * SPAN.stride + SPAN.value];
  switch (kind) {
    case 'lineNumber': return `the line number, stored as ${value}`;
    case 'separator': return 'the blanks before the text';
    case 'keyword': return `keyword ${keywordName(value)}, stored as code ${hex2(value)}`;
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
  switch (format.lineOutcomes[lines[l + LINE.outcome]]) {
    case 'stored': return `stored in ${plural(lines[l + LINE.bodySize] + format.recordOverhead, 'byte')} (${grouped(lines[l + LINE.usedAfter])} used with it)`;
    case 'leftOut': return 'left out';
    case 'tooLong': return `too long: ${plural(lines[l + LINE.bodySize], 'body byte')} and more`;
    case 'unstorable': return 'refused: a character cannot be stored';
    case 'programTooLong': return 'refused: the program no longer fits';
    case 'notRead': return 'not read: an earlier line is refused';
    default: return '';
  }
}

// --- The check ------------------------------------------------------------------------------

// A diagnostic's message as the page shows it: the refusal of a listing with the page's words
// for it (the character that cannot be stored named) before the command line's.
function checkMessage(result, d) {
  if (d.kind !== 'refused' || result.kind !== 'listing') return d.message;
  if (result.refusedOutcome === 'unstorable') {
    const { spans } = result.listing;
    const s = indexAt(spans, SPAN, spans.length / SPAN.stride, d.begin);
    if (s >= 0 && format.listingSpanKinds[spans[s * SPAN.stride + SPAN.kind]] === 'unstorable') {
      // A character typed above U+00FF is named as typed.
      const typed = view.state.doc.sliceString(toDoc(result, d.begin), toDoc(result, d.begin) + 2);
      const wide = WIDE.test(typed.charAt(0)) ? [...typed][0] : null;
      if (wide) {
        return `Line ${result.refusedNumber}: '${wide}' (U+${wide.codePointAt(0).toString(16).toUpperCase().padStart(4, '0')}) is not one of the 256 characters a listing file holds, and cannot be stored. ${d.message}`;
      }
      return `Line ${result.refusedNumber}: ${charName(spans[s * SPAN.stride + SPAN.value])} cannot be stored in an image. ${d.message}`;
    }
  }
  return `${headlineOf(result)} ${d.message}`;
}

// The editor's diagnostics of a result's checks (those with a place in the text), `map` taking
// their places to the editor's text.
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
  let none = result.kind === 'image'
    ? `Nothing found: every line-number target names a line, the lines are in order, and the image is read to its end marker${result.fileSize > result.image.imageBegin + format.imageSize ? ` (the ${sizeText(result.fileSize - result.image.imageBegin - format.imageSize)} behind the image are not read)` : ''}.`
    : 'Nothing found: every line-number target names a line, the lines are in order, and the text is stored as it is written.';
  if (empty) none = 'Type a program: it is checked as you type.';
  diagnosticList.show(result.checks, none);
}

// An entry of the list chosen: the caret on its text, and for an image on its bytes too.
function pickDiagnostic(index) {
  const result = state.result;
  const c = result && result.checks && result.checks[index];
  if (!c) return;
  if (result.kind === 'image' && !ui.bytes.hidden) byteView.activate(c.byte);
  if (c.begin < 0) {
    if (!ui.bytes.hidden) ui.bytes.focus();
    return;
  }
  const from = toDoc(result, c.begin, -1);
  const to = Math.max(from, toDoc(result, c.end));
  view.dispatch({ selection: EditorSelection.range(from, to), effects: EditorView.scrollIntoView(from, { y: 'center' }) });
  view.focus();
}
const diagnosticList = new DiagnosticList(ui.diagnostics, { onPick: pickDiagnostic });

// --- Jumps: jumps.js ------------------------------------------------------------------------

// Words for a screen reader, asked for by a key.
function say(text) {
  ui.announce.textContent = '';
  setTimeout(() => { ui.announce.textContent = text; }, 50);
}

// --- Renumbering ------------------------------------------------------------------------------

function clearRenumbered() {
  offerDownload(ui.downloadRenumbered, null);
  ui.renumberNote.hidden = true;
  ui.renumberNote.textContent = '';
}
function renumbered(text) {
  ui.renumberNote.textContent = text;
  ui.renumberNote.hidden = false;
  say(text);
}
setUpRenumber({
  ui: {
    button: ui.renumberOpen, dialog: $('renumber'), form: $('renumber-form'), title: $('renumber-title'),
    start: $('renumber-start'), step: $('renumber-step'), keep: $('renumber-keep'), message: $('renumber-message'),
    go: $('renumber-go'), cancel: $('renumber-cancel'),
  },
  current: () => {
    if (state.mode === 'image') return state.image ? { kind: 'image', bytes: state.image.bytes, name: state.name } : null;
    const doc = view.state.doc;
    return { kind: 'listing', doc, bytes: bytesOfLatin1(byteTextOf(doc.toString())) };
  },
  run,
  // The core's edits, the digits that change, made in one step of the history.
  apply: (what, result) => {
    if (view.state.doc !== what.doc) return null;
    const changes = result.edits.map((edit) => ({ from: edit.begin, to: edit.end, insert: edit.text }));
    if (changes.length > 0) {
      view.dispatch({ changes, annotations: isolateHistory.of('full'), userEvent: 'input.renumber' });
      renumbered(`${result.message} Ctrl+Z undoes it.`);
    } else {
      renumbered(`${result.message} Nothing changed: the lines were numbered so already.`);
    }
    return view;
  },
  offer: (bytes, result, { start, step }) => {
    const name = `${baseName(state.name)}.bin`;
    offerDownload(ui.downloadRenumbered, bytes, name, `Download ${name}, renumbered from ${start} by ${step}`);
    // Its file made now: the link takes the focus, which a link without its file cannot.
    fileOf(ui.downloadRenumbered);
    renumbered(result.message);
    return ui.downloadRenumbered;
  },
});

// --- Opening files ----------------------------------------------------------------------------


// One file, into the editor (a listing) or the viewer (an image).
// `source`: the file itself, which helpers can read for themselves.

async function openOne(name, bytes, { asked = false, source = null, kind: given = null } = {}) {
  if (!asked && !(await ask(`The listing has unsaved edits. Open ${name} in their place?`))) return;
  if (bytes.length === 0) {
    showFailure(new Error(`${name} is empty (0 bytes): there is nothing to convert.`), name);
    ui.headline.textContent = `${name}: nothing to convert.`;
    ui.fileLine.textContent = `${name}: 0 bytes.`;
    return;
  }
  state.file = { name, bytes, source };
  state.sscHeader = null;
  let kind = given || selectedKind();
  let how = kind === 'auto' ? 'detected' : 'chosen';
  if (kind === 'auto' && kindByName(name)) {
    kind = kindByName(name);
    how = 'by its name';
    ui.kindAuto.textContent = 'detected: image, by its name';
  } else if (kind === 'auto') {
    // The first bytes and the size tell the kind, as the many-files path tells it from the whole.
    const copy = bytes.slice(0, 1024);
    kind = (await run({ job: 'detect', bytes: copy.buffer, size: bytes.length }, [copy.buffer])).detected;
    ui.kindAuto.textContent = `detected: ${kind}`;
  }
  ui.readAsListing.hidden = true;
  if (kind === 'image') {
    ui.emptyHelp.hidden = true;
    await openImage(name, bytes, how);
    return;
  }
  const { text, lineEnds } = textOfFile(bytes);
  // A listing holds no autorun flag: it starts unticked, as the command line's b without /A.
  ui.autorun.checked = false;
  const result = await encodeText(text, lineEnds);
  // The text and its result go into the editor together.
  toListingMode();
  state.name = name;
  state.lineEnds = lineEnds;
  ui.lineEnds.value = lineEnds;
  showListing(result, state.version, text);
}


// Files chosen or dropped: [{ name, file }] or [{ name, error }]. One file opens; more, a
// folder or a .zip are converted in turn.
async function openFiles(entries) {
  if (entries.length === 0) return;
  performance.mark('vosk-file-chosen');
  if (entries.length === 1 && !entries[0].error && !isZip(entries[0].name)) {
    const { name, file } = entries[0];
    if (!(await ask(`The listing has unsaved edits. Open ${name} in their place?`))) return;
    busy(`Reading ${name}…`);
    try {
      const bytes = await readFile(file);
      if (isZip(name, bytes)) return convertMany([{ name, bytes }]);
      await openOne(name, bytes, { asked: true, source: file });
    } catch (error) {
      ui.fileLine.textContent = `${name}: ${sizeText(file.size)}.`;
      showFailure(error, name);
    }
    return;
  }
  await convertMany(entries);
}

// --- Many files -------------------------------------------------------------------------------

const convertMany = setUpBatch({
  ui, run, readFile, kindOf: () => selectedKind(), autorun: () => ui.autorun.checked, messageText,
});
ui.readAsListing.addEventListener('click', () => {
  const { file } = state;
  if (!file) return;
  openOne(file.name, file.bytes, { asked: true, source: file.source, kind: 'listing' }).catch((error) => showFailure(error, file.name));
});
ui.batchClose.addEventListener('click', () => { ui.batch.hidden = true; ui.choose.focus(); });


// --- Controls ---------------------------------------------------------------------------------

ui.choose.addEventListener('click', () => ui.file.click());
ui.file.addEventListener('change', () => {
  const files = Array.from(ui.file.files || []);
  ui.file.value = '';
  openFiles(files.map((file) => ({ name: file.name, file })));
});

for (const input of document.querySelectorAll('input[name="kind"]')) {
  // A file open as it was read is read again as the kind chosen.
  input.addEventListener('change', () => {
    if (state.file && !dirty() && (state.mode === 'image' || view.state.doc.eq(state.saved))) {
      performance.mark('vosk-file-chosen');
      openOne(state.file.name, state.file.bytes, { asked: true }).catch((error) => showFailure(error, state.file.name));
    }
  });
}
ui.autorun.addEventListener('change', () => {
  if (state.mode === 'listing') encodeSoon();
  else recodeImage();
});

ui.newListing.addEventListener('click', async () => {
  if (!(await ask('The listing has unsaved edits. Start a new listing in their place?'))) return;
  toListingMode();
  clearRenumbered();
  state.name = '';
  state.file = null;
  state.sscHeader = null;
  state.lineEnds = 'crlf';
  ui.autorun.checked = false;
  ui.lineEnds.value = 'crlf';
  setText('', false);
  state.saved = view.state.doc;
  encodeSoon();
  view.focus();
});

ui.editDecoded.addEventListener('click', () => {
  if (state.mode !== 'image') return;
  clearRenumbered();
  const { image } = state;
  const header = image && image.result.image.sscHeader ? image.bytes.slice(0, format.sscHeaderSize) : null;
  state.name = `${baseName(state.name)}.bas`;
  state.lineEnds = 'crlf';
  ui.lineEnds.value = 'crlf';
  toListingMode();
  state.sscHeader = header;
  state.saved = view.state.doc;
  encodeSoon();
  view.focus();
});

ui.showLine.addEventListener('click', () => {
  const result = state.result;
  if (!result || result.kind !== 'listing' || !result.listing.refused) return;
  const { lines } = result.listing;
  const l = result.listing.refusedLine * LINE.stride;
  const map = (p) => Math.min(view.state.doc.length, result.mapping ? result.mapping.mapPos(p) : p);
  const from = map(lines[l + LINE.begin]);
  const to = map(Math.max(lines[l + LINE.begin], lines[l + LINE.end] - 1));
  view.dispatch({ selection: EditorSelection.range(from, to), effects: EditorView.scrollIntoView(from, { y: 'center' }) });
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
    // A listing file holds bytes: the character would be lost, so nothing is saved.
    const line = view.state.doc.lineAt(wide.index).number;
    say(`Not saved: '${[...text.slice(wide.index, wide.index + 2)][0]}' on row ${line} is not one of the 256 characters a listing file holds. Replace it, then save.`);
    ui.fileLine.textContent = `Not saved: the listing holds '${[...text.slice(wide.index, wide.index + 2)][0]}' (row ${line}), which a listing file cannot hold. Replace it, then save.`;
    return;
  }
  const name = `${baseName(state.name)}.bas`;
  const a = document.createElement('a');
  const url = URL.createObjectURL(new Blob([bytesOfLatin1(fileOfText(text, ui.lineEnds.value))], { type: 'application/octet-stream' }));
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
  state.saved = view.state.doc;
  saveDraft();
  ui.announce.textContent = `${name} downloaded.`;
}
ui.downloadListing.addEventListener('click', downloadListing);
ui.lineEnds.addEventListener('change', () => {
  state.lineEnds = ui.lineEnds.value;
  if (state.mode === 'listing') encodeSoon();
});
ui.copyListing.addEventListener('click', async () => {
  try {
    await navigator.clipboard.writeText(view.state.doc.toString());
    ui.announce.textContent = 'The listing is copied.';
  } catch (error) {
    ui.announce.textContent = `The listing could not be copied: ${error.message}`;
  }
});

// Dropping anywhere on the page.
let dragDepth = 0;
const hasFiles = (event) => event.dataTransfer && Array.from(event.dataTransfer.types || []).includes('Files');
document.addEventListener('dragenter', (event) => {
  if (!hasFiles(event)) return;
  event.preventDefault();
  dragDepth++;
  ui.dropZone.hidden = false;
});
document.addEventListener('dragover', (event) => {
  if (!hasFiles(event)) return;
  event.preventDefault();
  event.dataTransfer.dropEffect = 'copy';
});
document.addEventListener('dragleave', () => {
  dragDepth = Math.max(0, dragDepth - 1);
  if (dragDepth === 0) ui.dropZone.hidden = true;
});
document.addEventListener('drop', async (event) => {
  if (!hasFiles(event)) return;
  event.preventDefault();
  dragDepth = 0;
  ui.dropZone.hidden = true;
  const items = Array.from(event.dataTransfer.items || []);
  const fsEntries = items.map((item) => (item.webkitGetAsEntry ? item.webkitGetAsEntry() : null));
  const files = Array.from(event.dataTransfer.files);
  let entries;
  if (fsEntries.length > 0 && fsEntries.every(Boolean) && fsEntries.some((e) => e.isDirectory)) {
    entries = [];
    for (const e of fsEntries) entries.push(...(await entriesOf(e)));
    await convertMany(entries);
    return;
  }
  entries = files.map((file) => ({ name: file.name, file }));
  openFiles(entries);
});

// A listing pasted onto the page (not into a field) opens as a new listing.
document.addEventListener('paste', async (event) => {
  if (event.target.closest && event.target.closest('.cm-editor, input, textarea, select')) return;
  const text = event.clipboardData && event.clipboardData.getData('text/plain');
  if (!text) return;
  event.preventDefault();
  performance.mark('vosk-file-chosen');
  const bytes = bytesOfLatin1(asByteText(text));
  await openOne('pasted.bas', bytes, { asked: false }).catch((error) => showFailure(error));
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
  checkMilliseconds: () => (state.result ? state.result.checkMilliseconds : null),
});

ready.then(() => {
  encodeSoon();
}, (error) => {
  document.body.dataset.state = 'failed';
  ui.headline.textContent = 'The converter could not start.';
  ui.message.textContent = error.message;
  ui.message.className = 'message error';
});
offerDraft();
