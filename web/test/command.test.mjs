// The vosk-korvo command: a table of runs (each subcommand, each exit status, unreadable and
// refused files, -o -, --in-place), each with what it must print and leave behind.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { examplesDir, missing, webDir } from './support.mjs';

const command = join(webDir, 'vosk-korvo.mjs');
const skip = missing() || (!existsSync(command) && 'no vosk-korvo.mjs built') || false;

const run = (args, cwd) => {
  const r = spawnSync(process.execPath, [command, ...args], { cwd, encoding: 'latin1' });
  return { status: r.status, stdout: r.stdout, stderr: r.stderr };
};

const files = {
  'jumps.bas': '10 GOTO 30\r\n20 PRINT "A"\r\n',
  'clean.bas': '10 PRINT "A"\n20 GOTO 10\n',
  'warn.bas': '10 PRINT\n10 END\n',
  'renumber.bas': '5 GOTO 7\n7 END\n',
  'missing.bas': '5 GOTO 9\n',
  'refused.bas': '10 PRINT \x8f\n',
  'loop.lbas': '@top:\nPRINT "A"\n\nGOTO @top\n',
  'broken.lbas': '@a:\nPRINT\n  GOTO @nowhere\n@a: END\n',
  'labels.bas': '10 REM MAIN LOOP\n20 GOTO 10\n',
};

const cases = [
  { name: 'an error: file, line and column, the message and the kind; status 1', args: ['check', 'jumps.bas'], status: 1,
    stdout: 'jumps.bas:1:9: error: There is no line 30 in the program. [missing-target]\n' },
  { name: 'a clean listing and an image: nothing, status 0', args: ['check', 'clean.bas', 'hello.bin'], status: 0, stdout: '' },
  { name: 'warnings alone: status 0', args: ['check', 'warn.bas'], status: 0,
    stdout: 'warn.bas:2:1: warning: Line 10 is there already, earlier: both are stored, and a jump to 10 goes to the first. [duplicate-line]\n' },
  { name: 'an image: its program line, no column', args: ['check', 'bad.bin'], status: 1,
    stdout: 'bad.bin:10: error: There is no line 99 in the program. [missing-target]\n' },
  { name: 'a file that cannot be read: status 2, the others still checked', args: ['check', 'nothing.bas', 'jumps.bas'], status: 2,
    stderr: /^vosk-korvo: nothing\.bas: cannot be read: no such file\n$/, stdout: /missing-target/ },
  { name: 'json: the module\'s result for each file', args: ['check', '--format', 'json', 'jumps.bas'], status: 1,
    json: [{ file: 'jumps.bas', kind: 'listing', diagnostics: [{ kind: 'missing-target', severity: 'error', line: 10, begin: 8, end: 10, message: 'There is no line 30 in the program.', target: 30 }] }] },
  { name: 'renumber to standard output', args: ['renumber', 'renumber.bas', '--start', '100', '--step', '5', '-o', '-'], status: 0,
    stdout: '100 GOTO 105\n105 END\n', stderr: 'vosk-korvo: renumber.bas: Renumbered 2 lines from 100 by 5.\n' },
  { name: 'renumber to a new file', args: ['renumber', 'renumber.bas', '-o', 'out.bas'], status: 0,
    after: { 'out.bas': '10 GOTO 20\n20 END\n', 'renumber.bas': files['renumber.bas'] } },
  { name: 'renumber in place', args: ['renumber', 'renumber.bas', '--in-place', '--start=1', '--step=1'], status: 0,
    after: { 'renumber.bas': '1 GOTO 2\n2 END\n' } },
  { name: 'a refusal writes nothing, the file stays whole: status 1', args: ['renumber', 'missing.bas', '--in-place'], status: 1,
    stderr: 'vosk-korvo: missing.bas: Not renumbered: 1 target names no line of the program: line 5 names 9.\n', after: { 'missing.bas': files['missing.bas'] } },
  { name: '... and no OUT either', args: ['renumber', 'missing.bas', '-o', 'out.bas'], status: 1, absent: ['out.bas'] },
  { name: 'an OUT that cannot be written (a folder): status 2, nothing left behind', args: ['renumber', 'renumber.bas', '-o', 'sub'], status: 2,
    stderr: /^vosk-korvo: sub: cannot be written: /, after: { 'renumber.bas': files['renumber.bas'] } },
  { name: 'keep missing', args: ['renumber', 'missing.bas', '--keep-missing', '-o', '-'], status: 0, stdout: '10 GOTO 9\n' },
  { name: 'a listing the encoder refuses', args: ['renumber', 'refused.bas', '-o', '-'], status: 1,
    stderr: 'vosk-korvo: refused.bas: Line 10 has a character that cannot be stored!\n', stdout: '' },
  { name: 'renumber without a place to write', args: ['renumber', 'renumber.bas'], status: 2, stderr: /give one/ },
  { name: 'a start out of range', args: ['renumber', 'renumber.bas', '--start', '70000', '-o', '-'], status: 2, stderr: /--start must be a number from 0 to 65535/ },
  { name: 'number a labelled listing to standard output', args: ['number', 'loop.lbas'], status: 0,
    stdout: '10 PRINT "A"\n20 GOTO 10\n', stderr: 'vosk-korvo: loop.lbas: 2 lines numbered, 1 label\n' },
  { name: 'number with a start and step, to a file', args: ['number', 'loop.lbas', '--start', '100', '--step=5', '-o', 'out.bas'], status: 0,
    after: { 'out.bas': '100 PRINT "A"\n105 GOTO 100\n', 'loop.lbas': files['loop.lbas'] } },
  { name: 'number refused: each error as check prints it, nothing written', args: ['number', 'broken.lbas', '-o', 'out.bas'], status: 1,
    stderr: 'broken.lbas:3:8: error: The label "@nowhere" stands where a line number goes, but no row defines it ("@nowhere:" at a row\'s start). [label]\n'
      + 'broken.lbas:4:1: error: The label "@a" is defined a second time; the first, at row 1, column 1, is the one jumps go to. [label]\n',
    absent: ['out.bas'] },
  { name: 'check of a labelled listing: its rows and columns', args: ['check', 'broken.lbas'], status: 1,
    stdout: /^broken\.lbas:3:8: error: The label "@nowhere" .*\[label\]\nbroken\.lbas:4:1: error: .*\[label\]\n$/ },
  { name: 'check of a clean labelled listing', args: ['check', 'loop.lbas'], status: 0, stdout: '' },
  { name: 'label: the way back', args: ['label', 'labels.bas'], status: 0,
    stdout: '@main_loop:\nREM MAIN LOOP\nGOTO @main_loop\n', stderr: 'vosk-korvo: labels.bas: 1 label, 1 named from a remark\n' },
  { name: 'label with a start and a step, to a file', args: ['label', 'labels.bas', '--start', '10', '--step', '5', '-o', 'out.lbas'], status: 0,
    after: { 'out.lbas': '@main_loop:\nREM MAIN LOOP\n20 GOTO @main_loop\n' } },
  { name: 'label an image: its lines as the decoder writes them, one blank behind a number', args: ['label', 'bad.bin', '-o', '-'], status: 0, stdout: 'goto 99\n' },
  { name: 'label refused: nothing written', args: ['label', 'warn.bas', '-o', 'out.lbas'], status: 1,
    stderr: /^vosk-korvo: warn\.bas: The line 10 \(row 2\) is not above the line 10 \(row 1\) before it/, absent: ['out.lbas'] },
  { name: 'a step of 0', args: ['number', 'loop.lbas', '--step', '0'], status: 2, stderr: /--step must be a number from 1 to 65535/ },
  { name: 'an unknown command', args: ['frob'], status: 2, stderr: /unknown command frob/ },
  { name: 'an unknown option', args: ['check', '--fast', 'clean.bas'], status: 2, stderr: /unknown option --fast/ },
  { name: 'help', args: ['--help'], status: 0, stdout: /^Usage:\n {2}vosk-korvo check FILE/ },
  { name: 'version', args: ['--version'], status: 0, stdout: /^vosk-korvo \d+\.\d+\.\d+\n$/ },
];

