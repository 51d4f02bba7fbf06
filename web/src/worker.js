// The page's conversions, run away from its main thread. Each message names a job; the answer
// carries the same id. Inspections go back with their lists packed in typed arrays, laid out by
// the module's shapes, which the page reads without building an object for each.
//
// A helper (a worker named 'vosk-helper') takes one large job and is ended with it, so that the
// memory the job grew is given back; it is handed the compiled WebAssembly of the first worker
// in its first message, and instantiates that: no compiling again, and the compiled code is
// the same, as fast as it has become there.
//
// tools/bundle.mjs puts this file in one scope behind bytes-text.js (`latin1`) and api.js
// (`voskApi`), inside the function that the page starts the worker from.
const started = performance.now();
const helper = scope.name === 'vosk-helper';
let compiled = null;
let handOver = null;
let ready;
if (helper) {
  ready = new Promise((resolve) => { handOver = resolve; })
    .then((module) => createVoskCore({
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module));
        return {};
      },
    }))
    .then((core) => voskApi(core));
} else {
  // The compiled module, kept as the core compiles it, for helpers.
  const instantiate = WebAssembly.instantiate;
  WebAssembly.instantiate = (source, imports) => instantiate.call(WebAssembly, source, imports).then((result) => {
    if (result && result.module) compiled = result.module;
    return result;
  });
  ready = createVoskCore().then((core) => voskApi(core)).finally(() => { WebAssembly.instantiate = instantiate; });
}

// The lists of an inspection go to the page packed, each in one Int32Array, as the module's
// `packed` option gives them: a record's fields one number each, in the order of its shape in
// vosk.format.shapes, a bool as 1 or 0, a name as its index in the format's list of them; the
// module's format.layouts say where each field is, and go to the page once, with the ready
// message. Only lists of numbers are packed (the check's diagnostics and renumbering's edits
// hold texts, and come as objects).
let layouts = null;
ready = ready.then((vosk) => {
  ({ layouts } = vosk.format);
  return vosk;
});
const inspectListing = (vosk, bytes, limit, kind = 'listing') => vosk.inspectListing(bytes, { limit, kind, packed: true });
const inspectImage = (vosk, bytes, limit) => vosk.inspectImage(bytes, { limit, packed: true });
// Field `name` of the line at index `index` of a packed inspection.
const lineField = (inspection, index, name) => inspection.lines[index * layouts.line.stride + layouts.line[name]];

// The bytes a refused program would need: the encoder stops at the first line that no longer
// fits, so the lines behind it are read by the same encoder as programs of their own, each
// from where the one before stopped. `exact` is false where that reading is refused for another
// reason too, or takes too many rounds: the figure is then the least it needs.
function neededBytes(vosk, bytes, ins) {
  const { lineOutcomes } = vosk.format;
  let needed = ins.used;
  let rest = bytes.subarray(lineField(ins, ins.refusedLine, 'begin'));
  for (let round = 0; round < 64 && rest.length > 0; round++) {
    const part = inspectListing(vosk, rest, 1024 * 1024);
    needed += part.used - 1;
    if (!part.refused) return { needed, exact: true };
    const line = part.refusedLine;
    if (line < 0 || line * layouts.line.stride >= part.lines.length) return { needed, exact: false };
    const begin = lineField(part, line, 'begin');
    if (lineOutcomes[lineField(part, line, 'outcome')] !== 'programTooLong' || begin === 0) return { needed, exact: false };
    rest = rest.subarray(begin);
  }
  return { needed, exact: rest.length === 0 };
}

// What a labelled listing that numbering refuses gives, in the place of a conversion: its
// message, and nothing written.
const notNumbered = (n) => ({ status: n.status, console: `${n.message}\r\n`, output: new Uint8Array(0), kept: false });

