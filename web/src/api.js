// The JavaScript face of the converter: every function here calls the C++ library compiled to
// WebAssembly (web/vosk_wasm.cpp) and only moves bytes in and out of its memory. This file is
// put into vosk.mjs and vosk-worker.js when they are built.

/* exported voskApi */
function voskApi(core) {
  const toBytes = (bytes, what) => {
    if (bytes instanceof Uint8Array) return bytes;
    if (bytes instanceof ArrayBuffer) return new Uint8Array(bytes);
    if (ArrayBuffer.isView(bytes)) return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    throw new TypeError(`${what} must be a Uint8Array, an ArrayBuffer or a typed array`);
  };

  // Copies `bytes` into the module's memory for the length of `use(pointer, size)`.
  const withInput = (bytes, use) => {
    const pointer = core._malloc(Math.max(1, bytes.length));
    if (!pointer) throw new RangeError(`no memory for ${bytes.length} bytes`);
    try {
      core.HEAPU8.set(bytes, pointer);
      return use(pointer, bytes.length);
    } finally {
      core._free(pointer);
    }
  };

  // One character for each byte, codes 0 to 255.
  const latin1 = (bytes) => {
    let text = '';
    for (let i = 0; i < bytes.length; i += 8192) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    }
    return text;
  };

  const copyOut = (data, size) => core.HEAPU8.slice(data, data + size);
  const numbers = () => {
    const data = core._vosk_numbers_data();
    const size = core._vosk_numbers_size();
    return new Int32Array(core.HEAPU8.buffer.slice(data, data + size * 4));
  };
  const takeText = () => {
    const text = latin1(core.HEAPU8.subarray(core._vosk_text_data(),
      core._vosk_text_data() + core._vosk_text_size()));
    core._vosk_release();
    return text;
  };

  core._vosk_describe();
  const format = JSON.parse(takeText());
  const keywords = new Map(Object.entries(format.keywords).map(([code, text]) => [Number(code), text]));

  const convert = (operation, input, autorun) => {
    const bytes = toBytes(input, 'the input');
    const status = withInput(bytes, (pointer, size) => core._vosk_convert(operation, pointer, size, autorun ? 1 : 0));
    const output = copyOut(core._vosk_output_data(), core._vosk_output_size());
    const kept = core._vosk_output_kept() !== 0;
    const consoleText = latin1(core.HEAPU8.subarray(core._vosk_console_data(),
      core._vosk_console_data() + core._vosk_console_size()));
    core._vosk_release();
    return { output, console: consoleText, status, kept };
  };

  const limitOf = (options) => {
    const limit = options && options.limit;
    if (limit === undefined || limit === null) return 0xFFFFFFFF;
    return Math.max(0, Math.min(0xFFFFFFFF, Math.floor(limit)));
  };

  const inspectListing = (input, options) => {
    const bytes = toBytes(input, 'the listing');
    withInput(bytes, (pointer, size) => core._vosk_inspect_listing(pointer, size, limitOf(options)));
    const n = numbers();
    core._vosk_release();
    const [used, refused, refusedLine, inspectedEnd, lineCount, spanCount] = n;
    const lines = new Array(lineCount);
    let at = 6;
    for (let i = 0; i < lineCount; i++, at += 8) {
      lines[i] = {
        begin: n[at], end: n[at + 1], number: n[at + 2], outcome: format.lineOutcomes[n[at + 3]],
        bodySize: n[at + 4], usedAfter: n[at + 5], firstSpan: n[at + 6], spanCount: n[at + 7],
      };
    }
    const spans = new Array(spanCount);
    for (let i = 0; i < spanCount; i++, at += 4) {
      spans[i] = { begin: n[at], end: n[at + 1], kind: format.listingSpanKinds[n[at + 2]], value: n[at + 3] };
    }
    return {
      used, limit: format.programBytes, refused: refused !== 0,
      refusedLine: refused !== 0 ? refusedLine : -1, inspectedEnd, lines, spans,
    };
  };

  const inspectImage = (input, options) => {
    const bytes = toBytes(input, 'the image');
    withInput(bytes, (pointer, size) => core._vosk_inspect_image(pointer, size, limitOf(options)));
    const n = numbers();
    core._vosk_release();
    const itemCount = n[13];
    const recordCount = n[14];
    const items = new Array(itemCount);
    let at = 15;
    for (let i = 0; i < itemCount; i++, at += 4) {
      items[i] = { begin: n[at], end: n[at + 1], kind: format.imageItemKinds[n[at + 2]], value: n[at + 3] };
    }
    const records = new Array(recordCount);
    for (let i = 0; i < recordCount; i++, at += 6) {
      records[i] = {
        begin: n[at], end: n[at + 1], lineNumber: n[at + 2], complete: n[at + 3] !== 0,
        firstItem: n[at + 4], itemCount: n[at + 5],
      };
    }
    return {
      outcome: format.imageOutcomes[n[0]],
      sscHeader: n[1] !== 0,
      imageBegin: n[2],
      headerHeld: n[3],
      header: { magic: [n[4], n[5]], version: n[6], checksum: n[7], length: n[8] },
      computedChecksum: n[9],
      checksumMatches: n[3] === format.headerSize && n[9] === n[7],
      autorun: n[10] !== 0,
      covered: n[11],
      cut: n[12] !== 0,
      items,
      records,
    };
  };

  return Object.freeze({
    decode: (image) => convert(0, image, false),
    encode: (listing, options) => convert(1, listing, Boolean(options && options.autorun)),
    detectKind: (file) => {
      const bytes = toBytes(file, 'the file');
      return withInput(bytes, (pointer, size) => core._vosk_detect_kind(pointer, size)) === 0 ? 'image' : 'listing';
    },
    inspectListing,
    inspectImage,
    keywordText: (code) => keywords.get(code) ?? null,
    takesLineNumber: (code) => format.lineNumberKeywords.includes(code),
    format: Object.freeze({
      imageSize: format.imageSize,
      sscHeaderSize: format.sscHeaderSize,
      headerSize: format.headerSize,
      programBytes: format.programBytes,
      maxBodySize: format.maxBodySize,
      formatVersion: String.fromCharCode(format.formatVersion),
      // The names of the kinds, in the order of the core's enums.
      listingSpanKinds: Object.freeze([...format.listingSpanKinds]),
      lineOutcomes: Object.freeze([...format.lineOutcomes]),
      imageItemKinds: Object.freeze([...format.imageItemKinds]),
      imageOutcomes: Object.freeze([...format.imageOutcomes]),
    }),
  });
}
