// The listing editor: CodeMirror, holding one character for each byte of the file (0 to 255),
// and a character above U+00FF as typed, which no file holds and the converter refuses; line
// feeds are its only line breaks, and every other control byte stays in the text, shown as a
// visible sign. Colours and diagnostics come from the converter's inspection of the text.
import { EditorState, EditorSelection, StateEffect, StateField, RangeSetBuilder, Annotation } from '@codemirror/state';
import {
  EditorView, Decoration, ViewPlugin, keymap, gutter, GutterMarker, highlightActiveLine, highlightActiveLineGutter,
  highlightSpecialChars, drawSelection, showPanel,
} from '@codemirror/view';
import { history, historyKeymap, isolateHistory } from '@codemirror/commands';
import { search, searchKeymap } from '@codemirror/search';
import { lintGutter, setDiagnostics } from '@codemirror/lint';
import { listingKeymap } from './keys.js';
import { hex2 } from './words.js';

// --- Signs for control bytes ------------------------------------------------------------------

// Each sign is drawn as its short name in the page's own font, in a small box: the control
// pictures of Unicode (U+2400 on) are missing from many fonts, where they all show as one box.
const controlNames = { 0: 'NUL', 9: 'tab', 13: 'carriage return', 26: 'Ctrl-Z, the end of the text', 127: 'DEL' };
const ASCII_NAMES = ['NUL', 'SOH', 'STX', 'ETX', 'EOT', 'ENQ', 'ACK', 'BEL', 'BS', 'HT', 'LF', 'VT', 'FF', 'CR', 'SO', 'SI',
  'DLE', 'DC1', 'DC2', 'DC3', 'DC4', 'NAK', 'SYN', 'ETB', 'CAN', 'EM', 'SUB', 'ESC', 'FS', 'GS', 'RS', 'US'];
const controlText = (code) => {
  if (code < 0x20) return code === 26 ? '^Z' : ASCII_NAMES[code];
  if (code === 0x7F) return 'DEL';
  if (code === 0xA0) return 'NBSP';
  if (code === 0xAD) return 'SHY';
  return code.toString(16).toUpperCase();
};
function controlSign(code) {
  const span = document.createElement('span');
  span.className = 'cm-control';
  span.textContent = controlText(code);
  span.title = `${controlNames[code] || 'control character'} (${hex2(code)})`;
  return span;
}

// --- BASIC line numbers -----------------------------------------------------------------------

// The gutter shows each program line's BASIC number, not the row's: a row that is no line of the
// program (a blank row, a line left out, the lines behind a Ctrl-Z) shows a dot. The numbers
// come with each result, as [line start, number] pairs, and follow the edits until the next.
const setLineNumbers = StateEffect.define();
const lineNumberField = StateField.define({
  create: () => new Map(),
  update(numbers, tr) {
    for (const e of tr.effects) if (e.is(setLineNumbers)) return new Map(e.value);
    if (!tr.docChanged || numbers.size === 0) return numbers;
    const mapped = new Map();
    for (const [at, number] of numbers) mapped.set(tr.changes.mapPos(at, -1), number);
    return mapped;
  },
});
class LineNumberMarker extends GutterMarker {
  constructor(text) {
    super();
    this.text = text;
  }
  eq(other) { return other.text === this.text; }
  toDOM() { return document.createTextNode(this.text); }
}
const noNumber = new LineNumberMarker('·');
const basicLineNumbers = gutter({
  class: 'cm-lineNumbers cm-basicNumbers',
  lineMarker(view, line) {
    const number = view.state.field(lineNumberField).get(line.from);
    return number === undefined ? noNumber : new LineNumberMarker(String(number));
  },
  lineMarkerChange: (update) => update.startState.field(lineNumberField) !== update.state.field(lineNumberField),
  initialSpacer: () => new LineNumberMarker('65535'),
});

