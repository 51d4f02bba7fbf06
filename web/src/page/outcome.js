// What became of the file or the text: the headline in plain words, the converter's own message
// beneath it and the exit status the command line would give; the page's state while the
// converter works, once it is done, and when it fails.
import { offerDownload } from './downloads.js';
import { grouped, plural } from './words.js';

/** The converter's console text, as the page shows it. */
export const messageText = (conversion) => conversion.console.replace(/\r\n/g, '\n').replace(/\n$/, '');

/**
 * `ui`: the outcome's elements and the links and buttons of a result; `converter`: the
 * worker's { format }; `updateCaret()`: the caret's words, told with each result.
 */
export function setUpOutcome({ ui, converter, updateCaret }) {
  // What happened, in plain words; the converter's own message stands beneath it.
  function headlineOf(result) {
    const { format } = converter;
    const { conversion } = result;
    if (result.kind === 'listing') {
      const used = result.listing.used;
      if (result.labelRefused) return 'The labelled listing cannot be numbered, so there is no image: each error is in the list below.';
      const what = result.labelled ? 'The labelled listing numbers and encodes' : 'The listing encodes';
      if (conversion.status === 0) return `${what} into an image: ${grouped(used)} of its ${grouped(format.programBytes)} program bytes used.`;
      const n = result.refusedNumber;
      switch (result.refusedOutcome) {
        case 'tooLong': return `Line ${n} is too long: a line's text may take at most ${grouped(format.maxBodySize)} bytes in the image.`;
        case 'unstorable': return `Line ${n} holds a character that an image cannot store.`;
        case 'programTooLong': {
          const { needed, exact } = result.needed;
          return `The program needs ${exact ? '' : 'at least '}${plural(needed, 'byte')}, ${grouped(needed - format.programBytes)} more than the ${grouped(format.programBytes)} an image holds; line ${n} is the first that does not fit.`;
        }
        default: return 'The listing cannot be encoded.';
      }
    }
    const image = result.image;
    const lines = result.lineCount;
    if (conversion.status === 0) return `The image decodes to a listing of ${plural(lines, 'line')}.`;
    // A file shorter than an image: that is the cause, whatever the decoder met first.
    const held = result.fileSize - image.imageBegin;
    const short = held < format.imageSize && image.outcome !== 'notKorvo'
      ? `This file is ${plural(result.fileSize, 'byte')}${image.sscHeader ? ` (an ssc header and ${grouped(held)} of an image)` : ''}; an image is ${grouped(format.imageSize)}: it is cut short. ` : '';
    if (result.salvaged) {
      return `${short}${image.outcome === 'badChecksum' && !short ? 'The image\'s checksum does not match its bytes, so the decoder refuses it. ' : ''}Below are the ${plural(lines, 'line')} its records hold, unverified: edit them and save a new, whole image.`;
    }
    if (short && conversion.kept) return `${short}Its listing of ${plural(lines, 'line')} stops where the file ends, and is kept as the command line keeps it.`;
    if (conversion.kept) return `The image is cut short: its listing of ${plural(lines, 'line')} stops where the file ends, and is kept as the command line keeps it.`;
    switch (image.outcome) {
      case 'notKorvo': return `This file is not a Korvo program image: it does not start with "${format.magic}".`;
      case 'headerCut': return 'The file ends inside the image header.';
      case 'otherVersion': return `The image is of another format version: this decoder reads version ${format.formatVersion}.`;
      case 'badChecksum': return 'The image\'s checksum does not match its bytes, so the decoder refuses it.';
      default: return 'The image cannot be decoded.';
    }
  }

  function showOutcome(result) {
    const { conversion } = result;
    ui.outcome.removeAttribute('aria-busy');
    const good = conversion.status === 0;
    ui.headline.textContent = headlineOf(result);
    ui.headline.className = `headline ${good ? 'ok' : 'error'}`;
    ui.message.textContent = messageText(conversion);
    ui.message.className = `message ${good ? 'ok' : 'error'}`;
    let statusNote = '';
    if (!conversion.kept) statusNote = ': the command line writes nothing (an output file that was there stays as it was; a new one is left empty)';
    else if (!good) statusNote = ': the partial listing is kept, as the command line keeps it';
    ui.statusLine.textContent = `Exit status ${conversion.status}${statusNote}.`;
  }

  // A result shown whole, of `kind` ('listing' or 'image').
  function finish(kind) {
    document.body.dataset.kind = kind;
    document.body.dataset.state = 'done';
    document.body.dataset.results = String(Number(document.body.dataset.results || 0) + 1);
    // The caret's line and record told with the result, in the same frame.
    updateCaret();
    performance.mark('vosk-result-shown');
  }

  function busy(text) {
    document.body.dataset.state = 'busy';
    ui.outcome.setAttribute('aria-busy', 'true');
    ui.statusLine.textContent = text;
  }

  function showFailure(error, name) {
    ui.outcome.removeAttribute('aria-busy');
    // What was offered belongs to the result before; the editor keeps its text.
    offerDownload(ui.download, null);
    offerDownload(ui.downloadRecoded, null);
    offerDownload(ui.downloadNumbered, null);
    ui.showLine.hidden = true;
    ui.editDecoded.hidden = true;
    ui.headline.textContent = name ? `${name} could not be opened.` : 'The converter failed.';
    ui.headline.className = 'headline error';
    ui.message.textContent = String(error && error.message || error);
    ui.message.className = 'message error';
    ui.statusLine.textContent = '';
    document.body.dataset.state = 'done';
    document.body.dataset.results = String(Number(document.body.dataset.results || 0) + 1);
  }

  return { headlineOf, showOutcome, finish, busy, showFailure };
}
