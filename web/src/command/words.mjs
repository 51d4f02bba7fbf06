// What the command, the language server and the VS Code extension share: a listing's text as the
// bytes it stands for (one character a byte, as the files are read as Latin-1), a byte offset as
// the line and column a person finds it at, and the image a listing's text saves to.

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

/**
 * The image the listing `text` saves to (a labelled listing numbered first): `{ output, console }`,
 * the image and the encoder's words; or `{ refusal }`, the sentence that says why it is not saved:
 * a character that stands for no byte (it would be stored as '?'), a label error, or the
 * encoder's refusal.
 */
export function imageOfText(vosk, text, { labelled = false, autorun = false } = {}) {
  const { bytes, wide } = bytesOfText(text);
  if (wide.length > 0) {
    const { line } = linesOf(bytes).place(wide[0]);
    return { refusal: `"${text.charAt(wide[0])}" on line ${line} is not one of the 256 characters a listing is made of. Reopen the file as Latin-1, or replace it.` };
  }
  const numbered = labelled ? vosk.number(bytes) : null;
  if (numbered && numbered.status !== 0) return { refusal: numbered.message };
  const conversion = vosk.encode(numbered ? numbered.output : bytes, { autorun });
  if (conversion.status !== 0) return { refusal: conversion.console.trim() };
  return { output: conversion.output, console: conversion.console.trim() };
}
