// The page's conversions, run away from its main thread. Each message names a job; the answer
// carries the same id.
const started = performance.now();
const ready = createVoskCore().then((core) => voskApi(core));

// The listing as the page's editor holds it: the bytes that the inspection covers, without the
// carriage returns that the converter drops (a text box turns a lone one into a line break).
// `readOnly` when a carriage return stands inside a keyword or a number, where it cannot go.
function forEditor(vosk, bytes, inspection, limit) {
  const parts = [];
  let readOnly = false;
  for (const span of inspection.spans) {
    if (span.kind === 'carriageReturn') continue;
    const piece = bytes.subarray(span.begin, span.end);
    if (piece.includes(13)) readOnly = true;
    parts.push(piece);
  }
  const size = parts.reduce((n, p) => n + p.length, 0);
  if (size === bytes.length) return { bytes, inspection, readOnly };
  const editorBytes = new Uint8Array(size);
  let at = 0;
  for (const p of parts) {
    editorBytes.set(p, at);
    at += p.length;
  }
  return { bytes: editorBytes, inspection: vosk.inspectListing(editorBytes, limit), readOnly };
}

// Everything the page shows of one file: the conversion as the command line runs it, and the
// inspection of both the listing and the image, whichever side each is on.
function convertFile(vosk, message) {
  const bytes = new Uint8Array(message.bytes);
  const detected = vosk.detectKind(bytes);
  const kind = message.kind === 'image' || message.kind === 'listing' ? message.kind : detected;
  const limit = { limit: message.viewLimit };
  const began = performance.now();
  const conversion = kind === 'image' ? vosk.decode(bytes) : vosk.encode(bytes, { autorun: message.autorun });
  const listingBytes = kind === 'image' ? conversion.output : bytes;
  const imageBytes = kind === 'image' ? bytes : conversion.output;
  const listing = vosk.inspectListing(listingBytes, limit);
  const editor = forEditor(vosk, listingBytes, listing, limit);
  const showImage = kind === 'image' || conversion.status === 0;
  const result = {
    kind, detected, size: bytes.length,
    conversion,
    listing: { used: listing.used, refused: listing.refused, inspectedEnd: listing.inspectedEnd,
      refusedNumber: listing.refused ? listing.lines[listing.refusedLine].number : -1,
      complete: listing.inspectedEnd >= listingBytes.length, size: listingBytes.length },
    editorBytes: editor.bytes === listingBytes ? editor.bytes.slice() : editor.bytes,
    editorListing: editor.inspection,
    editorReadOnly: editor.readOnly,
    image: showImage ? vosk.inspectImage(imageBytes, { limit: message.byteLimit }) : null,
    imageBytes: showImage ? imageBytes.slice(0, Math.min(imageBytes.length, message.byteLimit + 16)) : null,
  };
  result.milliseconds = performance.now() - began;
  return result;
}

scope.onmessage = (event) => {
  const message = event.data;
  ready.then((vosk) => {
    const result = convertFile(vosk, message);
    scope.postMessage({ id: message.id, result }, [result.conversion.output.buffer, result.editorBytes.buffer]);
  }).catch((error) => {
    scope.postMessage({ id: message.id, error: String(error && error.message || error) });
  });
};

ready.then((vosk) => {
  const keywords = [];
  for (let code = 0; code < 256; code++) if (vosk.keywordText(code) !== null) keywords.push([code, vosk.keywordText(code)]);
  scope.postMessage({ ready: true, milliseconds: performance.now() - started, format: vosk.format, keywords });
}, (error) => {
  scope.postMessage({ ready: false, error: String(error && error.message || error) });
});
