// Debian's Chromium driven by playwright-core, and a static server on 127.0.0.1 for the built
// page: what the page tests and the figures script share.
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { delimiter, extname, join, normalize, resolve, sep } from 'node:path';

/** Chromium: VOSK_CHROMIUM, else /usr/bin/chromium, else chromium on PATH; '' when none. */
export function chromiumPath() {
  const candidates = [process.env.VOSK_CHROMIUM, '/usr/bin/chromium',
    ...(process.env.PATH || '').split(delimiter).map((dir) => join(dir, 'chromium'))];
  return candidates.find((path) => path && existsSync(path)) || '';
}

/** Why the browser tests cannot run here, or ''. */
export async function browserMissing() {
  if (!chromiumPath()) return 'no chromium (apt-get install chromium, or set VOSK_CHROMIUM)';
  try {
    await import('playwright-core');
  } catch {
    return 'no playwright-core: run npm ci in web/';
  }
  return '';
}

const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

/** Starts Chromium with a fresh profile; close() stops it and removes the profile. */
export async function launch() {
  const { chromium } = await import('playwright-core');
  const profile = mkdtempSync(join(tmpdir(), 'vosk-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath(), args: flags, headless: true, acceptDownloads: true,
    viewport: { width: 1400, height: 1000 },
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

/** Chromium for contexts of other sizes and colour schemes; Playwright gives it a fresh
 * profile of its own, which it removes again. */
export async function launchBrowser() {
  const { chromium } = await import('playwright-core');
  const browser = await chromium.launch({ executablePath: chromiumPath(), headless: true, args: flags });
  return { browser, close: () => browser.close() };
}

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.css': 'text/css', '.json': 'application/json', '.ts': 'text/plain', '.md': 'text/plain',
  '.png': 'image/png', '.bin': 'application/octet-stream', '.bas': 'text/plain',
};

/** Serves `dir` on 127.0.0.1, on a free port: { url, close() }. */
export async function serve(dir) {
  const root = resolve(dir);
  const server = createServer((request, response) => {
    const path = normalize(join(root, decodeURIComponent(new URL(request.url, 'http://x').pathname)));
    const file = path.endsWith(sep) ? join(path, 'index.html') : path;
    if (!file.startsWith(root) || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404).end('not found');
      return;
    }
    response.writeHead(200, { 'content-type': types[extname(file)] || 'application/octet-stream',
      'cache-control': 'no-store' });
    response.end(readFileSync(file));
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () => new Promise((done) => {
      server.closeAllConnections?.();
      server.close(done);
    }),
  };
}

/** Records what the page reports on its console and its uncaught errors. */
export function watchConsole(page) {
  const problems = [];
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warning') problems.push(`${message.type()}: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  return problems;
}
