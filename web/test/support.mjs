// Where the tests find the built page, the native binary, the examples and the corpus.
import { execFile } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, utimesSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
/** The built page and module: VOSK_WEB_DIR, or build/wasm/web. */
export const webDir = resolve(process.env.VOSK_WEB_DIR || join(root, 'build', 'wasm', 'web'));
/** The native command line to compare with: VOSK_NATIVE, or build/dev/vosk. */
export const nativeBinary = resolve(process.env.VOSK_NATIVE || join(root, 'build', 'dev', 'vosk'));
export const examplesDir = join(root, 'examples');
export const corpusDir = resolve(root, '..', 'shared', 'corpus');

/** Why a test cannot run here, or '' when it can. */
export function missing({ web = true, native = false } = {}) {
  if (web && !existsSync(join(webDir, 'vosk.mjs'))) {
    return `no built page at ${webDir}: cmake --preset wasm && cmake --build --preset wasm`;
  }
  if (native && !existsSync(nativeBinary)) {
    return `no native binary at ${nativeBinary}: cmake --preset dev && cmake --build --preset dev, or set VOSK_NATIVE`;
  }
  return '';
}

/** The examples: [{ name, listing, image, autorun }]. */
export function examples() {
  return readdirSync(examplesDir).filter((f) => f.endsWith('.bas')).sort().map((f) => {
    const name = f.slice(0, -4);
    const image = readFileSync(join(examplesDir, `${name}.bin`));
    return { name, listing: readFileSync(join(examplesDir, f)), image, autorun: (image[6] & 0x80) !== 0 };
  });
}

/** The corpus listings, [{ name, listing }]; empty when the folder is missing. */
export function corpus() {
  if (!existsSync(corpusDir)) return [];
  return readdirSync(corpusDir).filter((f) => f.endsWith('.bas')).sort()
    .map((name) => ({ name, listing: readFileSync(join(corpusDir, name)) }));
}

/** A small generator of pseudo-random numbers, the same on every run. */
export function random(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6D2B79F5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  next.int = (n) => Math.floor(next() * n);
  next.pick = (list) => list[next.int(list.length)];
  return next;
}

const work = mkdtempSync(join(tmpdir(), 'vosk-web-test-'));
process.on('exit', () => rmSync(work, { recursive: true, force: true }));
let serial = 0;

/** A folder for the test's own files, removed when the process ends. */
export const workDir = work;

// What stands in the output file before a run with `existing`: bytes that no conversion
// writes (a listing's lines end in CR LF, an image has 8192 bytes), dated long ago.
const existingBytes = Buffer.from('an existing output, not written by vosk\n', 'latin1');
const existingTime = new Date('2001-02-03T04:05:06Z');

/**
 * The native binary on `bytes`, from and to files of its own:
 * { output (null when it wrote no file), console (latin1), stderr, status, kept }.
 * With `existing`, the output file already exists; `kept` tells whether the binary wrote it
 * (its bytes or its time changed) or left it untouched. Without, the output is a new name and
 * `kept` is null.
 */
export function runNative(operation, bytes, autorun = false, { existing = false } = {}) {
  const n = serial++;
  const input = join(work, `in-${n}`);
  const output = join(work, `out-${n}`);
  writeFileSync(input, bytes);
  if (existing) {
    writeFileSync(output, existingBytes);
    utimesSync(output, existingTime, existingTime);
  }
  const args = [operation, input, output, ...(autorun ? ['/A'] : [])];
  return new Promise((resolve, reject) => {
    execFile(nativeBinary, args, { encoding: 'buffer', maxBuffer: 1 << 20 }, (error, stdout, stderr) => {
      if (error && typeof error.code !== 'number') return reject(error);
      let written = null;
      let kept = null;
      try {
        written = readFileSync(output);
        if (existing) {
          kept = !written.equals(existingBytes) || statSync(output).mtimeMs !== existingTime.getTime();
        }
      } catch {
        written = null;
        if (existing) kept = true;  // gone: not left untouched
      }
      rmSync(input, { force: true });
      rmSync(output, { force: true });
      resolve({ output: written, console: stdout.toString('latin1'), stderr: stderr.toString(),
        status: error ? error.code : 0, kept });
    });
  });
}