// Go to line: by the BASIC number, as every message speaks; a row by its number behind '#'.
const toggleGoToLine = StateEffect.define();
const goToLinePanel = StateField.define({
  create: () => false,
  update(open, tr) {
    for (const e of tr.effects) if (e.is(toggleGoToLine)) return e.value;
    return open;
  },
  provide: (f) => showPanel.from(f, (open) => (open ? goToLineDialog : null)),
});
function goToLineDialog(view) {
  const dom = document.createElement('form');
  dom.className = 'cm-goto-basic';
  dom.innerHTML = '<label>Go to line <input name="line" inputmode="numeric" autocomplete="off" size="8"></label>'
    + ' <button type="submit">Go</button> <span class="cm-goto-note" aria-live="polite">a BASIC line number; #22 for row 22</span>';
  const input = dom.querySelector('input');
  const note = dom.querySelector('.cm-goto-note');
  const close = () => { view.dispatch({ effects: toggleGoToLine.of(false) }); view.focus(); };
  dom.addEventListener('keydown', (event) => { if (event.key === 'Escape') { event.preventDefault(); close(); } });
  dom.addEventListener('submit', (event) => {
    event.preventDefault();
    const text = input.value.trim();
    const { doc } = view.state;
    let at = null;
    if (/^#\d+$/.test(text)) {
      const row = Number(text.slice(1));
      if (row >= 1 && row <= doc.lines) at = doc.line(row).from;
      else note.textContent = `There is no row ${row}: the text has ${doc.lines}.`;
    } else if (/^\d+$/.test(text)) {
      const number = Number(text);
      // The first line with the number: the one a jump to it reaches.
      for (const [pos, n] of view.state.field(lineNumberField)) if (n === number && (at === null || pos < at)) at = pos;
      if (at === null) note.textContent = `There is no line ${number} in the program.`;
    } else {
      note.textContent = 'A BASIC line number (0 to 65535), or # and a row.';
    }
    if (at === null) return;
    view.dispatch({ selection: EditorSelection.cursor(at), effects: [toggleGoToLine.of(false), EditorView.scrollIntoView(at, { y: 'center' })] });
    view.focus();
  });
  return { dom, top: true, mount: () => input.focus() };
}
/** Opens the Go to line dialog over the editor. */
export const goToLine = (view) => {
  view.dispatch({ effects: toggleGoToLine.of(true) });
  return true;
};

// --- Colours ----------------------------------------------------------------------------------

const setColours = StateEffect.define();
// The colours of the whole text, as the converter gives them, mapped through every edit since.
const colourField = StateField.define({
  create: () => Decoration.none,
  update(decos, tr) {
    for (const e of tr.effects) if (e.is(setColours)) return e.value;
    return tr.docChanged ? decos.map(tr.changes) : decos;
  },
});

// What is drawn of them: the colours of the lines in sight and of SHOWN_MARGIN lines above and
// below. CodeMirror draws a thousand pixels of lines beyond the ones in sight, and a line of a
// listing can hold dozens of marks (two dozen negative numbers in a DATA line are two dozen
// keywords), each an element; the lines around the ones in sight are drawn plain instead.
// The drawn part follows the scrolling, moved before the lines come into sight: by the user (a
// scroll event), by the editor (to the caret, or where it draws other lines), each in the frame
// that shows the lines.
const SHOWN_MARGIN = 16;
const moveShown = StateEffect.define();
class ShownColours {
  constructor(view) {
    this.view = view;
    this.top = view.scrollDOM.scrollTop;
    this.height = view.scrollDOM.clientHeight;
    this.colours = view.state.field(colourField);
    this.place(view.state, null);
    this.checking = false;
    this.onScroll = () => {
      this.top = view.scrollDOM.scrollTop;
      this.check();
    };
    view.scrollDOM.addEventListener('scroll', this.onScroll, { passive: true });
    this.resize = new ResizeObserver(() => {
      const height = view.scrollDOM.clientHeight;
      if (height === this.height) return;
      this.height = height;
      view.dispatch({ effects: moveShown.of(null) });
    });
    this.resize.observe(view.scrollDOM);
  }

