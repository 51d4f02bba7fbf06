// The page in Debian's Chromium, driven as a person would: files chosen and dropped, the
// listing edited, results downloaded; every download compared with the native binary's output.
// Screenshots of each view go to build/screenshots/ for review.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, truncateSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { basename, join } from 'node:path';
import { pathToFileURL } from 'node:url';

import { browserMissing, launch, launchBrowser, serve, watchConsole } from './browser.mjs';
import { examples, examplesDir, missing, root, runNative, webDir, workDir } from './support.mjs';

const skip = missing({ native: true }) || (await browserMissing()) || false;
const shots = join(root, 'build', 'screenshots');
const fileUrl = pathToFileURL(join(webDir, 'index.html')).href;
const axePath = skip ? '' : createRequire(import.meta.url).resolve('axe-core/axe.min.js');

let chromium;  // a persistent context: downloads, file://
let browser;   // for contexts of other sizes and colour schemes
let server;

// The message as the page shows it: the command line's text, its line ends as lines.
const shownMessage = (console) => console.replace(/\r\n/g, '\n').replace(/\n$/, '');

async function openPage(context, url) {
  const page = await context.newPage();
  const problems = watchConsole(page);
  await page.goto(url);
  await page.waitForSelector('body[data-ready]', { timeout: 20000 });
  await page.waitForFunction(() => Number(document.body.dataset.results || 0) > 0);
  return { page, problems };
}

// The editor's text, and the text of its selection.
const editorText = (page) => page.evaluate(() => window.voskPage.view.state.doc.toString());
const selectedText = (page) => page.evaluate(() => {
  const { state } = window.voskPage.view;
  return state.sliceDoc(state.selection.main.from, state.selection.main.to);
});
// Waits for a result after `count`.
const resultAfter = (page, count) => page.waitForFunction((n) => Number(document.body.dataset.results || 0) > n, count, { timeout: 60000 });
// The listing as "Download listing" gives it.
async function downloadListing(page) {
  const [file] = await Promise.all([page.waitForEvent('download'), page.click('#download-listing')]);
  return { name: file.suggestedFilename(), bytes: readFileSync(await file.path()) };
}

const results = async (page) => Number((await page.getAttribute('body', 'data-results')) || 0);

// Chooses a file (a path, or { name, mimeType, buffer }) and waits for its result: one shown
// for that file by name, not a result of the file before it that was still on its way.
async function choose(page, file) {
  const count = await results(page);
  const name = typeof file === 'string' ? basename(file) : file.name;
  await page.setInputFiles('#file', file);
  await page.waitForFunction(([n, prefix]) => Number(document.body.dataset.results || 0) > n &&
    document.getElementById('file-line').textContent.startsWith(prefix),
  [count, `${name}: `], { timeout: 60000 });
}

// The byte view draws the bytes of a row as runs (one element for each run of bytes of a kind),
// every byte as wide as the next: the point in the middle of the byte at `offset` (its row in
// sight), and the bytes it marks (the caret's record).
const bytePoint = (page, offset) => page.evaluate((at) => {
  const width = (run) => run.textContent.split(' ').length;
  const cell = document.querySelector(`#bytes .bhex[data-at="${at - (at % 16)}"]`);
  const run = [...cell.children].find((r) => Number(r.dataset.at) <= at && at < Number(r.dataset.at) + width(r));
  const box = run.getBoundingClientRect();
  const unit = box.width / (2.5 * width(run) - 0.5);
  return { x: box.left + (at - Number(run.dataset.at)) * 2.5 * unit + unit, y: box.top + box.height / 2 };
}, offset);
const markedBytes = (page) => page.$$eval('#bytes .marked',
  (runs) => runs.flatMap((r) => r.textContent.split(' ').map((_, k) => Number(r.dataset.at) + k)));

async function download(page) {
  assert.equal(await page.isVisible('#download'), true, 'a download is offered');
  const [file] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
  return { name: file.suggestedFilename(), bytes: readFileSync(await file.path()) };
}

async function noDownload(page) {
  assert.equal(await page.isVisible('#download'), false, 'no download is offered');
  assert.equal(await page.getAttribute('#download', 'href'), null);
}

async function checkAccessibility(page, label) {
  await page.addScriptTag({ path: axePath });
  const violations = await page.evaluate(async () => {
    // No preload: it would fetch the style sheets again, which file:// refuses.
    const found = await window.axe.run(document, { resultTypes: ['violations'], preload: false });
    return found.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.length,
      target: v.nodes.slice(0, 3).map((n) => n.target.join(' ')) }));
  });
  const serious = violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
  assert.deepEqual(serious, [], `${label}: accessibility findings ${JSON.stringify(serious)}`);
}

// The module the page is built with, under node: what the page's check and renumbering must give.
let pageModule = null;
const moduleOfPage = async () => {
  pageModule ??= await (await import(pathToFileURL(join(webDir, 'vosk.mjs')).href)).createVosk();
  return pageModule;
};
// Waits until the list of the check shows what the module's check of `text` (the editor's text)
// gives, in order: kind, line and message.
const checksShown = (page, vosk, text) => page.waitForFunction((want) => JSON.stringify([...document.querySelectorAll('#diagnostics button.diagnostic')]
  .map((b) => [b.querySelector('.d-kind').textContent, b.querySelector('.d-line').textContent, b.querySelector('.d-message').textContent])) === want,
JSON.stringify(vosk.check(Buffer.from(text, 'latin1')).diagnostics.map((d) => [d.kind.replace(/-/g, ' '), `line ${d.line}`, d.message])), { timeout: 20000 });

// Chooses a file in place of the editor's text, the edits given up if the page asks (a result
// of the text before, still on its way, is not the file's): whether it asked.
async function chooseOver(page, file) {
  const count = await results(page);
  const name = typeof file === 'string' ? basename(file) : file.name;
  const chosen = choose(page, file);
  const asked = await page.waitForFunction(([n, prefix]) => (document.getElementById('ask').open ? 'asked'
    : Number(document.body.dataset.results || 0) > n && document.getElementById('file-line').textContent.startsWith(prefix)
      ? 'shown' : null), [count, `${name}: `], { timeout: 60000 });
  const wasAsked = (await asked.jsonValue()) === 'asked';
  if (wasAsked) await page.click('#ask-yes');
  await chosen;
  return wasAsked;
}

const tooLong = Buffer.from(`10 PRINT "FINE"\r\n20 REM ${'X'.repeat(260)}\r\n30 END\r\n`, 'latin1');
const unstorable = Buffer.from('10 PRINT "A"\r\n20 PRINT "\x89"\r\n30 END\r\n', 'latin1');

