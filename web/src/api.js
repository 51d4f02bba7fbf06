// The JavaScript face of the converter: every function here calls the C++ library compiled to
// WebAssembly (web/vosk_wasm.cpp) and only moves bytes in and out of its memory. This file is
// put into vosk.mjs and vosk-worker.js when they are built, behind bytes-text.js (its `latin1`).

/* exported voskApi */
/* global latin1 */
function voskApi(core) {
  const toBytes = (bytes, what) => {
    if (bytes instanceof Uint8Array) return bytes;
    if (bytes instanceof ArrayBuffer) return new Uint8Array(bytes);
    if (ArrayBuffer.isView(bytes)) return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    throw new TypeError(`${what} must be a Uint8Array, an ArrayBuffer or a typed array`);
  };

  // Copies `bytes` into the module's memory for the length of `use(pointer, size)`. An input
  // larger than `call` can take is refused before anything is copied: a failed allocation
  // inside the core would end the module, and the memory it grew to would stay grown.
  // `inspected`: how many of the bytes the call inspects (an inspection with a limit: up to the
  // end of the line that holds the limit).
  const withInput = (bytes, call, use, inspected = bytes.length) => {
    const [perByte, perInspectedByte] = format.inputCosts[call];
    if (perByte * bytes.length + perInspectedByte * inspected > format.memoryBudget) {
      const limit = format.inputLimits[call];
      const part = inspected < bytes.length ? ` (${inspected} of them inspected)` : '';
      throw new RangeError(`${call}: the input is ${bytes.length} bytes${part}, and at most ${limit} bytes can be handled`
        + (part ? ` inspected whole, or ${Math.floor(format.memoryBudget / perByte)} in all` : ''));
    }
    const pointer = core._malloc(Math.max(1, bytes.length));
    if (!pointer) throw new RangeError(`${call}: no memory for ${bytes.length} bytes`);
    try {
      core.HEAPU8.set(bytes, pointer);
      return use(pointer, bytes.length);
    } finally {
      core._free(pointer);
    }
  };

  const copyOut = (data, size) => core.HEAPU8.slice(data, data + size);
  // The last result's numbers, copied out of the core's memory. With `into` (an ArrayBuffer, or
  // null) they go into it where it has room and is not far larger than they need, else into a
  // new buffer with a quarter to spare: a caller that hands back the buffer of its last result
  // keeps one buffer as its listing changes, where a new one for each would wait for the
  // collector.
  const numbers = (into) => {
    const data = core._vosk_numbers_data();
    const size = core._vosk_numbers_size();
    if (into === undefined) return new Int32Array(core.HEAPU8.buffer.slice(data, data + size * 4));
    const fits = into instanceof ArrayBuffer && into.byteLength >= size * 4 && into.byteLength <= size * 16 + (1 << 16);
    const buffer = fits ? into : new ArrayBuffer(Math.ceil(size * 1.25 / 1024) * 4096);
    const n = new Int32Array(buffer, 0, size);
    n.set(new Int32Array(core.HEAPU8.buffer, data, size));
    return n;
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
    const status = withInput(bytes, operation === 0 ? 'decode' : 'encode',
      (pointer, size) => core._vosk_convert(operation, pointer, size, autorun ? 1 : 0));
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

  // Reads the flat records of an inspection by the shapes that the core describes: each field
  // in order, a number, a bool, an optional number (left out where it is -1), a text (where it
  // begins in the result's text and its length), an index into a list of names, or a list of
  // records (its count first). A field's name may be a path ("header.magic.0") into objects and
  // arrays it makes.
  const readers = {};
  const readerOf = (type) => {
    if (type === 'number') return (n, at) => n[at.i++];
    if (type === 'bool') return (n, at) => n[at.i++] !== 0;
    if (type === 'optional') return (n, at) => (n[at.i] === -1 ? (at.i++, undefined) : n[at.i++]);
    if (type === 'text') {
      return (n, at) => {
        const begin = n[at.i++];
        return at.text.slice(begin, begin + n[at.i++]);
      };
    }
    if (!(type in format.shapes)) {
      const names = format[type];
      return (n, at) => names[n[at.i++]];
    }
    return (n, at) => {
      const read = readers[type];
      const list = new Array(n[at.i++]);
      for (let k = 0; k < list.length; k++) list[k] = read(n, at);
      return list;
    };
  };
  for (const [shape, fields] of Object.entries(format.shapes)) {
    const steps = fields.map(([name, type]) => [name.split('.'), readerOf(type)]);
    readers[shape] = (n, at) => {
      const record = {};
      for (const [path, read] of steps) {
        let into = record;
        for (let k = 0; k + 1 < path.length; k++) into = into[path[k]] ??= /^\d/.test(path[k + 1]) ? [] : {};
        const value = read(n, at);
        if (value !== undefined) into[path[path.length - 1]] = value;
      }
      return record;
    };
  }
  // With the `packed` option, a list of records whose fields are all numbers, bools and names
  // comes as one Int32Array, each record's fields in the order of its shape (a bool 1 or 0, a
  // name its index in the format's list of them): the numbers as the core hands them over,
  // with no object made for a record.
  const plainField = (type) => type !== 'text' && type !== 'optional' && !(type in format.shapes);
  const flat = (type) => type in format.shapes && format.shapes[type].every(([, field]) => plainField(field));
  // The layout of each flat shape's packed records: its stride and each field's index by name.
  const layouts = {};
  for (const [shape, fields] of Object.entries(format.shapes)) {
    if (!flat(shape)) continue;
    layouts[shape] = Object.freeze(Object.fromEntries([['stride', fields.length], ...fields.map(([name], k) => [name, k])]));
  }
  const packedReaders = {};
  for (const [shape, fields] of Object.entries(format.shapes)) {
    const steps = fields.map(([name, type]) => {
      if (!flat(type)) return [name.split('.'), readerOf(type)];
      const stride = format.shapes[type].length;
      return [name.split('.'), (n, at) => {
        const size = n[at.i++] * stride;
        at.i += size;
        return n.subarray(at.i - size, at.i);
      }];
    });
    packedReaders[shape] = (n, at) => {
      const record = {};
      for (const [path, read] of steps) {
        let into = record;
        for (let k = 0; k + 1 < path.length; k++) into = into[path[k]] ??= /^\d/.test(path[k + 1]) ? [] : {};
        const value = read(n, at);
        if (value !== undefined) into[path[path.length - 1]] = value;
      }
      return record;
    };
  }
  // The last result's record of `shape`, its texts read with it; the result is released.
  const takeRecord = (shape, options) => {
    const packed = Boolean(options && options.packed);
    const n = numbers(packed ? options.into : undefined);
    const text = takeText();
    return (packed ? packedReaders : readers)[shape](n, { i: 0, text });
  };
  // The bytes of the lines that begin before `limit`, which an inspection records.
  const inspectedBytes = (bytes, limit) => {
    if (limit >= bytes.length) return bytes.length;
    const end = bytes.indexOf(10, limit);
    return end < 0 ? bytes.length : end + 1;
  };
  const inspect = (shape, what, call, inspector) => (input, options) => {
    const bytes = toBytes(input, what);
    const limit = limitOf(options);
    withInput(bytes, call, (pointer, size) => inspector(pointer, size, limit), inspectedBytes(bytes, limit));
    return takeRecord(shape, options);
  };
  const inspectPlain = inspect('listing', 'the listing', 'inspectListing', core._vosk_inspect_listing);
  const inspectLabelled = inspect('listing', 'the listing', 'inspectListing', core._vosk_inspect_labelled);
  // With `kind: 'labelled'`, a labelled listing: its numbered listing's lines, spans and regions,
  // at their places in the labelled listing (a line's number, which it does not hold, has none).
  const inspectListing = (input, options) => {
    if (!options || options.kind === undefined || options.kind === 'listing') return inspectPlain(input, options);
    if (options.kind !== 'labelled') throw new TypeError("kind must be 'listing' or 'labelled'");
    const bytes = toBytes(input, 'the listing');
    if (bytes.length > format.inputLimits.number) {
      throw new RangeError(`inspectListing: the input is ${bytes.length} bytes, and at most ${format.inputLimits.number} bytes can be handled`);
    }
    return inspectLabelled(bytes, options);
  };
  const inspectImage = inspect('image', 'the image', 'inspectImage', core._vosk_inspect_image);

  // The kind a file is taken for: 'image' or 'listing', or as detectKind() takes it when not
  // given. The core's number for it: 0, 1, or -1 to detect.
  // The check also takes 'labelled', a labelled listing: the core's 2.
  const kindOption = (options, labelled = false) => {
    const kind = options ? options.kind ?? null : null;
    if (kind === null) return -1;
    if (labelled && kind === 'labelled') return 2;
    const index = format.fileKinds.indexOf(kind);
    if (typeof kind !== 'string' || index < 0) {
      throw new TypeError(`kind must be 'image' or 'listing'${labelled ? " or 'labelled'" : ''}`);
    }
    return index;
  };

  const check = (file, options) => {
    const bytes = toBytes(file, 'the file');
    const kind = kindOption(options, true);
    withInput(bytes, kind === 2 ? 'number' : 'check', (pointer, size) => core._vosk_check(pointer, size, kind));
    const result = takeRecord('check', options);
    if (kind === 2) result.kind = 'labelled';
    return result;
  };

  // A line number given as an option: an integer from `least` to 65535, or `fallback` when not given.
  const lineNumberOption = (options, name, least, fallback) => {
    const value = options ? options[name] : undefined;
    if (value === undefined || value === null) return fallback;
    if (!Number.isInteger(value) || value < least || value > 65535) {
      throw new RangeError(`${name} must be an integer from ${least} to 65535`);
    }
    return value;
  };
  const renumber = (file, options) => {
    const bytes = toBytes(file, 'the file');
    const kind = kindOption(options);
    const start = lineNumberOption(options, 'start', 0, 10);
    const step = lineNumberOption(options, 'step', 0, 10);
    const keepMissing = options ? options.keepMissing ?? false : false;
    if (typeof keepMissing !== 'boolean') throw new TypeError('keepMissing must be true or false');
    withInput(bytes, 'renumber', (pointer, size) => core._vosk_renumber(pointer, size, kind, start, step, keepMissing ? 1 : 0));
    const output = copyOut(core._vosk_output_data(), core._vosk_output_size());
    const { status, message, lines, edits } = takeRecord('renumber');
    return { output, status, message, lines, edits };
  };

  // A labelled listing numbered: the numbered listing, each line's row and number, the labels,
  // and where refused, the errors with their rows and columns.
  const number = (listing, options) => {
    const bytes = toBytes(listing, 'the listing');
    const start = lineNumberOption(options, 'start', 0, 10);
    const step = lineNumberOption(options, 'step', 1, 10);
    withInput(bytes, 'number', (pointer, size) => core._vosk_number(pointer, size, start, step));
    const output = copyOut(core._vosk_output_data(), core._vosk_output_size());
    const { status, message, lines, labels, errors } = takeRecord('numberResult');
    return { output, status, message, lines, labels: labels.map(({ name, number: n }) => ({ name, number: n })), errors };
  };
  // A listing or an image as a labelled listing that numbers back to it.
  const label = (file, options) => {
    const bytes = toBytes(file, 'the file');
    const kind = kindOption(options);
    const start = lineNumberOption(options, 'start', 0, 10);
    const step = lineNumberOption(options, 'step', 1, 10);
    withInput(bytes, 'label', (pointer, size) => core._vosk_label(pointer, size, kind, start, step));
    const output = copyOut(core._vosk_output_data(), core._vosk_output_size());
    const { status, message, labels, fromRemarks } = takeRecord('labelResult');
    return { output, status, message, labels, fromRemarks };
  };

  return Object.freeze({
    decode: (image) => convert(0, image, false),
    encode: (listing, options) => convert(1, listing, Boolean(options && options.autorun)),
    // With `size`, `file` is the first bytes of a file of that many bytes (format.detectBytes of
    // them are enough): a large file need not be handed over whole to be told apart.
    detectKind: (file, options) => {
      const bytes = toBytes(file, 'the file');
      const size = options ? options.size ?? bytes.length : bytes.length;
      if (!Number.isSafeInteger(size) || size < bytes.length) {
        throw new RangeError('size must be an integer no smaller than the bytes given');
      }
      return withInput(bytes, 'detectKind', (pointer, given) => core._vosk_detect_kind(pointer, given, size)) === 0 ? 'image' : 'listing';
    },
    inspectListing,
    inspectImage,
    check,
    renumber,
    number,
    label,
    // The listing of the records that a damaged image holds (a checksum that does not match, a
    // length that covers too much or too little, a cut), for mending it: read as decode reads
    // them, on past the checksum, its lines ending in line feeds; empty where no record can be
    // read. Unverified: decode's verdict on the file stands.
    salvage: (image) => {
      const bytes = toBytes(image, 'the image');
      withInput(bytes, 'salvage', (pointer, size) => core._vosk_salvage(pointer, size));
      const output = copyOut(core._vosk_output_data(), core._vosk_output_size());
      core._vosk_release();
      return output;
    },
    // The bytes that the module's WebAssembly memory holds now: it grows for a large input, and
    // never shrinks.
    memoryBytes: () => core.HEAPU8.buffer.byteLength,
    keywordText: (code) => keywords.get(code) ?? null,
    takesLineNumber: (code) => format.lineNumberKeywords.includes(code),
    format: Object.freeze({
      imageSize: format.imageSize,
      sscHeaderSize: format.sscHeaderSize,
      headerSize: format.headerSize,
      programBytes: format.programBytes,
      maxBodySize: format.maxBodySize,
      recordOverhead: format.recordOverhead,
      formatVersion: String.fromCharCode(format.formatVersion),
      magic: format.magic,
      numberToken: format.numberToken,
      // How many of a file's first bytes detectKind needs, given the file's size.
      detectBytes: format.detectBytes,
      // The largest input, in bytes, that each call takes: decode, encode, detectKind,
      // inspectListing, inspectImage, check, renumber, salvage, number (and the check of a
      // labelled listing) and label. A larger one is a RangeError. An
      // inspection with a limit takes a larger one, whose lines from the limit on it does not
      // record.
      inputLimits: Object.freeze({ ...format.inputLimits }),
      // The header's fields in file order: { name, offset, size }.
      headerFields: Object.freeze(format.headerFields.map((field) => Object.freeze({ ...field }))),
      // The names of the kinds, in the order of the core's enums.
      listingSpanKinds: Object.freeze([...format.listingSpanKinds]),
      lineOutcomes: Object.freeze([...format.lineOutcomes]),
      imageItemKinds: Object.freeze([...format.imageItemKinds]),
      imageOutcomes: Object.freeze([...format.imageOutcomes]),
      diagnosticKinds: Object.freeze([...format.diagnosticKinds]),
      severities: Object.freeze([...format.severities]),
      fileKinds: Object.freeze([...format.fileKinds]),
      standings: Object.freeze([...format.standings]),
      unstoredKinds: Object.freeze([...format.unstoredKinds]),
      // The packed records' layouts, by shape: { stride, field: index, ... }, for each shape
      // whose fields are all numbers, bools and names.
      layouts: Object.freeze(layouts),
      // The flat records that the inspections are read from, each field [name, type] in order.
      shapes: Object.freeze(Object.fromEntries(Object.entries(format.shapes).map(([shape, fields]) =>
        [shape, Object.freeze(fields.map((field) => Object.freeze([...field])))]))),
    }),
  });
}
