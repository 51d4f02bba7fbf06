// vosk.mjs against the native command line: for every input the same output file, the same
// standard output, byte for byte, and the same exit status; and `kept` true exactly where the
// native binary writes over an existing output, with the module's output being what it wrote.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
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
    // Behind an ssc header, with 127 more images behind it: the kind of the whole file, told
    // from its first bytes and its size as from the whole.
    const many = Buffer.concat([Buffer.alloc(512, 0x20), ...Array(128).fill(Buffer.from(image))]);
    assert.equal(vosk.detectKind(many), 'image');
    assert.equal(vosk.detectKind(many.subarray(0, vosk.format.detectBytes), { size: many.length }), 'image');
    assert.equal(vosk.detectKind(many.subarray(0, 1 << 20)), 'listing');
    assert.throws(() => vosk.detectKind(many, { size: 10 }), RangeError);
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

// A check's verdict: its kind and diagnostics, without the model.
const verdict = ({ kind, diagnostics }) => ({ kind, diagnostics });
// Each diagnostic as "kind line", in order.
const kindsOf = (result) => result.diagnostics.map((d) => `${d.kind} ${d.line}`).join(', ');
const latin1 = (text) => Buffer.from(text, 'latin1');

// A listing that gives each kind, for its severity.
const exampleOf = {
  'missing-target': '10 goto 5\n', 'duplicate-line': '10 print\n10 end\n', 'out-of-order': '20 print\n10 end\n',
  'dropped-text': '10abc print\n', 'wrapped-number': '70000 print\n', 'carriage-return': '10 a\rb\n',
  'left-out': '10\n', refused: '10 print \x8f\n', 'no-line-number': 'print x\n', 'leading-blank': '  10 print\n',
  'after-end-mark': '10 end\n\x1a20 end\n', 'keyword-in-name': '10 diff=1\n',
};

test('check: the diagnostics of small listings and images', { skip: skip || false }, () => {
  const listings = [
    ['10 print "hi"\r\n20 goto 10\r\n', ''],
    ['', ''],
    ['10 goto 30\n20 end\n', 'missing-target 10'],
    ['10 print\n10 end\n5 gosub 10:print x\n', 'duplicate-line 10, out-of-order 5, dropped-text 5'],
    ['70000 goto 70000\n', 'wrapped-number 4464, wrapped-number 4464'],
    ['10 print "a"\r20 goto 10\r', 'carriage-return 10'],
    ['10 print\n20\n', 'left-out 20'],
    ['10 goto 99\n20 print \x8f\n30 goto 98\n', 'missing-target 10, refused 20'],
  ];
  for (const [text, expected] of listings) {
    const result = vosk.check(latin1(text));
    assert.equal(result.kind, 'listing');
    assert.equal(kindsOf(result), expected, JSON.stringify(text));
    for (const d of result.diagnostics) {
      const keys = ['kind', 'severity', 'line', 'begin', 'end', 'message'];
      if ('target' in d) keys.push('target');
      assert.deepEqual(Object.keys(d), keys);
      assert.ok(vosk.format.diagnosticKinds.includes(d.kind));
      assert.ok(vosk.format.severities.includes(d.severity));
      assert.ok(d.begin <= d.end && d.end <= text.length);
      assert.equal(typeof d.message, 'string');
      assert.ok(d.message.length > 10);
    }
  }
  const missingTarget = vosk.check(latin1('10 goto 30\n')).diagnostics[0];
  assert.deepEqual(missingTarget, { kind: 'missing-target', severity: 'error', line: 10, begin: 8, end: 10,
    message: 'There is no line 30 in the program.', target: 30 });

  const hello = examples().find((e) => e.name === 'hello');
  assert.deepEqual(verdict(vosk.check(hello.image)), { kind: 'image', diagnostics: [] });
  const version = Buffer.from(hello.image);
  version[2] = '7'.charCodeAt(0);
  const refused = vosk.check(version).diagnostics;
  assert.equal(kindsOf({ diagnostics: refused }), 'refused -1');
  assert.equal(`${refused[0].message.replace('\n', '\r\n')}\r\n`, vosk.decode(version).console);
  assert.equal(refused[0].begin, 2);
  assert.equal(kindsOf(vosk.check(truncated(hello.image, 60))).split(', ').at(-1).split(' ')[0], 'refused');
  // The kinds come from the core's one table; the typings and the package README say the same.
  const kinds = vosk.format.diagnosticKinds;
  assert.deepEqual(kinds.slice(0, 8), ['missing-target', 'duplicate-line', 'out-of-order',
    'dropped-text', 'wrapped-number', 'carriage-return', 'left-out', 'refused']);
  assert.equal(kinds.at(-1), 'more');
  const typings = readFileSync(join(webDir, 'vosk.d.ts'), 'utf8');
  const union = /export type DiagnosticKind =([^;]*);/.exec(typings)[1];
  assert.deepEqual([...union.matchAll(/'([a-z-]+)'/g)].map((m) => m[1]), kinds, 'vosk.d.ts');
  const readme = readFileSync(join(webDir, 'README.md'), 'utf8');
  const rows = [...readme.matchAll(/^\| `([a-z-]+)` \| (error|warning|information) \|/gm)];
  assert.deepEqual(rows.map((m) => m[1]), kinds, 'the README\'s table of kinds');
  for (const [, kind, severity] of rows) {
    const found = vosk.check(latin1(exampleOf[kind] ?? '')).diagnostics.find((d) => d.kind === kind);
    if (found) assert.equal(found.severity, severity, `${kind} in the README`);
  }
  assert.throws(() => vosk.check('10 print'), TypeError);

  // The kind given is the kind checked and renumbered: an image taken for a listing is refused
  // as the encoder refuses it, a listing taken for an image as the decoder does.
  const asListing = vosk.check(hello.image, { kind: 'listing' });
  assert.equal(asListing.kind, 'listing');
  const refusal = asListing.diagnostics.find((d) => d.kind === 'refused');
  assert.equal(`${refusal.message}\r\n`, vosk.encode(hello.image).console);
  assert.deepEqual(verdict(vosk.check(hello.image, { kind: 'image' })), { kind: 'image', diagnostics: [] });
  assert.deepEqual(vosk.check(hello.listing, { kind: 'image' }).diagnostics.map((d) => d.message),
    ['This is not a Korvo binary file!']);
  assert.equal(vosk.renumber(hello.image, { kind: 'listing' }).message, refusal.message);
  assert.equal(vosk.renumber(hello.listing, { kind: 'image' }).message, 'This is not a Korvo binary file!');
  assert.equal(vosk.renumber(hello.image, { kind: 'image' }).status, 0);
  for (const kind of ['text', 'Image', 0, {}]) {
    assert.throws(() => vosk.check(hello.image, { kind }), TypeError, `kind ${JSON.stringify(kind)}`);
    assert.throws(() => vosk.renumber(hello.image, { kind }), TypeError, `kind ${JSON.stringify(kind)}`);
  }
});

