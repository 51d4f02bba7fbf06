// Files into the page: chosen, dropped (a folder too), pasted onto the page or one of the
// shipped examples. One file opens, into the editor (a listing) or the viewer (an image), its
// kind chosen, told by its name or detected from its first bytes; more files, a folder or a
// .zip are converted in turn (batch.js).
import { setUpBatch } from './batch.js';
import { entriesOf, isZip, kindByName, readFile } from './files.js';
import { asByteText, bytesOfLatin1, textOfFile } from './listing-text.js';
import { isLabelled } from '../model.js';
import { messageText } from './outcome.js';
import { sizeText } from './words.js';

/* global VOSK_EXAMPLES */
// The shipped examples, { name: listing } (tools/page.mjs puts them in).
const EXAMPLES = typeof VOSK_EXAMPLES === 'object' ? VOSK_EXAMPLES : {};

/**
 * `ui`: the page's elements; `view`: the editor; `state`: the page's { mode, file, sscHeader,
 * saved, name, lineEnds }; `dirty()`; `ask(text)`: whether edits may be lost; `run`
 * (worker-client.js); `shown` (shown.js); `outcome` (outcome.js); `openImage(name, bytes, how)` (image-mode.js);
 * `encodeText(text, lineEnds)` and `showListing(result, version, open)` (listing-mode.js);
 * `toListingMode()`; `setLabelled(labelled)` (labels.js). Gives `showEmptyHelp(empty)`.
 */
