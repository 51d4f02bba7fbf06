// Labelled listings: a program written without line numbers, rows that begin with `@name:`
// defining labels and `@name` standing for a line's number behind a jump. The core numbers it
// as it is typed (the worker's listing job, told `labelled`), and its image and its numbered
// listing are offered for download. "Labels…" turns the open listing, or the opened image's
// listing, into one, as one step of the editor's history.
import { latin1 } from '../bytes-text.js';
import { labelWords } from '../model.js';
import { offerDownload } from './downloads.js';
import { bytesOfLatin1, byteTextOf } from './listing-text.js';
import { baseName } from './words.js';

/**
 * `ui`: { labelled (the checkbox), labelsOpen (the button), downloadNumbered (a link),
 * labelsNote }; `editor` and `view`; `state`: the page's { mode, name, image, labelled, sscHeader };
 * `run`: a worker job; `say(text)`; `encodeSoon()`; `toListingMode()`; `headerOf(opened)`
 * (image-mode.js). Gives `set(labelled)`
 * and `offer(result)`: the numbered listing of a result, for download.
 */
export function setUpLabels({ ui, editor, view, state, run, say, encodeSoon, toListingMode, headerOf }) {
  function set(labelled) {
    state.labelled = labelled;
    ui.labelled.checked = labelled;
  }
  ui.labelled.addEventListener('change', () => {
    state.labelled = ui.labelled.checked;
    if (state.mode === 'listing') encodeSoon();
  });

  ui.labelsOpen.addEventListener('click', async () => {
    const image = state.mode === 'image' && state.image;
    const bytes = image ? state.image.bytes.slice() : bytesOfLatin1(byteTextOf(view.state.doc.toString()));
    const result = await run({ job: 'label', kind: image ? 'image' : 'listing', bytes: bytes.buffer }, [bytes.buffer]);
    ui.labelsNote.hidden = false;
    if (result.status !== 0) {
      ui.labelsNote.textContent = `Not turned into labels: ${result.message}`;
      say(ui.labelsNote.textContent);
      return;
    }
    const text = latin1(result.output);
    const words = labelWords(result);
    set(true);
    if (image) {
      const header = headerOf(image);
      toListingMode();
      state.sscHeader = header;
      state.saved = view.state.doc;   // the labels are not saved yet
    }
    state.name = state.name ? `${baseName(state.name)}.lbas` : '';
    // One step of the history: Ctrl+Z gives the numbered listing back, which numbers as it did.
    editor.open(text, { readOnly: false });
    ui.labelsNote.textContent = `Turned into labels: ${words}. Ctrl+Z undoes it.`;
    say(ui.labelsNote.textContent);
    view.focus();
  });

  function offer(result) {
    const numbered = state.labelled && result.numbered && result.numbered.length > 0 ? result.numbered : null;
    offerDownload(ui.downloadNumbered, numbered, `${baseName(state.name)}.bas`, numbered ? `Download ${baseName(state.name)}.bas (numbered)` : undefined);
  }

  return { set, offer };
}
