// vosk.mjs against the native command line: for every input the same output file, the same
// standard output, byte for byte, and the same exit status; and `kept` true exactly where the
// native binary writes over an existing output, with the module's output being what it wrote.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cpus } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

import { corpus, examples, missing, random, runNative, webDir } from './support.mjs';

const skip = missing({ native: true });
const { createVosk } = skip ? {} : await import(pathToFileURL(join(webDir, 'vosk.mjs')).href);
const vosk = skip ? null : await createVosk();

// Runs the cases a few at a time; each is [label, operation, bytes, autorun].
async function compareAll(t, cases) {
  const failures = [];
  const kinds = {};
  let next = 0;
  const worker = async () => {
    while (next < cases.length) {
      const [label, operation, bytes, autorun] = cases[next++];
      const native = await runNative(operation, bytes, autorun);
      const over = await runNative(operation, bytes, autorun, { existing: true });
      const mine = operation === 't' ? vosk.decode(bytes) : vosk.encode(bytes, { autorun });
      const problems = [];
      for (const run of [native, over]) {
        if (run.stderr !== '') problems.push(`the native binary wrote to standard error: ${run.stderr}`);
        if (mine.status !== run.status) problems.push(`status ${mine.status}, native ${run.status}`);
        if (mine.console !== run.console) problems.push(`console ${JSON.stringify(mine.console)}, native ${JSON.stringify(run.console)}`);
      }
      if (native.output === null) problems.push('the native binary wrote no output file');
      else if (Buffer.compare(Buffer.from(mine.output), native.output) !== 0) {
        problems.push(`output of ${mine.output.length} bytes differs from the native ${native.output.length}`);
      }
      // Over an existing output: written (kept) or left untouched, as the module says.
      if (typeof mine.kept !== 'boolean') problems.push(`kept is ${typeof mine.kept}, not a boolean`);
      else if (mine.kept !== over.kept) {
        problems.push(`kept ${mine.kept}, but the native binary ${over.kept ? 'wrote' : 'left untouched'} the existing output`);
      } else if (over.kept && (over.output === null || Buffer.compare(Buffer.from(mine.output), over.output) !== 0)) {
        problems.push(`output of ${mine.output.length} bytes differs from the ${over.output?.length} written over the existing output`);
      }
      if (mine.kept && mine.status !== 0 && !mine.console.startsWith('This Korvo binary file is truncated!')) {
        problems.push(`kept with status ${mine.status}: ${JSON.stringify(mine.console)}`);
      }
      kinds[`status ${mine.status}, kept ${mine.kept}`] = (kinds[`status ${mine.status}, kept ${mine.kept}`] || 0) + 1;
      if (problems.length > 0) failures.push(`${label} (${operation}${autorun ? ' /A' : ''}): ${problems.join('; ')}`);
    }
  };
  await Promise.all(Array.from({ length: Math.max(2, Math.min(16, cpus().length)) }, worker));
  assert.deepEqual(failures.slice(0, 10), [], `${failures.length} of ${cases.length} cases differ`);
  t.diagnostic(`${cases.length} cases agree: ${Object.entries(kinds).sort().map(([k, n]) => `${n} ${k}`).join(', ')}`);
  return kinds;
}

// The image cut to `size` bytes, its header's length and checksum made to fit what is left:
// a truncated image, not a damaged one.
function truncated(image, size) {
  const cut = Buffer.from(image.subarray(0, size));
  const covered = cut.subarray(7);
  cut.writeUInt16LE(covered.reduce((sum, b) => sum + b, 0) & 0xFFFF, 3);
  cut.writeUInt16LE(covered.length | (image[6] & 0x80) << 8, 5);
  return cut;
}

test('every example, both ways', { skip: skip || false }, async (t) => {
  const cases = [];
  for (const { name, listing, image, autorun } of examples()) {
    cases.push([`${name}.bin`, 't', image], [`${name}.bas`, 'b', listing, autorun], [`${name}.bas`, 'b', listing, !autorun]);
    // The module's own output is the example's image.
    assert.deepEqual(Buffer.from(vosk.encode(listing, { autorun }).output), image, name);
  }
  assert.ok(cases.length >= 12);
  await compareAll(t, cases);
});