describe('the page', { skip }, () => {
  before(async () => {
    chromium = await launch();
    browser = await launchBrowser();
    server = await serve(webDir);
    mkdirSync(shots, { recursive: true });
  });
  after(async () => {
    await chromium?.close();
    await browser?.close();
    await server?.close();
  });

  test('every example both ways from file://: the downloads are the native output', async () => {
    // A page for each example: this Chromium drops one download of a tab that makes more than
    // ten within a few seconds.
    for (const { name, listing, image, autorun } of examples()) {
      const { page, problems } = await openPage(chromium.context, fileUrl);
      // Image to listing.
      await choose(page, join(examplesDir, `${name}.bin`));
      const decoded = await runNative('t', image);
      assert.equal(await page.textContent('#message'), shownMessage(decoded.console), `${name}.bin`);
      const bas = await download(page);
      assert.equal(bas.name, `${name}.bas`);
      assert.deepEqual(bas.bytes, decoded.output, `${name}.bin decodes as the native binary decodes it`);
      // Ctrl+S in the editor saves an opened image's listing too, as the command line writes it.
      await page.click('.cm-content');
      const [saved] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Control+s')]);
      assert.equal(saved.suggestedFilename(), `${name}.bas`);
      assert.deepEqual(readFileSync(await saved.path()), decoded.output, `${name}.bin: Ctrl+S`);
      // Listing to image, with the autorun switch where the example has it: a listing opens
      // with it off, as the command line's b without /A.
      await choose(page, join(examplesDir, `${name}.bas`));
      assert.equal(await page.isChecked('#autorun'), false);
      if (autorun) {
        const count = await results(page);
        await page.setChecked('#autorun', true);
        await resultAfter(page, count);
      }
      const encoded = await runNative('b', listing, autorun);
      assert.equal(await page.textContent('#message'), shownMessage(encoded.console), `${name}.bas`);
      const bin = await download(page);
      assert.equal(bin.name, `${name}.bin`);
      assert.deepEqual(bin.bytes, encoded.output, `${name}.bas encodes as the native binary encodes it`);
      assert.deepEqual(bin.bytes, image);
      assert.deepEqual(problems, [], name);
      await page.close();
    }
  });

  test('from a server on 127.0.0.1, and the module in a Web Worker and on the page', async () => {
    const { page, problems } = await openPage(chromium.context, server.url);
    await choose(page, join(examplesDir, 'hello.bin'));
    const native = await runNative('t', readFileSync(join(examplesDir, 'hello.bin')));
    assert.deepEqual((await download(page)).bytes, native.output);

    const hello = [...readFileSync(join(examplesDir, 'hello.bas'))];
    const fromModule = await page.evaluate(async (bytes) => {
      const listing = new Uint8Array(bytes);
      const base = location.href.replace(/[^/]*$/, '');
      const source = `import { createVosk } from '${base}vosk.mjs';
        const vosk = await createVosk();
        self.onmessage = (e) => { const r = vosk.encode(e.data); postMessage({ ...r, output: [...r.output] }); };
        postMessage('ready');`;
      const worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })), { type: 'module' });
      const inWorker = await new Promise((resolve, reject) => {
        worker.onerror = (e) => reject(new Error(e.message));
        worker.onmessage = (e) => {
          if (e.data === 'ready') worker.postMessage(listing);
          else resolve(e.data);
        };
      });
      worker.terminate();
      const { createVosk } = await import(`${base}vosk.mjs`);
      const onPage = (await createVosk()).encode(listing);
      return { inWorker, onPage: { ...onPage, output: [...onPage.output] } };
    }, hello);
    const encoded = await runNative('b', Buffer.from(hello));
    for (const result of [fromModule.inWorker, fromModule.onPage]) {
      assert.equal(result.console, encoded.console);
      assert.equal(result.status, 0);
      assert.deepEqual(Buffer.from(result.output), encoded.output);
    }
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a refused listing shows the message, marks the line and offers no download', async () => {
    const { page, problems } = await openPage(chromium.context, fileUrl);
    for (const [listing, number, mark] of [[tooLong, 20, '.cm-refused'], [unstorable, 20, '.k-unstorable']]) {
      await choose(page, { name: 'refused.bas', mimeType: 'text/plain', buffer: listing });
      const native = await runNative('b', listing);
      assert.equal(native.status, 1);
      assert.equal(await page.textContent('#message'), shownMessage(native.console));
      assert.match(await page.textContent('.cm-refused'), new RegExp(`^${number} `));
      assert.equal(await page.isVisible(mark), true);
      assert.match(await page.textContent('#headline'), new RegExp(`Line ${number} `));
      assert.match(await page.textContent('#show-line'), new RegExp(`line ${number}\\b`));
      // The refusal is a diagnostic, in the gutter and under the text.
      assert.equal(await page.isVisible('.cm-lint-marker-error'), true);
      assert.equal(await page.isVisible('.cm-lintRange-error'), true);
      await noDownload(page);
      // The listing itself can still be saved, as it came.
      assert.deepEqual((await downloadListing(page)).bytes, listing);
      await page.click('#show-line');
      assert.match(await selectedText(page), new RegExp(`^${number} `));
    }
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('the check as you type: a missing target and a duplicate line in the editor and in the list, which jumps to each; none for a clean listing', async () => {
    const { page, problems } = await openPage(chromium.context, fileUrl);
    const vosk = await moduleOfPage();
    await page.click('.cm-content');
    let text = '10 PRINT "HI"\n20 GOTO 999\n30 GOSUB 10\n20 END\n';
    await page.keyboard.type(text, { delay: 5 });
    await checksShown(page, vosk, text);
    // In the editor as the module gives them: the bytes each is about, its severity.
    const lint = await page.evaluate(() => window.voskPage.diagnostics());
    const expected = vosk.check(Buffer.from(text, 'latin1')).diagnostics;
    assert.deepEqual(expected.map((d) => d.kind), ['missing-target', 'duplicate-line', 'out-of-order']);
    assert.deepEqual(lint.map((d) => [d.from, d.to, d.severity, d.message]).sort(),
      expected.map((d) => [d.begin, d.end, d.severity, d.message]).sort());
    assert.equal(await page.textContent('.cm-lintRange-error'), '999');
    assert.equal(await page.isVisible('.cm-lint-marker-error'), true);
    assert.equal(await page.isVisible('.cm-lint-marker-warning'), true);
    assert.equal(await page.textContent('#diagnostics h3'), 'Check: 1 error, 2 warnings');
    // An entry of the list puts the caret on its bytes.
    await page.click('#diagnostics button.diagnostic >> nth=0');
    assert.equal(await selectedText(page), '999');
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('cm-content')), true);
    // Fixed: the target typed over, the duplicate renamed; the list says nothing is found.
    await page.keyboard.type('30');
    text = text.replace('999', '30');
    await checksShown(page, vosk, text);
    await page.keyboard.press('Control+End');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Home');
    await page.keyboard.press('Shift+End');
    await page.keyboard.type('40 END');
    text = text.replace(/20 END\n$/, '40 END\n');
    await checksShown(page, vosk, text);
    assert.equal(await editorText(page), text);
    assert.match(await page.textContent('#diagnostics .diagnostics-summary'), /^Nothing found/);
    assert.equal(await page.locator('#editor .cm-lint-marker').count(), 0);
    // A clean listing opened (the edits given up when asked): none.
    await chooseOver(page, join(examplesDir, 'hello.bas'));
    assert.deepEqual(vosk.check(readFileSync(join(examplesDir, 'hello.bas'))).diagnostics, []);
    await checksShown(page, vosk, readFileSync(join(examplesDir, 'hello.bas')).toString('latin1').replace(/\r\n/g, '\n'));
    assert.equal(await page.locator('#editor .cm-lint-marker').count(), 0);

    // Far down a long listing: the entry brings its line into sight.
    const long = Array.from({ length: 400 }, (_, i) => `${(i + 1) * 10} ${i === 390 ? 'GOTO 5' : 'PRINT'}`).join('\r\n');
    await choose(page, { name: 'long.bas', mimeType: 'text/plain', buffer: Buffer.from(`${long}\r\n`) });
    await page.waitForFunction(() => document.querySelectorAll('#diagnostics button.diagnostic').length === 1);
    await page.click('#diagnostics button.diagnostic');
    assert.equal(await selectedText(page), '5');
    await page.waitForTimeout(100);
    const inSight = await page.evaluate(() => {
      const { view } = window.voskPage;
      const box = view.scrollDOM.getBoundingClientRect();
      const at = view.coordsAtPos(view.state.selection.main.from);
      return at !== null && at.top >= box.top && at.bottom <= box.bottom;
    });
    assert.equal(inSight, true, 'the line of the entry is in sight');

    // A refused listing: one diagnostic for the refusal, the character it cannot store named.
    for (const [listing, named] of [[unstorable, /^Line 20: byte 89 cannot be stored in an image\. /], [tooLong, /^Line 20 is too long: /]]) {
      await choose(page, { name: 'refused.bas', mimeType: 'text/plain', buffer: listing });
      const native = await runNative('b', listing);
      const shown = await page.evaluate(() => window.voskPage.diagnostics());
      assert.equal(shown.length, 1, 'one diagnostic for the refusal');
      assert.equal(shown[0].severity, 'error');
      assert.match(shown[0].message, named);
      assert.ok(shown[0].message.endsWith(shownMessage(native.console)), shown[0].message);
      assert.equal(await page.locator('#diagnostics button.diagnostic').count(), 1);
      assert.equal(await page.textContent('#diagnostics .d-kind'), 'refused');
    }
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('jumps: from a target to its line (F12, Alt+J, Ctrl+click), and the lines that jump to a line, in a listing and an image', async () => {
    const { page, problems } = await openPage(chromium.context, fileUrl);
    const vosk = await moduleOfPage();
    const text = '10 GOSUB 100\n20 GOTO 100\n30 GOTO 999\n40 END\n100 PRINT "SUB"\n110 RETURN\n';
    const caret = () => page.evaluate(() => window.voskPage.view.state.selection.main.head);
    const caretTo = (pos) => page.evaluate((p) => {
      const { view } = window.voskPage;
      view.focus();
      view.dispatch({ selection: { anchor: p } });
    }, pos);
    const jumpsSay = (pattern) => page.waitForFunction((p) => new RegExp(p).test(document.getElementById('jumps').textContent), pattern.source);
    for (const kind of ['listing', 'image']) {
      const file = kind === 'listing'
        ? { name: 'jumps.bas', mimeType: 'text/plain', buffer: Buffer.from(text) }
        : { name: 'jumps.bin', mimeType: 'application/octet-stream', buffer: Buffer.from(vosk.encode(Buffer.from(text)).output) };
      await choose(page, file);
      const shown = await editorText(page);
      const sub = shown.indexOf('100 ');
      // On line 100: the lines that jump to it, each a button to its jump.
      await caretTo(sub + 1);
      await jumpsSay(/^Line 100 is jumped to from lines 10 and 20\.$/);
      await page.click('#jumps button:text-is("20")');
      assert.equal(await caret(), shown.indexOf('100', shown.indexOf('20 ')));
      await jumpsSay(/At the caret, a jump to line 100 \(F12\)\./);
      // F12 on the target, Alt+J behind it, Ctrl+click on it: to line 100.
      await page.keyboard.press('F12');
      assert.equal(await caret(), sub);
      await caretTo(shown.indexOf('\n'));
      await page.keyboard.press('Alt+j');
      assert.equal(await caret(), sub);
      const point = await page.evaluate((p) => window.voskPage.view.coordsAtPos(p), shown.indexOf('100') + 1);
      await page.keyboard.down('Control');
      await page.mouse.move(point.left + 2, (point.top + point.bottom) / 2);
      assert.equal(await page.locator('#editor .cm-editor.cm-modHeld').count(), 1, 'Ctrl held: targets drawn as links');
      assert.match(await page.$eval('#editor .k-number', (e) => getComputedStyle(e).textDecorationLine), /underline/);
      await page.mouse.down();
      await page.mouse.up();
      await page.keyboard.up('Control');
      assert.equal(await caret(), sub);
      // Shift+F12: the caret to the first jump here, then the next; the keyboard stays in the
      // editor, so what is typed next goes where the caret is seen, and nowhere else.
      await page.keyboard.press('Shift+F12');
      assert.equal(await caret(), shown.indexOf('100'));
      await page.waitForFunction(() => document.getElementById('announce').textContent === 'Jump 1 of 2 to line 100: in line 10. Shift+F12 goes to the next.');
      if (kind === 'listing') {
        // A new result of the same text between two presses (here, the autorun box): the round
        // goes on all the same.
        const count = await results(page);
        await page.click('#autorun');
        await resultAfter(page, count);
        await page.click('#autorun');
        await resultAfter(page, count + 1);
        await page.evaluate(() => window.voskPage.view.focus());
      }
      await page.keyboard.press('Shift+F12');
      assert.equal(await caret(), shown.indexOf('100', shown.indexOf('20 ')));
      assert.ok(await page.evaluate(() => document.activeElement.classList.contains('cm-content')), 'the keyboard stays in the editor');
      if (kind === 'listing') {
        await page.keyboard.type('7');
        const at = shown.indexOf('100', shown.indexOf('20 '));
        assert.equal(await editorText(page), `${shown.slice(0, at)}7${shown.slice(at)}`);
        await page.keyboard.press('Control+z');
        await page.waitForFunction((text) => window.voskPage.view.state.doc.toString() === text, shown);
        await caretTo(at);
        await jumpsSay(/^No line jumps to line 20\./);
      } else {
        await page.keyboard.press('Shift+F12');   // round again, to the first
        assert.equal(await caret(), shown.indexOf('100'));
      }
      // A target that names no line: said, the caret stays.
      const missing = shown.indexOf('999');
      await caretTo(missing + 1);
      await jumpsSay(/a jump to line 999, which is not in the program\.$/);
      await page.keyboard.press('F12');
      await page.waitForFunction(() => document.getElementById('announce').textContent === 'There is no line 999 in the program.');
      assert.equal(await caret(), missing + 1);
      // The tooltips say both ways.
      const target = await page.evaluate((p) => window.voskPage.view.coordsAtPos(p), shown.indexOf('100', shown.indexOf('20 ')) + 1);
      await page.mouse.move(target.left + 2, (target.top + target.bottom) / 2);
      await page.waitForFunction(() => document.querySelector('.cm-jump-tip')?.textContent === 'A jump to line 100: F12 or Ctrl+click goes there.');
      const number = await page.evaluate((p) => window.voskPage.view.coordsAtPos(p), sub + 1);
      await page.mouse.move(number.left + 2, (number.top + number.bottom) / 2);
      await page.waitForFunction(() => document.querySelector('.cm-jump-tip')?.textContent === 'Line 100 is jumped to from lines 10 and 20.');
      await page.mouse.move(0, 0);
    }
    // A line far behind its jump, past the part of the listing the page inspects: the jump bar
    // and F12 find it all the same, as the check does.
    const far = `1 GOTO 60000\n${'\n'.repeat(600000)}60000 END\n`;
    await choose(page, { name: 'far.bas', mimeType: 'text/plain', buffer: Buffer.from(far) });
    await caretTo(far.indexOf('60000') + 1);
    await jumpsSay(/At the caret, a jump to line 60000 \(F12\)\./);
    await page.keyboard.press('F12');
    assert.equal(await caret(), far.lastIndexOf('60000'));
    await jumpsSay(/^Line 60000 is jumped to from line 1\.$/);
    assert.doesNotMatch(await page.textContent('#diagnostics'), /no line 60000/);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('Renumber: one edit of the digits that change, undone and redone byte for byte; a refusal shows its message and changes nothing', async () => {
    const { page, problems } = await openPage(chromium.context, fileUrl);
    const vosk = await moduleOfPage();
    const file = Buffer.from('5 REM START\r\n7 GOSUB 50\r\n9 IF X THEN 7\r\n12 ON X GOTO 50,7\r\n50 PRINT "A"\r\n60 RESTORE 5\r\n70 RETURN\r\n', 'latin1');
    await choose(page, { name: 'renumber.bas', mimeType: 'text/plain', buffer: file });
    const before = await editorText(page);
    // The caret in line 50, before its string.
    await page.evaluate((p) => {
      const { view } = window.voskPage;
      view.focus();
      view.dispatch({ selection: { anchor: p } });
    }, before.indexOf('"A"'));
    // With the keyboard: the button, the dialog's fields, Enter.
    await page.focus('#renumber-open');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#renumber[open]');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'renumber-start');
    assert.equal(await page.inputValue('#renumber-start'), '10');
    assert.equal(await page.inputValue('#renumber-step'), '10');
    await page.keyboard.type('100');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'renumber-step');
    await page.keyboard.press('Control+a');
    await page.keyboard.type('20');
    await page.screenshot({ path: join(shots, 'renumber-dialog.png') });
    let count = await results(page);
    await page.keyboard.press('Enter');
    await page.waitForSelector('#renumber:not([open])', { state: 'attached' });
    await resultAfter(page, count);
    const expected = vosk.renumber(Buffer.from(before, 'latin1'), { start: 100, step: 20 });
    const after = await editorText(page);
    assert.equal(after, Buffer.from(expected.output).toString('latin1'));
    // The list behind the first target follows the lines it names, as the first does.
    assert.match(after, /^100 REM START\n120 GOSUB 180\n140 IF X THEN 120\n160 ON X GOTO 180,120\n180 PRINT "A"\n/);
    assert.equal(await page.textContent('#renumber-note'), `${expected.message} Ctrl+Z undoes it.`);
    // Only the digits changed: the caret kept its place before the string.
    const head = await page.evaluate(() => window.voskPage.view.state.selection.main.head);
    assert.equal(after.slice(head, head + 3), '"A"');
    // Saved, the listing is the file renumbered, its line ends as they came.
    assert.deepEqual((await downloadListing(page)).bytes, Buffer.from(vosk.renumber(file, { start: 100, step: 20 }).output));
    // One step of the history: undone, the text as it was, byte for byte; redone, renumbered.
    await page.click('.cm-content');
    await page.keyboard.press('Control+z');
    assert.equal(await editorText(page), before);
    assert.deepEqual((await downloadListing(page)).bytes, file);
    await page.click('.cm-content');
    await page.keyboard.press('Control+y');
    assert.equal(await editorText(page), after);

    // Refused: the module's message in the dialog, the text untouched.
    const refusals = [
      ['10 GOTO 999\r\n20 END\r\n', { start: 10, step: 10 }],
      ['10 PRINT\r\n20 PRINT\r\n30 GOTO 10\r\n', { start: 65530, step: 10 }],
      [`10 REM ${'X'.repeat(260)}\r\n20 GOTO 10\r\n`, { start: 10, step: 10 }],
    ];
    for (const [listing, options] of refusals) {
      await chooseOver(page, { name: 'refused.bas', mimeType: 'text/plain', buffer: Buffer.from(listing, 'latin1') });
      const shown = await editorText(page);
      const refused = vosk.renumber(Buffer.from(shown, 'latin1'), options);
      assert.equal(refused.status, 1);
      await page.click('#renumber-open');
      await page.fill('#renumber-start', String(options.start));
      await page.fill('#renumber-step', String(options.step));
      await page.click('#renumber-go');
      await page.waitForFunction((m) => document.getElementById('renumber-message').textContent === m, refused.message);
      assert.equal(await page.getAttribute('#renumber-message', 'class'), 'message error');
      assert.equal(await page.isVisible('#renumber[open]'), true, 'the dialog stays open');
      await page.keyboard.press('Escape');
      await page.waitForSelector('#renumber:not([open])', { state: 'attached' });
      assert.equal(await editorText(page), shown);
      assert.equal(await page.isVisible('#renumber-note'), false);
    }
    // Asked to leave a missing target as it is: renumbered.
    await choose(page, { name: 'missing.bas', mimeType: 'text/plain', buffer: Buffer.from('5 GOTO 999\r\n7 GOTO 5\r\n') });
    await page.click('#renumber-open');
    await page.check('#renumber-keep');
    await page.click('#renumber-go');
    await page.waitForFunction(() => window.voskPage.view.state.doc.toString() === '10 GOTO 999\n20 GOTO 10\n');
    await page.uncheck('#renumber-keep', { force: true }).catch(() => {});
    // A number out of range is not sent: the field says so.
    await page.click('#renumber-open');
    await page.fill('#renumber-step', '0');
    await page.click('#renumber-go');
    assert.equal(await page.$eval('#renumber-step', (e) => e.validity.valid), false);
    assert.equal(await page.textContent('#renumber-message'), '');
    await page.click('#renumber-cancel');
    assert.equal(await editorText(page), '10 GOTO 999\n20 GOTO 10\n');
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('an opened image: its diagnostics listed and linked to its listing and bytes, and a renumbered image to download', async () => {
    const { page, problems } = await openPage(chromium.context, fileUrl);
    const vosk = await moduleOfPage();
    const image = Buffer.from(vosk.encode(Buffer.from('10 PRINT "A"\r\n20 GOTO 999\r\n30 GOSUB 10\r\n25 END\r\n')).output);
    await choose(page, { name: 'jumps.bin', mimeType: 'application/octet-stream', buffer: image });
    const expected = vosk.check(image).diagnostics;
    assert.deepEqual(expected.map((d) => [d.kind, d.line]), [['missing-target', 20], ['out-of-order', 25]]);
    const entries = await page.$$eval('#diagnostics button.diagnostic', (bs) => bs.map((b) => [b.querySelector('.d-kind').textContent, b.querySelector('.d-line').textContent, b.querySelector('.d-message').textContent]));
    assert.deepEqual(entries, expected.map((d) => [d.kind.replace(/-/g, ' '), `line ${d.line}`, d.message]));
    // In the listing shown, at the text the bytes decode to.
    const lint = await page.evaluate(() => window.voskPage.diagnostics());
    const shown = await editorText(page);
    assert.deepEqual(lint.map((d) => shown.slice(d.from, d.to)), ['999', '25']);
    await page.click('#diagnostics button.diagnostic >> nth=0');
    assert.equal(await selectedText(page), '999');
    assert.match(await page.textContent('#byte-info'), new RegExp(`^0E E7 03: number token 999; offset ${expected[0].begin} `));
    // Renumbered: the image to download, as the module renumbers it.
    await page.click('#renumber-open');
    assert.equal(await page.textContent('#renumber-title'), 'Renumber the lines of jumps.bin');
    await page.click('#renumber-go');
    const refused = vosk.renumber(image, { start: 10, step: 10 });
    await page.waitForFunction((m) => document.getElementById('renumber-message').textContent === m, refused.message);
    await page.check('#renumber-keep');
    await page.fill('#renumber-start', '100');
    await page.click('#renumber-go');
    await page.waitForSelector('#download-renumbered:not([hidden])');
    const renumbered = vosk.renumber(image, { start: 100, step: 10, keepMissing: true });
    assert.equal(await page.textContent('#download-renumbered'), 'Download jumps.bin, renumbered from 100 by 10');
    assert.equal(await page.textContent('#renumber-note'), renumbered.message);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'download-renumbered');
    const [file] = await Promise.all([page.waitForEvent('download'), page.click('#download-renumbered')]);
    assert.equal(file.suggestedFilename(), 'jumps.bin');
    const bytes = readFileSync(await file.path());
    assert.deepEqual(bytes, Buffer.from(renumbered.output));
    assert.equal((await runNative('t', bytes)).output.toString('latin1'), '100  print "a"\r\n110  goto 999\r\n120  gosub 100\r\n130  end\r\n');
    // The editor's listing is the image's, as it was.
    assert.equal(await editorText(page), shown);
    // A damaged image: its refusal is about the header, and the entry goes to its bytes.
    const damaged = Buffer.from(image);
    damaged[3] ^= 1;
    await choose(page, { name: 'damaged.bin', mimeType: 'application/octet-stream', buffer: damaged });
    assert.equal(await page.isVisible('#download-renumbered'), false, 'the renumbered image belongs to the file before');
    const native = await runNative('t', damaged);
    assert.deepEqual(await page.$$eval('#diagnostics button.diagnostic', (bs) => bs.map((b) => b.textContent)),
      [`Error, refused, header: ${shownMessage(native.console)}`]);
    await page.click('#diagnostics button.diagnostic');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'bytes');
    assert.match(await page.textContent('#byte-info'), /: checksum 0x[0-9A-F]{4}, does not match the bytes: .*; offset 3 /);
    await page.click('#renumber-open');
    await page.click('#renumber-go');
    await page.waitForFunction((m) => document.getElementById('renumber-message').textContent === m, vosk.renumber(damaged).message);
    await page.keyboard.press('Escape');
    assert.equal(await page.isVisible('#download-renumbered'), false);
    // An ssc header with 128 images behind it, past a megabyte: an image by its size and first
    // bytes, opened alone as in a batch, its listing the first image's.
    const many = Buffer.concat([Buffer.alloc(512, 0x20), ...Array(128).fill(image)]);
    await choose(page, { name: 'many.img', mimeType: 'application/octet-stream', buffer: many });
    await page.waitForFunction(() => document.getElementById('kind-auto').textContent === 'detected: image');
    assert.equal(await editorText(page), shown);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('screenshots of the check and the renumber dialog, light and dark and phone-sized, with no serious accessibility finding', async () => {
    const vosk = await moduleOfPage();
    const text = '10 PRINT "HELLO"\n20 GOSUB 100:PRINT X\n30 GOTO 999\n20 END\n100 RETURN\n';
    for (const [layout, options] of [
      ['light', { colorScheme: 'light', viewport: { width: 1400, height: 1000 } }],
      ['dark', { colorScheme: 'dark', viewport: { width: 1400, height: 1000 } }],
      ['phone', { colorScheme: 'light', viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true }],
    ]) {
      const context = await browser.browser.newContext(options);
      const { page, problems } = await openPage(context, fileUrl);
      await page.click('.cm-content');
      await page.keyboard.insertText(text);
      await checksShown(page, vosk, text);
      await page.evaluate(() => {
        const { view } = window.voskPage;
        view.dispatch({ selection: { anchor: view.state.doc.toString().indexOf('100 RETURN') + 1 } });
      });
      await page.waitForFunction(() => /jumped to from line 20/.test(document.getElementById('jumps').textContent));
      await page.screenshot({ path: join(shots, `checks-${layout}.png`), fullPage: true });
      await checkAccessibility(page, `checks, ${layout}`);
      await page.click('#renumber-open');
      await page.click('#renumber-go');
      await page.waitForFunction(() => document.getElementById('renumber-message').textContent !== '' && !/…/.test(document.getElementById('renumber-message').textContent));
      await page.screenshot({ path: join(shots, `renumber-${layout}.png`) });
      await checkAccessibility(page, `renumber dialog, ${layout}`);
      await page.keyboard.press('Escape');
      if (layout === 'phone') {
        // Against the layout's width: a phone's browser zooms out to what overflows, so the
        // window's own width grows with it.
        const overflow = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
        assert.ok(overflow <= 0, `the page is ${overflow} px wider than the phone`);
      }
      assert.deepEqual(problems, []);
      await context.close();
    }
  });

  test('a truncated image shows its partial listing and the message, and offers the listing the command line keeps', async () => {
    const { page, problems } = await openPage(chromium.context, fileUrl);
    // Cut inside the fourth record, the header's length and checksum made to fit what is left.
    const cut = Buffer.from(readFileSync(join(examplesDir, 'hello.bin')).subarray(0, 60));
    const covered = cut.subarray(7);
    cut.writeUInt16LE(covered.reduce((sum, b) => sum + b, 0) & 0xFFFF, 3);
    cut.writeUInt16LE(covered.length, 5);
    await choose(page, { name: 'cut.bin', mimeType: 'application/octet-stream', buffer: cut });
    const native = await runNative('t', cut, false, { existing: true });
    assert.equal(native.status, 1);
    assert.equal(native.kept, true, 'the command line writes the partial listing');
    assert.equal(await page.textContent('#message'), 'This Korvo binary file is truncated!');
    assert.equal(await page.getAttribute('#message', 'class'), 'message error');
    assert.equal(await editorText(page), native.output.toString('latin1').replace(/\r\n/g, '\n'));
    assert.ok(native.output.length > 20);
    assert.match(await page.textContent('#status-line'), /^Exit status 1: the partial listing is kept/);
    assert.equal(await page.isVisible('.b-cutShort, #bytes .brow:last-child'), true);
    await page.screenshot({ path: join(shots, 'truncated.png'), fullPage: true });
    const bas = await download(page);
    assert.equal(bas.name, 'cut.bas');
    assert.deepEqual(bas.bytes, native.output, 'the download is the native binary\'s output file');
    // The same image damaged (its checksum off by one) is refused: nothing to download.
    cut[3] ^= 1;
    await choose(page, { name: 'damaged.bin', mimeType: 'application/octet-stream', buffer: cut });
    const refused = await runNative('t', cut, false, { existing: true });
    assert.equal(refused.kept, false);
    assert.equal(await page.textContent('#message'), shownMessage(refused.console));
    await noDownload(page);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('editing encodes as you type; the kind can be overridden; a file can be dropped', async () => {
    const { page, problems } = await openPage(chromium.context, fileUrl);
    await choose(page, join(examplesDir, 'hello.bas'));
    let count = await results(page);
    const text = '10 PRINT "EDITED"\n20 GOTO 10\n';
    // Saved with CR LF line ends, as the file came.
    const edited = await runNative('b', Buffer.from(text.replace(/\n/g, '\r\n'), 'latin1'));
    await page.click('.cm-content');
    await page.keyboard.press('Control+A');
    await page.keyboard.insertText(text);
    await page.waitForFunction((m) => document.getElementById('message').textContent === m, shownMessage(edited.console));
    assert.ok((await results(page)) > count);
    assert.equal(await page.textContent('#message'), shownMessage(edited.console));
    assert.deepEqual((await download(page)).bytes, edited.output);
    assert.equal(await page.textContent('#used-text'), `${edited.console.match(/(\d+) bytes/)[1]} of 7,668`);
    // The download of a result used before the frame that shows it: that result's image, not
    // the one before it.
    const more = await runNative('b', Buffer.from(`${text}30 END\n`.replace(/\n/g, '\r\n'), 'latin1'));
    count = await results(page);
    await page.keyboard.press('Control+End');
    await page.evaluate((n) => {
      new MutationObserver((list, observer) => {
        if (Number(document.body.dataset.results) <= n) return;
        observer.disconnect();
        document.getElementById('download').click();
      }).observe(document.body, { attributes: true, attributeFilter: ['data-results'] });
    }, count);
    const [early] = await Promise.all([page.waitForEvent('download'), page.keyboard.insertText('30 END\n')]);
    assert.deepEqual(readFileSync(await early.path()), more.output);

    // Typed into a line until it is too long, and back.
    count = await results(page);
    await page.click('.cm-content');
    await page.keyboard.press('Control+End');
    await page.keyboard.type(`30 REM ${'Y'.repeat(255)}`, { delay: 0 });
    await page.waitForFunction(() => document.getElementById('message').textContent === 'Line 30 is too long!');
    await noDownload(page);
    assert.ok((await results(page)) > count);

    // An image read as a listing, as `vosk b` would read it (the edits given up when asked).
    await page.check('input[name="kind"][value="listing"]');
    page.once('dialog', (d) => d.accept());
    const chosen = choose(page, join(examplesDir, 'hello.bin'));
    await page.click('#ask-yes');
    await chosen;
    const asListing = await runNative('b', readFileSync(join(examplesDir, 'hello.bin')));
    assert.equal(await page.textContent('#message'), shownMessage(asListing.console));
    await page.check('input[name="kind"][value="auto"]');

    // Dropped anywhere on the page.
    count = await results(page);
    const keywords = [...readFileSync(join(examplesDir, 'keywords.bin'))];
    await page.evaluate((bytes) => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array(bytes)], 'dropped.bin'));
      const target = document.querySelector('footer');
      target.dispatchEvent(new DragEvent('dragenter', { dataTransfer: data, bubbles: true, cancelable: true }));
      target.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    }, keywords);
    await page.waitForFunction((n) => Number(document.body.dataset.results || 0) > n, count);
    const dropped = await download(page);
    assert.equal(dropped.name, 'dropped.bas');
    assert.deepEqual(dropped.bytes, (await runNative('t', Buffer.from(keywords))).output);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('with the keyboard alone', async () => {
    const { page, problems } = await openPage(chromium.context, fileUrl);
    // The skip link first, then the file button; the browser may give the first press to the
    // document itself.
    for (let presses = 0; (await page.evaluate(() => document.activeElement.id)) !== 'choose';) {
      assert.ok(++presses <= 3, 'the file button is reached with Tab');
      await page.keyboard.press('Tab');
    }
    // Enter on the button opens the file chooser (once in a long run Chromium let the first
    // press pass without one: Space is tried then).
    let [chooser] = await Promise.all([page.waitForEvent('filechooser', { timeout: 5000 }).catch(() => null), page.keyboard.press('Enter')]);
    if (!chooser) [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.keyboard.press('Space')]);
    const count = await results(page);
    await chooser.setFiles(join(examplesDir, 'hello.bin'));
    await page.waitForFunction((n) => Number(document.body.dataset.results || 0) > n, count);
    let presses = 0;
    while ((await page.evaluate(() => document.activeElement.id)) !== 'bytes') {
      assert.ok(++presses < 25, 'the byte view is reached with Tab');
      await page.keyboard.press('Tab');
    }
    assert.match(await page.textContent('#byte-info'), /^42 46: magic "BF"; offset 0 /);
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    assert.match(await page.textContent('#byte-info'), /^30: format version '0'; offset 2 /);
    await page.keyboard.press('ArrowRight');
    assert.match(await page.textContent('#byte-info'), /: checksum 0x[0-9A-F]{4}, matches; offset 3 /);
    await page.keyboard.press('ArrowDown');
    assert.match(await page.textContent('#byte-info'), /; offset 19 \(0x0013\)$/);
    const active = await page.getAttribute('#bytes', 'aria-activedescendant');
    assert.equal(active, 'byte-19');
    assert.match(await page.getAttribute(`#${active}`, 'aria-label'), /offset 19 /);
    await page.keyboard.press('Control+End');
    assert.match(await page.textContent('#byte-info'), /^[\d,]+ bytes: fill, all 00; offset 8,191 /);
    // Go to an offset.
    await page.fill('#offset', '0x0A');
    await page.keyboard.press('Enter');
    assert.match(await page.textContent('#byte-info'), /^0A 00: line number 10; offset 8 |; offset 10 /);
    // Enter on a byte puts the caret on the text it comes from.
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('cm-content')), true);
    // Hovering a byte tells the same.
    await page.hover('.b-number');
    assert.match(await page.textContent('#byte-info'), /^0E 5A 00: number token 90;/);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a large file converts without freezing the page; a file over the limit is refused', async () => {
    const { page, problems } = await openPage(chromium.context, fileUrl);
    // 6 million records "10  a", then the end marker: 30 MB, of which the image's 8192 bytes
    // hold the first 1637 records; they are listed, the image truncated, the rest not read.
    const records = 6_000_000;
    const image = Buffer.alloc(7 + records * 5 + 1);
    image.write('BF0', 0, 'latin1');  // checksum and length 0: no byte covered
    for (let i = 0, at = 7; i < records; i++, at += 5) {
      image[at] = 5; image[at + 1] = 10; image[at + 2] = 0; image[at + 3] = 0x61; image[at + 4] = 0x0D;
    }
    image[image.length - 1] = 1;
    const large = join(workDir, 'large.bin');
    writeFileSync(large, image);
    await page.evaluate(() => {
      window.longestPause = 0;
      let last = performance.now();
      window.pauseTimer = setInterval(() => {
        const now = performance.now();
        window.longestPause = Math.max(window.longestPause, now - last);
        last = now;
      }, 10);
    });
    await choose(page, large);
    const pause = await page.evaluate(() => { clearInterval(window.pauseTimer); return window.longestPause; });
    assert.ok(pause < 1500, `the page stood still for ${pause} ms`);
    // What is behind the image is said, with its size.
    assert.equal(await page.textContent('#file-line'), `large.bin: 30,000,008 bytes (30.0 MB), read as an image (by its name); the ${(image.length - 8192).toLocaleString('en')} bytes (30.0 MB) behind its 8,192 bytes are not part of the image, and are not read.`);
    const native = await runNative('t', image);
    assert.equal(await page.textContent('#message'), shownMessage(native.console));
    const result = await download(page);
    assert.equal(result.bytes.length, native.output.length);
    assert.ok(result.bytes.equals(native.output));
    assert.equal(result.bytes.length, 1637 * '10  a\r\n'.length);
    // The byte view reaches the file's last byte.
    await page.focus('#bytes');
    await page.keyboard.press('Control+End');
    assert.match(await page.textContent('#byte-info'), /offset 30,000,007 /);

    const tooLarge = join(workDir, 'too-large.bin');
    writeFileSync(tooLarge, '');
    truncateSync(tooLarge, 64 * 1024 * 1024 + 1);
    await choose(page, tooLarge);
    assert.match(await page.textContent('#message'), /too large for the page: .*it takes files up to 64 MB/);
    await noDownload(page);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('the fresh page is a new listing that encodes as you type; the kind stays the user\'s choice', async () => {
    const { page, problems } = await openPage(chromium.context, fileUrl);
    assert.match(await page.textContent('#file-line'), /^New listing/);
    await page.click('.cm-content');
    const count = await results(page);
    await page.keyboard.type('10 PRINT "HI"', { delay: 5 });
    await page.waitForFunction(() => document.getElementById('message').textContent.startsWith('Encoding'));
    await resultAfter(page, count);
    await page.waitForFunction(() => window.voskPage.view.state.doc.toString() === '10 PRINT "HI"');
    await page.waitForTimeout(300);
    const typed = Buffer.from('10 PRINT "HI"', 'latin1');
    const native = await runNative('b', typed);
    assert.equal(await page.textContent('#message'), shownMessage(native.console));
    assert.equal(await page.isVisible('#editor .k-keyword'), true, 'the keyword is coloured');
    const bin = await download(page);
    assert.equal(bin.name, 'program.bin');
    assert.deepEqual(bin.bytes, native.output);
    const bas = await downloadListing(page);
    assert.equal(bas.name, 'program.bas');
    assert.deepEqual(bas.bytes, typed);
    // Undo takes the typing back.
    await page.click('.cm-content');
    for (let i = 0; i < 20; i++) await page.keyboard.press('Control+Z');
    assert.equal(await editorText(page), '');
    await page.keyboard.press('Control+Y');
    assert.notEqual(await editorText(page), '');
    // An image opened next is read as an image: the radio is left as the user set it.
    await page.keyboard.type('\n20 END');
    assert.equal(await chooseOver(page, join(examplesDir, 'hello.bin')), true, 'the page asks before the edits are replaced');
    assert.equal(await page.isChecked('input[name="kind"][value="auto"]'), true);
    assert.match(await page.textContent('#file-line'), /^hello\.bin: .*read as an image \(by its name\)/);
    // Edit this listing, then another image: still read as an image.
    await page.click('#edit-decoded');
    await page.click('.cm-content');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('1 REM');
    await chooseOver(page, join(examplesDir, 'keywords.bin'));
    assert.match(await page.textContent('#file-line'), /read as an image \(by its name\)/);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('every byte of a listing survives the editor: line ends, lone carriage returns, NUL and control bytes', async () => {
    const { page, problems } = await openPage(chromium.context, fileUrl);
    const files = [
      ['crlf.bas', Buffer.from('10 PRINT "A"\r\n20 END\r\n', 'latin1')],
      ['lf.bas', Buffer.from('10 PRINT "A"\n20 END\n', 'latin1')],
      ['mixed.bas', Buffer.from('10 PR\rINT "A"\r\n20 REM \x00\x01\x7F\xFF\x89\n30 END\r\r\n40 REM\x1Aafter', 'latin1')],
      ['noend.bas', Buffer.from('10 END', 'latin1')],
    ];
    for (const [name, bytes] of files) {
      await choose(page, { name, mimeType: 'text/plain', buffer: bytes });
      const native = await runNative('b', bytes);
      assert.equal(await page.textContent('#message'), shownMessage(native.console), name);
      const saved = await downloadListing(page);
      assert.equal(saved.name, name);
      assert.deepEqual(saved.bytes, bytes, `${name} is saved as it came`);
      if (native.status === 0) assert.deepEqual((await download(page)).bytes, native.output, name);
    }
    // The mixed file: its lone carriage returns and control bytes are visible characters.
    await choose(page, { name: 'mixed.bas', mimeType: 'text/plain', buffer: files[2][1] });
    assert.equal(await page.evaluate(() => window.voskPage.view.state.doc.lines), 4);
    assert.ok(await page.locator('#editor .cm-control').count() >= 4);
    // Drawn as short names in the page's font, not as control pictures a font may lack.
    const signs = await page.$$eval('#editor .cm-control', (els) => els.map((e) => e.textContent));
    assert.ok(signs.every((sign) => /^[A-Z0-9^]{1,4}$/.test(sign)), signs.join(' '));
    // A CR LF file saved with LF line ends, as chosen.
    await choose(page, { name: 'crlf.bas', mimeType: 'text/plain', buffer: files[0][1] });
    await page.selectOption('#line-ends', 'lf');
    assert.deepEqual((await downloadListing(page)).bytes, files[1][1]);
    // A listing pasted onto the page opens.
    const count = await results(page);
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.setData('text/plain', '10 PRINT "PASTED"\r\n');
      document.querySelector('footer').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    });
    await resultAfter(page, count);
    assert.equal(await editorText(page), '10 PRINT "PASTED"\n');
    assert.match(await page.textContent('#file-line'), /^pasted\.bas/);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a character above 255 stays one character, is refused as typed, and no file is made of other bytes', async () => {
    const { page, problems } = await openPage(chromium.context, fileUrl);
    await page.click('.cm-content');
    const count = await results(page);
    await page.keyboard.type('10 PRINT "5€"');
    await page.waitForFunction((n) => Number(document.body.dataset.results || 0) > n, count);
    await page.waitForFunction(() => /U\+20AC/.test(document.getElementById('diagnostics').textContent));
    // One character in the editor, as typed; named in the message as typed.
    assert.equal(await editorText(page), '10 PRINT "5€"');
    assert.match(await page.textContent('#diagnostics'),
      /Line 10: '€' \(U\+20AC\) is not one of the 256 characters a listing file holds, and cannot be stored\. Line 10 has a character that cannot be stored!/);
    assert.doesNotMatch(await page.textContent('#diagnostics'), /â/);
    // No image is offered, and the listing is not saved as other bytes.
    assert.equal(await page.locator('#download').isVisible(), false);
    let downloaded = false;
    page.on('download', () => { downloaded = true; });
    await page.click('#download-listing');
    await page.waitForFunction(() => /^Not saved: the listing holds '€' \(row 1\)/.test(document.getElementById('file-line').textContent));
    assert.equal(downloaded, false);
    // Replaced, it encodes and saves.
    await page.click('.cm-content');
    await page.keyboard.press('Control+End');
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Backspace');
    await page.keyboard.type('"');
    await page.waitForSelector('#download:not([hidden])');
    assert.equal((await downloadListing(page)).bytes.toString('latin1'), '10 PRINT "5"');
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('nothing typed is lost: asked before replacing, a draft after a reload, a guard before leaving', async () => {
    const context = await browser.browser.newContext({ acceptDownloads: true });
    const { page, problems } = await openPage(context, fileUrl);
    await page.click('.cm-content');
    await page.keyboard.type('10 PRINT "KEEP"', { delay: 5 });
    // New listing asks; keeping the edits keeps them.
    await page.click('#new-listing');
    await page.waitForSelector('#ask[open]');
    await page.click('#ask-no');
    assert.equal(await editorText(page), '10 PRINT "KEEP"');
    // Dropping a file asks too.
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.items.add(new File(['10 END\r\n'], 'other.bas'));
      document.querySelector('footer').dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    });
    await page.waitForSelector('#ask[open]');
    await page.click('#ask-no');
    assert.equal(await editorText(page), '10 PRINT "KEEP"');
    // Reloaded (leaving is guarded): the draft is offered back.
    await page.waitForTimeout(500);
    const asked = [];
    page.on('dialog', (d) => { asked.push(d.type()); d.accept(); });
    await page.reload();
    assert.deepEqual(asked, ['beforeunload']);
    await page.waitForSelector('body[data-ready]');
    await page.waitForSelector('#draft-offer:not([hidden])');
    assert.match(await page.textContent('#draft-text'), /a new listing \(1 line/);
    const count = await results(page);
    await page.click('#draft-restore');
    await resultAfter(page, count);
    assert.equal(await editorText(page), '10 PRINT "KEEP"');
    // Saved: no more question.
    await downloadListing(page);
    await page.click('#new-listing');
    assert.equal(await page.isVisible('#ask[open]'), false);
    assert.equal(await editorText(page), '');
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('the autorun flag round-trips: set from an image, kept by Edit, a toggled image offered again', async () => {
    const { page, problems } = await openPage(chromium.context, fileUrl);
    const autorunBin = readFileSync(join(examplesDir, 'autorun.bin'));
    await choose(page, join(examplesDir, 'autorun.bin'));
    assert.equal(await page.isChecked('#autorun'), true);
    let count = await results(page);
    await page.click('#edit-decoded');
    await resultAfter(page, count);
    const decoded = await runNative('t', autorunBin);
    const again = await runNative('b', decoded.output, true);
    const bin = await download(page);
    assert.equal(bin.name, 'autorun.bin');
    assert.deepEqual(bin.bytes, again.output);
    assert.equal(bin.bytes[6] & 0x80, 0x80, 'the flag is kept');
    // An image without the flag: the box is cleared; ticked, the image is offered with it.
    const hello = readFileSync(join(examplesDir, 'hello.bin'));
    await choose(page, join(examplesDir, 'hello.bin'));
    assert.equal(await page.isChecked('#autorun'), false);
    assert.equal(await page.isVisible('#download-recoded'), false);
    await page.check('#autorun');
    await page.waitForSelector('#download-recoded:not([hidden])');
    assert.match(await page.textContent('#download-recoded'), /hello\.bin, autorun on/);
    const [file] = await Promise.all([page.waitForEvent('download'), page.click('#download-recoded')]);
    const recoded = readFileSync(await file.path());
    const native = await runNative('b', (await runNative('t', hello)).output, true);
    assert.deepEqual(recoded, native.output);
    await page.uncheck('#autorun');
    await page.waitForSelector('#download-recoded[hidden]', { state: 'attached' });
    count = await results(page);
    // The flag follows each file: from an autorun image to a listing, the box is cleared and
    // the listing's image is not autorun.
    await choose(page, join(examplesDir, 'autorun.bin'));
    assert.equal(await page.isChecked('#autorun'), true);
    await choose(page, join(examplesDir, 'hello.bas'));
    assert.equal(await page.isChecked('#autorun'), false);
    assert.deepEqual((await download(page)).bytes, hello);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a file is taken as its name and bytes say: a .bin that is no image is refused, an empty file is nothing to convert, and no result takes an input\'s name', async () => {
    const { page, problems } = await openPage(chromium.context, fileUrl);
    const random = Buffer.alloc(8192);
    for (let i = 0; i < random.length; i++) random[i] = (i * 7919 + 13) & 0xFF;
    random[0] = 0x41;
    for (const name of ['random.bin', 'RANDOM.BIN']) {
      await choose(page, { name, mimeType: 'application/octet-stream', buffer: random });
      assert.equal(await page.textContent('#message'), shownMessage((await runNative('t', random)).console));
      assert.equal(await page.textContent('#file-line'), `${name}: 8,192 bytes, read as an image (by its name).`);
      assert.equal(await page.locator('#download').isVisible(), false, 'no empty image under the file\'s own name');
    }
    // One click reads it as a listing.
    let count = await results(page);
    await page.click('#read-as-listing');
    await resultAfter(page, count);
    assert.match(await page.textContent('#file-line'), /^RANDOM\.BIN: 8,192 bytes as a listing/);
    assert.equal(await page.locator('#read-as-listing').isVisible(), false);
    // An empty file: nothing to convert, nothing offered.
    for (const name of ['empty.bin', 'empty.bas']) {
      await choose(page, { name, mimeType: 'application/octet-stream', buffer: Buffer.alloc(0) });
      assert.equal(await page.textContent('#headline'), `${name}: nothing to convert.`);
      assert.equal(await page.locator('#download').isVisible(), false);
    }
    // Many files: the same rules, and a result never under an input's own name.
    const { unzipSync } = await import('fflate');
    const hello = readFileSync(join(examplesDir, 'hello.bin'));
    const batches = Number((await page.getAttribute('body', 'data-batches')) || 0);
    await page.setInputFiles('#file', [
      { name: 'random.bin', mimeType: 'application/octet-stream', buffer: random },
      { name: 'empty.bin', mimeType: 'application/octet-stream', buffer: Buffer.alloc(0) },
      { name: 'hello.bin', mimeType: 'application/octet-stream', buffer: hello },
      { name: 'hello.bas', mimeType: 'text/plain', buffer: readFileSync(join(examplesDir, 'hello.bas')) },
      { name: 'autorun.bin', mimeType: 'application/octet-stream', buffer: readFileSync(join(examplesDir, 'autorun.bin')) },
    ]);
    await page.waitForFunction((n) => Number(document.body.dataset.batches || 0) > n, batches);
    const rows = await page.$$eval('#batch-table tbody tr', (trs) => trs.map((tr) => Array.from(tr.cells, (td) => td.textContent)));
    const byName = Object.fromEntries(rows.map((r) => [r[0], r]));
    assert.deepEqual(byName['random.bin'].slice(1), ['image (by its name)', 'This is not a Korvo binary file!', 'refused: nothing written']);
    assert.deepEqual(byName['empty.bin'].slice(2), ['an empty file (0 bytes)', 'nothing to convert']);
    assert.equal(byName['hello.bin'][3], 'converted: hello-2.bas');
    assert.equal(byName['hello.bas'][3], 'converted: hello-2.bin');
    // The table says which images run by themselves.
    assert.equal(byName['autorun.bin'][1], 'image (by its name), autorun');
    assert.equal(byName['hello.bin'][1], 'image (by its name)');
    assert.match(await page.textContent('#batch-summary'), /^5 files: 3 converted, 1 refused, 1 empty, nothing to convert\.$/);
    const [file] = await Promise.all([page.waitForEvent('download'), page.click('#batch-download')]);
    assert.deepEqual(Object.keys(unzipSync(readFileSync(await file.path()))).sort(), ['autorun.bas', 'hello-2.bas', 'hello-2.bin']);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('an image behind an ssc header: its listing edited and saved keeps the header in front of the new image', async () => {
    const { page, problems } = await openPage(chromium.context, fileUrl);
    const header = Buffer.alloc(512);
    for (let i = 0; i < header.length; i++) header[i] = (i * 31 + 5) & 0xFF;
    const hello = readFileSync(join(examplesDir, 'hello.bin'));
    await choose(page, { name: 'hello-ssc.bin', mimeType: 'application/octet-stream', buffer: Buffer.concat([header, hello]) });
    const count = await results(page);
    await page.click('#edit-decoded');
    await resultAfter(page, count);
    assert.equal(await page.textContent('#download'), 'Download hello-ssc.bin, its 512-byte ssc header kept in front');
    const saved = await download(page);
    assert.equal(saved.name, 'hello-ssc.bin');
    const again = await runNative('b', (await runNative('t', hello)).output);
    assert.deepEqual(saved.bytes, Buffer.concat([header, again.output]));
    // A listing opened next has no header of its own.
    await choose(page, join(examplesDir, 'hello.bas'));
    assert.equal(await page.textContent('#download'), 'Download hello.bin');
    assert.deepEqual((await download(page)).bytes, hello);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a damaged image: the records it holds, unverified, the cause in words, and a whole image saved from them', async () => {
    const { page, problems } = await openPage(chromium.context, fileUrl);
    const vosk = await moduleOfPage();
    const curves = readFileSync(join(examplesDir, 'curves.bin'));
    const length = curves[5] | (curves[6] << 8);
    const withLength = (n) => { const b = Buffer.from(curves); b[5] = n & 0xFF; b[6] = (b[6] & 0x80) | (n >> 8); return b; };
    const flipped = Buffer.from(curves);
    flipped[3] ^= 0x01;
    const cases = [
      { name: 'flipped.bin', bytes: flipped, cause: /^The image's checksum does not match its bytes, so the decoder refuses it\. Below are the \d+ lines its records hold, unverified/ },
      { name: 'less.bin', bytes: withLength((length & 0x7FFF) - 40), cause: /^The image's checksum does not match/ },
      // Covering more: zero fill adds nothing to the sum, so the bytes behind the program that it
      // now covers hold something (as a damaged fill would).
      { name: 'more.bin', bytes: (() => { const b = withLength((length & 0x7FFF) + 40); b[7 + (length & 0x7FFF) + 10] = 0x55; return b; })(),
        cause: /^The image's checksum does not match/ },
      { name: 'cut.bin', bytes: curves.subarray(0, 100), cause: /^This file is 100 bytes; an image is 8,192: it is cut short\. / },
    ];
    for (const c of cases) {
      const native = await runNative('t', c.bytes);
      await choose(page, { name: c.name, mimeType: 'application/octet-stream', buffer: c.bytes });
      // The command line's verdict as it is; the records beside it, unverified.
      assert.equal(await page.textContent('#message'), shownMessage(native.console), c.name);
      assert.match(await page.textContent('#headline'), c.cause, c.name);
      assert.match(await page.textContent('#listing-note'), /^Unverified/, c.name);
      const salvaged = Buffer.from(vosk.salvage(c.bytes)).toString('latin1');
      assert.ok(salvaged.length > 0);
      assert.equal(await editorText(page), salvaged, c.name);
      // Edited into a listing, it saves a new, whole image: the one the command line makes of it.
      const count = await results(page);
      await page.click('#edit-decoded');
      await resultAfter(page, count);
      const image = await download(page);
      assert.deepEqual(image.bytes, (await runNative('b', Buffer.from(salvaged, 'latin1'))).output, c.name);
      assert.equal((await runNative('t', image.bytes)).status, 0, `${c.name}: the saved image is whole`);
    }
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('BASIC line numbers to navigate by: the gutter shows them, Go to line takes them, and they stay in sight', async () => {
    const { page, problems } = await openPage(chromium.context, fileUrl);
    const text = '10 PRINT "A"\n\n20 GOTO 10\n30\n40 REM ' + 'X'.repeat(200) + '\n';
    await choose(page, { name: 'rows.bas', mimeType: 'text/plain', buffer: Buffer.from(text) });
    const gutter = () => page.$$eval('.cm-basicNumbers .cm-gutterElement', (els) => els.map((e) => e.textContent).filter((t) => t !== '65535'));
    // One number a row: a blank row and a line left out are no line of the program.
    assert.deepEqual((await gutter()).slice(0, 6), ['10', '·', '20', '·', '40', '·']);
    const caretRow = () => page.evaluate(() => window.voskPage.view.state.doc.lineAt(window.voskPage.view.state.selection.main.head).number);
    await page.click('.cm-content');
    await page.keyboard.press('Control+Alt+g');
    await page.waitForSelector('.cm-goto-basic input');
    await page.keyboard.type('40');
    await page.keyboard.press('Enter');
    assert.equal(await caretRow(), 5);
    assert.ok(await page.evaluate(() => document.activeElement.classList.contains('cm-content')), 'back in the editor');
    await page.keyboard.press('Control+Alt+g');
    await page.keyboard.type('#2');
    await page.keyboard.press('Enter');
    assert.equal(await caretRow(), 2);
    await page.keyboard.press('Control+Alt+g');
    await page.keyboard.type('25');
    await page.keyboard.press('Enter');
    assert.equal(await page.textContent('.cm-goto-note'), 'There is no line 25 in the program.');
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('.cm-goto-basic').count(), 0);
    assert.equal(await caretRow(), 2);
    // Scrolled sideways to the end of the long line, its number is still in sight in the gutter.
    await page.evaluate(() => { const s = document.querySelector('.cm-scroller'); s.scrollLeft = s.scrollWidth; });
    const box = await page.$eval('.cm-basicNumbers', (e) => { const r = e.getBoundingClientRect(); const ed = document.querySelector('.cm-editor').getBoundingClientRect(); return { left: r.left, editor: ed.left }; });
    assert.ok(Math.abs(box.left - box.editor) < 60, 'the gutter stays at the editor\'s left edge');
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a labelled listing: numbered and encoded as it is typed, its errors listed, both files saved; Labels… turns an image into one, undone as one step', async () => {
    const vosk = await moduleOfPage();
    const { page, problems } = await openPage(chromium.context, fileUrl);
    const text = '@top:\r\nPRINT "A"\r\n\r\nGOTO @top\r\n';
    await choose(page, { name: 'loop.lbas', mimeType: 'text/plain', buffer: Buffer.from(text, 'latin1') });
    assert.equal(await page.isChecked('#labelled'), true, 'a .lbas file is a labelled listing');
    const numbered = vosk.number(Buffer.from(text, 'latin1')).output;
    assert.equal(Buffer.from(numbered).toString('latin1'), '10 PRINT "A"\r\n20 GOTO 10\r\n');
    const image = await download(page);
    assert.equal(image.name, 'loop.bin');
    assert.deepEqual(image.bytes, Buffer.from(vosk.encode(numbered).output), 'the image of the numbered listing');
    assert.match(await page.textContent('#headline'), /^The labelled listing numbers and encodes into an image/);
    const [file] = await Promise.all([page.waitForEvent('download'), page.click('#download-numbered')]);
    assert.equal(file.suggestedFilename(), 'loop.bas');
    assert.deepEqual(readFileSync(await file.path()), Buffer.from(numbered));
    // The gutter: each row's number; a label's row and a blank row are no line.
    const gutter = () => page.$$eval('.cm-basicNumbers .cm-gutterElement', (els) => els.map((e) => e.textContent).filter((t) => t !== '65535'));
    assert.deepEqual((await gutter()).slice(0, 4), ['·', '10', '·', '20']);

    // A label that no row defines: its error in the list, no image.
    const count = await results(page);
    await page.click('.cm-content');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('GOSUB @nowhere');
    await resultAfter(page, count);
    await page.waitForFunction(() => document.getElementById('headline').textContent.startsWith('The labelled listing cannot be numbered'));
    assert.match(await page.textContent('#diagnostics'), /The label "@nowhere" stands where a line number goes/);
    await noDownload(page);
    assert.equal(await page.isVisible('#download-numbered'), false);

    // Labels… on an image: the labelled listing of its program, which encodes to the very image.
    await chooseOver(page, join(examplesDir, 'curves.bin'));
    const curves = readFileSync(join(examplesDir, 'curves.bin'));
    const decoded = await editorText(page);
    const before = await results(page);
    await page.click('#labels-open');
    await resultAfter(page, before);
    const labels = Buffer.from(vosk.label(curves, { kind: 'image' }).output).toString('latin1');
    assert.equal(await editorText(page), labels);
    assert.equal(await page.isChecked('#labelled'), true);
    assert.match(await page.textContent('#labels-note'), /^Turned into labels: 3 labels, 0 named from a remark\./);
    mkdirSync(shots, { recursive: true });
    await page.screenshot({ path: join(shots, 'labelled.png'), fullPage: true });
    assert.deepEqual((await download(page)).bytes, curves, 'the labelled listing encodes to the image it came from');
    const saved = await downloadListing(page);
    assert.equal(saved.name, 'curves.lbas');
    assert.equal(saved.bytes.toString('latin1'), labels.replace(/\n/g, '\r\n'));
    // One step back gives the numbered listing, which numbers as it was.
    const undone = await results(page);
    await page.click('.cm-content');
    await page.keyboard.press('Control+z');
    await resultAfter(page, undone);
    assert.equal(await editorText(page), decoded);
    assert.deepEqual((await download(page)).bytes, curves);

    // Another file opened: what Labels… told and the numbered listing offered go with the text
    // they were of.
    await chooseOver(page, { name: 'loop.lbas', mimeType: 'text/plain', buffer: Buffer.from(text, 'latin1') });
    assert.equal(await page.isVisible('#labels-note'), false);
    assert.equal(await page.isVisible('#download-numbered'), true);
    await chooseOver(page, join(examplesDir, 'hello.bin'));
    assert.equal(await page.isVisible('#download-numbered'), false);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('the empty editor offers the shipped examples, and no empty image to download', async () => {
    const { page, problems } = await openPage(chromium.context, fileUrl);
    assert.equal(await page.locator('#empty-help').isVisible(), true);
    assert.deepEqual(await page.$$eval('#examples button', (bs) => bs.map((b) => b.textContent)),
      examples().map((e) => `${e.name}.bas`));
    assert.equal(await page.locator('#download').isVisible(), false, 'no image of nothing');
    await page.click('#examples button:text-is("hello.bas")');
    await page.waitForFunction(() => document.getElementById('file-line').textContent.startsWith('hello.bas: '));
    assert.equal(await page.locator('#empty-help').isVisible(), false);
    const hello = examples().find((e) => e.name === 'hello');
    assert.deepEqual((await download(page)).bytes, hello.image);
    assert.deepEqual((await downloadListing(page)).bytes, hello.listing);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('many files, a zip with a bad member and a broken zip, and a file that cannot be read', async () => {
    const { page, problems } = await openPage(chromium.context, fileUrl);
    const { zipSync, unzipSync } = await import('fflate');
    const keywords = readFileSync(join(examplesDir, 'keywords.bin'));
    const zip = Buffer.from(zipSync({ 'keywords.bin': keywords, 'sub/refused.bas': unstorable, 'sub/hello.bas': readFileSync(join(examplesDir, 'hello.bas')) }));
    const broken = Buffer.concat([Buffer.from('PK\x03\x04', 'latin1'), Buffer.alloc(40, 7)]);
    const batches = Number((await page.getAttribute('body', 'data-batches')) || 0);
    await page.evaluate(() => {
      const read = File.prototype.arrayBuffer;
      File.prototype.arrayBuffer = function arrayBuffer() {
        return this.name === 'unreadable.bin' ? Promise.reject(new DOMException('A requested file or directory could not be found', 'NotFoundError')) : read.call(this);
      };
    });
    await page.setInputFiles('#file', [
      { name: 'hello.bin', mimeType: 'application/octet-stream', buffer: readFileSync(join(examplesDir, 'hello.bin')) },
      { name: 'programs.zip', mimeType: 'application/zip', buffer: zip },
      { name: 'broken.zip', mimeType: 'application/zip', buffer: broken },
      { name: 'unreadable.bin', mimeType: 'application/octet-stream', buffer: Buffer.from('BF0') },
    ]);
    await page.waitForFunction((n) => Number(document.body.dataset.batches || 0) > n, batches);
    const rows = await page.$$eval('#batch-table tbody tr', (trs) => trs.map((tr) => Array.from(tr.cells, (td) => td.textContent)));
    const byName = Object.fromEntries(rows.map((r) => [r[0], r]));
    assert.deepEqual(Object.keys(byName).sort(), ['broken.zip', 'hello.bin', 'programs/keywords.bin', 'programs/sub/hello.bas',
      'programs/sub/refused.bas', 'unreadable.bin']);
    assert.match(byName['hello.bin'][3], /^converted: hello\.bas/);
    assert.equal(byName['hello.bin'][1], 'image (by its name)');
    assert.equal(byName['programs/sub/hello.bas'][1], 'listing (detected)');
    assert.match(byName['programs/sub/refused.bas'][3], /^refused/);
    assert.equal(byName['programs/sub/refused.bas'][2], shownMessage((await runNative('b', unstorable)).console));
    assert.match(byName['broken.zip'][3], /could not be read/);
    assert.match(byName['unreadable.bin'][2], /could not be found/);
    assert.match(await page.textContent('#batch-summary'), /^6 files: 3 converted, 1 refused, 2 could not be read\.$/);
    const [file] = await Promise.all([page.waitForEvent('download'), page.click('#batch-download')]);
    assert.equal(file.suggestedFilename(), 'vosk-results.zip');
    const results = unzipSync(readFileSync(await file.path()));
    assert.deepEqual(Object.keys(results).sort(), ['hello.bas', 'programs/keywords.bas', 'programs/sub/hello.bin']);
    assert.deepEqual(Buffer.from(results['hello.bas']), (await runNative('t', readFileSync(join(examplesDir, 'hello.bin')))).output);
    assert.deepEqual(Buffer.from(results['programs/keywords.bas']), (await runNative('t', keywords)).output);
    assert.deepEqual(Buffer.from(results['programs/sub/hello.bin']), readFileSync(join(examplesDir, 'hello.bin')));
    // The page is not left busy.
    assert.equal(await page.getAttribute('#batch', 'aria-busy'), null);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('the two views are linked, and the caret and colours stay together at the end of a long listing', async () => {
    const { page, problems } = await openPage(chromium.context, fileUrl);
    await choose(page, join(examplesDir, 'hello.bas'));
    const image = readFileSync(join(examplesDir, 'hello.bin'));
    // The caret on the second line marks its record's bytes.
    await page.click('.cm-content');
    await page.keyboard.press('Control+Home');
    await page.keyboard.press('ArrowDown');
    const second = 7 + image[7];  // the second record starts behind the first
    // The caret's record is marked once the frame with the caret is painted.
    await page.waitForFunction((at) => document.querySelector('#bytes .marked')?.dataset.at === String(at), second);
    const marked = await markedBytes(page);
    assert.equal(marked[0], second);
    assert.deepEqual(marked, Array.from({ length: image[second] }, (_, k) => second + k));
    // A click on a keyword byte puts the caret on its text.
    const keyword = await page.$eval(`#bytes .b-keyword[data-at="${second + 3}"]`, (e) => Number(e.dataset.at)).catch(() => -1);
    if (keyword >= 0) {
      const point = await bytePoint(page, keyword);
      await page.mouse.click(point.x, point.y);
      const caret = await page.evaluate(() => {
        const { state } = window.voskPage.view;
        const line = state.doc.lineAt(state.selection.main.head);
        return { line: line.number, column: state.selection.main.head - line.from };
      });
      assert.equal(caret.line, 2);
    }

    // 1,533 lines; typing at the end: the caret's line is in sight and coloured.
    const lines = Array.from({ length: 1533 }, (_, i) => `${i + 1} A`).join('\r\n');
    await choose(page, { name: 'lines.bas', mimeType: 'text/plain', buffer: Buffer.from(`${lines}\r\n`) });
    await page.click('.cm-content');
    await page.keyboard.press('Control+End');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('End');
    const count = await results(page);
    await page.keyboard.type(' PRINT', { delay: 20 });
    await resultAfter(page, count);
    await page.waitForTimeout(200);
    const seen = await page.evaluate(() => {
      const box = document.querySelector('#editor .cm-scroller').getBoundingClientRect();
      const line = document.querySelector('#editor .cm-activeLine');
      const cursor = document.querySelector('#editor .cm-cursor').getBoundingClientRect();
      const lineBox = line.getBoundingClientRect();
      return { text: line.textContent, inSight: lineBox.top >= box.top && lineBox.bottom <= box.bottom,
        cursorOnLine: cursor.top >= lineBox.top - 2 && cursor.bottom <= lineBox.bottom + 2,
        coloured: line.querySelectorAll('.k-lineNumber, .k-keyword').length };
    });
    assert.match(seen.text, /^1533 A PRINT/);
    assert.equal(seen.inSight, true);
    assert.equal(seen.cursorOnLine, true);
    assert.ok(seen.coloured >= 2, 'the line number and the keyword are coloured');
    // Holding a key: the colours are never blank.
    await page.evaluate(() => {
      window.blank = 0;
      window.watching = true;
      const look = () => {
        if (!window.watching) return;
        if (document.querySelectorAll('#editor .k-lineNumber').length === 0) window.blank++;
        requestAnimationFrame(look);
      };
      requestAnimationFrame(look);
    });
    for (let i = 0; i < 30; i++) await page.keyboard.press('X', { delay: 10 });
    assert.equal(await page.evaluate(() => { window.watching = false; return window.blank; }), 0);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('colours are drawn for the lines in sight and some around them, wherever the editor scrolls', async () => {
    const context = await browser.browser.newContext({ viewport: { width: 1280, height: 900 } });
    const { page, problems } = await openPage(context, fileUrl);
    // After curves.bin the page is small: the editor draws its lines beyond the ones in sight
    // plain, the byte view its rows as runs.
    await choose(page, join(examplesDir, 'curves.bin'));
    const nodes = () => page.evaluate(() => {
      let n = 0;
      for (const walker = document.createTreeWalker(document, NodeFilter.SHOW_ALL); walker.nextNode();) n++;
      return n;
    });
    assert.ok(await nodes() <= 3000, `${await nodes()} nodes after curves.bin`);

    // 1,533 lines of two dozen keywords each (the minus signs).
    const line = (n) => `${n} DATA ${Array.from({ length: 24 }, (_, i) => -i).join(',')}`;
    const text = Array.from({ length: 1533 }, (_, i) => line(i + 1)).join('\r\n');
    await choose(page, { name: 'many.bas', mimeType: 'text/plain', buffer: Buffer.from(`${text}\r\n`) });
    // Every frame: no line in sight without its colours (the empty last line has none).
    await page.evaluate(() => {
      window.frames = 0;
      window.plain = [];
      window.watching = true;
      const scroller = document.querySelector('#editor .cm-scroller');
      const look = () => {
        if (!window.watching) return;
        window.frames++;
        const box = scroller.getBoundingClientRect();
        for (const row of document.querySelectorAll('#editor .cm-line')) {
          const r = row.getBoundingClientRect();
          if (row.textContent && r.bottom > box.top + 1 && r.top < box.bottom - 1 && !row.querySelector('.k-lineNumber')) {
            window.plain.push(row.textContent.slice(0, 12));
            break;
          }
        }
        requestAnimationFrame(look);
      };
      requestAnimationFrame(look);
    });
    // At most 20 lines coloured above and below the ones in sight, however many are drawn.
    const fewColoured = async (where) => {
      const { inSight, coloured } = await page.evaluate(() => {
        const box = document.querySelector('#editor .cm-scroller').getBoundingClientRect();
        const rows = [...document.querySelectorAll('#editor .cm-line')];
        return { inSight: rows.filter((r) => { const b = r.getBoundingClientRect(); return b.bottom > box.top && b.top < box.bottom; }).length,
          coloured: document.querySelectorAll('#editor .k-lineNumber').length };
      });
      assert.ok(coloured <= inSight + 40, `${where}: ${coloured} lines coloured, ${inSight} in sight`);
    };
    const box = await page.locator('#editor .cm-scroller').boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    for (let i = 0; i < 40; i++) {
      await page.mouse.wheel(0, 250);
      await page.waitForTimeout(16);
    }
    await page.waitForTimeout(200);
    await fewColoured('after the wheel');
    // Jumps, as the scroll bar makes them.
    for (const top of [20000, 3000, 30000, 0, 17000]) {
      await page.evaluate((t) => { document.querySelector('#editor .cm-scroller').scrollTop = t; }, top);
      await page.waitForTimeout(150);
      await fewColoured(`at ${top} px`);
    }
    // The editor scrolling itself: to the end, a page up at a time, to the start.
    await page.click('#editor .cm-content');
    await page.keyboard.press('Control+End');
    for (let i = 0; i < 4; i++) await page.keyboard.press('PageUp');
    await page.keyboard.press('Control+Home');
    await page.waitForTimeout(150);
    await fewColoured('at the start');
    const seen = await page.evaluate(() => { window.watching = false; return { frames: window.frames, plain: window.plain }; });
    assert.ok(seen.frames > 30, `${seen.frames} frames looked at`);
    assert.deepEqual(seen.plain, [], 'a line in sight without its colours');
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('the byte view: a row is a header and a cell, a point tells its byte, nothing overflows at 1280 px', async () => {
    const context = await browser.browser.newContext({ viewport: { width: 1280, height: 900 } });
    const { page, problems } = await openPage(context, fileUrl);
    await choose(page, join(examplesDir, 'hello.bin'));
    await page.waitForSelector('#bytes .brow');
    const shape = await page.$$eval('#bytes [role="row"]', (rows) => rows.map((row) => [
      row.querySelectorAll('[role="rowheader"]').length, row.querySelectorAll('[role="gridcell"]').length]));
    assert.ok(shape.length > 10);
    assert.deepEqual(new Set(shape.map(String)), new Set(['1,1']), 'one row header and one cell a row');
    const overflow = await page.$eval('#bytes', (grid) => grid.scrollWidth - grid.clientWidth);
    assert.ok(overflow <= 0, `the rows are ${overflow} px wider than the byte view`);
    const labels = await page.$$eval('#bytes .blabel', (all) => all.filter((l) => l.textContent)
      .map((l) => ({ text: l.textContent, cut: l.scrollHeight > l.clientHeight + 1 || l.scrollWidth > l.clientWidth + 1 })));
    assert.ok(labels.length > 5);
    assert.deepEqual(labels.filter((l) => l.cut), [], 'a row label cut off');
    // Each byte of the first rows, pointed at in turn, is the one told.
    for (let at = 0; at < 40; at++) {
      const point = await bytePoint(page, at);
      await page.mouse.move(point.x, point.y);
      assert.match(await page.textContent('#byte-info'), new RegExp(`; offset ${at} \\(0x${at.toString(16).toUpperCase().padStart(4, '0')}\\)$`), `byte ${at}`);
    }
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('screenshots of each view, light and dark and phone-sized, with no serious accessibility finding', async () => {
    const views = [
      ['image', join(examplesDir, 'hello.bin')],
      ['listing', join(examplesDir, 'keywords.bas')],
      ['refusal', { name: 'refused.bas', mimeType: 'text/plain', buffer: unstorable }],
      ['too-long', { name: 'long.bas', mimeType: 'text/plain', buffer: Buffer.concat([readFileSync(join(examplesDir, 'curves.bas')), Buffer.from('9999 REM ONE LINE TOO MANY\r\n')]) }],
    ];
    const layouts = [
      ['light', { colorScheme: 'light', viewport: { width: 1400, height: 1000 } }],
      ['dark', { colorScheme: 'dark', viewport: { width: 1400, height: 1000 } }],
      ['phone', { colorScheme: 'light', viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true }],
    ];
    for (const [layout, options] of layouts) {
      const context = await browser.browser.newContext(options);
      const { page, problems } = await openPage(context, fileUrl);
      await checkAccessibility(page, `${layout}, empty`);
      for (const [view, file] of views) {
        await choose(page, file);
        if (view === 'listing') await page.focus('.cm-content');
        if (view === 'too-long') {
          // The bytes it needs: curves.bas fills the image to its last byte, so the line behind
          // it is over by its record's size.
          const [, needed, over] = /needs ([\d,]+) bytes, (\d+) more than the 7,668/.exec(await page.textContent('#headline'));
          assert.ok(Number(over) > 4 && Number(needed.replace(',', '')) === 7668 + Number(over), `${needed}, ${over} over`);
        }
        await page.screenshot({ path: join(shots, `${view}-${layout}.png`), fullPage: true });
        await checkAccessibility(page, `${view}, ${layout}`);
      }
      // Many files at once.
      const batches = Number((await page.getAttribute('body', 'data-batches')) || 0);
      await page.setInputFiles('#file', [
        { name: 'hello.bin', mimeType: 'application/octet-stream', buffer: readFileSync(join(examplesDir, 'hello.bin')) },
        { name: 'curves.bas', mimeType: 'text/plain', buffer: readFileSync(join(examplesDir, 'curves.bas')) },
        { name: 'refused.bas', mimeType: 'text/plain', buffer: unstorable }]);
      await page.waitForFunction((n) => Number(document.body.dataset.batches || 0) > n, batches);
      await page.screenshot({ path: join(shots, `many-${layout}.png`), fullPage: true });
      await checkAccessibility(page, `many files, ${layout}`);
      await page.click('#batch-close');
      if (layout === 'light') {
        // The one for the README: both sides of an image, at a modest size.
        await page.setViewportSize({ width: 1100, height: 760 });
        await choose(page, join(examplesDir, 'hello.bin'));
        const point = await bytePoint(page, 14);
        await page.mouse.move(point.x, point.y);
        await page.screenshot({ path: join(shots, 'readme.png') });
        await page.setViewportSize(options.viewport);
      }
      if (layout === 'phone') {
        // Against the layout's width: a phone's browser zooms out to what overflows, so the
        // window's own width grows with it.
        const overflow = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
        assert.ok(overflow <= 0, `the page is ${overflow} px wider than the phone`);
      }
      assert.deepEqual(problems, []);
      await context.close();
    }
  });
});
