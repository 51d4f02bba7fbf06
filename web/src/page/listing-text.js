// A listing's text as the editor holds it (one character for each byte of the file, or a
// character above U+00FF as typed; line feeds its only line breaks) and as bytes: read from a file, written back with the line ends it came
// with, and handed to the converter.
import { latin1 } from '../bytes-text.js';

export const bytesOfLatin1 = (text) => {
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
};
// A character above U+00FF (typed or pasted: € in a listing), which is none of the 256 that a
// listing file holds.
export const WIDE = /[^\u0000-\u00ff]/;
const utf8 = new TextEncoder();
// Text pasted onto the page as the bytes a file would hold: a character up to
// U+00FF is its byte, any other its UTF-8 bytes, each one character.
export const asByteText = (text) => {
  if (!WIDE.test(text)) return text;
  let out = '';
  for (const ch of text) {
    const code = ch.codePointAt(0);
    out += code <= 0xFF ? ch : latin1(utf8.encode(ch));
  }
  return out;
};

// The editor's text as the converter is handed it. A character above U+00FF stays one character
// in the editor, and the converter is handed in its place a byte that no line can store (a
// keyword's code), so that the line is refused as the command line refuses a character that
// cannot be stored; the page names the character as typed.
const UNSTORABLE = 0x8F;
export function byteTextOf(text) {
  if (!WIDE.test(text)) return text;
  return text.replace(/[^\u0000-\u00ff]/g, String.fromCharCode(UNSTORABLE));
}

// How a file's lines end: 'crlf' when every line feed has a carriage return before it (the
// editor then holds line feeds only, and writes CR LF back), else 'lf': the text as it is, any
// carriage return in it a character of its own.
export function textOfFile(bytes) {
  let lf = 0;
  let crlf = 0;
  for (let i = 0; i < bytes.length; i++) {
    if (bytes[i] === 10) {
      lf++;
      if (i > 0 && bytes[i - 1] === 13) crlf++;
    }
  }
  const text = latin1(bytes);
  if (lf > 0 && crlf === lf) return { text: text.replace(/\r\n/g, '\n'), lineEnds: 'crlf' };
  return { text, lineEnds: lf === 0 ? 'crlf' : 'lf' };
}
export const fileOfText = (text, lineEnds) => (lineEnds === 'crlf' ? text.replace(/\r?\n/g, '\r\n') : text);
