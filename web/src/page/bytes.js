// The byte view: 16 bytes a row with their offset and characters, only the rows in sight put in
// the page. What each byte is (header field, record length, keyword code, ...) comes from the
// decoder's walk, the items of the image inspection; bytes behind the walked part are plain.
// A row is one element for a screen reader: its offset (the row header) and its bytes (one
// cell); the active byte is told by the cell of its row, which takes the byte's id and label.
// The bytes of a row are drawn as runs, one element for each run of bytes of the same kind (a
// header field, a line number, the characters of a record), not one for each byte; every byte
// takes the same width, so a point in a row tells the byte under it.
import { grouped, hex2 } from './words.js';

const ROW = 16;
const ROW_HEIGHT = 22;          // px, as the style sheet has it
const MAX_HEIGHT = 8_000_000;   // px: taller content is scrolled in proportion
const OVERSCAN = 4;
const BYTE_WIDTH = 2.5;         // ch: two digits and the gap behind them, as the style sheet has it
const shownChar = (b) => (b >= 0x20 && b < 0x7F ? String.fromCharCode(b) : '·');

// The index of the entry of a packed list (with its layout and count) whose [begin, end) holds
// `offset`, or -1; the entries are in order and do not overlap.
export function indexAt(list, layout, count, offset) {
  let lo = 0;
  let hi = count - 1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (offset < list[mid * layout.stride + layout.begin]) hi = mid - 1;
    else if (offset >= list[mid * layout.stride + layout.end]) lo = mid + 1;
    else return mid;
  }
  return -1;
}

export class ByteView {
  /**
   * `grid` the scrolled element (role grid), `info` where the active byte is told;
   * `describe(itemIndex, offset)` what an item stands for; `onPick(offset)` a byte chosen by
   * click or Enter.
   */
  constructor(grid, info, { describe, onPick }) {
    this.grid = grid;
    this.info = info;
    this.describe = describe;
    this.onPick = onPick;
    this.bytes = new Uint8Array(0);
    this.items = new Int32Array(0);
    this.layout = null;   // where an item's fields stand in `items`
    this.itemCount = 0;
    this.kinds = [];
    this.active = -1;
    this.mark = null;  // [begin, end): the bytes of the caret's record
    this.spacer = document.createElement('div');
    this.spacer.className = 'bytes-spacer';
    this.layer = document.createElement('div');
    this.layer.className = 'bytes-rows';
    this.layer.setAttribute('role', 'rowgroup');
    this.spacer.append(this.layer);
    grid.append(this.spacer);
    this.frame = 0;
    this.drawnFrom = -1;  // the first row in the page, and the HTML of each row as drawn
    this.drawn = [];
    // The grid's height and scroll position as last seen, so that drawing rows never makes the
    // browser lay the page out in the middle of a script.
    this.height = 0;
    this.top = 0;
    grid.addEventListener('scroll', () => { this.top = grid.scrollTop; this.schedule(); });
    grid.addEventListener('keydown', (e) => this.key(e));
    grid.addEventListener('focus', () => { if (this.active < 0 && this.bytes.length) this.activate(0, false); });
    grid.addEventListener('click', (e) => {
      const at = this.byteAtPoint(e);
      if (at < 0) return;
      this.activate(at, false);
      this.onPick(this.active);
    });
    this.hovered = -1;
    grid.addEventListener('mousemove', (e) => {
      const at = this.byteAtPoint(e);
      if (at < 0 || at === this.hovered) return;
      this.hovered = at;
      this.info.textContent = this.tell(at);
    });
    grid.addEventListener('mouseleave', () => { this.hovered = -1; });
    new ResizeObserver((entries) => {
      const height = entries.at(-1).contentRect.height;
      if (height === this.height) return;
      this.height = height;
      this.render();
    }).observe(grid);
  }

  get rows() { return Math.ceil(this.bytes.length / ROW); }

  // New bytes and their items, packed as `layout` says; `keepScroll` where they are the same
  // file's again (the listing re-encoded).
  set(bytes, items, layout, kinds, keepScroll = false) {
    this.bytes = bytes;
    this.items = items || new Int32Array(0);
    this.layout = layout;
    this.itemCount = items ? items.length / layout.stride : 0;
    this.kinds = kinds;
    this.active = -1;
    if (!keepScroll) this.mark = null;   // else kept until the caret's record is marked again
    this.grid.removeAttribute('aria-activedescendant');
    this.grid.setAttribute('aria-rowcount', String(this.rows));
    const height = this.rows * ROW_HEIGHT;
    this.spacer.style.height = `${Math.min(height, MAX_HEIGHT)}px`;
    this.setTop(keepScroll ? this.top : 0);
    this.info.textContent = '';
    this.schedule();
  }

