// The built folder as an npm package: `npm pack` makes a tarball that installs and imports
// without the network.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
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
  assert.deepEqual(files, ['README.md', 'index.html', 'package.json', 'page.js', 'style.css', 'vosk-worker.js',
    'vosk.d.ts', 'vosk.mjs']);

  const project = join(work, 'project');
  execFileSync('mkdir', [project]);
  writeFileSync(join(project, 'package.json'), '{"name": "user", "private": true, "type": "module"}');
  npm(['install', join(work, packed[0].filename)], project);
  writeFileSync(join(project, 'use.mjs'), `
import { readFileSync } from 'node:fs';
import { createVosk } from 'vosk-korvo';
const vosk = await createVosk();
const result = vosk.decode(readFileSync(${JSON.stringify(join(examplesDir, 'hello.bin'))}));
process.stdout.write(JSON.stringify({ console: result.console, status: result.status,
  first: new TextDecoder().decode(result.output).split('\\r\\n')[0] }));
`);
  const result = JSON.parse(execFileSync(process.execPath, ['use.mjs'], { cwd: project, encoding: 'utf8' }));
  assert.deepEqual(result, { console: 'Decodeing sucessful!\r\n', status: 0,
    first: '10  rem hello, a first korvo program' });
  const types = JSON.parse(readFileSync(join(project, 'node_modules', 'vosk-korvo', 'package.json'), 'utf8'));
  assert.equal(types.types, './vosk.d.ts');
});
