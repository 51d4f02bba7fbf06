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
  await page.waitForSelector('body[data-state="ready"]', { timeout: 20000 });
  return { page, problems };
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
    const { page, problems } = await openPage(chromium.context, fileUrl);
    for (const { name, listing, image, autorun } of examples()) {
      // Image to listing.
      await choose(page, join(examplesDir, `${name}.bin`));
      const decoded = await runNative('t', image);
      assert.equal(await page.textContent('#message'), shownMessage(decoded.console), `${name}.bin`);
      const bas = await download(page);
      assert.equal(bas.name, `${name}.bas`);
      assert.deepEqual(bas.bytes, decoded.output, `${name}.bin decodes as the native binary decodes it`);
      // Listing to image, with the autorun switch where the example has it.
      await page.setChecked('#autorun', autorun);
      await choose(page, join(examplesDir, `${name}.bas`));
      const encoded = await runNative('b', listing, autorun);
      assert.equal(await page.textContent('#message'), shownMessage(encoded.console), `${name}.bas`);
      const bin = await download(page);
      assert.equal(bin.name, `${name}.bin`);
      assert.deepEqual(bin.bytes, encoded.output, `${name}.bas encodes as the native binary encodes it`);
      assert.deepEqual(bin.bytes, image);
      await page.setChecked('#autorun', false);
    }
    assert.deepEqual(problems, []);
    await page.close();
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
    for (const [listing, number, mark] of [[tooLong, 20, '.line.refused'], [unstorable, 20, '.k-unstorable']]) {
      await choose(page, { name: 'refused.bas', mimeType: 'text/plain', buffer: listing });
      const native = await runNative('b', listing);
      assert.equal(native.status, 1);
      assert.equal(await page.textContent('#message'), shownMessage(native.console));
      assert.match(await page.textContent('.line.refused'), new RegExp(`^${number} `));
      assert.equal(await page.isVisible(mark), true);
      assert.match(await page.textContent('#show-line'), new RegExp(`line ${number}\\b`));
      await noDownload(page);
      await page.click('#show-line');
      const selected = await page.evaluate(() => {
        const t = document.getElementById('listing-text');
        return t.value.slice(t.selectionStart, t.selectionEnd);
      });
      assert.match(selected, new RegExp(`^${number} `));
    }
    assert.deepEqual(problems, []);
    await page.close();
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
    assert.equal(await page.inputValue('#listing-text'), native.output.toString('latin1').replace(/\r\n/g, '\n'));
    assert.ok(native.output.length > 20);
    assert.match(await page.textContent('#status-line'), /^Exit status 1: the partial listing is kept/);
    assert.equal(await page.isVisible('.b-cutShort, .row.record:last-child'), true);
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
    await page.fill('#listing-text', text);
    await page.waitForFunction((n) => Number(document.body.dataset.results || 0) > n, count);
    const edited = await runNative('b', Buffer.from(text, 'latin1'));
    assert.equal(await page.textContent('#message'), shownMessage(edited.console));
    assert.deepEqual((await download(page)).bytes, edited.output);
    assert.equal(await page.textContent('#used-text'), `${edited.console.match(/(\d+) bytes/)[1]} of 7,668`);

    // Typed into a line until it is too long, and back.
    count = await results(page);
    await page.focus('#listing-text');
    await page.keyboard.press('Control+End');
    await page.keyboard.type(`30 REM ${'Y'.repeat(255)}`, { delay: 0 });
    await page.waitForFunction(() => document.getElementById('message').textContent === 'Line 30 is too long!');
    await noDownload(page);
    assert.ok((await results(page)) > count);

    // An image read as a listing, as `vosk b` would read it.
    await page.check('input[name="kind"][value="listing"]');
    await choose(page, join(examplesDir, 'hello.bin'));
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
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.keyboard.press('Enter')]);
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
    assert.match(await page.textContent('#byte-info'), /^30: format version '0'; offset 2 /);
    await page.keyboard.press('ArrowDown');
    assert.match(await page.textContent('#byte-info'), /^22: record length 34, not needed/);
    await page.keyboard.press('ArrowRight');
    assert.match(await page.textContent('#byte-info'), /^0A 00: line number 10;/);
    await page.keyboard.press('ArrowRight');
    assert.match(await page.textContent('#byte-info'), /^8F: keyword "rem";/);
    await page.keyboard.press('End');
    assert.match(await page.textContent('#byte-info'), /^8,058 bytes, all 00: fill;/);
    const active = await page.getAttribute('#bytes', 'aria-activedescendant');
    assert.equal(await page.getAttribute(`#${active}`, 'aria-selected'), 'true');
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
    const native = await runNative('t', image);
    assert.equal(await page.textContent('#message'), shownMessage(native.console));
    const result = await download(page);
    assert.equal(result.bytes.length, native.output.length);
    assert.ok(result.bytes.equals(native.output));
    assert.equal(result.bytes.length, 1637 * '10  a\r\n'.length);
    assert.match(await page.textContent('#bytes-note'), /shows the first/);

    const tooLarge = join(workDir, 'too-large.bin');
    writeFileSync(tooLarge, '');
    truncateSync(tooLarge, 64 * 1024 * 1024 + 1);
    await choose(page, tooLarge);
    assert.match(await page.textContent('#message'), /too large for the page: it takes files up to 64 MB/);
    await noDownload(page);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('screenshots of each view, light and dark and phone-sized, with no serious accessibility finding', async () => {
    const views = [
      ['image', join(examplesDir, 'hello.bin')],
      ['listing', join(examplesDir, 'keywords.bas')],
      ['refusal', { name: 'refused.bas', mimeType: 'text/plain', buffer: unstorable }],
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
        if (view === 'listing') await page.focus('#listing-text');
        await page.screenshot({ path: join(shots, `${view}-${layout}.png`), fullPage: true });
        await checkAccessibility(page, `${view}, ${layout}`);
      }
      if (layout === 'light') {
        // The one for the README: both sides of an image, at a modest size.
        await page.setViewportSize({ width: 1100, height: 760 });
        await choose(page, join(examplesDir, 'hello.bin'));
        await page.hover('#b14');
        await page.screenshot({ path: join(shots, 'readme.png') });
        await page.setViewportSize(options.viewport);
      }
      if (layout === 'phone') {
        const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
        assert.ok(overflow <= 0, `the page is ${overflow} px wider than the phone`);
      }
      assert.deepEqual(problems, []);
      await context.close();
    }
  });
});