  // The index of the item holding `offset`, or -1 behind the walked part.
  itemAt(offset) {
    return indexAt(this.items, this.layout, this.itemCount, offset);
  }

  tell(offset) {
    const i = this.itemAt(offset);
    const where = `offset ${grouped(offset)} (0x${offset.toString(16).toUpperCase().padStart(4, '0')})`;
    if (i < 0) return `${hex2(this.bytes[offset])}: behind the bytes that are walked; ${where}`;
    const I = this.layout;
    const begin = this.items[i * I.stride + I.begin];
    const end = this.items[i * I.stride + I.end];
    const shown = end - begin > 3 ? `${grouped(end - begin)} bytes` : Array.from(this.bytes.subarray(begin, end), hex2).join(' ');
    return `${shown}: ${this.describe(i)}; ${where}`;
  }

  // The offset of the byte under the pointer of `event`, or -1 where none is.
  byteAtPoint(event) {
    const cell = event.target.closest && event.target.closest('.bhex');
    if (!cell) return -1;
    const begin = Number(cell.dataset.at);
    const count = Math.min(ROW, this.bytes.length - begin);
    const box = cell.getBoundingClientRect();
    const unit = box.width / (BYTE_WIDTH * count - (BYTE_WIDTH - 2));  // one ch
    const index = Math.floor((event.clientX - box.left + (BYTE_WIDTH - 2) * unit / 2) / (BYTE_WIDTH * unit));
    return index < 0 || index >= count ? -1 : begin + index;
  }

  setTop(top) {
    const before = this.top;
    const max = Math.max(0, Math.min(this.rows * ROW_HEIGHT, MAX_HEIGHT) - this.height);
    this.top = Math.max(0, Math.min(max, Math.round(top)));
    if (this.top !== before) this.grid.scrollTop = this.top;
  }

  // The first row in sight, and how far the layer stands from it.
  firstRow() {
    const height = this.rows * ROW_HEIGHT;
    const view = this.height;
    if (height <= MAX_HEIGHT) return this.top / ROW_HEIGHT;
    const room = Math.max(1, MAX_HEIGHT - view);
    return (this.top / room) * Math.max(0, this.rows - view / ROW_HEIGHT);
  }

  scrollToRow(row) {
    const height = this.rows * ROW_HEIGHT;
    const view = this.height;
    const first = this.firstRow();
    const inSight = view / ROW_HEIGHT;
    if (row >= first + 1 && row < first + inSight - 2) return;
    const target = Math.max(0, row - inSight / 3);
    if (height <= MAX_HEIGHT) this.setTop(target * ROW_HEIGHT);
    else this.setTop((target / Math.max(1, this.rows - inSight)) * (MAX_HEIGHT - view));
  }

  // The rows drawn in the next frame: once, however many changes come before it.
  schedule() {
    if (this.frame) return;
    this.frame = requestAnimationFrame(() => { this.frame = 0; this.render(); });
  }

