// Drafts: the listing being edited, kept in the browser's storage 300 ms after the last edit
// (one timer for a run of edits, put off while they come), offered again after a reload.

/**
 * `key`: where it is kept; `snapshot()`: the draft to keep now ({ name, text, lineEnds, autorun,
 * time }), null where there is nothing unsaved (the kept one goes), or undefined to keep the one
 * kept as it is. Gives `soon()`, `save()`, `load()` (the kept draft, or null) and `remove()`.
 */
export function draftStore(key, snapshot) {
  let timer = 0;
  let due = 0;
  const save = () => {
    try {
      const draft = snapshot();
      if (draft === null) localStorage.removeItem(key);
      else if (draft !== undefined) localStorage.setItem(key, JSON.stringify(draft));
    } catch { /* storage refused or full: the question before leaving still stands */ }
  };
  return {
    save,
    soon() {
      due = performance.now() + 300;
      if (timer) return;
      const wait = () => {
        const left = due - performance.now();
        if (left > 1) timer = setTimeout(wait, left);
        else { timer = 0; save(); }
      };
      timer = setTimeout(wait, 300);
    },
    load() {
      let draft = null;
      try { draft = JSON.parse(localStorage.getItem(key) || 'null'); } catch { draft = null; }
      return draft && typeof draft.text === 'string' && draft.text !== '' ? draft : null;
    },
    remove() {
      try { localStorage.removeItem(key); } catch { /* nothing kept */ }
    },
  };
}