  // The lines in sight, [first, last], by line number, or null while they are not among the
  // line blocks that CodeMirror has drawn (it draws them in its next measure, and this is
  // asked again then).
  sight(state) {
    const blocks = this.view.viewportLineBlocks;
    const y = this.top - this.view.documentPadding.top;
    if (blocks.length === 0 || y + this.height < blocks[0].top || y > blocks[blocks.length - 1].bottom) return null;
    const blockAt = (height) => {
      let lo = 0;
      let hi = blocks.length - 1;
      while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (blocks[mid].bottom <= height) lo = mid + 1;
        else hi = mid;
      }
      return blocks[lo];
    };
    const { doc } = state;
    return [doc.lineAt(blockAt(y).from).number, doc.lineAt(blockAt(y + this.height).to).number];
  }

  // Moves the drawn part once the lines in sight come within half the margin of its ends.
  check() {
    const sight = this.sight(this.view.state);
    if (!sight) return;
    const slack = SHOWN_MARGIN / 2;
    if ((this.from > 1 && sight[0] < this.from + slack) || (this.to < this.view.state.doc.lines && sight[1] > this.to - slack)) {
      this.view.dispatch({ effects: moveShown.of(null) });
    }
  }

  // After the editor scrolled itself (in its measure, before the frame is drawn): the scroll
  // position read once it is done, and the drawn part moved in the same frame.
  scrolled() {
    if (this.checking) return;
    this.checking = true;
    queueMicrotask(() => {
      this.checking = false;
      this.top = this.view.scrollDOM.scrollTop;
      this.check();
    });
  }

  // Draws the colours of the lines around `head`'s line when it is given (the editor is about
  // to scroll to it) and not in sight, else of the lines around the ones in sight.
  place(state, head) {
    const { doc } = state;
    let [first, last] = this.sight(state) || [1, Math.min(doc.lines, 60)];
    if (head !== null) {
      const line = doc.lineAt(head).number;
      if (line < first || line > last) {
        const span = last - first;
        first = Math.max(1, line - span);
        last = Math.min(doc.lines, line + span);
      }
    }
    this.from = Math.max(1, first - SHOWN_MARGIN);
    this.to = Math.min(doc.lines, last + SHOWN_MARGIN);
    const builder = new RangeSetBuilder();
    this.colours.between(doc.line(this.from).from, doc.line(this.to).to, (from, to, value) => { builder.add(from, to, value); });
    this.decorations = builder.finish();
  }

  update(update) {
    const { state } = update;
    const colours = state.field(colourField);
    const moved = update.transactions.some((tr) => tr.effects.some((e) => e.is(moveShown)));
    const scrolls = update.selectionSet || update.transactions.some((tr) => tr.scrollIntoView);
    // Where the edited text moved the drawn lines.
    if (update.docChanged) {
      this.from = state.doc.lineAt(update.changes.mapPos(update.startState.doc.line(this.from).from, -1)).number;
      this.to = state.doc.lineAt(update.changes.mapPos(update.startState.doc.line(this.to).to, 1)).number;
    }
    const headLine = state.doc.lineAt(state.selection.main.head).number;
    const away = scrolls && (headLine < this.from || headLine > this.to);
    if (colours !== this.colours || moved || away || update.viewportChanged || update.geometryChanged) {
      this.colours = colours;
      this.place(state, scrolls ? state.selection.main.head : null);
    } else if (update.docChanged) {
      this.decorations = this.decorations.map(update.changes);
    }
  }

  destroy() {
    this.view.scrollDOM.removeEventListener('scroll', this.onScroll);
    this.resize.disconnect();
  }
}
const shownColours = ViewPlugin.fromClass(ShownColours, { decorations: (plugin) => plugin.decorations });
const followScrolling = EditorView.scrollHandler.of((view) => {
  view.plugin(shownColours)?.scrolled();
  return false;
});

const marks = new Map();
const markOf = (cls) => {
  let m = marks.get(cls);
  if (!m) marks.set(cls, (m = Decoration.mark({ class: cls })));
  return m;
};
const refusedLine = Decoration.line({ class: 'cm-refused' });
const markedLine = Decoration.line({ class: 'cm-record' });

// Decorations from an inspection (spans, lines and the strings and remarks the core finds,
// packed, as the worker sends them, laid out as `layouts` says), in the offsets of the text that
// was inspected. `standings` names a region's kind.
export function buildColours(listing, layouts, kinds, standings, { refused, marked } = {}) {
  const { spans, lines, regions } = listing;
  const L = layouts.line;
  const S = layouts.span;
  const R = layouts.region;
  const builder = new RangeSetBuilder();
  const lineCount = lines.length / L.stride;
  let r = 0;   // the first region that does not end before the span
  for (let l = 0; l < lineCount; l++) {
    const lineBegin = lines[l * L.stride + L.begin];
    if (l === refused) builder.add(lineBegin, lineBegin, refusedLine);
    else if (l === marked) builder.add(lineBegin, lineBegin, markedLine);
    const first = lines[l * L.stride + L.firstSpan];
    const count = lines[l * L.stride + L.spanCount];
    let run = null;
    const flush = () => {
      if (run && run.cls && run.end > run.begin) builder.add(run.begin, run.end, markOf(run.cls));
      run = null;
    };
    for (let i = first; i < first + count; i++) {
      const at = i * S.stride;
      const kind = kinds[spans[at + S.kind]];
      const begin = spans[at + S.begin];
      const end = spans[at + S.end];
      while (r * R.stride < regions.length && regions[r * R.stride + R.end] <= begin) r++;
      const inRegion = r * R.stride < regions.length && regions[r * R.stride + R.begin] <= begin;
      const context = inRegion ? standings[regions[r * R.stride + R.kind]] : '';
      let cls = '';
      if (kind === 'character' || kind === 'separator') cls = context ? `c-${context}` : '';
      else if (kind !== 'lineFeed') cls = `k-${kind}${context ? ` c-${context}` : ''}`;
      if (run && run.cls === cls && kind !== 'keyword' && kind !== 'number') run.end = end;
      else {
        flush();
        run = { cls, begin, end };
      }
    }
    flush();
  }
  const last = spans.length - S.stride;
  if (last >= 0 && kinds[spans[last + S.kind]] === 'afterEnd') {
    const begin = spans[last + S.begin];
    const end = spans[last + S.end];
    if (end > begin) builder.add(begin, end, markOf('k-afterEnd'));
  }
  return builder.finish();
}

