// vosk-korvo: the module's check and renumbering at a prompt and in CI, and its language server.
//   vosk-korvo check FILE... [--format text|json]
//   vosk-korvo renumber FILE [--start N] [--step N] [--keep-missing] (-o OUT | -o - | --in-place)
//   vosk-korvo number FILE [--start N] [--step N] [-o OUT]
//   vosk-korvo label FILE [--start N] [--step N] [-o OUT]
//   vosk-korvo lsp --stdio
// Exit status: 0 done (no error found); 1 an error found, or a renumbering, numbering or
// labelling refused; 2 a file that cannot be read or written, or a command line that is not
// understood.
import { closeSync, fchmodSync, fsyncSync, openSync, readFileSync, renameSync, rmSync, statSync, writeSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';
import { setFlagsFromString } from 'node:v8';

import { createVosk } from './vosk.mjs';
import { isLabelled, labelWords, linesOf, plural, severityWord } from './words.mjs';

// The package's version, put in when the command is bundled.
const VERSION = VOSK_VERSION; // eslint-disable-line no-undef

const USAGE = `Usage:
  vosk-korvo check FILE... [--format text|json]
  vosk-korvo renumber FILE [--start N] [--step N] [--keep-missing] (-o OUT | -o - | --in-place)
  vosk-korvo number FILE [--start N] [--step N] [-o OUT]
  vosk-korvo label FILE [--start N] [--step N] [-o OUT]
  vosk-korvo lsp --stdio
  vosk-korvo --help | --version

check      tells what would go wrong or change without a word when each FILE (a listing or an
           image, told apart by its first bytes) is converted, one line each:
             FILE:LINE:COLUMN: error|warning|note: MESSAGE [KIND]
           LINE and COLUMN (from 1, COLUMN in bytes) are where it begins in a listing; for an
           image, LINE is the program's line number and there is no COLUMN. --format json
           prints the module's result for each file. Exit status 1 where any file has an error.
           A FILE named *.lbas is a labelled listing: its label errors come first, then what
           its numbered listing gives, at the labelled listing's rows and columns.
renumber   numbers the lines anew from --start (10) by --step (10) and changes every jump to
           match; --keep-missing leaves a jump to no line as it is. The file goes to OUT, to
           standard output with -o -, or back over FILE with --in-place (through a new file and
           a rename, so that FILE is whole whatever happens). A refusal writes nothing: status 1.
number     numbers a labelled listing (lines without numbers, @name: labels, @name where a
           jump needs a line number): each line without a number gets the last one's and
           --step (the first --start). The numbered listing goes to OUT, or to standard output
           without -o. A refusal prints each error as check does, writes nothing: status 1.
label      the way back: a listing or an image as a labelled listing that numbers back to it
           with the same --start and --step; to OUT, or to standard output without -o.
lsp        the language server for editors, over standard input and output.

Exit status: 0 done; 1 an error found or a renumbering, numbering or labelling refused; 2 a
file that cannot be read or written, or a command line that is not understood.`;

class UsageError extends Error {}

const fail = (message) => { throw new UsageError(message); };

// The options of a subcommand: `--name value`, `--name=value`, flags; the rest are files.
function parse(args, { values = [], flags = [] }) {
  const options = {};
  const files = [];
  for (let i = 0; i < args.length; i++) {
    const arg = args[i];
    if (arg === '--') { files.push(...args.slice(i + 1)); break; }
    if (arg === '-' || !arg.startsWith('-')) { files.push(arg); continue; }
    const [name, inline] = arg.split(/=(.*)/s);
    if (flags.includes(name) && inline === undefined) { options[name] = true; continue; }
    if (!values.includes(name)) fail(`unknown option ${name}`);
    const value = inline ?? args[++i];
    if (value === undefined) fail(`${name} needs a value`);
    options[name] = value;
  }
  return { options, files };
}

const readable = (file) => {
  try {
    return readFileSync(file);
  } catch (error) {
    throw Object.assign(new Error(`${file}: cannot be read: ${error.code === 'ENOENT' ? 'no such file' : error.message}`), { status: 2 });
  }
};

function check(vosk, args, out) {
  const { options, files } = parse(args, { values: ['--format'] });
  const format = options['--format'] ?? 'text';
  if (format !== 'text' && format !== 'json') fail('--format is text or json');
  if (files.length === 0) fail('check needs a FILE');
  let status = 0;
  const results = [];
  for (const file of files) {
    let bytes;
    try {
      bytes = readable(file);
    } catch (error) {
      process.stderr.write(`vosk-korvo: ${error.message}\n`);
      status = 2;
      continue;
    }
    const { kind, diagnostics } = vosk.check(bytes, isLabelled(file) ? { kind: 'labelled' } : undefined);
    if (diagnostics.some((d) => d.severity === 'error') && status === 0) status = 1;
    if (format === 'json') { results.push({ file, kind, diagnostics }); continue; }
    const lines = kind !== 'image' ? linesOf(bytes) : null;
    for (const d of diagnostics) {
      let where = file;
      if (lines) {
        const { line, column } = lines.place(d.begin);
        where += `:${line}:${column}`;
      } else if (d.line >= 0) {
        where += `:${d.line}`;
      }
      out(`${where}: ${severityWord(d.severity)}: ${d.message} [${d.kind}]\n`);
    }
  }
  if (format === 'json') out(`${JSON.stringify(results, null, 2)}\n`);
  return status;
}

const number = (options, name, fallback) => {
  const text = options[name];
  if (text === undefined) return fallback;
  if (!/^\d+$/.test(text) || Number(text) > 65535) fail(`${name} must be a number from 0 to 65535`);
  return Number(text);
};

// Writes `bytes` to `file` through a new file beside it and a rename: the old file stays whole
// until the new one is complete on the disk, and the new one has the old one's permissions.
function replaceFile(file, bytes) {
  const temporary = join(dirname(file), `.${basename(file)}.vosk-${process.pid}`);
  let mode = null;
  try {
    mode = statSync(file).mode & 0o7777;
  } catch {
    // a new file: the usual permissions
  }
  try {
    const fd = openSync(temporary, 'wx');
    try {
      if (mode !== null) fchmodSync(fd, mode);
      writeSync(fd, bytes);
      fsyncSync(fd);
    } finally {
      closeSync(fd);
    }
    renameSync(temporary, file);
  } catch (error) {
    rmSync(temporary, { force: true });
    throw Object.assign(new Error(`${file}: cannot be written: ${error.message}`), { status: 2 });
  }
}

function renumber(vosk, args, out) {
  const { options, files } = parse(args, { values: ['--start', '--step', '-o'], flags: ['--keep-missing', '--in-place'] });
  if (files.length !== 1) fail('renumber takes one FILE');
  const [file] = files;
  const output = options['-o'];
  if ((output === undefined) === !options['--in-place']) fail('renumber writes to -o OUT, -o - or --in-place: give one');
  const start = number(options, '--start', 10);
  const step = number(options, '--step', 10);
  const bytes = readable(file);
  const result = vosk.renumber(bytes, { start, step, keepMissing: Boolean(options['--keep-missing']) });
  if (result.status !== 0) {
    process.stderr.write(`vosk-korvo: ${file}: ${result.message}\n`);
    return 1;
  }
  writeResult({ '-o': options['--in-place'] ? file : output }, result.output, out);
  process.stderr.write(`vosk-korvo: ${file}: ${result.message}\n`);
  return 0;
}

// The output of renumber, number and label: to OUT through a new file and a rename, or to
// standard output (-o -, or, for number and label, no -o).
function writeResult(options, bytes, out) {
  const output = options['-o'];
  if (output === undefined || output === '-') out(bytes);
  else replaceFile(output, bytes);
}

// What number and label are given: one FILE, a start and a step (not 0), and -o.
function numbering(command, args) {
  const { options, files } = parse(args, { values: ['--start', '--step', '-o'] });
  if (files.length !== 1) fail(`${command} takes one FILE`);
  const start = number(options, '--start', 10);
  const step = number(options, '--step', 10);
  if (step === 0) fail('--step must be a number from 1 to 65535');
  return { options, file: files[0], start, step };
}

function numberCommand(vosk, args, out) {
  const { options, file, start, step } = numbering('number', args);
  const result = vosk.number(readable(file), { start, step });
  if (result.status !== 0) {
    for (const e of result.errors) process.stderr.write(`${file}:${e.row}:${e.column}: error: ${e.message} [label]\n`);
    return 1;
  }
  writeResult(options, result.output, out);
  process.stderr.write(`vosk-korvo: ${file}: ${plural(result.lines.length, 'line')} numbered, ${plural(result.labels.length, 'label')}\n`);
  return 0;
}

function labelCommand(vosk, args, out) {
  const { options, file, start, step } = numbering('label', args);
  const result = vosk.label(readable(file), { start, step });
  if (result.status !== 0) {
    process.stderr.write(`vosk-korvo: ${file}: ${result.message}\n`);
    return 1;
  }
  writeResult(options, result.output, out);
  process.stderr.write(`vosk-korvo: ${file}: ${labelWords(result)}\n`);
  return 0;
}

const COMMANDS = { check, renumber, number: numberCommand, label: labelCommand };

async function main(argv) {
  const [command, ...args] = argv;
  const chunks = [];
  const out = (text) => chunks.push(typeof text === 'string' ? Buffer.from(text, 'utf8') : Buffer.from(text));
  try {
    if (command === '--help' || command === '-h' || command === 'help') {
      process.stdout.write(`${USAGE}\n`);
      return 0;
    }
    if (command === '--version') {
      process.stdout.write(`vosk-korvo ${VERSION}\n`);
      return 0;
    }
    if (command === 'lsp') {
      if (args.length !== 1 || args[0] !== '--stdio') fail('lsp takes --stdio');
      // The server stays for as long as the editor does and answers in bursts of a few ms, which
      // the first compilers do well; the optimizing ones would add a few MB of their own to what
      // it keeps, for little it would notice. Set before the module is compiled.
      setFlagsFromString('--no-opt');
      setFlagsFromString('--liftoff-only');
      const [{ serve }, vosk] = await Promise.all([import('./server.mjs'), createVosk()]);
      serve(vosk);
      return null;   // runs until the client ends it
    }
    if (!Object.hasOwn(COMMANDS, command ?? '')) fail(command === undefined ? 'a command is needed' : `unknown command ${command}`);
    return COMMANDS[command](await createVosk(), args, out);
  } catch (error) {
    if (error instanceof UsageError) {
      process.stderr.write(`vosk-korvo: ${error.message}\n${USAGE.split('\n\n')[0]}\n`);
      return 2;
    }
    if (error.status) {
      process.stderr.write(`vosk-korvo: ${error.message}\n`);
      return error.status;
    }
    throw error;
  } finally {
    // Standard output goes in one write, which a closed pipe cannot tear in the middle.
    if (chunks.length > 0) writeOut(Buffer.concat(chunks));
  }
}

function writeOut(buffer) {
  let at = 0;
  while (at < buffer.length) {
    try {
      at += writeSync(1, buffer, at, buffer.length - at);
    } catch (error) {
      if (error.code === 'EAGAIN') continue;
      if (error.code === 'EPIPE') return;
      throw error;
    }
  }
}

const status = await main(process.argv.slice(2));
if (status !== null) process.exitCode = status;
