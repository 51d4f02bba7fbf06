// Files as the page takes them: what a name says of a file's kind, a .zip known by its name or
// its first bytes, a file read whole (up to the page's limit), and a dropped folder's files.
import { sizeText } from './words.js';

const FILE_LIMIT = 64_000_000;        // the largest file the page takes

export const isZip = (name, bytes) => /\.zip$/i.test(name) || (bytes && bytes.length >= 4 && bytes[0] === 0x50 && bytes[1] === 0x4B && bytes[2] === 3 && bytes[3] === 4);

// A file named .bin (in any case) is an image, whatever its bytes: one without the magic is
// refused as the command line refuses it, and not read as a listing (which would make an empty
// image of random bytes, under the file's own name). Null: the bytes tell.
export const kindByName = (name) => (/\.bin$/i.test(name) ? 'image' : null);

export async function readFile(file) {
  if (file.size > FILE_LIMIT) {
    throw new Error(`This file is too large for the page: ${sizeText(file.size)}; it takes files up to 64 MB. The vosk command converts any file.`);
  }
  return new Uint8Array(await file.arrayBuffer());
}

// A dropped folder's files, by their paths in it.
export async function entriesOf(entry, path = '') {
  if (entry.isFile) {
    return [await new Promise((resolve) => entry.file(
      (file) => resolve({ name: path + file.name, file }),
      (error) => resolve({ name: path + entry.name, error: new Error(`the file could not be read (${error.message || error.name})`) })))];
  }
  if (!entry.isDirectory) return [];
  const reader = entry.createReader();
  const found = [];
  for (;;) {
    let batch;
    try {
      batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    } catch (error) {
      // A page opened from the disk may not read a folder dropped on it: said, with the way that
      // works there.
      const why = location.protocol === 'file:'
        ? 'a page opened from the disk may not read the folders dropped on it: choose the folder\'s files with Choose files… (select them all), or drop a .zip of the folder'
        : `the folder could not be read (${error.message || error.name})`;
      found.push({ name: `${path}${entry.name}/`, error: new Error(why) });
      break;
    }
    if (batch.length === 0) break;
    for (const child of batch) found.push(...(await entriesOf(child, `${path}${entry.name}/`)));
  }
  return found;
}