/**
 * The effects that show a result in the editor, in one transaction: its `diagnostics` (the
 * lint's), its `colours` (from buildColours) and the gutter's `lineNumbers`, each in the
 * offsets of the editor's text, and `more` of the page's own.
 */
export const resultEffects = (state, { diagnostics, colours, lineNumbers, more = [] }) => [
  ...[].concat(setDiagnostics(state, diagnostics).effects || []), setColours.of(colours), setLineNumbers.of(lineNumbers), ...more,
];

// --- The editor -------------------------------------------------------------------------------

// Read-only as a field set by an effect: no reconfiguration (which would mount the style
// sheets again and restyle the whole page) when a file is opened.
const setReadOnly = StateEffect.define();
const readOnlyField = StateField.define({
  create: () => false,
  update(value, tr) {
    for (const e of tr.effects) if (e.is(setReadOnly)) return e.value;
    return value;
  },
  provide: (f) => EditorState.readOnly.from(f),
});
// A change that brings its own result: the text of a file opened together with its colours.
export const withResult = Annotation.define();

/**
 * The editor in `parent`. `onChange(update)` for every change of the text, `onCaret(state)` for
 * every move of the caret; `keys` and `extensions` of the page's own.
 */
export function createEditor(parent, { onChange, onCaret, label, describedBy, keys, extensions = [] }) {
  const view = new EditorView({
    parent,
    state: EditorState.create({
      doc: '',
      extensions: [
        EditorState.lineSeparator.of('\n'),
        lineNumberField,
        basicLineNumbers,
        goToLinePanel,
        highlightActiveLineGutter(),
        highlightSpecialChars({ specialChars: /[\u0000-\u0008\u000b-\u001f\u007f-\u009f\u00a0\u00ad]/g, render: controlSign }),
        history(),
        drawSelection(),
        highlightActiveLine(),
        search({ top: true }),
        lintGutter(),
        colourField,
        shownColours,
        followScrolling,
        readOnlyField,
        keymap.of([...keys, { key: 'Mod-Alt-g', run: goToLine, preventDefault: true }, ...searchKeymap, ...historyKeymap, ...listingKeymap]),
        EditorView.contentAttributes.of({ tabindex: '0', 'aria-label': label, 'aria-describedby': describedBy, spellcheck: 'false', autocapitalize: 'off', autocorrect: 'off' }),
        extensions,
        EditorView.updateListener.of((update) => {
          if (update.docChanged) onChange(update);
          if (update.selectionSet || update.docChanged || update.focusChanged) onCaret(update.state);
        }),
      ],
    }),
  });
  return {
    view,
    setReadOnly(readOnly) {
      if (view.state.readOnly !== readOnly) view.dispatch({ effects: setReadOnly.of(readOnly) });
    },
    // `text` in place of the editor's, as one step of its history, in one transaction with
    // `effects` (colours and diagnostics of the new text).
    // Only the part that differs is replaced: the lines before and after it keep their place
    // in the page (a file opened again, or read again as another kind, redraws nothing).
    open(text, { readOnly = false, effects = [], result = false } = {}) {
      const old = view.state.doc.toString();
      let from = 0;
      const shorter = Math.min(old.length, text.length);
      while (from < shorter && old.charCodeAt(from) === text.charCodeAt(from)) from++;
      let back = 0;
      while (back < shorter - from && old.charCodeAt(old.length - 1 - back) === text.charCodeAt(text.length - 1 - back)) back++;
      view.dispatch({
        changes: { from, to: old.length - back, insert: text.slice(from, text.length - back) },
        selection: EditorSelection.cursor(0),
        annotations: [isolateHistory.of('full'), ...(result ? [withResult.of(true)] : [])],
        userEvent: 'input.open',
        scrollIntoView: true,
        effects: [setReadOnly.of(readOnly), ...effects],
      });
    },
    isReadOnly: () => view.state.readOnly,
  };
}

export { EditorSelection, EditorView };
