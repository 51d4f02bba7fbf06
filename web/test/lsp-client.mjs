// A client of the language server for the tests and the figures: JSON-RPC over the pipes of a
// `vosk-korvo lsp --stdio` it starts (node given `nodeArgs`, if any), with the framing of the
// protocol (Content-Length headers).
import { spawn } from 'node:child_process';
import { join } from 'node:path';

export function startServer(webDir, nodeArgs = []) {
  const child = spawn(process.execPath, [...nodeArgs, join(webDir, 'vosk-korvo.mjs'), 'lsp', '--stdio'], { stdio: ['pipe', 'pipe', 'inherit'] });
  let buffer = Buffer.alloc(0);
  let nextId = 1;
  const pending = new Map();
  const waiters = [];
  const requestHandlers = {};
  const send = (message) => {
    const body = Buffer.from(JSON.stringify({ jsonrpc: '2.0', ...message }), 'utf8');
    child.stdin.write(`Content-Length: ${body.length}\r\n\r\n`);
    child.stdin.write(body);
  };
  child.stdout.on('data', (data) => {
    buffer = Buffer.concat([buffer, data]);
    for (;;) {
      const headerEnd = buffer.indexOf('\r\n\r\n');
      if (headerEnd < 0) return;
      const length = Number(/Content-Length: (\d+)/i.exec(buffer.subarray(0, headerEnd).toString())[1]);
      if (buffer.length < headerEnd + 4 + length) return;
      const message = JSON.parse(buffer.subarray(headerEnd + 4, headerEnd + 4 + length).toString('utf8'));
      buffer = buffer.subarray(headerEnd + 4 + length);
      if (message.id !== undefined && message.method === undefined) {
        const { resolve, reject } = pending.get(message.id);
        pending.delete(message.id);
        if (message.error) reject(new Error(message.error.message)); else resolve(message.result);
      } else if (message.id !== undefined) {
        // A request of the server's: answered by a handler, or with null.
        const handler = requestHandlers[message.method];
        send({ id: message.id, result: handler ? handler(message.params) : null });
      } else {
        for (const waiter of [...waiters]) {
          if (waiter.test(message)) {
            waiters.splice(waiters.indexOf(waiter), 1);
            waiter.resolve(message);
          }
        }
      }
    }
  });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  return {
    child,
    exited,
    onRequest(method, handler) { requestHandlers[method] = handler; },
    request(method, params) {
      const id = nextId++;
      send({ id, method, params });
      return new Promise((resolve, reject) => pending.set(id, { resolve, reject }));
    },
    notify(method, params) { send({ method, params }); },
    // The first notification from now on that `test` accepts.
    next(test, timeout = 10000) {
      return new Promise((resolve, reject) => {
        const waiter = { test, resolve };
        waiters.push(waiter);
        setTimeout(() => reject(new Error('no such notification in time')), timeout).unref();
      });
    },
  };
}