export function setUpOpening({
  ui, view, state, dirty, ask, run, shown, outcome, openImage, encodeText, showListing, toListingMode, setLabelled,
}) {
  const selectedKind = () => document.querySelector('input[name="kind"]:checked').value;
  const { showFailure } = outcome;

  // One file, into the editor (a listing) or the viewer (an image).
  // `source`: the file itself, which helpers can read for themselves.
  async function openOne(name, bytes, { asked = false, source = null, kind: given = null } = {}) {
    if (!asked && !(await ask(`The listing has unsaved edits. Open ${name} in their place?`))) return;
    if (bytes.length === 0) {
      showFailure(new Error(`${name} is empty (0 bytes): there is nothing to convert.`), name);
      ui.headline.textContent = `${name}: nothing to convert.`;
      ui.fileLine.textContent = `${name}: 0 bytes.`;
      return;
    }
    state.file = { name, bytes, source };
    state.sscHeader = null;
    let kind = given || selectedKind();
    let how = kind === 'auto' ? 'detected' : 'chosen';
    if (kind === 'auto' && kindByName(name)) {
      kind = kindByName(name);
      how = 'by its name';
      ui.kindAuto.textContent = 'detected: image, by its name';
    } else if (kind === 'auto') {
      // The first bytes and the size tell the kind, as the many-files path tells it from the whole.
      const copy = bytes.slice(0, 1024);
      kind = (await run({ job: 'detect', bytes: copy.buffer, size: bytes.length }, [copy.buffer])).detected;
      ui.kindAuto.textContent = `detected: ${kind}`;
    }
    ui.readAsListing.hidden = true;
    if (kind === 'image') {
      setLabelled(false);
      ui.emptyHelp.hidden = true;
      await openImage(name, bytes, how);
      return;
    }
    const { text, lineEnds } = textOfFile(bytes);
    // A listing holds no autorun flag: it starts unticked, as the command line's b without /A.
    ui.autorun.checked = false;
    // A file named *.lbas is a labelled listing; anything else read as a listing is numbered.
    const labelled = isLabelled(name);
    const result = await encodeText(text, lineEnds, labelled);
    // The text and its result go into the editor together.
    setLabelled(labelled);
    toListingMode();
    state.name = name;
    state.lineEnds = lineEnds;
    ui.lineEnds.value = lineEnds;
    showListing(result, shown.version(), text);
  }

  // Files chosen or dropped: [{ name, file }] or [{ name, error }]. One file opens; more, a
  // folder or a .zip are converted in turn.
  async function openFiles(entries) {
    if (entries.length === 0) return;
    performance.mark('vosk-file-chosen');
    if (entries.length === 1 && !entries[0].error && !isZip(entries[0].name)) {
      const { name, file } = entries[0];
      if (!(await ask(`The listing has unsaved edits. Open ${name} in their place?`))) return;
      outcome.busy(`Reading ${name}…`);
      try {
        const bytes = await readFile(file);
        if (isZip(name, bytes)) return convertMany([{ name, bytes }]);
        await openOne(name, bytes, { asked: true, source: file });
      } catch (error) {
        ui.fileLine.textContent = `${name}: ${sizeText(file.size)}.`;
        showFailure(error, name);
      }
      return;
    }
    await convertMany(entries);
  }

  const convertMany = setUpBatch({
    ui, run, readFile, kindOf: () => selectedKind(), autorun: () => ui.autorun.checked, messageText,
  });
  ui.readAsListing.addEventListener('click', () => {
    const { file } = state;
    if (!file) return;
    openOne(file.name, file.bytes, { asked: true, source: file.source, kind: 'listing' }).catch((error) => showFailure(error, file.name));
  });
  ui.batchClose.addEventListener('click', () => { ui.batch.hidden = true; ui.choose.focus(); });

  ui.choose.addEventListener('click', () => ui.file.click());
  ui.file.addEventListener('change', () => {
    const files = Array.from(ui.file.files || []);
    ui.file.value = '';
    openFiles(files.map((file) => ({ name: file.name, file })));
  });

  for (const input of document.querySelectorAll('input[name="kind"]')) {
    // A file open as it was read is read again as the kind chosen.
    input.addEventListener('change', () => {
      if (state.file && !dirty() && (state.mode === 'image' || view.state.doc.eq(state.saved))) {
        performance.mark('vosk-file-chosen');
        openOne(state.file.name, state.file.bytes, { asked: true }).catch((error) => showFailure(error, state.file.name));
      }
    });
  }

  // Dropping anywhere on the page.
  let dragDepth = 0;
  const hasFiles = (event) => event.dataTransfer && Array.from(event.dataTransfer.types || []).includes('Files');
  document.addEventListener('dragenter', (event) => {
    if (!hasFiles(event)) return;
    event.preventDefault();
    dragDepth++;
    ui.dropZone.hidden = false;
  });
  document.addEventListener('dragover', (event) => {
    if (!hasFiles(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
  });
  document.addEventListener('dragleave', () => {
    dragDepth = Math.max(0, dragDepth - 1);
    if (dragDepth === 0) ui.dropZone.hidden = true;
  });
  document.addEventListener('drop', async (event) => {
    if (!hasFiles(event)) return;
    event.preventDefault();
    dragDepth = 0;
    ui.dropZone.hidden = true;
    const items = Array.from(event.dataTransfer.items || []);
    const fsEntries = items.map((item) => (item.webkitGetAsEntry ? item.webkitGetAsEntry() : null));
    const files = Array.from(event.dataTransfer.files);
    let entries;
    if (fsEntries.length > 0 && fsEntries.every(Boolean) && fsEntries.some((e) => e.isDirectory)) {
      entries = [];
      for (const e of fsEntries) entries.push(...(await entriesOf(e)));
      await convertMany(entries);
      return;
    }
    entries = files.map((file) => ({ name: file.name, file }));
    openFiles(entries);
  });

  // A listing pasted onto the page (not into a field) opens as a new listing.
  document.addEventListener('paste', async (event) => {
    if (event.target.closest && event.target.closest('.cm-editor, input, textarea, select')) return;
    const text = event.clipboardData && event.clipboardData.getData('text/plain');
    if (!text) return;
    event.preventDefault();
    performance.mark('vosk-file-chosen');
    const bytes = bytesOfLatin1(asByteText(text));
    await openOne('pasted.bas', bytes, { asked: false }).catch((error) => showFailure(error));
  });

  // The empty editor offers the shipped examples, each a button that opens it as a file would.
  for (const [name, text] of Object.entries(EXAMPLES)) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'link';
    button.textContent = `${name}.bas`;
    button.addEventListener('click', () => {
      performance.mark('vosk-file-chosen');
      openOne(`${name}.bas`, bytesOfLatin1(text)).catch((error) => showFailure(error, `${name}.bas`));
    });
    ui.examples.append(button, ' ');
  }
  function showEmptyHelp(empty) {
    ui.emptyHelp.hidden = !empty || state.mode !== 'listing' || Object.keys(EXAMPLES).length === 0;
  }

  return { showEmptyHelp };
}