test('check: the examples are clean, and what the corpus gives', { skip: skip || false }, (t) => {
  for (const { name, listing, image } of examples()) {
    assert.deepEqual(verdict(vosk.check(listing)), { kind: 'listing', diagnostics: [] }, name);
    assert.deepEqual(verdict(vosk.check(image)), { kind: 'image', diagnostics: [] }, name);
  }
  const programs = corpus();
  if (programs.length === 0) return;
  const counts = {};
  const missingTargets = [];
  for (const { name, listing } of programs) {
    const { diagnostics } = vosk.check(listing);
    for (const d of diagnostics) counts[d.kind] = (counts[d.kind] || 0) + 1;
    const targets = diagnostics.filter((d) => d.kind === 'missing-target');
    if (targets.length > 0) missingTargets.push(`${name} (${targets.map((d) => `${d.target} in ${d.line}`).join(', ')})`);
    const refusals = diagnostics.filter((d) => d.kind === 'refused');
    const encoded = vosk.encode(listing);
    assert.deepEqual(refusals.map((d) => `${d.message}\r\n`), encoded.status === 0 ? [] : [encoded.console], name);
  }
  t.diagnostic(`${programs.length} corpus programs: ${Object.entries(counts).sort().map(([k, n]) => `${n} ${k}`).join(', ')}`);
  t.diagnostic(`${missingTargets.length} with a target that names no line: ${missingTargets.join('; ')}`);
});

