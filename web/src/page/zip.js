// .zip files, read and written with the browser's own deflate (CompressionStream and
// DecompressionStream, 'deflate-raw'): the members of a dropped .zip, and the batch's results in
// one. Members are stored or deflated, as nearly every .zip has them; names are UTF-8.
import { latin1 } from '../bytes-text.js';

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes) {
  let crc = 0xFFFFFFFF;
  for (let i = 0; i < bytes.length; i++) crc = CRC_TABLE[(crc ^ bytes[i]) & 0xFF] ^ (crc >>> 8);
  return (crc ^ 0xFFFFFFFF) >>> 0;
}

// `bytes` through a compression or decompression stream.
async function through(stream, bytes) {
  const out = new Blob([bytes]).stream().pipeThrough(stream);
  return new Uint8Array(await new Response(out).arrayBuffer());
}

const LOCAL = 0x04034B50;
const CENTRAL = 0x02014B50;
const END = 0x06054B50;
const UTF8_NAMES = 0x0800;

/** The members of a .zip, { name: bytes }, folders (names ending in /) among them. */
export async function unzip(zip) {
  const data = new DataView(zip.buffer, zip.byteOffset, zip.byteLength);
  // The end record is in the last 22 bytes and the comment behind it (at most 65,535).
  let end = -1;
  for (let at = zip.length - 22; at >= Math.max(0, zip.length - 22 - 65535); at--) {
    if (data.getUint32(at, true) === END) { end = at; break; }
  }
  if (end < 0) throw new Error('it has no end record');
  const count = data.getUint16(end + 10, true);
  let at = data.getUint32(end + 16, true);
  if (count === 0xFFFF || at === 0xFFFFFFFF) throw new Error('it is a zip64 file, which the page cannot read');
  const members = {};
  const utf8 = new TextDecoder();
  for (let k = 0; k < count; k++) {
    if (at + 46 > zip.length || data.getUint32(at, true) !== CENTRAL) throw new Error('its list of members is damaged');
    const flags = data.getUint16(at + 8, true);
    const method = data.getUint16(at + 10, true);
    const size = data.getUint32(at + 20, true);
    const nameLength = data.getUint16(at + 28, true);
    const skip = nameLength + data.getUint16(at + 30, true) + data.getUint16(at + 32, true);
    const local = data.getUint32(at + 42, true);
    const nameBytes = zip.subarray(at + 46, at + 46 + nameLength);
    const name = flags & UTF8_NAMES ? utf8.decode(nameBytes) : latin1(nameBytes);
    at += 46 + skip;
    if (flags & 1) throw new Error(`${name} is encrypted`);
    if (local + 30 > zip.length || data.getUint32(local, true) !== LOCAL) throw new Error(`${name} is damaged`);
    const begin = local + 30 + data.getUint16(local + 26, true) + data.getUint16(local + 28, true);
    const packed = zip.subarray(begin, begin + size);
    if (packed.length !== size) throw new Error(`${name} is cut short`);
    if (method === 0) members[name] = packed.slice();
    else if (method === 8) members[name] = await through(new DecompressionStream('deflate-raw'), packed);
    else throw new Error(`${name} is compressed by method ${method}, which the page cannot read`);
  }
  return members;
}

/** A .zip of `files`, { name: bytes }: each member deflated, or stored where that is smaller. */
export async function zip(files) {
  const encoder = new TextEncoder();
  const parts = [];
  const central = [];
  let offset = 0;
  for (const [name, bytes] of Object.entries(files)) {
    const nameBytes = encoder.encode(name);
    const deflated = await through(new CompressionStream('deflate-raw'), bytes);
    const stored = deflated.length >= bytes.length;
    const body = stored ? bytes : deflated;
    const header = new Uint8Array(30 + nameBytes.length);
    const h = new DataView(header.buffer);
    const crc = crc32(bytes);
    h.setUint32(0, LOCAL, true);
    h.setUint16(4, 20, true);
    h.setUint16(6, UTF8_NAMES, true);
    h.setUint16(8, stored ? 0 : 8, true);
    h.setUint16(12, 0x21, true);   // 1980-01-01, the earliest date a .zip holds
    h.setUint32(14, crc, true);
    h.setUint32(18, body.length, true);
    h.setUint32(22, bytes.length, true);
    h.setUint16(26, nameBytes.length, true);
    header.set(nameBytes, 30);
    const entry = new Uint8Array(46 + nameBytes.length);
    const e = new DataView(entry.buffer);
    e.setUint32(0, CENTRAL, true);
    e.setUint16(4, 20, true);
    entry.set(header.subarray(4, 30), 6);   // version needed to the name's length, as the local one
    e.setUint32(42, offset, true);
    entry.set(nameBytes, 46);
    parts.push(header, body);
    central.push(entry);
    offset += header.length + body.length;
  }
  const size = central.reduce((sum, entry) => sum + entry.length, 0);
  const end = new Uint8Array(22);
  const d = new DataView(end.buffer);
  d.setUint32(0, END, true);
  d.setUint16(8, central.length, true);
  d.setUint16(10, central.length, true);
  d.setUint32(12, size, true);
  d.setUint32(16, offset, true);
  const out = new Uint8Array(offset + size + 22);
  let at = 0;
  for (const part of [...parts, ...central, end]) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}