// A listing, as the editor holds it: `bytes` as it is saved (converted), `text` the editor's
// text as bytes (inspected: its offsets are the editor's); the two are one where the line ends
// are kept as they are. A labelled listing (`labelled`) is numbered first: its numbered listing
// is encoded and goes back as `numbered`, and its inspection is the numbered listing's at the
// labelled listing's places; where numbering refuses it, nothing is encoded. The answer says
// which it was (`labelled`).
function listingJob(vosk, message) {
  const bytes = new Uint8Array(message.bytes);
  const text = message.text ? new Uint8Array(message.text) : bytes;
  const kind = message.labelled ? 'labelled' : 'listing';
  let source = bytes;
  let numbered = null;
  if (message.labelled) {
    const n = vosk.number(bytes);
    if (n.status !== 0) {
      return { conversion: notNumbered(n),
        listing: inspectListing(vosk, text, message.limit, kind), image: null, labelled: true, labelRefused: true };
    }
    numbered = n.output;
    source = numbered;
  }
  const conversion = vosk.encode(source, { autorun: message.autorun });
  const inspection = inspectListing(vosk, text, message.limit, kind);
  const result = { conversion, listing: inspection, image: null, numbered, labelled: Boolean(message.labelled) };
  if (inspection.refused) {
    const line = inspection.refusedLine;
    result.refusedNumber = lineField(inspection, line, 'number');
    result.refusedOutcome = vosk.format.lineOutcomes[lineField(inspection, line, 'outcome')];
    if (result.refusedOutcome === 'programTooLong') {
      result.needed = numbered ? neededBytes(vosk, numbered, inspectListing(vosk, numbered, message.limit)) : neededBytes(vosk, text, inspection);
    }
  }
  if (conversion.status === 0) result.image = inspectImage(vosk, conversion.output);
  return result;
}

const BLOB_SIZE = 1_000_000;

// A listing up to the line end a little behind `limit`: the inspector reads no line that starts
// behind the limit, so the lines and spans are the same, found without copying and reading the
// rest (an image's listing; its used bytes are not shown).
function throughLimit(text, limit) {
  if (text.length <= limit + 1024) return text;
  const end = text.indexOf(10, limit + 1024);
  return end < 0 ? text : text.subarray(0, end + 1);
}

function withoutCrBeforeLf(bytes) {
  const out = new Uint8Array(bytes.length);
  let n = 0;
  for (let i = 0; i < bytes.length; i++) if (!(bytes[i] === 13 && bytes[i + 1] === 10)) out[n++] = bytes[i];
  return out.subarray(0, n);
}

// An image: decoded, its listing inspected up to `limit` and handed over up to `show` bytes as
// the editor holds it (the text, its lines ending in line feeds alone), and its bytes walked up
// to `limit`. `part` 'walk' does the walk alone, 'decode' all but the walk: two helpers do
// the two at once for a large image.
function imageJob(vosk, message) {
  const bytes = new Uint8Array(message.bytes);
  if (message.part === 'walk') return { image: inspectImage(vosk, bytes, message.limit) };
  const conversion = vosk.decode(bytes);
  // An image the decoder refuses for its checksum gives no listing: the records it holds are
  // read for mending it, unverified, and the verdict stays the decoder's.
  const salvaged = conversion.status !== 0 && !conversion.kept ? vosk.salvage(bytes) : null;
  const listing = salvaged && salvaged.length > 0 ? salvaged : conversion.output;
  const shown = withoutCrBeforeLf(listing.subarray(0, Math.min(listing.length, message.show)));
  let lineCount = 0;
  for (let i = 0; i < listing.length; i++) if (listing[i] === 10) lineCount++;
  if (listing.length > 0 && listing[listing.length - 1] !== 10) lineCount++;
  return {
    // A large listing goes back as a Blob, which the page offers for download as it is,
    // without a copy of it in the page's memory.
    conversion: conversion.output.length > BLOB_SIZE ? { ...conversion, output: new Uint8Array(0), blob: new Blob([conversion.output]) } : conversion,
    salvaged: listing !== conversion.output,
    listingSize: listing.length,
    lineCount,
    shownSize: Math.min(listing.length, message.show),
    shownText: latin1(shown),
    listing: inspectListing(vosk, throughLimit(shown, message.limit), message.limit),
    program: vosk.check(shown, { kind: 'listing', packed: true }).program,
    image: message.part === 'decode' ? null : inspectImage(vosk, bytes, message.limit),
  };
}