test('the corpus, both ways', { skip: skip || (corpus().length === 0 && 'no corpus folder at ../shared/corpus') }, async (t) => {
  const cases = [];
  for (const { name, listing } of corpus()) {
    cases.push([name, 'b', listing, false], [name, 'b', listing, true]);
    const image = vosk.encode(listing).output;
    if (image.length > 0) cases.push([`${name} encoded`, 't', image]);
  }
  await compareAll(t, cases);
});

const pieces = [' ', '  ', 'a', 'x1', '10', '7', '"', ':', ';', ',', ')', 'GOTO ', 'then', 'gosub', 'restore',
  'A', 'Q$', '\t', 'cos', 'peek', 'keypad', '\xD8', '\xB4', '\x01', '\r', '\x0E', '\x89', '-5 ', '00012x',
  'print ', 'rem ', 'if ', '>=', '<>', '=<', '(', '+', 'sin', 'tab', '\xFF', '\n'];

function generatedListing(next) {
  let text = '';
  const lines = next.int(30);
  for (let l = 0; l < lines; l++) {
    if (next.int(8) !== 0) text += `${next.int(70000) - 3} `;
    const count = next.int(60) === 0 ? 300 : next.int(30);
    for (let p = 0; p < count; p++) text += next.pick(pieces);
    text += next.int(4) === 0 ? '\r\n' : '\n';
  }
  if (next.int(10) === 0) text += '\x1A10 print "after"\n';
  if (next.int(3) === 0) text = text.slice(0, -1);
  return Buffer.from(text, 'latin1');
}

test('generated listings', { skip: skip || false }, async (t) => {
  const next = random(20261222);
  const cases = [];
  for (let i = 0; i < 1500; i++) cases.push([`listing ${i}`, 'b', generatedListing(next), i % 2 === 1]);
  // Random bytes, and programs that no longer fit.
  for (let i = 0; i < 100; i++) {
    cases.push([`random listing ${i}`, 'b', Buffer.from(Array.from({ length: next.int(3000) }, () => next.int(256)))]);
  }
  const curves = examples().find((e) => e.name === 'curves').listing;
  cases.push(['curves and one more line', 'b', Buffer.concat([curves, Buffer.from('9999 end\r\n')])]);
  cases.push(['a line of 100 KB', 'b', Buffer.from(`10 rem ${'x'.repeat(100000)}\n`)]);
  await compareAll(t, cases);
});

test('generated, cut and damaged images', { skip: skip || false }, async (t) => {
  const next = random(20261223);
  const cases = [];
  const images = examples().map((e) => e.image);
  for (const image of images) {
    for (let size = 0; size < 200; size += 3) cases.push([`cut at ${size}`, 't', image.subarray(0, size)]);
    for (let i = 0; i < 40; i++) cases.push([`cut at random`, 't', image.subarray(0, next.int(image.length))]);
    for (let size = 8; size < 200; size += 5) cases.push([`truncated at ${size}`, 't', truncated(image, size)]);
    for (let i = 0; i < 20; i++) cases.push([`truncated at random`, 't', truncated(image, 8 + next.int(image.length - 8))]);
    cases.push(['behind an ssc header', 't', Buffer.concat([Buffer.alloc(512, 0x55), image])]);
    cases.push(['with a byte more', 't', Buffer.concat([image, Buffer.from([0])])]);
  }
  for (let i = 0; i < 600; i++) {
    const image = Buffer.from(next.pick(images));
    for (let c = next.int(4); c >= 0; c--) image[next.int(160)] = next.int(256);
    cases.push([`damaged ${i}`, 't', image]);
  }
  for (let i = 0; i < 300; i++) {
    const bytes = Buffer.from(Array.from({ length: next.int(9000) }, () => next.int(256)));
    if (i % 2 === 0 && bytes.length > 2) bytes.write('BF', 0, 'latin1');
    if (i % 6 === 0 && bytes.length > 3) bytes[2] = 0x30;
    cases.push([`random image ${i}`, 't', bytes]);
  }
  for (const version of [0x00, 0x31, 0xFF, 0x7F]) {
    const image = Buffer.from(images[0]);
    image[2] = version;
    cases.push([`version ${version}`, 't', image]);
  }
  cases.push(['empty', 't', Buffer.alloc(0)], ['empty', 'b', Buffer.alloc(0)]);
  const kinds = await compareAll(t, cases);
  // Truncated images among them, whose partial listings the command line keeps.
  assert.ok(kinds['status 1, kept true'] > 0, 'no truncated image kept its listing');
  assert.ok(kinds['status 1, kept false'] > 0);
});