// The model that the check is read from: the page's jumps and the editors' come from it.
test('check: the program model, whole and packed', { skip: skip || false }, () => {
  const text = '10 goto 30\n20 on i gosub 30,10\n30 end\n30 print\n';
  const { program } = vosk.check(latin1(text));
  assert.deepEqual(program.lines.map((l) => [l.number, l.first, l.begin, l.end]),
    [[10, true, 0, 10], [20, true, 11, 30], [30, true, 31, 37], [30, false, 38, 46]]);
  assert.deepEqual(program.targets.map((t) => [t.value, t.names, text.slice(t.begin, t.end)]), [[30, 2, '30'], [30, 2, '30']]);
  assert.deepEqual(program.jumps.map((j) => j.target), [0, 1]);
  assert.deepEqual([program.lines[2].firstJump, program.lines[2].jumpCount], [0, 2]);
  assert.deepEqual(program.listed.map((n) => [n.value, n.names]), [[10, 0]]);
  assert.equal(`Encoding sucessful! ${program.used} bytes used.\r\n`, vosk.encode(latin1(text)).console);

  // Packed, each list one Int32Array laid out by its shape.
  const packed = vosk.check(latin1(text), { packed: true });
  const shape = vosk.format.shapes.programTarget;
  assert.ok(packed.program.targets instanceof Int32Array);
  assert.equal(packed.program.targets.length, 2 * shape.length);
  assert.equal(packed.program.targets[shape.findIndex(([name]) => name === 'names')], 2);
  assert.deepEqual(packed.diagnostics, vosk.check(latin1(text)).diagnostics);

  // Laid into the buffer of an earlier result where it has room: the same lists, in that
  // buffer; one too small or far too large gives way to a new one.
  const lists = (r) => [r.program.lines, r.program.targets, r.program.jumps].map((list) => [...list]);
  const first = vosk.check(latin1(text), { packed: true, into: null });
  assert.deepEqual(lists(first), lists(packed));
  const buffer = first.program.lines.buffer;
  const again = vosk.check(latin1(text.replace('30 print', '31 goto 10')), { packed: true, into: buffer });
  assert.equal(again.program.targets.buffer, buffer);
  assert.deepEqual(lists(again), lists(vosk.check(latin1(text.replace('30 print', '31 goto 10')), { packed: true })));
  const longer = `${text}${'40 goto 10\n'.repeat(2000)}`;
  assert.notEqual(vosk.check(latin1(longer), { packed: true, into: buffer }).program.lines.buffer, buffer);
  assert.notEqual(vosk.check(latin1('1 end\n'), { packed: true, into: new ArrayBuffer(1 << 20) }).program.lines.buffer.byteLength, 1 << 20);
  const inspected = vosk.inspectListing(latin1(text), { packed: true, into: buffer });
  assert.equal(inspected.spans.buffer, buffer);
  assert.deepEqual([...inspected.spans], [...vosk.inspectListing(latin1(text), { packed: true }).spans]);

  // A target far from its line: the model covers the whole file.
  const far = vosk.check(latin1(`1 goto 60000\n${'\n'.repeat(600000)}60000 end\n`)).program;
  assert.equal(far.targets[0].names, 1);
  assert.equal(far.lines[1].begin, 13 + 600000);
  // An image's model: records and tokens.
  const hello = examples().find((e) => e.name === 'hello');
  const image = vosk.check(hello.image).program;
  assert.deepEqual(image.lines.map((l) => l.number), vosk.inspectImage(hello.image).records.map((r) => r.lineNumber));
});

test('renumber: listings and images, and the refusals', { skip: skip || false }, () => {
  const text = (result) => Buffer.from(result.output).toString('latin1');
  let r = vosk.renumber(latin1('5 print\r\n7 gosub 5:rem\r\n5 end\n'));
  assert.equal(text(r), '10 print\r\n20 gosub 10:rem\r\n30 end\n');
  assert.equal(r.status, 0);
  assert.equal(r.message, 'Renumbered 3 lines from 10 by 10.');
  assert.deepEqual(r.lines, [{ from: 5, to: 10 }, { from: 7, to: 20 }, { from: 5, to: 30 }]);
  assert.ok(r.output instanceof Uint8Array);
  // Only digits change, each by an edit; a plus sign stays.
  assert.deepEqual(r.edits, [{ begin: 0, end: 1, text: '10' }, { begin: 9, end: 10, text: '20' },
    { begin: 17, end: 18, text: '10' }, { begin: 24, end: 25, text: '30' }]);
  assert.deepEqual(vosk.renumber(latin1('+5 print\n')).edits, [{ begin: 1, end: 2, text: '10' }]);
  r = vosk.renumber(latin1('1 goto 1'), { start: 1000, step: 1 });
  assert.equal(text(r), '1000 goto 1000');
  r = vosk.renumber(latin1('1 goto 7\n'), { keepMissing: true });
  assert.equal(text(r), '10 goto 7\n');

  for (const [bytes, options, message] of [
    [latin1('1 goto 7\n'), {}, 'Not renumbered: 1 target names no line of the program: line 1 names 7.'],
    [latin1('1 print\n2 print\n'), { start: 65535 }, 'Not renumbered: line 2, line 2 of 2, would be numbered 65545, past 65535.'],
    [latin1('1 print\n'), { step: 0 }, 'Not renumbered: the step must be 1 or more.'],
    [latin1(`1 rem ${'x'.repeat(300)}\n`), {}, 'Line 1 is too long!'],
  ]) {
    r = vosk.renumber(bytes, options);
    assert.deepEqual({ ...r, output: [...r.output] }, { output: [], status: 1, message, lines: [], edits: [] });
  }
  for (const options of [{ start: -1 }, { start: 1.5 }, { step: 65536 }, { start: '10' }]) {
    assert.throws(() => vosk.renumber(latin1('1 print\n'), options), RangeError);
  }
  // keepMissing is a boolean, or left out; 'false', 'no', {} and [] are not taken for true.
  for (const keepMissing of ['false', 'no', {}, [], 1, 0]) {
    assert.throws(() => vosk.renumber(latin1('1 goto 7\n'), { keepMissing }), TypeError, `keepMissing ${JSON.stringify(keepMissing)}`);
  }
  for (const keepMissing of [false, undefined, null]) {
    assert.equal(vosk.renumber(latin1('1 goto 7\n'), { keepMissing }).status, 1, `keepMissing ${keepMissing}`);
  }

  const autorun = examples().find((e) => e.autorun);
  r = vosk.renumber(autorun.image, { start: 1, step: 1 });
  assert.equal(r.status, 0);
  assert.equal(r.output.length, 8192);
  assert.equal(r.output[6] & 0x80, 0x80, 'the autorun flag stays');
  assert.equal(vosk.decode(r.output).console, 'Decodeing sucessful!\r\n');
  assert.deepEqual(vosk.inspectImage(r.output).records.map((record) => record.lineNumber), r.lines.map((l) => l.to));
  const hello = examples().find((e) => e.name === 'hello');
  r = vosk.renumber(truncated(hello.image, 60));
  assert.equal(r.status, 1);
  assert.equal(r.message, 'This Korvo binary file is truncated!');
});

