// The result shown and the text it is of. The editor's text goes on changing while a result is
// with the worker: the changes made since the text the result is of take its offsets to the
// editor's text and back. They live in a field of the editor's state, mapped through each
// transaction's changes, beside the versions of the text (one more with each change) and the
// changes since each; this is the one place that composes or inverts them.
import { StateEffect, StateField } from '@codemirror/state';

// { result, since, changes }: `result` shown, of the text of version `since` (`changes` the
// edits made since), or with `since` OPENED, of the text after the transaction that carries it
// (a file opened with its result).
const setShown = StateEffect.define();
const OPENED = -1;

const compose = (log) => {
  let changes = null;
  for (const entry of log) changes = changes ? changes.compose(entry.changes) : entry.changes;
  return changes;
};

// result: the result shown; changes: the changes since its text, or null; version: of the
// editor's text; log: [{ version, changes }], the edits since the result shown's text;
// openedAt: the version of the text last opened (results of older texts are dropped).
const shownField = StateField.define({
  create: () => ({ result: null, changes: null, version: 0, log: [], openedAt: 0 }),
  update(value, tr) {
    let next = value;
    if (tr.docChanged) {
      const version = value.version + 1;
      const changes = value.result ? (value.changes ? value.changes.compose(tr.changes) : tr.changes) : null;
      next = { ...value, version, changes, log: [...value.log, { version, changes: tr.changes }] };
    }
    for (const e of tr.effects) {
      if (!e.is(setShown)) continue;
      const { result, since, changes } = e.value;
      if (since === OPENED) next = { ...next, result, changes: null, log: [], openedAt: next.version };
      else next = { ...next, result, changes, log: next.log.filter((entry) => entry.version > since) };
    }
    return next;
  },
});

/** The field, for the editor's extensions. */
export const shownExtension = shownField;

// Offsets of a text through `changes` (null: none) to the text `length` long and back.
function mapper(changes, length) {
  return {
    // A place in the result's text in the editor's, the editor's text `length` long.
    toDoc: (pos, assoc = 1) => Math.min(changes ? changes.mapPos(Math.min(pos, changes.length), assoc) : pos, length),
    // A place in the editor's text in the result's.
    fromDoc: (pos) => (changes ? changes.invertedDesc.mapPos(pos, -1) : pos),
    // Decorations of the result's text (a RangeSet) in the editor's.
    mapSet: (set) => (changes ? set.map(changes) : set),
    // The length of the result's text, or null where it is the editor's.
    resultLength: changes ? changes.length : null,
  };
}

/**
 * The result shown in `view`'s editor: `current()`, `version()` of the text, `openedAt()`;
 * `toDoc(pos, assoc)` and `fromDoc(pos)` between the result's offsets and the editor's;
 * `since(version)`: the offsets of a result of the text of `version` before it is shown, and
 * `show(result)`, the effect that shows it (in a transaction that leaves the text as it is); `opened(result)`, the effect that shows a result
 * of the text put in the editor with it.
 */
export function shownIn(view) {
  const field = () => view.state.field(shownField);
  const now = () => mapper(field().changes, view.state.doc.length);
  return {
    current: () => field().result,
    version: () => field().version,
    openedAt: () => field().openedAt,
    toDoc: (pos, assoc) => now().toDoc(pos, assoc),
    fromDoc: (pos) => now().fromDoc(pos),
    since(version) {
      const changes = compose(field().log.filter((entry) => entry.version > version));
      return { ...mapper(changes, view.state.doc.length), show: (result) => setShown.of({ result, since: version, changes }) };
    },
    opened: (result) => setShown.of({ result, since: OPENED }),
  };
}