const matches = (actual, expected, what) => {
  if (expected === undefined) return;
  if (expected instanceof RegExp) assert.match(actual, expected, what);
  else assert.equal(actual, expected, what);
};

test('vosk-korvo: each subcommand, status and file left behind', { skip }, async (t) => {
  // An image of a jump to no line, made once by the module.
  const image = spawnSync(process.execPath, ['--input-type=module', '-e', `
    import { createVosk } from ${JSON.stringify(join(webDir, 'vosk.mjs'))};
    const vosk = await createVosk();
    process.stdout.write(Buffer.from(vosk.encode(Buffer.from('10 GOTO 99\\n')).output).toString('base64'));`], { encoding: 'utf8' });
  const badImage = Buffer.from(image.stdout, 'base64');
  for (const c of cases) {
    await t.test(c.name, () => {
      const dir = mkdtempSync(join(tmpdir(), 'vosk-korvo-'));
      try {
        for (const [name, text] of Object.entries(files)) writeFileSync(join(dir, name), Buffer.from(text, 'latin1'));
        writeFileSync(join(dir, 'hello.bin'), readFileSync(join(examplesDir, 'hello.bin')));
        mkdirSync(join(dir, 'sub'));
        writeFileSync(join(dir, 'bad.bin'), badImage);
        const r = run(c.args, dir);
        assert.equal(r.status, c.status, `${r.stdout}${r.stderr}`);
        matches(r.stdout, c.stdout, 'stdout');
        matches(r.stderr, c.stderr, 'stderr');
        if (c.json) assert.deepEqual(JSON.parse(r.stdout), c.json);
        for (const [name, text] of Object.entries(c.after ?? {})) assert.equal(readFileSync(join(dir, name), 'latin1'), text, name);
        for (const name of c.absent ?? []) assert.ok(!existsSync(join(dir, name)), name);
        // Nothing half-written is left beside the files.
        assert.deepEqual(readdirSync(dir).filter((f) => f.startsWith('.')), []);
      } finally {
        rmSync(dir, { recursive: true, force: true });
      }
    });
  }
});

test('vosk-korvo renumber --in-place keeps the file\'s permissions, and a file it cannot replace stays as it was', { skip }, () => {
  const dir = mkdtempSync(join(tmpdir(), 'vosk-korvo-'));
  try {
    const file = join(dir, 'p.bas');
    writeFileSync(file, '5 GOTO 5\n');
    chmodSync(file, 0o640);
    assert.equal(run(['renumber', file, '--in-place']).status, 0);
    assert.equal(readFileSync(file, 'latin1'), '10 GOTO 10\n');
    assert.equal(statSync(file).mode & 0o777, 0o640);
    if (process.getuid && process.getuid() !== 0) {
      chmodSync(dir, 0o500);
      const r = run(['renumber', file, '--in-place', '--start', '7']);
      chmodSync(dir, 0o700);
      assert.equal(r.status, 2);
      assert.match(r.stderr, /cannot be written/);
      assert.equal(readFileSync(file, 'latin1'), '10 GOTO 10\n');
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