test('salvage: the records of a damaged image, for mending it', { skip: skip || false }, () => {
  for (const { name, image } of examples()) {
    const listing = Buffer.from(vosk.decode(image).output).toString('latin1').replace(/\r\n/g, '\n');
    const damaged = Buffer.from(image);
    damaged[3] ^= 0x40;   // the checksum
    assert.equal(vosk.decode(damaged).console, 'This Korvo binary file has a bad CRC!\r\n', name);
    assert.equal(Buffer.from(vosk.salvage(damaged)).toString('latin1'), listing, name);
  }
  assert.equal(vosk.salvage(Buffer.from('not an image')).length, 0);
  assert.throws(() => vosk.salvage('BF0'), TypeError);
});

// The native binary encodes each renumbered listing to the image that renumbering the original's
// image gives; renumbering again changes nothing.
test('renumber over the examples and the corpus, against the native binary', { skip: skip || false }, async (t) => {
  const programs = [...examples(), ...corpus()];
  let compared = 0;
  for (const { name, listing } of programs) {
    const original = vosk.encode(listing);
    const options = { start: 100, step: 5, keepMissing: true };
    const renumbered = vosk.renumber(listing, options);
    if (original.status !== 0) {
      assert.equal(renumbered.status, 1, name);
      continue;
    }
    assert.equal(renumbered.status, 0, `${name}: ${renumbered.message}`);
    assert.deepEqual(vosk.renumber(renumbered.output, options).output, renumbered.output, `${name}: twice`);
    const native = await runNative('b', renumbered.output);
    const ofImage = vosk.renumber(original.output, options);
    assert.deepEqual(ofImage.lines, renumbered.lines, name);
    assert.ok(Buffer.compare(native.output, Buffer.from(ofImage.output)) === 0, `${name}: the images differ`);
    compared++;
  }
  assert.ok(compared >= 4);
  t.diagnostic(`${compared} programs renumbered both ways agree`);
});

