// Renumber: the dialog that asks for the first number and the step, the converter's renumbering
// run by the worker, and its edits put in the editor as one step of its history (a listing) or
// its image offered for download, with the words that tell what was done.
import { isolateHistory } from '@codemirror/commands';

import { fileOf, offerDownload } from './downloads.js';
import { baseName } from './words.js';

/**
 * The Renumber command. `ui`: the button, the dialog and its fields, the note that tells what
 * was done and the link of a renumbered image; `view`: the editor; `current()`: what is
 * renumbered, { kind: 'listing', doc, bytes } or { kind: 'image', bytes, name }; `run(message,
 * transfer)`: a job for the worker; `name()`: the file's name; `say(text)`: words for a screen
 * reader. Gives `clear()`, which takes back what was told and offered.
 */
export function setUpRenumber({ ui, view, current, run, name, say: sayAloud }) {
  const { button, dialog, form, start, step, keep, message, go, title, note, download } = ui;
  const clear = () => {
    offerDownload(download, null);
    note.hidden = true;
    note.textContent = '';
  };
  const renumbered = (text) => {
    note.textContent = text;
    note.hidden = false;
    sayAloud(text);
  };
  // The core's edits, the digits that change, made in one step of the history; null where the
  // text changed meanwhile.
  const apply = (what, result) => {
    if (view.state.doc !== what.doc) return null;
    const changes = result.edits.map((edit) => ({ from: edit.begin, to: edit.end, insert: edit.text }));
    if (changes.length > 0) {
      view.dispatch({ changes, annotations: isolateHistory.of('full'), userEvent: 'input.renumber' });
      renumbered(`${result.message} Ctrl+Z undoes it.`);
    } else {
      renumbered(`${result.message} Nothing changed: the lines were numbered so already.`);
    }
    return view;
  };
  const offer = (bytes, result, options) => {
    const file = `${baseName(name())}.bin`;
    offerDownload(download, bytes, file, `Download ${file}, renumbered from ${options.start} by ${options.step}`);
    // Its file made now: the link takes the focus, which a link without its file cannot.
    fileOf(download);
    renumbered(result.message);
    return download;
  };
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
  return { clear };
}