test('a truncated image keeps its partial listing; a refusal keeps nothing', { skip: skip || false }, () => {
  const hello = examples().find((e) => e.name === 'hello');
  const cut = vosk.decode(truncated(hello.image, 60));
  assert.equal(cut.status, 1);
  assert.equal(cut.kept, true);
  assert.equal(cut.console, 'This Korvo binary file is truncated!\r\n');
  assert.ok(cut.output.length > 20);
  assert.ok(Buffer.from(cut.output).toString('latin1').startsWith('10  rem hello, a first korvo program\r\n'));
  const damaged = Buffer.from(hello.image);
  damaged[3] ^= 1;
  const refused = vosk.decode(damaged);
  assert.equal(refused.status, 1);
  assert.equal(refused.kept, false);
  assert.equal(refused.output.length, 0);
  const ok = vosk.encode(hello.listing);
  assert.equal(ok.status, 0);
  assert.equal(ok.kept, true);
  const tooLong = vosk.encode(Buffer.from(`10 rem ${'x'.repeat(300)}\r\n`, 'latin1'));
  assert.equal(tooLong.status, 1);
  assert.equal(tooLong.kept, false);
});

test('inspection agrees with the conversions', { skip: skip || false }, () => {
  for (const { name, listing, image } of examples()) {
    const spans = vosk.inspectListing(listing);
    assert.equal(spans.refused, false, name);
    assert.equal(`Encoding sucessful! ${spans.used} bytes used.\r\n`, vosk.encode(listing).console);
    let at = 0;
    for (const span of spans.spans) {
      assert.equal(span.begin, at);
      at = span.end;
    }
    assert.equal(at, listing.length);
    const items = vosk.inspectImage(image);
    assert.equal(items.outcome, 'complete');
    assert.equal(items.checksumMatches, true);
    assert.equal(items.items.at(-1).end, 8192);
    assert.equal(vosk.detectKind(image), 'image');
    assert.equal(vosk.detectKind(listing), 'listing');
    // Packed: the same records, each list one Int32Array of their fields in shape order.
    for (const [inspect, input, shape] of [['inspectListing', listing, 'listing'], ['inspectImage', image, 'image']]) {
      const plain = vosk[inspect](input, { limit: 4000 });
      const packed = vosk[inspect](input, { limit: 4000, packed: true });
      for (const [fieldName, type] of vosk.format.shapes[shape]) {
        const path = fieldName.split('.');
        const what = `${name}, ${shape} ${fieldName}`;
        const field = (record) => path.reduce((value, key) => value[key], record);
        if (!(type in vosk.format.shapes)) {
          assert.deepEqual(field(packed), field(plain), what);
          continue;
        }
        const fields = vosk.format.shapes[type];
        const list = field(packed);
        assert.ok(list instanceof Int32Array, what);
        assert.equal(list.length, field(plain).length * fields.length, what);
        const unpacked = field(plain).map((record, i) => Object.fromEntries(fields.map(([key, kind], k) => {
          const value = list[i * fields.length + k];
          return [key, kind === 'number' ? value : kind === 'bool' ? value !== 0 : vosk.format[kind][value]];
        })));
        assert.deepEqual(unpacked, field(plain), what);
      }
    }
  }
  assert.equal(vosk.keywordText(0x89), 'print');
  assert.equal(vosk.keywordText(0x41), null);
  assert.equal(vosk.format.programBytes, 7668);
  assert.throws(() => vosk.decode('BF0'), TypeError);
});