// An input larger than a call can take is refused before it is copied, with a RangeError that
// names the size that can be handled; the module goes on as before, its memory not grown for
// it. Each runs in a module of its own, whose memory is measured.
test('inputs too large for the memory: refused, the module still usable', { skip: skip || false }, async () => {
  const module = await createVosk();
  const limits = module.format.inputLimits;
  const hello = examples().find((e) => e.name === 'hello');
  const before = module.memoryBytes();
  const ones = Buffer.from('1\n'.repeat(32 << 20));   // 64 MB
  assert.throws(() => module.inspectListing(ones), (error) => error instanceof RangeError &&
    error.message === `inspectListing: the input is ${ones.length} bytes, and at most ${limits.inspectListing} bytes can be handled`);
  assert.equal(module.memoryBytes(), before, 'the memory did not grow for the refused input');
  // A gigabyte and a tenth, more than renumbering's copy and its result can take together.
  const newlines = Buffer.alloc(1100 << 20, 10);
  assert.throws(() => module.renumber(newlines), RangeError);
  assert.equal(module.memoryBytes(), before);
  // The next calls, small and large, give their results.
  assert.equal(module.decode(hello.image).console, 'Decodeing sucessful!\r\n');
  const checked = module.check(ones);
  assert.equal(checked.kind, 'listing');
  assert.equal(checked.diagnostics.at(-1).kind, 'more');
  assert.equal(module.inspectListing(ones.subarray(0, 8 << 20)).lines.length, 4 << 20);
  // With a limit, as the page inspects, only the lines up to it are recorded: 64 MB are taken.
  const limited = module.inspectListing(ones, { limit: 512 * 1024, packed: true });
  assert.equal(limited.inspectedEnd, 512 * 1024);
  assert.equal(limited.refused, false);
  for (const call of Object.keys(limits)) assert.ok(limits[call] >= 8 << 20, `${call} takes ${limits[call]} bytes`);
  assert.ok(limits.check >= 64 << 20 && limits.renumber >= 64 << 20 && limits.decode >= 1 << 30);
});

// The inputs that take the most memory for each byte (an inspection's empty lines, each a line
// and a span), at the limit: each call gives its result (packed, as the page asks: the memory in
// the core is the same, without an object for each line). Renumbering far below its limit,
// which only a gigabyte would reach (the check of 64 MB is above).
test('inputs at the limit that take the most', { skip: skip || false }, async () => {
  const limits = (await createVosk()).format.inputLimits;
  for (const [call, bytes] of [
    ['inspectListing', Buffer.alloc(limits.inspectListing, 10)],
    ['inspectListing', Buffer.from('1\n'.repeat(limits.inspectListing >> 1))],
    ['renumber', Buffer.alloc(32 << 20, 10)],
  ]) {
    const module = await createVosk();
    assert.doesNotThrow(() => module[call](bytes, { packed: true }), `${call} of ${bytes.length} bytes`);
    assert.ok(module.memoryBytes() <= 2 ** 31);
  }
});

// Labelled listings: numbering with its rows and labels, a refusal's rows and columns, the check
// at the labelled listing's places, and the way back over the examples (listing and image),
// numbered back to the identical image.
test('number, label and the check of a labelled listing', { skip: skip || false }, () => {
  const n = vosk.number(latin1('@top:\nprint "hi"\n\ngoto @top\n'), { start: 100, step: 5 });
  assert.equal(Buffer.from(n.output).toString('latin1'), '100 print "hi"\n105 goto 100\n');
  assert.deepEqual(n.lines, [{ row: 2, number: 100 }, { row: 4, number: 105 }]);
  assert.deepEqual(n.labels, [{ name: 'top', number: 100 }]);
  const refused = vosk.number(latin1('print\n  gosub @nowhere\n'));
  assert.equal(refused.status, 1);
  assert.equal(refused.output.length, 0);
  assert.deepEqual(refused.errors.map(({ row, column }) => [row, column]), [[2, 9]]);
  assert.match(refused.message, /^Row 2, column 9: The label "@nowhere"/);
  assert.throws(() => vosk.number(latin1('print\n'), { step: 0 }), RangeError);

  const labelled = latin1('@a:\nprint\ngoto 99\ngosub @a\n');
  const checked = vosk.check(labelled, { kind: 'labelled' });
  assert.equal(checked.kind, 'labelled');
  assert.deepEqual(checked.diagnostics.map((d) => [d.kind, labelled.subarray(d.begin, d.end).toString('latin1')]),
    [['missing-target', '99']]);
  assert.deepEqual(checked.labels, [{ name: 'a', number: 10, begin: 0, end: 2, uses: 1 }]);
  assert.deepEqual(checked.labelUses, [{ begin: 24, end: 26, label: 0 }]);
  const target = checked.program.targets.find((t) => t.begin === 24);
  assert.ok(target, 'the @a is a target of the model, where it stands');

  for (const { name, listing, image } of examples()) {
    for (const [input, kind] of [[listing, 'listing'], [image, 'image']]) {
      const l = vosk.label(input, { kind });
      assert.equal(l.status, 0, `${name} ${kind}: ${l.message}`);
      const back = vosk.number(l.output);
      assert.equal(back.status, 0, back.message);
      const again = vosk.encode(back.output, { autorun: name === 'autorun' }).output;
      assert.deepEqual(Buffer.from(again), Buffer.from(image), `${name} ${kind}: the identical image`);
    }
  }
});
