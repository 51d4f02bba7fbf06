// The program model as the module's check hands it over packed (its lists in Int32Arrays, laid
// out by vosk.format.layouts), read for the page and the language server alike: the lines, the
// targets with the line each names, the jumps to each line, all found by the core; and the few
// words about programs that the page and the language server share.

/** A labelled listing is told by its name: *.lbas, in any case. */
export const isLabelled = (name) => /\.lbas$/i.test(name || '');

/**
 * A whole number with its thousands grouped by commas: "7,668". Written out rather than asked of
 * Intl, whose locale data a language server would page in (several MB) for this alone.
 */
export const grouped = (n) => String(Math.trunc(Number(n))).replace(/\B(?=(\d{3})+$)/g, ',');
/** "1 line", "3,000 lines". */
export const plural = (n, word) => `${grouped(n)} ${word}${n === 1 ? '' : 's'}`;

/** What labelling made: "3 labels, 1 named from a remark". */
export const labelWords = (result) => `${plural(result.labels, 'label')}, ${result.fromRemarks} named from a remark`;

/** The last record of a packed `list` (laid out by `layout`) that begins at or before `pos`, or -1. */
export function lastFrom(list, layout, pos) {
  let lo = 0;
  let hi = list.length / layout.stride - 1;
  let found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (list[mid * layout.stride + layout.begin] <= pos) { found = mid; lo = mid + 1; } else hi = mid - 1;
  }
  return found;
}

/**
 * A reader of `program`, a packed model, which finds nothing of its own:
 * `lineAt(pos)`, the line whose text holds `pos` (its end included), or -1; `targetNear(pos)`,
 * the target whose digits hold `pos` or end there, or -1; `line(l)` and `target(t)` as records;
 * `jumpsTo(l)`, the targets that name line `l`, in file order.
 */
export function programModel(program, layouts) {
  const { programLine: L, programTarget: T, jump: J } = layouts;
  const { lines, targets, jumps } = program;
  const lineCount = lines.length / L.stride;
  const line = (l) => {
    const at = l * L.stride;
    return {
      index: l, begin: lines[at + L.begin], end: lines[at + L.end], number: lines[at + L.number],
      numberBegin: lines[at + L.numberBegin], numberEnd: lines[at + L.numberEnd], fieldEnd: lines[at + L.fieldEnd],
      first: lines[at + L.first] !== 0, inProgram: lines[at + L.inProgram] !== 0,
      firstTarget: lines[at + L.firstTarget], targetCount: lines[at + L.targetCount],
    };
  };
  const target = (t) => {
    const at = t * T.stride;
    return { index: t, begin: targets[at + T.begin], end: targets[at + T.end], value: targets[at + T.value], line: targets[at + T.line], names: targets[at + T.names] };
  };
  return {
    lineCount,
    line,
    target,
    lineAt(pos) {
      const l = lastFrom(lines, L, pos);
      return l >= 0 && pos <= lines[l * L.stride + L.end] ? l : -1;
    },
    targetNear(pos) {
      const t = lastFrom(targets, T, pos);
      return t >= 0 && pos <= targets[t * T.stride + T.end] ? t : -1;
    },
    jumpsTo(l) {
      const at = l * L.stride;
      const first = lines[at + L.firstJump];
      const list = [];
      for (let j = first; j < first + lines[at + L.jumpCount]; j++) list.push(jumps[j * J.stride + J.target]);
      return list;
    },
  };
}

