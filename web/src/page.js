// The page: opens a file, has the worker convert and inspect it, and shows the result. What a
// byte or a character means comes from the converter (the worker's inspection), never from a
// rule of its own here.
/* global voskWorker */
'use strict';

(() => {
  const FILE_LIMIT = 64 * 1024 * 1024;  // the largest file the page takes
  const EDIT_LIMIT = 1024 * 1024;       // larger listings are shown, not edited
  const VIEW_LIMIT = 64 * 1024;         // the part of a long listing that is shown
  const BYTE_LIMIT = 16 * 1024;         // the part of a long image file that is shown as bytes
  const DEBOUNCE_MS = 200;

  const $ = (id) => document.getElementById(id);
  const ui = {
    choose: $('choose'), file: $('file'), newListing: $('new-listing'), autorun: $('autorun'),
    kindAuto: $('kind-auto'), fileLine: $('file-line'), outcome: $('outcome'), message: $('message'),
    statusLine: $('status-line'), download: $('download'), showLine: $('show-line'),
    editDecoded: $('edit-decoded'), usedLine: $('used-line'), used: $('used'), usedText: $('used-text'),
    listingNote: $('listing-note'), colours: $('listing-colours'), text: $('listing-text'),
    caretInfo: $('caret-info'), bytesNote: $('bytes-note'), headerFields: $('header-fields'),
    bytes: $('bytes'), byteInfo: $('byte-info'), dropZone: $('drop-zone'),
  };

  // --- The worker --------------------------------------------------------------------------

  // Started from the text of its own function, so that it runs from file:// too.
  performance.mark('vosk-module-start');
  const workerUrl = URL.createObjectURL(new Blob([`(${voskWorker.toString()})(self);`],
    { type: 'text/javascript' }));
  const worker = new Worker(workerUrl);
  let format = null;
  let keywords = new Map();
  let remarkCode = -1;  // the keyword that starts a remark, for the colours only
  let nextId = 1;
  const pending = new Map();
  const ready = new Promise((resolve, reject) => {
    worker.addEventListener('message', (event) => {
      const data = event.data;
      if ('ready' in data) {
        if (!data.ready) return reject(new Error(data.error));
        performance.mark('vosk-module-ready');
        format = data.format;
        keywords = new Map(data.keywords);
        for (const [code, text] of keywords) if (text === 'rem') remarkCode = code;
        ui.used.max = format.programBytes;
        document.body.dataset.state = 'ready';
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
  const run = (message, transfer) => ready.then(() => new Promise((resolve, reject) => {
    const id = nextId++;
    pending.set(id, { resolve, reject });
    worker.postMessage({ ...message, id }, transfer || []);
  }));

  // --- State -------------------------------------------------------------------------------

  const state = {
    name: '',            // the file's name, or '' for a new listing
    original: null,      // the file's bytes, while its listing is not edited
    kind: 'listing',
    editable: false,
    result: null,
    downloadUrl: null,
    generation: 0,       // answers for an older input are dropped
  };

  // One character for each byte, as the converter reads a listing.
  const latin1 = (bytes) => {
    let text = '';
    for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    return text;
  };
  const textEncoder = new TextEncoder();
  // The editor's text as bytes: a character up to U+00FF is its byte, any other its UTF-8 bytes.
  // `charAt[b]` is the character at byte b, where the two differ.
  const bytesOfText = (text) => {
    let wide = false;
    for (let i = 0; i < text.length; i++) if (text.charCodeAt(i) > 0xFF) { wide = true; break; }
    if (!wide) {
      const bytes = new Uint8Array(text.length);
      for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
      return { bytes, charAt: null };
    }
    const parts = [];
    const charAt = [];
    let i = 0;
    for (const ch of text) {
      const code = ch.codePointAt(0);
      const piece = code <= 0xFF ? [code] : Array.from(textEncoder.encode(ch));
      for (const b of piece) { parts.push(b); charAt.push(i); }
      i += ch.length;
    }
    charAt.push(i);
    return { bytes: Uint8Array.from(parts), charAt };
  };

  const baseName = (name) => (name || 'program').replace(/\.[^./\\]*$/, '') || 'program';
  // 7668 as 7,668.
  const grouped = (n) => String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
  const hex2 = (n) => n.toString(16).toUpperCase().padStart(2, '0');
  const hex4 = (n) => `0x${n.toString(16).toUpperCase().padStart(4, '0')}`;
  const plural = (n, word) => `${grouped(n)} ${word}${n === 1 ? '' : 's'}`;
  const sizeText = (n) => (n >= 1024 * 1024 ? `${(n / 1024 / 1024).toFixed(1)} MB` : plural(n, 'byte'));
  const escapeHtml = (s) => s.replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
  const charName = (code) => {
    if (code === 0x20) return 'a blank';
    if (code < 0x20 || code === 0x7F) return `control character ${hex2(code)}`;
    return `'${String.fromCharCode(code)}'`;
  };
  const selectedKind = () => document.querySelector('input[name="kind"]:checked').value;

  // --- Opening files -----------------------------------------------------------------------

  async function openFile(file) {
    performance.mark('vosk-file-chosen');
    state.generation++;
    if (file.size > FILE_LIMIT) {
      showRefusedFile(file);
      return;
    }
    busy(`Reading ${file.name}…`);
    const bytes = new Uint8Array(await file.arrayBuffer());
    state.name = file.name;
    state.original = bytes;
    await convertOriginal();
  }

  function showRefusedFile(file) {
    clearResult();
    state.original = null;
    ui.fileLine.textContent = `${file.name}: ${sizeText(file.size)}.`;
    ui.message.textContent = `This file is too large for the page: it takes files up to ${FILE_LIMIT / 1024 / 1024} MB. ` +
      'The vosk command converts any file.';
    ui.message.className = 'message error';
    ui.statusLine.textContent = '';
    document.body.dataset.state = 'done';
    document.body.dataset.results = String(Number(document.body.dataset.results || 0) + 1);
  }

  // Converts the file as it was opened (the listing not edited): its bytes go to the converter
  // as they are, as the command line would read them.
  async function convertOriginal() {
    if (!state.original) return;
    const generation = ++state.generation;
    busy(`Converting ${state.name}…`);
    const copy = state.original.slice();
    try {
      const result = await run({
        job: 'convert', bytes: copy.buffer, kind: selectedKind(), autorun: ui.autorun.checked,
        viewLimit: VIEW_LIMIT, byteLimit: BYTE_LIMIT,
      }, [copy.buffer]);
      if (generation !== state.generation) return;
      show(result, { fromFile: true });
    } catch (error) {
      if (generation === state.generation) showFailure(error);
    }
  }

  // Encodes what the editor holds.
  let debounce = 0;
  function editorChanged() {
    if (!state.editable) return;
    state.original = null;
    state.kind = 'listing';
    clearTimeout(debounce);
    const generation = ++state.generation;
    debounce = setTimeout(() => encodeEditor(generation), DEBOUNCE_MS);
    renderColours(null);
  }

  async function encodeEditor(generation) {
    const { bytes, charAt } = bytesOfText(ui.text.value);
    try {
      const result = await run({
        job: 'convert', bytes: bytes.buffer, kind: 'listing', autorun: ui.autorun.checked,
        viewLimit: VIEW_LIMIT, byteLimit: BYTE_LIMIT,
      }, [bytes.buffer]);
      if (generation !== state.generation) return;
      result.charAt = charAt;
      show(result, { fromFile: false });
    } catch (error) {
      if (generation === state.generation) showFailure(error);
    }
  }

  function busy(text) {
    document.body.dataset.state = 'busy';
    ui.outcome.setAttribute('aria-busy', 'true');
    ui.statusLine.textContent = text;
  }

  function showFailure(error) {
    ui.outcome.removeAttribute('aria-busy');
    ui.message.textContent = `The converter failed: ${error.message}`;
    ui.message.className = 'message error';
    document.body.dataset.state = 'done';
  }

  function clearResult() {
    if (state.downloadUrl) URL.revokeObjectURL(state.downloadUrl);
    state.downloadUrl = null;
    state.result = null;
    ui.download.hidden = true;
    ui.download.removeAttribute('href');
    ui.showLine.hidden = true;
    ui.editDecoded.hidden = true;
    ui.usedLine.hidden = true;
    ui.listingNote.hidden = true;
    ui.text.value = '';
    ui.colours.textContent = '';
    ui.caretInfo.textContent = '';
    showBytes(null);
  }

  // --- Showing a result --------------------------------------------------------------------

  function show(result, { fromFile }) {
    state.result = result;
    state.kind = result.kind;
    const { conversion } = result;
    ui.outcome.removeAttribute('aria-busy');

    if (fromFile) {
      ui.kindAuto.textContent = `detected: ${result.detected}`;
      const how = selectedKind() === 'auto' ? 'detected' : 'chosen';
      ui.fileLine.textContent = `${state.name}: ${sizeText(result.size)}, read as ${result.kind === 'image' ? 'an image' : 'a listing'} (${how}).`;
    } else {
      ui.fileLine.textContent = `${state.name || 'New listing'}: edited, ${sizeText(result.size)}, read as a listing.`;
    }

    // The message exactly as the command line prints it; the line ends are shown as lines.
    ui.message.textContent = conversion.console.replace(/\r\n/g, '\n').replace(/\n$/, '');
    ui.message.className = `message ${conversion.status === 0 ? 'ok' : 'error'}`;
    let statusNote = '';
    if (!conversion.kept) statusNote = ': nothing to download';
    else if (conversion.status !== 0) statusNote = ': the partial listing is kept, as the command line keeps it';
    ui.statusLine.textContent = `Exit status ${conversion.status}${statusNote}.`;

    // Download: whenever the command line writes the output file (a success, or a truncated
    // image's partial listing), never for a refused conversion.
    if (state.downloadUrl) URL.revokeObjectURL(state.downloadUrl);
    state.downloadUrl = null;
    if (conversion.kept) {
      const name = `${baseName(state.name)}.${result.kind === 'image' ? 'bas' : 'bin'}`;
      state.downloadUrl = URL.createObjectURL(new Blob([conversion.output], { type: 'application/octet-stream' }));
      ui.download.href = state.downloadUrl;
      ui.download.download = name;
      ui.download.textContent = `Download ${name}`;
      ui.download.hidden = false;
    } else {
      ui.download.hidden = true;
      ui.download.removeAttribute('href');
    }

    showListing(result, fromFile);
    showBytes(result.image, result.kind === 'image' ? result.size : conversion.output.length);

    document.body.dataset.kind = result.kind;
    document.body.dataset.state = 'done';
    document.body.dataset.results = String(Number(document.body.dataset.results || 0) + 1);
    performance.mark('vosk-result-shown');
  }

  // The listing side: the file itself when it is a listing, else what the image decodes to.
  function showListing(result, fromFile) {
    const { listing } = result;
    const isListing = result.kind === 'listing';
    if (fromFile || !isListing) {
      state.editable = isListing && listing.complete && !result.editorReadOnly && listing.size <= EDIT_LIMIT;
      ui.text.value = latin1(result.editorBytes);
      ui.text.readOnly = !state.editable;
      ui.text.setSelectionRange(0, 0);
      ui.text.scrollTop = 0;
      ui.text.scrollLeft = 0;
    }
    ui.text.setAttribute('aria-readonly', String(!state.editable));
    let note = '';
    if (!listing.complete) {
      note = `The page shows the first ${sizeText(listing.inspectedEnd)} of ${sizeText(listing.size)}` +
        `${isListing ? ', read-only' : ''}; the converter reads it all.`;
    } else if (!isListing && listing.size === 0) {
      note = 'The image gives no listing.';
    } else if (isListing && fromFile && !state.editable) {
      note = 'A carriage return stands inside a keyword or a number here, which the editor cannot hold: the listing is read-only.';
    } else if (!isListing) {
      note = 'The listing that the image decodes to (read-only).';
    }
    ui.listingNote.textContent = note;
    ui.listingNote.hidden = note === '';
    ui.editDecoded.hidden = isListing || result.conversion.status !== 0 || listing.size > EDIT_LIMIT;

    // Bytes used, and the refused line.
    ui.usedLine.hidden = !isListing;
    if (isListing) {
      ui.used.value = Math.min(listing.used, format.programBytes);
      ui.usedText.textContent = `${grouped(listing.used)} of ${grouped(format.programBytes)}`;
    }
    ui.showLine.hidden = !(isListing && listing.refused && result.editorListing.refusedLine >= 0);
    if (!ui.showLine.hidden) ui.showLine.textContent = `Show line ${listing.refusedNumber} in the listing`;
    renderColours(result);
    updateCaretInfo();
  }

  // The colour layer under the editor, from the inspection's spans. Strings and remarks are
  // marked for reading only: the converter finds keywords inside them all the same.
  function renderColours(result) {
    const text = ui.text.value;
    if (!result) {
      // While the text is being encoded again, the old colours would stand in the wrong place.
      chunkTokens.colours = (chunkTokens.colours || 0) + 1;
      ui.colours.textContent = `${text}\n`;
      return;
    }
    const ins = result.editorListing;
    const at = result.charAt ? (b) => result.charAt[Math.min(b, result.charAt.length - 1)] : (b) => b;
    const html = [];
    let shown = 0;
    ins.lines.forEach((line, index) => {
      const classes = ['line', `o-${line.outcome}`];
      if (index === ins.refusedLine && result.kind === 'listing') classes.push('refused');
      const parts = [`<span class="${classes.join(' ')}">`];
      let inString = false;
      let inRemark = false;
      let run = null;
      const flush = () => {
        if (run) parts.push(`<span class="${run.cls}">${escapeHtml(text.slice(at(run.begin), at(run.end)))}</span>`);
        run = null;
      };
      for (let i = line.firstSpan; i < line.firstSpan + line.spanCount; i++) {
        const span = ins.spans[i];
        let context = inRemark ? 'remark' : inString ? 'string' : '';
        if (span.kind === 'character' && span.value === 0x22 && !inRemark) {
          inString = !inString;
          context = 'string';
        }
        const cls = `k-${span.kind}${context && span.kind !== 'lineFeed' ? ` c-${context}` : ''}`;
        // Runs of plain characters are one element; each keyword and number is one of its own.
        if (run && run.cls === cls && span.kind !== 'keyword' && span.kind !== 'number') {
          run.end = span.end;
        } else {
          flush();
          run = { cls, begin: span.begin, end: span.end };
        }
        if (span.kind === 'keyword' && span.value === remarkCode) inRemark = true;
        shown = span.end;
      }
      flush();
      parts.push('</span>');
      html.push(parts.join(''));
    });
    const tail = ins.spans.length > 0 ? ins.spans[ins.spans.length - 1] : null;
    if (tail && tail.kind === 'afterEnd') {
      html.push(`<span class="k-afterEnd">${escapeHtml(text.slice(at(tail.begin)))}</span>`);
    } else if (at(shown) < text.length) {
      html.push(escapeHtml(text.slice(at(shown))));
    }
    html.push('\n');
    ui.colours.textContent = '';
    inChunks(html.length, 250, (from, to) => ui.colours.insertAdjacentHTML('beforeend', html.slice(from, to).join('')), 'colours');
    syncScroll();
  }

  // What stands at the caret, from the spans.
  function updateCaretInfo() {
    const result = state.result;
    if (!result || !result.editorListing || document.activeElement !== ui.text) {
      ui.caretInfo.textContent = '';
      return;
    }
    const ins = result.editorListing;
    let pos = ui.text.selectionStart;
    if (result.charAt) {
      let b = 0;
      while (b < result.charAt.length - 1 && result.charAt[b] < pos) b++;
      pos = b;
    }
    let lo = 0;
    let hi = ins.spans.length - 1;
    let found = null;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      const span = ins.spans[mid];
      if (pos < span.begin) hi = mid - 1;
      else if (pos >= span.end) lo = mid + 1;
      else { found = span; break; }
    }
    if (!found) { ui.caretInfo.textContent = ''; return; }
    const line = ins.lines.find((l) => pos >= l.begin && pos < l.end);
    ui.caretInfo.textContent = `At the caret: ${describeSpan(found, result)}${line ? `; line ${line.number}, ${describeOutcome(line)}` : ''}.`;
  }

  function describeSpan(span, result) {
    switch (span.kind) {
      case 'lineNumber': return `the line number, stored as ${span.value}`;
      case 'separator': return 'the blanks before the text';
      case 'keyword': return `keyword ${keywordName(span.value)}, stored as code ${hex2(span.value)}`;
      case 'number': return `a number token, stored as 0E ${hex2(span.value & 0xFF)} ${hex2(span.value >> 8)} (${span.value})`;
      case 'dropped': return 'dropped: a number token takes everything up to the next blank';
      case 'character': return `${charName(span.value)}, stored as ${hex2(span.value)}`;
      case 'unstorable': return `${charName(span.value)}, which an image cannot store`;
      case 'unread': return 'not read: the line is refused before this';
      case 'lineFeed': return 'the end of the line';
      case 'carriageReturn': return 'a carriage return, dropped';
      case 'leftOut': return 'a line without text, left out';
      case 'afterEnd': return 'behind the end of the text (Ctrl-Z), not read';
      default: return span.kind;
    }
  }
  function describeOutcome(line) {
    switch (line.outcome) {
      case 'stored': return `stored in ${plural(line.bodySize + 4, 'byte')} (${grouped(line.usedAfter)} used with it)`;
      case 'leftOut': return 'left out';
      case 'tooLong': return `too long: ${plural(line.bodySize, 'body byte')} and more`;
      case 'unstorable': return 'refused: a character cannot be stored';
      case 'programTooLong': return 'refused: the program no longer fits';
      case 'notRead': return 'not read: an earlier line is refused';
      default: return line.outcome;
    }
  }
  const keywordName = (code) => (keywords.has(code) ? `"${keywords.get(code)}"` : hex2(code));

  // --- The byte view -----------------------------------------------------------------------

  const itemTitles = {
    sscHeader: 'ssc header, skipped unread', magic: 'magic', version: 'format version', checksum: 'checksum',
    length: 'length and autorun flag', recordLength: 'record length', lineNumber: 'line number',
    keyword: 'keyword code', number: 'number token', character: 'character', recordEnd: 'line end',
    programEnd: 'end marker', cutShort: 'cut short by the end of the file or of the image', fill: 'fill',
    beyond: 'behind the image, not read', unused: 'not read by the decoder',
  };

  // What an item stands for, behind the text it shows.
  function describeItem(item, ins) {
    switch (item.kind) {
      case 'magic': return `magic "${String.fromCharCode(item.value & 0xFF, item.value >> 8)}"`;
      case 'version':
        return `format version '${String.fromCharCode(item.value)}'${item.value === format.formatVersion.charCodeAt(0) ? '' : `: this decoder reads version ${format.formatVersion}`}`;
      case 'checksum':
        return `checksum ${hex4(item.value)}${ins.outcome === 'notKorvo' || ins.outcome === 'otherVersion' ? '' : ins.checksumMatches ? ', matches' : `, does not match the bytes: they sum to ${hex4(ins.computedChecksum)}`}`;
      case 'length': return `length: ${ins.covered} bytes covered by the checksum, autorun flag ${ins.autorun ? 'set' : 'not set'}`;
      case 'recordLength': return `record length ${item.value}, not needed by the decoder`;
      case 'lineNumber': return `line number ${item.value}`;
      case 'keyword': return `keyword ${keywordName(item.value)}`;
      case 'number': return `number token ${item.value}`;
      case 'character': return charName(item.value);
      case 'recordEnd': return 'line end';
      case 'programEnd': return 'end marker, the end of the program';
      default: return itemTitles[item.kind];
    }
  }

  let itemCount = 0;
  let activeItem = -1;
  const itemElement = (index) => document.getElementById(`b${index}`);

  // Calls put(from, to) over [0, count), `size` at a time: the first at once, the others when
  // the page has had a turn. A newer call for the same `what` stops an older one.
  const chunkTokens = {};
  function inChunks(count, size, put, what) {
    const token = (chunkTokens[what] || 0) + 1;
    chunkTokens[what] = token;
    let at = 0;
    const step = () => {
      if (chunkTokens[what] !== token) return;
      put(at, Math.min(count, at + size));
      at += size;
      if (at < count) setTimeout(step, 0);
    };
    step();
  }

  function showBytes(ins, size) {
    itemCount = 0;
    activeItem = -1;
    chunkTokens.bytes = (chunkTokens.bytes || 0) + 1;
    ui.bytes.textContent = '';
    ui.byteInfo.textContent = '';
    ui.headerFields.textContent = '';
    if (!ins) {
      ui.bytes.hidden = true;
      ui.headerFields.hidden = true;
      ui.bytesNote.hidden = false;
      ui.bytesNote.textContent = state.result && state.result.kind === 'listing'
        ? 'The listing is refused: there is no image.'
        : 'Open an image, or a listing that encodes, to see its bytes.';
      return;
    }
    const bytes = state.result.imageBytes;
    ui.bytesNote.hidden = !ins.cut && ins.outcome !== 'notKorvo';
    ui.bytesNote.textContent = ins.outcome === 'notKorvo'
      ? 'The file does not start with the magic "BF": it is not an image.'
      : `The page shows the first ${sizeText(BYTE_LIMIT)} of ${sizeText(size)}.`;

    // The header's fields, labelled.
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
    field('Magic', held >= 2 ? `"${String.fromCharCode(h.magic[0], h.magic[1])}" (${hex2(h.magic[0])} ${hex2(h.magic[1])})` : 'missing',
      ins.outcome !== 'notKorvo');
    if (ins.outcome !== 'notKorvo') {
      if (held >= 3) field('Version', `'${String.fromCharCode(h.version)}' (${hex2(h.version)})`, ins.outcome !== 'otherVersion');
      if (held >= 5 && ins.outcome !== 'otherVersion') {
        field('Checksum', ins.checksumMatches ? `${hex4(h.checksum)}, matches`
          : `${hex4(h.checksum)}, does not match: the bytes sum to ${hex4(ins.computedChecksum)}`, ins.checksumMatches);
      }
      if (held >= 7 && ins.outcome !== 'otherVersion') {
        field('Length', `${plural(ins.covered, 'byte')} covered`);
        field('Autorun', ins.autorun ? 'yes (flag set)' : 'no');
      }
      if (ins.outcome !== 'otherVersion' && held >= 7) field('Records', plural(ins.records.length, 'line'));
    }
    ui.headerFields.hidden = false;

    // The bytes, one row for the header and one for each record, put in a chunk at a time so
    // that a long file does not hold the page up.
    const headerKinds = new Set(['magic', 'version', 'checksum', 'length']);
    const rowKinds = new Set(['sscHeader', 'programEnd', 'fill', 'beyond', 'unused']);
    const rows = [];
    let row = null;
    let record = 0;
    ins.items.forEach((item, index) => {
      const header = headerKinds.has(item.kind);
      if (header ? !row || row.kind !== 'header' : item.kind === 'recordLength' || rowKinds.has(item.kind) || !row) {
        let label = header ? 'header' : itemTitles[item.kind];
        if (item.kind === 'recordLength') {
          const r = ins.records[record++];
          label = r ? `line ${r.lineNumber}` : 'record';
        }
        row = { kind: header ? 'header' : item.kind === 'recordLength' ? 'record' : item.kind, label, first: index, end: index };
        rows.push(row);
      }
      row.end = index + 1;
    });
    const itemHtml = (index) => {
      const item = ins.items[index];
      const length = item.end - item.begin;
      const shown = length > 3
        ? `${plural(length, 'byte')}${item.kind === 'fill' ? zeroNote(bytes, item) : ''}`
        : Array.from(bytes.subarray(item.begin, item.end), hex2).join(' ');
      const label = `${shown}: ${describeItem(item, ins)}; offset ${grouped(item.begin)} (${hex4(item.begin)})`;
      return `<span id="b${index}" role="option" aria-selected="false" class="byte b-${item.kind}${headerKinds.has(item.kind) ? ' b-header' : ''}" data-index="${index}" aria-label="${escapeHtml(label)}">${shown}</span>`;
    };
    const rowHtml = (r) => {
      const parts = [`<div class="row ${r.kind}" role="group" aria-label="${r.label}"><span class="row-label" aria-hidden="true">${r.label}</span>`];
      for (let i = r.first; i < r.end; i++) parts.push(itemHtml(i));
      parts.push('</div>');
      return parts.join('');
    };
    itemCount = ins.items.length;
    ui.bytes.hidden = false;
    ui.bytes.removeAttribute('aria-activedescendant');
    inChunks(rows.length, 100, (from, to) => ui.bytes.insertAdjacentHTML('beforeend', rows.slice(from, to).map(rowHtml).join('')), 'bytes');
  }

  const zeroNote = (bytes, item) => {
    const end = Math.min(item.end, bytes.length);
    for (let i = item.begin; i < end; i++) if (bytes[i] !== 0) return ', not all zero';
    return end === item.end ? ', all 00' : '';
  };

  function activate(index, { scroll = true } = {}) {
    const el = itemElement(index);
    if (!el) return;
    const old = activeItem >= 0 ? itemElement(activeItem) : null;
    if (old) {
      old.classList.remove('active');
      old.setAttribute('aria-selected', 'false');
    }
    activeItem = index;
    el.classList.add('active');
    el.setAttribute('aria-selected', 'true');
    ui.bytes.setAttribute('aria-activedescendant', el.id);
    ui.byteInfo.textContent = el.getAttribute('aria-label');
    if (scroll) el.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  }

  ui.bytes.addEventListener('keydown', (event) => {
    if (itemCount === 0) return;
    const rowOf = (el) => el.parentElement;
    let target = activeItem < 0 ? 0 : activeItem;
    switch (event.key) {
      case 'ArrowRight': target = activeItem < 0 ? 0 : activeItem + 1; break;
      case 'ArrowLeft': target = Math.max(0, activeItem - 1); break;
      case 'ArrowDown': case 'ArrowUp': {
        if (activeItem < 0) { target = 0; break; }
        const rows = Array.from(ui.bytes.children);
        const r = rows.indexOf(rowOf(itemElement(activeItem))) + (event.key === 'ArrowDown' ? 1 : -1);
        if (r < 0 || r >= rows.length) return;
        const first = rows[r].querySelector('[role="option"]');
        target = Number(first.dataset.index);
        break;
      }
      case 'Home': target = 0; break;
      case 'End': target = itemCount - 1; break;
      case 'PageDown': target = Math.min(itemCount - 1, target + 64); break;
      case 'PageUp': target = Math.max(0, target - 64); break;
      default: return;
    }
    event.preventDefault();
    activate(Math.min(itemCount - 1, target));
  });
  ui.bytes.addEventListener('focus', () => { if (activeItem < 0) activate(0, { scroll: false }); });
  ui.bytes.addEventListener('mouseover', (event) => {
    const el = event.target.closest('[role="option"]');
    if (el) ui.byteInfo.textContent = el.getAttribute('aria-label');
  });
  ui.bytes.addEventListener('click', (event) => {
    const el = event.target.closest('[role="option"]');
    if (el) activate(Number(el.dataset.index), { scroll: false });
  });

  // --- The editor --------------------------------------------------------------------------

  function syncScroll() {
    ui.colours.scrollTop = ui.text.scrollTop;
    ui.colours.scrollLeft = ui.text.scrollLeft;
  }
  ui.text.addEventListener('scroll', syncScroll);
  ui.text.addEventListener('input', editorChanged);
  for (const type of ['keyup', 'click', 'focus']) ui.text.addEventListener(type, updateCaretInfo);
  ui.text.addEventListener('blur', () => { ui.caretInfo.textContent = ''; });

  ui.showLine.addEventListener('click', () => {
    const result = state.result;
    if (!result || !result.editorListing || result.editorListing.refusedLine < 0) return;
    const line = result.editorListing.lines[result.editorListing.refusedLine];
    const at = result.charAt ? (b) => result.charAt[Math.min(b, result.charAt.length - 1)] : (b) => b;
    ui.text.focus();
    ui.text.setSelectionRange(at(line.begin), at(Math.max(line.begin, line.end - 1)));
    // Bring the line into view: the textarea scrolls to the selection on its own in most
    // browsers; the colours follow.
    const lineIndex = ui.text.value.slice(0, at(line.begin)).split('\n').length - 1;
    const lineHeight = parseFloat(getComputedStyle(ui.text).lineHeight) || 20;
    ui.text.scrollTop = Math.max(0, lineIndex * lineHeight - ui.text.clientHeight / 3);
    syncScroll();
    updateCaretInfo();
  });

  ui.editDecoded.addEventListener('click', () => {
    const result = state.result;
    if (!result || result.kind !== 'image') return;
    state.name = `${baseName(state.name)}.bas`;
    state.original = result.conversion.output;
    document.querySelector('input[name="kind"][value="listing"]').checked = true;
    convertOriginal().then(() => ui.text.focus());
  });

  ui.newListing.addEventListener('click', () => {
    state.generation++;
    state.name = '';
    state.original = null;
    clearResult();
    state.editable = true;
    ui.text.readOnly = false;
    document.querySelector('input[name="kind"][value="listing"]').checked = true;
    ui.fileLine.textContent = 'New listing: type a program, it is encoded as you type.';
    ui.message.textContent = '';
    ui.statusLine.textContent = '';
    ui.text.value = '10 PRINT "HELLO"\n20 GOTO 10\n';
    ui.text.focus();
    editorChanged();
  });

  // --- Files in ----------------------------------------------------------------------------

  ui.choose.addEventListener('click', () => ui.file.click());
  ui.file.addEventListener('change', () => {
    const file = ui.file.files && ui.file.files[0];
    if (file) openFile(file);
    ui.file.value = '';
  });
  for (const input of document.querySelectorAll('input[name="kind"]')) {
    input.addEventListener('change', () => { if (state.original) convertOriginal(); });
  }
  ui.autorun.addEventListener('change', () => {
    if (state.kind !== 'listing') return;
    if (state.original) convertOriginal();
    else if (state.editable) { const g = ++state.generation; encodeEditor(g); }
  });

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
  document.addEventListener('drop', (event) => {
    if (!hasFiles(event)) return;
    event.preventDefault();
    dragDepth = 0;
    ui.dropZone.hidden = true;
    const file = event.dataTransfer.files[0];
    if (file) openFile(file);
  });

  ready.catch((error) => {
    document.body.dataset.state = 'failed';
    ui.message.textContent = `The converter could not start: ${error.message}`;
    ui.message.className = 'message error';
  });
})();
