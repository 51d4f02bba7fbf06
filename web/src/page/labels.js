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
 * labelsNote }; `editor` and `view`; `state`: the page's { mode, name, image, labelled };
 * `run`: a worker job; `say(text)`; `encodeSoon()`; `takeImageListing()`: the opened image's
 * listing made the editor's (main.js). Gives `set(labelled)`, `offer(result)`: the numbered
 * listing of a result, for download, and `clear()`, which takes back what was told and offered.
 */
export function setUpLabels({ ui, editor, view, state, run, say, encodeSoon, takeImageListing }) {
  function set(labelled) {
    state.labelled = labelled;
    ui.labelled.checked = labelled;
  }
  ui.labelled.addEventListener('change', () => {
    state.labelled = ui.labelled.checked;
    if (state.mode === 'listing') encodeSoon();
  });

  const tell = (text) => {
    ui.labelsNote.textContent = text;
    ui.labelsNote.hidden = false;
    say(text);
  };
  ui.labelsOpen.addEventListener('click', async () => {
    const image = state.mode === 'image' && state.image;
    const doc = view.state.doc;
    const bytes = image ? image.bytes.slice() : bytesOfLatin1(byteTextOf(doc.toString()));
    let result;
    ui.labelsOpen.disabled = true;
    try {
      result = await run({ job: 'label', kind: image ? 'image' : 'listing', bytes: bytes.buffer }, [bytes.buffer]);
    } catch (error) {
      tell(`Not turned into labels: ${error.message}`);
      return;
    } finally {
      ui.labelsOpen.disabled = false;
    }
    // Another file opened meanwhile, or the text edited: the labels are of what is gone.
    if (state.image !== (image || null) || (!image && view.state.doc !== doc)) return;
    if (result.status !== 0) {
      tell(`Not turned into labels: ${result.message}`);
      return;
    }
    if (image) takeImageListing();
    set(true);
    state.name = state.name ? `${baseName(state.name)}.lbas` : '';
    // One step of the history: Ctrl+Z gives the numbered listing back, which numbers as it did.
    editor.open(latin1(result.output), { readOnly: false });
    tell(`Turned into labels: ${labelWords(result)}. Ctrl+Z undoes it.`);
    view.focus();
  });

  function offer(result) {
    const numbered = result.labelled && result.numbered && result.numbered.length > 0 ? result.numbered : null;
    offerDownload(ui.downloadNumbered, numbered, `${baseName(state.name)}.bas`, numbered ? `Download ${baseName(state.name)}.bas (numbered)` : undefined);
  }
  function clear() {
    offerDownload(ui.downloadNumbered, null);
    ui.labelsNote.hidden = true;
    ui.labelsNote.textContent = '';
  }

  return { set, offer, clear };
}
