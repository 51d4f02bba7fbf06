// The semantic tokens of a listing, as the protocol wants them: five numbers a token (its line
// from the last token's, its column, from the last token's where both are on one line, its
// length, its type and its modifiers). They are the encoder's spans (line numbers, keywords,
// number tokens, the text a token takes) and the strings and remarks, in order, one token each,
// none across a line. An editor asks for them after every change, so each document's are built
// into typed arrays it keeps, and an editor that asks for the change since its last tokens gets
// only the numbers that changed.

export const TOKEN_TYPES = ['function', 'keyword', 'number', 'string', 'comment'];
export const TOKEN_MODIFIERS = ['deprecated'];
const [LINE_NUMBER, KEYWORD, NUMBER, STRING, COMMENT] = TOKEN_TYPES.keys();
const DROPPED = 1;   // the modifier of the text a token takes and the encoder drops
// The ids of the tokens given, one count for every document: tokens asked for since those of a
// document closed before are never taken for its new ones.
let lastId = 0;

/**
 * The tokens of one document (`format` is vosk.format). `update(bytes, inspection, labels)`
 * builds those of its version: of the listing `bytes` (one byte a character), from its packed
 * inspection, with a labelled listing's label definitions (`labels`, in file order, each
 * { begin, end }) among them, coloured as line numbers. Then `full()` gives them all, and
 * `delta(resultId)` the edit from the tokens given as `resultId`, or null where those are not
 * the last given.
 */
export function documentTokens(format) {
  const { layouts: { span: SPAN, region: REGION }, listingSpanKinds, standings } = format;
  const typeOfSpan = new Int8Array(listingSpanKinds.length).fill(-1);
  typeOfSpan[listingSpanKinds.indexOf('lineNumber')] = LINE_NUMBER;
  typeOfSpan[listingSpanKinds.indexOf('number')] = NUMBER;
  typeOfSpan[listingSpanKinds.indexOf('dropped')] = COMMENT;
  typeOfSpan[listingSpanKinds.indexOf('keyword')] = KEYWORD;
  const keyword = listingSpanKinds.indexOf('keyword');
  const dropped = listingSpanKinds.indexOf('dropped');
  const remark = standings.indexOf('remark');

  // Each buffer is kept for the next version, and made anew with room to spare where it is too
  // small or far too large.
  const room = (buffer, size) => (buffer.length >= size && buffer.length <= 4 * size + 4096
    ? buffer : new Int32Array(Math.ceil(size * 1.25) + 64));
  const none = new Int32Array(0);
  let marks = none;
  let tokens = none;   // the tokens of the version, `length` numbers of them
  let length = 0;
  let given = none;    // the tokens last given, `givenLength` numbers of them, and the buffer of
  let givenLength = 0; // those given before, `spare`, which the next version's are built into
  let givenId = '';
  let spare = none;

  const build = (bytes, inspection, labels) => {
    const { spans, regions } = inspection;
    // The marks: the spans that are coloured and the label definitions, merged in file order;
    // four numbers each (begin, end, type, modifiers). A keyword inside a string or a remark is
    // none: it is the string's or the remark's text.
    marks = room(marks, (spans.length / SPAN.stride + labels.length) * 4);
    let count = 0;
    const mark = (begin, end, type, modifiers) => {
      marks[count++] = begin;
      marks[count++] = end;
      marks[count++] = type;
      marks[count++] = modifiers;
    };
    let r = 0;
    let l = 0;
    for (let k = 0; k < spans.length; k += SPAN.stride) {
      const kind = spans[k + SPAN.kind];
      if (typeOfSpan[kind] < 0) continue;
      const begin = spans[k + SPAN.begin];
      for (; l < labels.length && labels[l].begin < begin; l++) mark(labels[l].begin, labels[l].end, LINE_NUMBER, 0);
      while (r < regions.length && regions[r + REGION.end] <= begin) r += REGION.stride;
      if (kind === keyword && r < regions.length && regions[r + REGION.begin] <= begin) continue;
      mark(begin, spans[k + SPAN.end], typeOfSpan[kind], kind === dropped ? DROPPED : 0);
    }
    for (; l < labels.length; l++) mark(labels[l].begin, labels[l].end, LINE_NUMBER, 0);

    // The tokens: the marks, and each string or remark but for the marks inside it. Each mark
    // gives one token at most, and each region one more than the marks inside it.
    const out = room(tokens === given ? spare : tokens, (2 * (count / 4) + regions.length / REGION.stride) * 5);
    let n = 0;
    let at = 0;          // how far the bytes are read for lines
    let line = 0;        // the line at `at`
    let lineStart = 0;
    let lastLine = 0;
    let lastColumn = 0;
    // A line ends at a line feed, a carriage return and line feed, or a lone carriage return, as
    // an editor counts lines; a token is cut at its line's end.
    const token = (begin, end, type, modifiers) => {
      for (; at < begin; at++) {
        const c = bytes[at];
        if (c === 10 || (c === 13 && bytes[at + 1] !== 10)) {
          line++;
          lineStart = at + 1;
        }
      }
      let stop = begin;
      while (stop < end && bytes[stop] !== 10 && bytes[stop] !== 13) stop++;
      if (stop === begin) return;
      const column = begin - lineStart;
      out[n++] = line - lastLine;
      out[n++] = line === lastLine ? column - lastColumn : column;
      out[n++] = stop - begin;
      out[n++] = type;
      out[n++] = modifiers;
      lastLine = line;
      lastColumn = column;
    };
    const marksUntil = (place, m) => {
      for (; m < count && marks[m] < place; m += 4) token(marks[m], marks[m + 1], marks[m + 2], marks[m + 3]);
      return m;
    };
    let m = 0;
    for (let k = 0; k < regions.length; k += REGION.stride) {
      const begin = regions[k + REGION.begin];
      const end = regions[k + REGION.end];
      const type = regions[k + REGION.kind] === remark ? COMMENT : STRING;
      m = marksUntil(begin, m);
      let from = begin;
      for (; m < count && marks[m] < end; m += 4) {
        if (marks[m] > from) token(from, marks[m], type, 0);
        token(marks[m], marks[m + 1], marks[m + 2], marks[m + 3]);
        from = Math.max(from, marks[m + 1]);
      }
      if (end > from) token(from, end, type, 0);
    }
    marksUntil(Infinity, m);
    tokens = out;
    length = n;
  };

  const list = (from, to) => {
    const data = new Array(to - from);
    for (let i = from; i < to; i++) data[i - from] = tokens[i];
    return data;
  };
  // The tokens built become the ones given.
  const give = () => {
    if (tokens !== given) {
      spare = given;
      given = tokens;
    }
    givenLength = length;
    givenId = String(++lastId);
    return givenId;
  };
  return {
    update: build,
    full() {
      const data = list(0, length);
      return { resultId: give(), data };
    },
    delta(resultId) {
      if (givenId === '' || resultId !== givenId) return null;
      // The edit is whole tokens: the tokens alike at the start and at the end are kept.
      let start = 0;
      const shorter = Math.min(length, givenLength);
      while (start < shorter && tokens[start] === given[start]) start++;
      start -= start % 5;
      let kept = 0;
      while (kept < shorter - start && tokens[length - 1 - kept] === given[givenLength - 1 - kept]) kept++;
      kept -= kept % 5;
      const edit = { start, deleteCount: givenLength - start - kept, data: list(start, length - kept) };
      return { resultId: give(), edits: edit.deleteCount === 0 && edit.data.length === 0 ? [] : [edit] };
    },
  };
}