// Any file, as the command line would convert it: for many files at once.
function convertJob(vosk, message) {
  const bytes = new Uint8Array(message.bytes);
  const detected = vosk.detectKind(bytes);
  const kind = message.kind === 'image' || message.kind === 'listing' ? message.kind : detected;
  // A labelled listing is numbered first; where numbering refuses it, nothing is encoded.
  const numbered = kind !== 'image' && message.labelled ? vosk.number(bytes) : null;
  const conversion = kind === 'image' ? vosk.decode(bytes)
    : numbered && numbered.status !== 0 ? notNumbered(numbered)
      : vosk.encode(numbered ? numbered.output : bytes, { autorun: message.autorun });
  // An image's autorun flag as its header holds it, where the decoder reads it as an image; a
  // listing's as it is encoded.
  const decoded = conversion.status === 0 || conversion.kept;
  const autorun = decoded && (kind === 'image' ? vosk.inspectImage(bytes, { limit: 0, packed: true }).autorun : Boolean(message.autorun));
  return { kind, detected, conversion, autorun };
}

// A listing or an image numbered anew: { output, status, message, lines, edits }.
function renumberJob(vosk, message) {
  return vosk.renumber(new Uint8Array(message.bytes), {
    kind: message.kind, start: message.start, step: message.step, keepMissing: message.keepMissing,
  });
}

// A job whose result comes with the check of the file it is about (`fileOf(message)`: the
// editor's text of a listing, an image's bytes; none for the walk alone), taken for the kind
// the job converts it as, in the same round trip: its diagnostics go as the module gives them
// (their messages are texts, which the packed lists do not hold), with the time the check took.
const checkedJob = (job, kindOf, fileOf) => (vosk, message) => {
  const result = job(vosk, message);
  const file = fileOf(message);
  const kind = kindOf(message);
  if (file) {
    const began = performance.now();
    result.check = vosk.check(new Uint8Array(file), { kind, packed: true });
    result.checkMilliseconds = performance.now() - began;
    // The model the jumps are read from is that of the listing the editor shows: for an image,
    // its listing's, which the image job finds.
    if (kind !== 'image') result.program = result.check.program;
  }
  return result;
};

// A listing or an image as a labelled listing: { output, status, message, labels, fromRemarks }.
function labelJob(vosk, message) {
  return vosk.label(new Uint8Array(message.bytes), { kind: message.kind });
}

const jobs = { listing: checkedJob(listingJob, (m) => (m.labelled ? 'labelled' : 'listing'), (m) => m.text || m.bytes),
  image: checkedJob(imageJob, () => 'image', (m) => (m.part === 'walk' ? null : m.bytes)),
  convert: convertJob, renumber: renumberJob, label: labelJob,
  detect: (vosk, message) => ({ detected: vosk.detectKind(new Uint8Array(message.bytes), { size: message.size }) }) };

scope.onmessage = (event) => {
  const message = event.data;
  if (message.module) {
    handOver(message.module);
    return;
  }
  ready.then(async (vosk) => {
    // A file to read here rather than its bytes.
    if (typeof Blob !== 'undefined' && message.bytes instanceof Blob) message.bytes = await message.bytes.arrayBuffer();
    const began = performance.now();
    const result = jobs[message.job](vosk, message);
    result.milliseconds = performance.now() - began;
    // The output and the packed lists are moved, not copied.
    const buffers = [result.conversion?.output.buffer, result.output?.buffer, result.numbered?.buffer];
    for (const part of [result.listing, result.image, result.check?.program, result.program]) {
      for (const value of Object.values(part || {})) if (value instanceof Int32Array) buffers.push(value.buffer);
    }
    const transfer = new Set(buffers.filter((b) => b && b.byteLength > 0));
    scope.postMessage({ id: message.id, result }, [...transfer]);
  }).catch((error) => {
    scope.postMessage({ id: message.id, error: String(error && error.message || error) });
  });
};

ready.then((vosk) => {
  const keywords = [];
  for (let code = 0; code < 256; code++) if (vosk.keywordText(code) !== null) keywords.push([code, vosk.keywordText(code)]);
  const answer = { ready: true, milliseconds: performance.now() - started, format: vosk.format, keywords };
  try {
    scope.postMessage({ ...answer, module: compiled });
  } catch {
    scope.postMessage(answer);   // a module that cannot be posted: no helpers then
  }
}, (error) => {
  scope.postMessage({ ready: false, error: String(error && error.message || error) });
});
