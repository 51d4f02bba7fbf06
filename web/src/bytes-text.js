// Bytes as text of one character a byte (codes 0 to 255), the way the converter's files are read
// as text: defined once for the module, its worker, the page and the command. tools/bundle.mjs
// puts this file (its `export`s taken off) in front of api.js in vosk.mjs and vosk-worker.js;
// the page and the command import it.

/** One character for each byte, codes 0 to 255. */
export function latin1(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
  return text;
}
