// The page's side of the worker (vosk-worker.js): jobs sent and their answers matched by id,
// helper workers for large files, and what the converter tells of itself once it has started
// (its format, the layouts of the packed lists, its keywords).
/* global voskWorker */

// A large file is converted by a helper worker that ends with the job: what the job grew (the
// WebAssembly memory holding the file and its output) is given back at once. Helpers are kept
// started for the next such files.
const ALONE_SIZE = 4_000_000;
/** Lines and bytes behind this are not inspected: not coloured or walked. */
export const INSPECT_LIMIT = 512 * 1024;
const SPARES = 2;

/**
 * Starts the worker. `onReady(converter)` is called once it has started, before any job is
 * sent. Gives `ready` (a promise), `run(message, transfer)`, `runAlone(message, transfer)` (a
 * job for a helper of its own, or the worker where there are none), `takesAlone(size)` (whether
 * a file of `size` bytes goes to helpers), and `converter`: { format, layouts, keywords },
 * empty until the worker is ready and set once then. `layouts` say how the inspections' lists
 * (lines, spans, regions, items, records) are packed: each one's stride and where
 * each of its fields stands, by name.
 */
export function startWorker({ onReady }) {
  const workerUrl = URL.createObjectURL(new Blob([`(${voskWorker.toString()})(self);`], { type: 'text/javascript' }));
  const worker = new Worker(workerUrl);
  const converter = {};
  let compiledCore = null;  // the worker's compiled WebAssembly, for helpers
  let nextId = 1;
  const pending = new Map();

  const spares = [];
  let spareTimer = 0;
  const startHelper = () => {
    const helper = new Worker(workerUrl, { name: 'vosk-helper' });
    helper.postMessage({ module: compiledCore });
    return helper;
  };
  const spareSoon = () => {
    if (!compiledCore || spares.length >= SPARES || spareTimer) return;
    spareTimer = setTimeout(() => {
      spareTimer = 0;
      while (spares.length < SPARES) spares.push(startHelper());
    }, 100);
  };

  const ready = new Promise((resolve, reject) => {
    worker.addEventListener('message', ({ data }) => {
      if ('ready' in data) {
        if (!data.ready) return reject(new Error(data.error));
        const keywords = new Map(data.keywords);
        Object.freeze(Object.assign(converter, { format: data.format, layouts: data.format.layouts, keywords }));
        compiledCore = data.module || null;
        spareSoon();
        onReady(converter);
        return resolve();
      }
      const job = pending.get(data.id);
      if (!job) return;
      pending.delete(data.id);
      if (data.error) job.reject(new Error(data.error));
      else job.resolve(data.result);
    });
    worker.addEventListener('error', (event) => reject(new Error(event.message || 'the worker failed')));
  });

  const run = (message, transfer = []) => ready.then(() => new Promise((resolve, reject) => {
    const id = nextId++;
    pending.set(id, { resolve, reject });
    worker.postMessage({ ...message, id }, transfer);
  }));

  function runAlone(message, transfer) {
    if (!compiledCore) return run(message, transfer);
    const helper = spares.pop() || startHelper();
    return new Promise((resolve, reject) => {
      const end = () => { helper.terminate(); spareSoon(); };
      helper.onmessage = ({ data }) => {
        if ('ready' in data) {
          if (!data.ready) { end(); reject(new Error(data.error)); }
          return;
        }
        end();
        if (data.error) reject(new Error(data.error));
        else resolve(data.result);
      };
      helper.onerror = (event) => { end(); reject(new Error(event.message || 'the worker failed')); };
      helper.postMessage({ ...message, id: 0 }, transfer);
    });
  }

  const takesAlone = (size) => size > ALONE_SIZE && compiledCore !== null;
  return { ready, run, runAlone, takesAlone, converter };
}
