// Line-number targets: which line a number token names, and which lines name a line, both read
// from the program model that the core finds with the check. The editor gets the commands and
// the pointer's part: F12 (or Alt+J) and Ctrl+click (Cmd+click) go from a target to its line, a
// tooltip tells both ways, and the targets look like links while Ctrl or Cmd is held over the
// text.
import { EditorView, hoverTooltip } from '@codemirror/view';

/**
 * The editor's side of the jumps. `at(pos)` tells what stands at a position of the editor's
 * text: null, or { from, to, target: number, line: the target line's start or -1 } for a number
 * token, or { from, to, number, jumps: [line numbers] } for a line number. `go(pos)` jumps from
 * the token at `pos` (or the caret's line's first one) and says where it went or why not.
 */
export function jumpExtensions({ at, go }) {
  const tip = hoverTooltip((view, pos, side) => {
    const found = at(pos, side);
    if (!found) return null;
    let text;
    if ('target' in found) {
      // One that names no line is told by its diagnostic.
      if (found.line < 0) return null;
      text = `A jump to line ${found.target}: F12 or ${modName()}+click goes there.`;
    } else {
      text = jumpsText(found.number, found.jumps);
    }
    return {
      pos: found.from,
      end: found.to,
      above: true,
      create: () => {
        const dom = document.createElement('div');
        dom.className = 'cm-jump-tip';
        dom.textContent = text;
        return { dom };
      },
    };
  }, { hoverTime: 350 });
  // Ctrl or Cmd held over the text: the targets are drawn as links.
  const held = (event, view) => {
    const on = event.ctrlKey || event.metaKey;
    if (on !== view.dom.classList.contains('cm-modHeld')) view.dom.classList.toggle('cm-modHeld', on);
    return false;
  };
  const events = EditorView.domEventHandlers({
    mousemove: held,
    keydown: held,
    keyup: held,
    mouseleave: (event, view) => { view.dom.classList.remove('cm-modHeld'); return false; },
    mousedown(event, view) {
      if (!(event.ctrlKey || event.metaKey) || event.button !== 0) return false;
      const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
      if (pos === null) return false;
      const found = at(pos, 1);
      if (!found || !('target' in found)) return false;
      event.preventDefault();
      go(found.from);
      return true;
    },
  });
  return [tip, events];
}

const isMac = typeof navigator !== 'undefined' && /Mac|iPhone|iPad/.test(navigator.platform || '');
export const modName = () => (isMac ? 'Cmd' : 'Ctrl');

// "Jumped to from lines 70 and 90.", in words.
export function jumpsText(number, jumps) {
  if (jumps.length === 0) return `No line jumps to line ${number}.`;
  return `Line ${number} is jumped to from ${jumps.length === 1 ? 'line' : 'lines'} ${listText(jumps)}.`;
}

export function listText(items) {
  if (items.length <= 1) return items.join('');
  return `${items.slice(0, -1).join(', ')} and ${items[items.length - 1]}`;
}

const SHOWN_JUMPS = 20;

/**
 * The line under the editor that tells the jumps at the caret: the lines that jump to the
 * caret's line, each a button that goes there, and where the target at the caret goes. Not a
 * live region: it is read where it stands, and Alt+I says it with the rest.
 */
export class JumpBar {
  constructor(element) {
    this.element = element;
    this.key = '';
    this.text = '';
  }

  /**
   * `info`: null, or { number, first, jumps: [{ number, go }], target: { value, go } | null }:
   * the caret's line's number, whether a jump to it reaches this line (not an earlier one with
   * the same number), the lines that jump to it, and the target at the caret (`go` null where
   * it names no line).
   */
  show(info) {
    const key = info ? JSON.stringify([info.number, info.first, info.jumps.map((j) => j.number), info.target && [info.target.value, Boolean(info.target.go)]]) : '';
    if (key === this.key) {
      this.info = info;
      return;
    }
    this.key = key;
    this.info = info;
    const el = this.element;
    el.textContent = '';
    this.text = '';
    if (!info) return;
    const part = (cls) => {
      const span = document.createElement('span');
      span.className = cls;
      el.append(span);
      return span;
    };
    const button = (parent, label, name, at) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.className = 'link';
      b.textContent = label;
      b.setAttribute('aria-label', name);
      b.addEventListener('click', () => at().go());
      parent.append(b);
    };
    const words = [];
    const here = part('jumps-here');
    if (!info.first) {
      here.textContent = `Line ${info.number} again: a jump to ${info.number} goes to the earlier line ${info.number}.`;
    } else if (info.jumps.length === 0) {
      here.textContent = `No line jumps to line ${info.number}.`;
    } else {
      here.append(`Line ${info.number} is jumped to from ${info.jumps.length === 1 ? 'line' : 'lines'} `);
      const shown = info.jumps.slice(0, SHOWN_JUMPS);
      shown.forEach((jump, k) => {
        if (k > 0) here.append(k === shown.length - 1 && shown.length === info.jumps.length ? ' and ' : ', ');
        button(here, String(jump.number), `Go to line ${jump.number}, which jumps here`, () => this.info.jumps[k]);
      });
      here.append(info.jumps.length > shown.length ? ` and ${info.jumps.length - shown.length} more.` : '.');
    }
    words.push(here.textContent);
    if (info.target) {
      const there = part('jumps-there');
      const { value } = info.target;
      if (info.target.go) {
        there.append('At the caret, a jump to ');
        button(there, `line ${value}`, `Go to line ${value}`, () => this.info.target);
        there.append(' (F12).');
      } else {
        there.textContent = `At the caret, a jump to line ${value}, which is not in the program.`;
      }
      words.push(there.textContent);
    }
    this.text = words.join(' ');
  }
}