  render() {
    const rows = this.rows;
    const first = this.firstRow();
    const from = Math.max(0, Math.floor(first) - OVERSCAN);
    const to = Math.min(rows, Math.ceil(first + this.height / ROW_HEIGHT) + OVERSCAN);
    // The layer stands where row `from` is in sight.
    const top = this.top + (from - first) * ROW_HEIGHT;
    this.layer.style.transform = `translateY(${Math.max(0, top)}px)`;
    const html = [];
    const items = this.items;
    const I = this.layout;
    const itemCount = this.itemCount;
    const digits = Math.max(4, Math.max(0, this.bytes.length - 1).toString(16).length);
    let item = this.itemAt(from * ROW);
    if (item < 0 && itemCount > 0 && from * ROW < items[I.begin]) item = 0;
    for (let r = from; r < to; r++) {
      const begin = r * ROW;
      const end = Math.min(this.bytes.length, begin + ROW);
      const runs = [];
      const chars = [];
      const starts = [];
      let runClass = null;
      let run = [];
      let runAt = begin;
      const flush = () => {
        if (run.length) runs.push(`<span class="${runClass}" data-at="${runAt}">${run.join(' ')}</span>`);
        run = [];
      };
      for (let at = begin; at < end; at++) {
        while (item >= 0 && item < itemCount && at >= items[item * I.stride + I.end]) item++;
        const inItem = item >= 0 && item < itemCount && at >= items[item * I.stride + I.begin];
        const kind = inItem ? this.kinds[items[item * I.stride + I.kind]] : 'unwalked';
        const itemBegins = inItem && at === items[item * I.stride + I.begin];
        if (itemBegins) {
          const label = this.rowLabel(item);
          if (label && !starts.includes(label)) starts.push(label);
        }
        let cls = `b-${kind}`;
        if (this.mark && at >= this.mark[0] && at < this.mark[1]) cls += ' marked';
        if (at === this.active) cls += ' active';
        // A new run where the class changes, where an item begins (two keywords side by side stay
        // two; the characters of a record are one run) and around the active byte.
        if (cls !== runClass || (itemBegins && kind !== 'character') || at === this.active || at === this.active + 1) {
          flush();
          runClass = cls;
          runAt = at;
        }
        const b = this.bytes[at];
        run.push(hex2(b));
        chars.push(shownChar(b));
      }
      flush();
      const active = this.active >= begin && this.active < end;
      const cell = active ? ` id="byte-${this.active}" aria-label="${escapeAttr(this.tell(this.active))}"` : '';
      const label = escapeHtml(starts.join(', '));
      html.push(`<div role="row" class="brow" aria-rowindex="${r + 1}"><span role="rowheader" class="boff">${begin.toString(16).toUpperCase().padStart(digits, '0')}</span>` +
        `<span role="gridcell" class="bhex" data-at="${begin}"${cell}>${runs.join('')}</span><span class="bchars" aria-hidden="true">${escapeHtml(chars.join(''))}</span>` +
        `<span class="blabel" aria-hidden="true"${label ? ` title="${label}"` : ''}>${label}</span></div>`);
    }
    // Rows drawn before as they are now stay; the others are drawn again (typing changes the
    // rows from the edited record on, not the ones before it).
    const drawnRows = this.layer.children;
    if (this.drawnFrom === from && drawnRows.length === html.length && this.drawn.length === html.length) {
      for (let i = 0; i < html.length; i++) {
        if (html[i] === this.drawn[i]) continue;
        const t = document.createElement('template');
        t.innerHTML = html[i];
        drawnRows[i].replaceWith(t.content.firstChild);
      }
    } else {
      this.layer.innerHTML = html.join('');
    }
    this.drawnFrom = from;
    this.drawn = html;
  }

  // What a row says starts in it: the header, a record by its line number, the end, the fill.
  rowLabel(item) {
    const kind = this.kinds[this.items[item * this.layout.stride + this.layout.kind]];
    switch (kind) {
      case 'sscHeader': return 'ssc header';
      case 'magic': return 'header';
      case 'recordLength': return this.recordName ? this.recordName(item) : 'record';
      case 'programEnd': return 'end';
      case 'fill': return 'fill';
      case 'beyond': return 'behind the image, not read';
      case 'unused': return 'not read';
      case 'cutShort': return 'cut short';
      default: return '';
    }
  }

  activate(offset, scroll = true) {
    if (this.bytes.length === 0) return;
    this.active = Math.max(0, Math.min(this.bytes.length - 1, offset));
    if (scroll) this.scrollToRow(Math.floor(this.active / ROW));
    // Drawn at once: the grid's active descendant is the cell drawn now.
    this.render();
    this.grid.setAttribute('aria-activedescendant', `byte-${this.active}`);
    this.info.textContent = this.tell(this.active);
  }

  // Marks [begin, end) (the caret's record) and brings it in sight.
  markRange(range) {
    const same = range === this.mark || (range && this.mark && range[0] === this.mark[0] && range[1] === this.mark[1]);
    if (same) return;
    this.mark = range;
    if (range) this.scrollToRow(Math.floor(range[0] / ROW));
    this.schedule();
  }

  key(event) {
    if (this.bytes.length === 0) return;
    const a = this.active < 0 ? 0 : this.active;
    const page = Math.max(1, Math.floor(this.height / ROW_HEIGHT) - 1) * ROW;
    let target;
    switch (event.key) {
      case 'ArrowRight': target = this.active < 0 ? 0 : a + 1; break;
      case 'ArrowLeft': target = a - 1; break;
      case 'ArrowDown': target = a + ROW; break;
      case 'ArrowUp': target = a - ROW; break;
      case 'PageDown': target = a + page; break;
      case 'PageUp': target = a - page; break;
      case 'Home': target = event.ctrlKey ? 0 : a - (a % ROW); break;
      case 'End': target = event.ctrlKey ? this.bytes.length - 1 : a - (a % ROW) + ROW - 1; break;
      case 'Enter': this.onPick(a); event.preventDefault(); return;
      default: return;
    }
    event.preventDefault();
    this.activate(target);
  }
}

const escapeHtml = (s) => s.replace(/[&<>]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;' })[c]);
const escapeAttr = (s) => s.replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
