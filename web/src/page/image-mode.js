// An opened image: decoded by the worker (a large one by two helpers at once), its listing shown
// read-only in the editor with its colours and check, its bytes in the byte view, its listing
// offered for download, and the image encoded again when its autorun flag is changed. An image
// saved from a file that came behind an ssc header keeps the header.
import { offerDownload } from './downloads.js';
import { buildColours, resultEffects } from './editor.js';
import { INSPECT_LIMIT } from './worker-client.js';
import { baseName, grouped, sizeText } from './words.js';

const SHOW_LIMIT = 4_000_000;         // the part of an image's listing that the editor holds

/**
 * `ui`: the page's elements; `editor` and `view`; `state`: the page's { mode, name, file,
 * image, sscHeader, saved }; `shown` (shown.js); `worker` (worker-client.js: converter, run,
 * runAlone, takesAlone); `checks` (checks.js); `lineNumbersOf(result, map)` (jumps.js);
 * `outcome` (outcome.js); `bytePanel` (byte-panel.js); `clearOffers()`. Gives
 * `openImage(name, bytes, how)`, `recodeImage()`, `withHeader(image)` and `headerWords()`.
 */
export function setUpImageMode({ ui, editor, view, state, shown, worker, checks, lineNumbersOf, outcome, bytePanel, clearOffers }) {
  const { converter, run, runAlone, takesAlone } = worker;

  async function openImage(name, bytes, how = 'detected') {
    outcome.busy(`Converting ${name}…`);
    const { format, layouts } = converter;
    const message = { job: 'image', limit: INSPECT_LIMIT, show: SHOW_LIMIT };
    let answer;
    if (takesAlone(bytes.length)) {
      // Decoded by one helper and walked by another, at once; each reads the file itself where
      // it is at hand, else is given a copy of its bytes.
      const source = state.file && state.file.bytes === bytes ? state.file.source : null;
      const part = (name) => {
        if (source) return runAlone({ ...message, part: name, bytes: source });
        const copy = bytes.slice();
        return runAlone({ ...message, part: name, bytes: copy.buffer }, [copy.buffer]);
      };
      const [decoded, walked] = await Promise.all([part('decode'), part('walk')]);
      answer = { ...decoded, image: walked.image };
    } else {
      const copy = bytes.slice();
      answer = await run({ ...message, bytes: copy.buffer }, [copy.buffer]);
    }
    // The listing's text goes into the editor; the result shown does not keep it.
    const { shownText, ...rest } = answer;
    const records = answer.image.records.length / layouts.record.stride;
    const result = {
      ...rest,
      kind: 'image',
      fileSize: bytes.length,
      recordToLine: Array.from({ length: records }, (_, i) => i),
      lineToRecord: Int32Array.from({ length: answer.listing.lines.length / layouts.line.stride }, (_, i) => (i < records ? i : -1)),
    };
    state.mode = 'image';
    state.name = name;
    state.image = { bytes, result };
    ui.autorun.checked = Boolean(result.image.autorun);

    const behind = bytes.length - result.image.imageBegin - format.imageSize;
    ui.fileLine.textContent = `${name}: ${sizeText(bytes.length)}, read as an image (${how})`
      + `${behind > 0 ? `; the ${sizeText(behind)} behind its ${grouped(format.imageSize)} bytes are not part of the image, and are not read` : ''}.`;
    outcome.showOutcome(result);
    // Not an image at all: reading it as a listing is one click away.
    ui.readAsListing.hidden = result.image.outcome !== 'notKorvo';
    ui.usedLine.hidden = true;
    const cut = result.shownSize < result.listingSize;
    let note = result.salvaged
      ? 'Unverified: the records this image holds, read on past what the decoder refuses (read-only). The command line writes no listing of it.'
      : 'The listing that the image decodes to (read-only).';
    if (cut) note = `The editor shows the first ${sizeText(result.shownSize)} of the listing's ${sizeText(result.listingSize)} (read-only); the download has it all.`;
    else if (result.listingSize === 0) note = 'The image gives no listing.';
    ui.listingNote.textContent = note;
    ui.listingNote.hidden = false;
    ui.showLine.hidden = true;
    ui.saveListing.hidden = true;
    ui.editDecoded.hidden = (result.conversion.status !== 0 && !result.salvaged) || cut;
    ui.editDecoded.textContent = result.salvaged ? 'Edit these records, to save a whole image' : 'Edit this listing';
    offerDownload(ui.download, result.conversion.kept ? (result.conversion.blob || result.conversion.output) : null, `${baseName(name)}.bas`);
    ui.downloadRecoded.hidden = true;
    clearOffers();
    // The check's findings, each at the text of the listing that its bytes decode to.
    result.checks = result.check.diagnostics.map((d) => {
      const [begin, end] = bytePanel.textOfBytes(result, d.begin) || [-1, -1];
      return { ...d, byte: d.begin, begin, end };
    });
    checks.showChecks(result, false);
    bytePanel.showBytes(result.image, bytes, result);
    // The editor last: the page is laid out once, with all of it; the result is shown with it.
    const colours = buildColours(result.listing, layouts, format.listingSpanKinds, format.standings, {});
    const same = (pos) => pos;
    editor.open(shownText, { readOnly: true, result: true,
      effects: resultEffects(view.state, { diagnostics: checks.lintOf(result.checks, same), colours,
        lineNumbers: lineNumbersOf(result, same), more: [shown.opened(result)] }) });
    state.saved = view.state.doc;
    outcome.finish('image');
  }

  // An image saved from a file that came behind an ssc header keeps the header: the 512 bytes
  // as they were, in front of the new image. The words of its download say so.
  const withHeader = (image) => {
    if (!state.sscHeader || !image) return image;
    const out = new Uint8Array(state.sscHeader.length + image.length);
    out.set(state.sscHeader, 0);
    out.set(image, state.sscHeader.length);
    return out;
  };
  const headerWords = () => (state.sscHeader ? `, its ${converter.format.sscHeaderSize}-byte ssc header kept in front` : '');

  // The opened image encoded again from its listing with the autorun flag changed.
  async function recodeImage() {
    const image = state.image;
    if (!image || image.result.conversion.status !== 0) return;
    const flag = ui.autorun.checked;
    if (flag === Boolean(image.result.image.autorun)) { ui.downloadRecoded.hidden = true; return; }
    const { conversion } = image.result;
    const listing = conversion.blob ? new Uint8Array(await conversion.blob.arrayBuffer()) : conversion.output.slice();
    const result = await run({ job: 'listing', bytes: listing.buffer, autorun: flag, limit: 0 }, [listing.buffer]);
    if (state.image !== image || ui.autorun.checked !== flag) return;
    offerDownload(ui.downloadRecoded, result.conversion.kept ? withHeader(result.conversion.output) : null, `${baseName(state.name)}.bin`,
      `Download ${baseName(state.name)}.bin, autorun ${flag ? 'on' : 'off'}${headerWords()}`);
    ui.announce.textContent = ui.downloadRecoded.hidden ? '' : `${ui.downloadRecoded.textContent} is offered.`;
  }

  // The ssc header that the image opened (`state.image`) came behind, which a listing made from it
  // keeps in front of its own image; null for none.
  const headerOf = (opened) => (opened && opened.result.image.sscHeader ? opened.bytes.slice(0, converter.format.sscHeaderSize) : null);

  return { openImage, recodeImage, withHeader, headerWords, headerOf };
}
