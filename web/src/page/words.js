// The page's words for numbers, sizes, bytes and names, each defined once.
import { grouped, plural } from '../model.js';

export { grouped, plural };

export const hex2 = (n) => n.toString(16).toUpperCase().padStart(2, '0');
export const hex4 = (n) => `0x${n.toString(16).toUpperCase().padStart(4, '0')}`;
// Sizes in bytes; from a million on, in MB (a million bytes) as well.
export const sizeText = (n) => (n >= 1e6 ? `${plural(n, 'byte')} (${(n / 1e6).toFixed(1)} MB)` : plural(n, 'byte'));
// A byte as a message names it.
export const charName = (code) => {
  if (code === 0x20) return 'a blank';
  if (code < 0x20 || code === 0x7F) return `control character ${hex2(code)}`;
  // 80 to 9F have no glyph of their own in the one-character-a-byte text.
  if (code >= 0x80 && code < 0xA0) return `byte ${hex2(code)}`;
  return `'${String.fromCharCode(code)}' (${hex2(code)})`;
};
// A keyword by its code, `keywords` the converter's table (code: text); a code none stands for,
// as its hex digits.
export const keywordName = (keywords, code) => (keywords.has(code) ? `"${keywords.get(code)}"` : hex2(code));
// A file's name without its extension: the name its result is given, with the other extension.
export const baseName = (name) => (name || 'program').replace(/\.[^./\\]*$/, '') || 'program';
