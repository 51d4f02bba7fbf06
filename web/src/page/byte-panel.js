// The bytes of the result shown, beside its text: the byte view (bytes.js) with what each of the
// decoder's items stands for, the header's fields above it, the offset box, and the way between
// a byte and the text it comes from (a byte chosen puts the caret on its text).
import { ByteView, indexAt } from './bytes.js';
import { EditorSelection, EditorView } from './editor.js';
import { charName, hex2, hex4, keywordName, plural, sizeText } from './words.js';

const itemTitles = {
  sscHeader: 'ssc header, skipped unread', magic: 'magic', version: 'format version', checksum: 'checksum',
  length: 'length and autorun flag', recordLength: 'record length', lineNumber: 'line number',
  keyword: 'keyword code', number: 'number token', character: 'character', recordEnd: 'line end',
  programEnd: 'end marker', cutShort: 'cut short by the end of the file or of the image', fill: 'fill',
  beyond: 'behind the image, not read', unused: 'not read by the decoder',
};
// The items of a record's body, and the spans of a line's text, that stand for each other one
// for one.
const bodyKinds = new Set(['keyword', 'number', 'character']);

/**
 * `ui`: the byte view's elements (bytes, byteInfo, bytesKey, bytesNote, headerFields,
 * gotoOffset, offset); `view`: the editor; `converter`: the worker's { format, layouts,
 * keywords }; `shown`: the result shown (shown.js). Gives `byteView`, `showBytes(ins, bytes,
 * result, keepScroll)`, `textOfBytes(result, offset)` and `recordsOf(lineCount, stored)`.
 */
export function setUpBytePanel({ ui, view, converter, shown }) {
  function describeItem(index) {
    const result = shown.current();
    const ins = result && result.image;
    if (!ins) return '';
    const { format, layouts: { item: I } } = converter;
    const items = ins.items;
    const at = index * I.stride;
    const kind = format.imageItemKinds[items[at + I.kind]];
    const value = items[at + I.value];
    const begin = items[at + I.begin];
    const end = items[at + I.end];
    switch (kind) {
      case 'magic': return `magic "${String.fromCharCode(value & 0xFF, value >> 8)}"`;
      case 'version':
        return `format version '${String.fromCharCode(value)}'${value === format.formatVersion.charCodeAt(0) ? '' : `: this decoder reads version ${format.formatVersion}`}`;
      case 'checksum':
        return `checksum ${hex4(value)}${ins.outcome === 'notKorvo' || ins.outcome === 'otherVersion' ? '' : ins.checksumMatches ? ', matches' : `, does not match the bytes: they sum to ${hex4(ins.computedChecksum)}`}`;
      case 'length': return `length: ${ins.covered} bytes covered by the checksum, autorun flag ${ins.autorun ? 'set' : 'not set'}`;
      case 'recordLength': return `record length ${value}, not needed by the decoder`;
      case 'lineNumber': return `line number ${value}`;
      case 'keyword': return `keyword ${keywordName(converter.keywords, value)}`;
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
  const recordAt = (records, offset) => {
    const R = converter.layouts.record;
    return indexAt(records, R, records.length / R.stride, offset);
  };

  // Where each line of a result's listing has its record in the image and back:
  // { lineToRecord, recordToLine }. `stored(l)`: whether line `l` is stored, the lines stored
  // each taking the next record.
  function recordsOf(lineCount, stored) {
    const lineToRecord = new Int32Array(lineCount).fill(-1);
    const recordToLine = [];
    for (let l = 0; l < lineCount; l++) {
      if (stored(l)) {
        lineToRecord[l] = recordToLine.length;
        recordToLine.push(l);
      }
    }
    return { lineToRecord, recordToLine };
  }

  // The text that the image bytes from `offset` come from, [from, to) in the offsets of the
  // text the result is of, or null: a body byte's span of the line that stored it (counted
  // alike on both sides), a line number's, else the start of the record's line.
  function textOfBytes(result, offset) {
    if (!result || !result.image || !result.recordToLine) return null;
    const { format, layouts: { line: L, span: S, item: I, record: R } } = converter;
    const { records, items } = result.image;
    const r = recordAt(records, offset);
    if (r < 0 || r >= result.recordToLine.length) return null;
    const line = result.recordToLine[r];
    const { lines, spans } = result.listing;
    const l = line * L.stride;
    if (l >= lines.length) return null;
    const begin = lines[l + L.begin];
    const item = indexAt(items, I, items.length / I.stride, offset);
    const firstItem = records[r * R.stride + R.firstItem];
    const itemKind = (i) => format.imageItemKinds[items[i * I.stride + I.kind]];
    const spanKind = (s) => format.listingSpanKinds[spans[s * S.stride + S.kind]];
    const firstSpan = lines[l + L.firstSpan];
    const spanEnd = firstSpan + lines[l + L.spanCount];
    const spanOf = (s) => [spans[s * S.stride + S.begin], spans[s * S.stride + S.end]];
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
    const found = textOfBytes(shown.current(), offset);
    if (!found) return;
    const pos = shown.toDoc(found[0]);
    view.dispatch({ selection: EditorSelection.cursor(pos), effects: EditorView.scrollIntoView(pos, { y: 'center' }) });
    view.focus();
  }

  const byteView = new ByteView(ui.bytes, ui.byteInfo, { describe: describeItem, onPick: pickByte });
  byteView.recordName = (item) => {
    const result = shown.current();
    const ins = result && result.image;
    const { item: I, record: R } = converter.layouts;
    const r = ins ? recordAt(ins.records, ins.items[item * I.stride + I.begin]) : -1;
    return r >= 0 ? `line ${ins.records[r * R.stride + R.lineNumber]}` : 'record';
  };

  // Where a header field ends, from the image's start.
  const fieldEnd = (name) => {
    const field = converter.format.headerFields.find((f) => f.name === name);
    return field.offset + field.size;
  };

  function showBytes(ins, bytes, result, keepScroll = false) {
    const { format, layouts: { item: I, record: R } } = converter;
    ui.headerFields.textContent = '';
    if (!ins) {
      byteView.set(new Uint8Array(0), null, I, []);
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
    const walked = ins.items.length ? ins.items[ins.items.length - I.stride + I.end] : 0;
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
        const records = ins.records.length / R.stride;
        field('Records', ins.cut ? `${plural(records, 'line')} in the first ${sizeText(walked)}` : plural(records, 'line'));
      }
    }
    ui.headerFields.hidden = false;
    ui.bytes.hidden = false;
    ui.bytesKey.hidden = false;
    ui.gotoOffset.hidden = false;
    byteView.set(bytes, ins.items, I, format.imageItemKinds, keepScroll && !ui.bytes.hidden);
  }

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

  return { byteView, showBytes, textOfBytes, recordsOf };
}
