// What the command and the language server share: a listing's text as the bytes it stands for
// (one character a byte, as the files are read as Latin-1), and a byte offset as the line and
// column a person finds it at.

/**
 * The bytes of `text`, one per character. A character above 255 (a file opened as UTF-8, or €
 * typed) stands for no byte: it becomes '?', and its offset is listed in `wide`.
 */
export function bytesOfText(text) {
  const bytes = new Uint8Array(text.length);
  const wide = [];
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code > 0xFF) {
      bytes[i] = 0x3F;
      wide.push(i);
    } else {
      bytes[i] = code;
    }
  }
  return { bytes, wide };
}

/** One character a byte. */
export { latin1 as textOfBytes } from '../bytes-text.js';

/**
 * The line starts of a listing's bytes: only a line feed ends a line, as the encoder reads it
 * (a carriage return is dropped wherever it stands). `place(offset)` gives { line, column },
 * both from 1, the column counting bytes.
 */
export function linesOf(bytes) {
  const starts = [0];
  for (let i = 0; i < bytes.length; i++) if (bytes[i] === 10) starts.push(i + 1);
  return {
    place(offset) {
      let lo = 0;
      let hi = starts.length - 1;
      while (lo < hi) {
        const mid = (lo + hi + 1) >> 1;
        if (starts[mid] <= offset) lo = mid; else hi = mid - 1;
      }
      return { line: lo + 1, column: offset - starts[lo] + 1 };
    },
  };
}

export { isLabelled, labelWords, plural } from '../model.js';

/** The words a compiler uses for a severity: error, warning, note. */
export const severityWord = (severity) => (severity === 'information' ? 'note' : severity);
