// The language server through real clients that no one here wrote: Neovim's built-in LSP client,
// headless, and Emacs's eglot, in batch (Debian's neovim, emacs-nox and elpa-eglot). Each opens
// `10 goto 30` as Latin-1, gets the missing-target diagnostic where it stands, loses it once
// `30 end` is added, goes from the 30 to line 30, and lists the jump among its references; and
// on a labelled listing, the label error, a label's definition and references, and its renaming.
// The scripts are in editors/, with what each client's share (common.lua, common.el).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { missing, webDir } from './support.mjs';

const here = join(dirname(fileURLToPath(import.meta.url)), 'editors');
const server = join(webDir, 'vosk-korvo.mjs');
const has = (program) => spawnSync('sh', ['-c', `command -v ${program}`]).status === 0;
const serverMissing = missing() || (!existsSync(server) && 'no vosk-korvo.mjs built');

function withListing(run, name = 'jumps.bas', text = '10 goto 30\n20 print "a"\n') {
  const dir = mkdtempSync(join(tmpdir(), 'vosk-editor-'));
  try {
    const listing = join(dir, name);
    writeFileSync(listing, text);
    return run(dir, listing);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// A script of Neovim's (headless) or Emacs's (in batch) run on a listing (`listing`: its name and
// text, as withListing takes them): the lines it reports of what its client got.
function runNeovim(script, ...listing) {
  return withListing((dir, file) => {
    const results = join(dir, 'results');
    const r = spawnSync('nvim', ['--headless', '--clean', '-c', `luafile ${join(here, script)}`], {
      env: { ...process.env, VOSK_KORVO: server, VOSK_LISTING: file, VOSK_RESULTS: results }, timeout: 120000, encoding: 'utf8',
    });
    assert.equal(r.status, 0, r.stderr);
    return readFileSync(results, 'utf8').trim().split('\n');
  }, ...listing);
}
function runEglot(script, ...listing) {
  return withListing((dir, file) => {
    const r = spawnSync('emacs', ['--batch', '-Q', '-l', join(here, script)], {
      cwd: dir, env: { ...process.env, VOSK_KORVO: server, VOSK_LISTING: file, HOME: dir }, timeout: 120000, encoding: 'utf8',
    });
    assert.equal(r.status, 0, r.stderr);
    return r.stdout.trim().split('\n');
  }, ...listing);
}

const nvimMissing = () => (has('nvim') ? '' : 'Neovim is not installed (apt-get install neovim)');
const eglotMissing = () => {
  if (!has('emacs')) return 'Emacs is not installed (apt-get install emacs-nox elpa-eglot)';
  if (spawnSync('sh', ['-c', 'ls -d /usr/share/emacs/site-lisp/elpa/eglot-*']).status !== 0) {
    return 'eglot is not installed (apt-get install elpa-eglot)';
  }
  return '';
};

test('Neovim\'s LSP client', { skip: serverMissing || nvimMissing() || false }, (t) => {
  const lines = runNeovim('nvim.lua');
  t.diagnostic(lines.join(' | '));
  assert.deepEqual(lines, ['diagnostic 1:9 missing-target There is no line 30 in the program.', 'diagnostics none',
    'definition 3 30 end', 'reference 1:9']);
});

test('Emacs\'s eglot', { skip: serverMissing || eglotMissing() || false }, (t) => {
  const lines = runEglot('eglot.el');
  t.diagnostic(lines.join(' | '));
  // eglot asks for the references with the line itself among them.
  assert.deepEqual(lines, ['diagnostic 1:9 vosk [missing-target]: There is no line 30 in the program.', 'diagnostics none',
    'definition 3 30 end', 'reference 3:1', 'reference 1:9']);
});

// A labelled listing: the label error, definition and references of a label, and renaming it.
const labelled = ['loop.lbas', '@top:\nprint "a"\ngoto @top\ngosub @nowhere\n'];

test('Neovim\'s LSP client on a labelled listing', { skip: serverMissing || nvimMissing() || false }, (t) => {
  const lines = runNeovim('nvim-labels.lua', ...labelled);
  t.diagnostic(lines.join(' | '));
  assert.deepEqual(lines, ['diagnostic 4:7 label', 'definition 1 @top:', 'reference 3:6',
    'renamed @start: / print "a" / goto @start']);
});

test('Emacs\'s eglot on a labelled listing', { skip: serverMissing || eglotMissing() || false }, (t) => {
  const lines = runEglot('eglot-labels.el', ...labelled);
  t.diagnostic(lines.join(' | '));
  assert.deepEqual(lines, ['diagnostic 4:7', 'definition 1 @top:', 'reference 1:1', 'reference 3:6',
    'renamed @start: / print "a" / goto @start']);
});
