// Renumber: the dialog that asks for the first number and the step, the converter's renumbering
// run by the worker, and its edits put in the editor as one transaction (a listing) or its
// image offered for download.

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
