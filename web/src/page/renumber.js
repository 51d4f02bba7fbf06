// Renumber: the dialog that asks for the first number and the step, the converter's renumbering
// run by the worker, and its result put in the editor as one edit (a listing) or offered for
// download (an image).

const isDigit = (code) => code >= 48 && code <= 57;

/**
 * The changes that make `after` of `before` where the two differ only in their runs of digits
 * (renumbering changes the digits of line numbers and targets and no other byte): each run
 * that differs, narrowed to the digits that differ. Where the texts differ otherwise (a run of
 * digits gone, as when a carriage return in a number moves behind its new digits), the one
 * part between what they begin and end with in common.
 */
export function digitChanges(before, after) {
  const changes = [];
  let i = 0;
  let j = 0;
  while (i < before.length || j < after.length) {
    const a = before.charCodeAt(i);
    const b = after.charCodeAt(j);
    if (i < before.length && j < after.length && !isDigit(a) && !isDigit(b)) {
      if (a !== b) return [wholeChange(before, after)];
      i++;
      j++;
      continue;
    }
    // A run of digits on each side.
    let iEnd = i;
    while (iEnd < before.length && isDigit(before.charCodeAt(iEnd))) iEnd++;
    let jEnd = j;
    while (jEnd < after.length && isDigit(after.charCodeAt(jEnd))) jEnd++;
    if (iEnd === i || jEnd === j) return [wholeChange(before, after)];
    let from = i;
    let to = iEnd;
    let insertFrom = j;
    let insertTo = jEnd;
    while (from < to && insertFrom < insertTo && before.charCodeAt(from) === after.charCodeAt(insertFrom)) { from++; insertFrom++; }
    while (to > from && insertTo > insertFrom && before.charCodeAt(to - 1) === after.charCodeAt(insertTo - 1)) { to--; insertTo--; }
    if (to > from || insertTo > insertFrom) changes.push({ from, to, insert: after.slice(insertFrom, insertTo) });
    i = iEnd;
    j = jEnd;
  }
  return changes;
}

function wholeChange(before, after) {
  let from = 0;
  const shorter = Math.min(before.length, after.length);
  while (from < shorter && before.charCodeAt(from) === after.charCodeAt(from)) from++;
  let back = 0;
  while (back < shorter - from && before.charCodeAt(before.length - 1 - back) === after.charCodeAt(after.length - 1 - back)) back++;
  return { from, to: before.length - back, insert: after.slice(from, after.length - back) };
}

/**
 * The Renumber command. `ui`: the button, the dialog and its fields; `current()`: what is
 * renumbered, { kind: 'listing', bytes, ... } or { kind: 'image', bytes, name }; `run(message,
 * transfer)`: a job for the worker; `apply(what, result)`: puts a renumbered listing in the
 * editor, null where its text changed meanwhile; `offer(bytes, result, options)`: offers a
 * renumbered image. Each gives what has the focus once the dialog is closed.
 */
export function setUpRenumber({ ui, current, run, apply, offer }) {
  const { button, dialog, form, start, step, keep, message, go, title } = ui;
  let target = null;
  const say = (text, error) => {
    message.textContent = text;
    message.className = `message${error ? ' error' : ''}`;
  };
  button.addEventListener('click', () => {
    target = current();
    if (!target) return;
    title.textContent = target.kind === 'image' ? `Renumber the lines of ${target.name}` : 'Renumber the lines';
    go.textContent = target.kind === 'image' ? 'Renumber, then download' : 'Renumber';
    say('', false);
    dialog.showModal();
    start.focus();
    start.select();
  });
  ui.cancel.addEventListener('click', () => dialog.close());
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    if (!form.reportValidity() || go.disabled) return;
    const options = { start: Number(start.value), step: Number(step.value), keepMissing: keep.checked };
    const what = target;
    go.disabled = true;
    say('Renumbering…', false);
    try {
      const copy = what.bytes.slice();
      const result = await run({ job: 'renumber', kind: what.kind, bytes: copy.buffer, ...options }, [copy.buffer]);
      if (result.status !== 0) {
        say(result.message, true);
        return;
      }
      const next = what.kind === 'listing' ? apply(what, result) : offer(result.output, result, options);
      if (!next) {
        say('The listing changed meanwhile: nothing was renumbered. Renumber it again.', true);
        return;
      }
      dialog.close();
      next.focus();
    } catch (error) {
      say(String(error && error.message || error), true);
    } finally {
      go.disabled = false;
    }
  });
}
