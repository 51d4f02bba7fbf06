// The jumps of a listing, read from the program model the core hands over with the check: from a
// target to its line (F12, Alt+J, Ctrl+click), round the jumps to the caret's line (Shift+F12),
// the line under the editor that tells both, and the gutter's BASIC numbers. The keyboard stays
// in the editor: each jump moves the caret where the user sees it.
import { EditorSelection } from '@codemirror/state';
import { EditorView } from '@codemirror/view';

import { programModel } from '../model.js';

/**
 * `view`: the editor; `current()`: the result shown; `toDoc(pos, assoc)` and `fromDoc(pos)`:
 * its offsets to the editor's and back (shown.js); `layouts()`: the packed records'
 * layouts; `say(text)`: words for a screen reader; `bar`: the JumpBar under the editor.
 */
export function setUpJumps({ view, current, toDoc, fromDoc, layouts, say, bar }) {
  // The gutter's BASIC numbers: [line start in the editor's text, number] for each stored line of
  // the program model, `map` taking the result's offsets to the editor's.
  function lineNumbersOf(result, map) {
    if (!result.program) return [];
    const model = modelOf(result);
    const numbers = [];
    for (let l = 0; l < model.lineCount; l++) {
      const line = model.line(l);
      if (line.inProgram) numbers.push([map(line.begin), line.number]);
    }
    return numbers;
  }

  const modelOf = (result) => result.model || (result.model = programModel(result.program, layouts()));
  const jumpBar = bar;
  const hasModel = (result) => Boolean(result && result.listing && result.program);

  function goToPlace(begin) {
    const pos = toDoc(begin);
    view.dispatch({ selection: EditorSelection.cursor(pos), effects: EditorView.scrollIntoView(pos, { y: 'center' }) });
    view.focus();
  }
  // The number token at `pos` (in the result's text) or just before it, or -1.
  const targetNear = (result, pos) => modelOf(result).targetNear(pos);

  // From target `t` to the line it names, or the word that there is none.
  function jumpFrom(result, t) {
    const model = modelOf(result);
    const { value, names } = model.target(t);
    if (names < 0) {
      say(`There is no line ${value} in the program.`);
      return;
    }
    goToPlace(model.line(names).begin);
  }

  // The numbers of the lines that jump to line `l`, and where each jump stands.
  const jumpsInto = (model, l) => model.jumpsTo(l).map((t) => {
    const target = model.target(t);
    return { number: model.line(target.line).number, begin: target.begin };
  });

  // What stands at `docPos` for the tooltip and Ctrl+click (see targets.js).
  function jumpAt(docPos, side) {
    const result = current();
    if (!hasModel(result)) return null;
    const model = modelOf(result);
    const pos = fromDoc(docPos);
    const t = model.targetNear(side < 0 ? pos - 1 : pos);
    if (t >= 0 && (side < 0 ? pos - 1 : pos) < model.target(t).end) {
      const target = model.target(t);
      return { from: toDoc(target.begin, -1), to: toDoc(target.end), target: target.value, line: target.names };
    }
    const l = model.lineAt(side < 0 ? pos - 1 : pos);
    if (l < 0) return null;
    const line = model.line(l);
    const { lines } = result.program;
    const numberEnd = lines[l * layouts().programLine.stride + layouts().programLine.numberEnd];
    const numberBegin = lines[l * layouts().programLine.stride + layouts().programLine.numberBegin];
    const at = side < 0 ? pos - 1 : pos;
    if (!line.first || at < numberBegin || at >= numberEnd) return null;
    return { from: toDoc(numberBegin, -1), to: toDoc(numberEnd), number: line.number, jumps: jumpsInto(model, l).map((j) => j.number) };
  }
  function goFrom(docPos) {
    const result = current();
    if (!hasModel(result)) return;
    const pos = fromDoc(docPos);
    const t = targetNear(result, pos) >= 0 ? targetNear(result, pos) : targetNear(result, pos - 1);
    if (t >= 0) jumpFrom(result, t);
  }

  // F12: from the target at the caret, or else the first one of the caret's line, to its line.
  function goToTarget() {
    const result = current();
    if (!hasModel(result)) return true;
    const model = modelOf(result);
    const pos = fromDoc(view.state.selection.main.head);
    let t = targetNear(result, pos);
    if (t < 0) {
      const l = model.lineAt(pos);
      if (l >= 0 && model.line(l).targetCount > 0) t = model.line(l).firstTarget;
    }
    if (t < 0) say('No line-number target at the caret: F12 goes from the number behind a GOTO, GOSUB, RESTORE or THEN to its line.');
    else jumpFrom(result, t);
    return true;
  }
  // Shift+F12: the caret to the first of the jumps to the caret's line, and on to the next with
  // each press while it stands on the one it went to. The keyboard stays in the editor, so that
  // what is typed next goes where the caret is seen; the words say where it went.
  // The round of jumps the caret is on: the text it was made in, where the caret stands after it
  // (a press elsewhere, or after an edit, starts a new round), the line it is about (by a place
  // in the editor's text, as a new result of the same text may come between two presses), and
  // the jump last gone to.
  let jumpRound = null;   // { doc, pos, linePos, index }
  function toJumpsHere() {
    const result = current();
    if (!hasModel(result)) return true;
    const model = modelOf(result);
    const head = view.state.selection.main.head;
    let round = jumpRound;
    if (!round || round.doc !== view.state.doc || round.pos !== head) round = { doc: view.state.doc, pos: -1, linePos: head, index: -1 };
    const l = model.lineAt(fromDoc(round.linePos));
    if (l < 0) {
      jumpRound = null;
      say('The caret is on no line of the program.');
      return true;
    }
    round.linePos = toDoc(model.line(l).begin);
    const line = model.line(l);
    const jumps = line.first ? jumpsInto(model, l) : [];
    if (jumps.length === 0) {
      jumpRound = null;
      say(line.first ? `No line jumps to line ${line.number}.` : `Line ${line.number} again: a jump to ${line.number} goes to the earlier line ${line.number}.`);
      return true;
    }
    round.index = (round.index + 1) % jumps.length;
    goToPlace(jumps[round.index].begin);
    round.pos = view.state.selection.main.head;
    jumpRound = round;
    say(`Jump ${round.index + 1} of ${jumps.length} to line ${line.number}: in line ${jumps[round.index].number}.${jumps.length > 1 ? ' Shift+F12 goes to the next.' : ''}`);
    return true;
  }

  // The line under the editor: the jumps to the caret's line and the one at `pos` (in the
  // result's text).
  function showJumps(result, pos) {
    if (!hasModel(result)) { jumpBar.show(null); return; }
    const model = modelOf(result);
    const l = model.lineAt(pos);
    if (l < 0) { jumpBar.show(null); return; }
    const line = model.line(l);
    const from = line.first ? jumpsInto(model, l).map((j) => ({ number: j.number, go: () => goToPlace(j.begin) })) : [];
    const t = targetNear(result, pos);
    let target = null;
    if (t >= 0) {
      const { value, names } = model.target(t);
      target = { value, go: names >= 0 ? () => goToPlace(model.line(names).begin) : null };
    }
    jumpBar.show({ number: line.number, first: line.first, jumps: from, target });
  }

  return { lineNumbersOf, jumpAt, goFrom, goToTarget, toJumpsHere, showJumps };
}
