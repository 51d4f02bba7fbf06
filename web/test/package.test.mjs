// The built folder as an npm package: `npm pack` makes a tarball that installs and imports
// without the network.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { examplesDir, missing, webDir } from './support.mjs';

test('npm pack makes a package that installs and imports offline', { skip: missing() || false }, (t) => {
  const work = mkdtempSync(join(tmpdir(), 'vosk-pack-test-'));
  t.after(() => rmSync(work, { recursive: true, force: true }));
  const npm = (args, cwd) => execFileSync('npm', [...args, '--offline', '--no-audit', '--no-fund', '--loglevel=error'],
    { cwd, encoding: 'utf8', env: { ...process.env, npm_config_cache: join(work, 'cache') } });
  const packed = JSON.parse(npm(['pack', '--json', '--pack-destination', work], webDir));
  const files = packed[0].files.map((f) => f.path).sort();
  assert.deepEqual(files, ['README.md', 'index.html', 'package.json', 'page.js', 'style.css', 'vosk-korvo.1',
    'vosk-korvo.mjs', 'vosk-worker.js', 'vosk.d.ts', 'vosk.mjs']);

  const project = join(work, 'project');
  execFileSync('mkdir', [project]);
  writeFileSync(join(project, 'package.json'), '{"name": "user", "private": true, "type": "module"}');
  npm(['install', join(work, packed[0].filename)], project);
  writeFileSync(join(project, 'use.mjs'), `
import { readFileSync } from 'node:fs';
import { createVosk } from 'vosk-korvo';
const vosk = await createVosk();
const result = vosk.decode(readFileSync(${JSON.stringify(join(examplesDir, 'hello.bin'))}));
const listing = new TextEncoder().encode('5 print\\n7 goto 5\\n9 goto 8\\n');
const renumbered = vosk.renumber(listing, { start: 100, step: 10, keepMissing: true });
process.stdout.write(JSON.stringify({ console: result.console, status: result.status,
  first: new TextDecoder().decode(result.output).split('\\r\\n')[0],
  check: vosk.check(listing).diagnostics.map((d) => d.kind + ' ' + d.line + ' ' + d.target),
  renumbered: new TextDecoder().decode(renumbered.output) }));
`);
  const result = JSON.parse(execFileSync(process.execPath, ['use.mjs'], { cwd: project, encoding: 'utf8' }));
  assert.deepEqual(result, { console: 'Decodeing sucessful!\r\n', status: 0,
    first: '10  rem hello, a first korvo program', check: ['missing-target 9 8'],
    renumbered: '100 print\n110 goto 100\n120 goto 8\n' });
  const installed = join(project, 'node_modules', 'vosk-korvo');
  const types = JSON.parse(readFileSync(join(installed, 'package.json'), 'utf8'));
  assert.equal(types.types, './vosk.d.ts');
  const declarations = readFileSync(join(installed, 'vosk.d.ts'), 'utf8');
  for (const name of ['check(file: Bytes, options?: CheckOptions & { packed?: boolean }): CheckResult;', 'renumber(file: Bytes, options?: RenumberOptions): RenumberResult;']) {
    assert.ok(declarations.includes(name), name);
  }
  assert.match(readFileSync(join(installed, 'README.md'), 'utf8'), /vosk\.renumber\(/);

  // The command, as npm installs it on the project's path, with nothing downloaded.
  writeFileSync(join(project, 'p.bas'), '10 goto 30\n');
  const bin = join(project, 'node_modules', '.bin', 'vosk-korvo');
  const checked = spawnSync(bin, ['check', 'p.bas'], { cwd: project, encoding: 'utf8' });
  assert.equal(checked.stdout, 'p.bas:1:9: error: There is no line 30 in the program. [missing-target]\n');
  assert.equal(checked.status, 1);
});
