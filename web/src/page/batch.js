// Many files at once: a folder, a .zip's members or files chosen together, each converted as the
// command line would convert it, told in a table, and the results offered as one .zip. A result
// never takes an input's own name, which unzipping over the folder would replace.
import { isZip, kindByName } from './files.js';
import { isLabelled } from '../model.js';
import { baseName, plural } from './words.js';
import { unzip, zip } from './zip.js';

/**
 * `ui`: the batch's elements; `run(message, transfer)`: a job for the worker; `readFile(file)`;
 * `kindOf()`: the kind the user chose ('auto', 'image' or 'listing'); `autorun()`: whether a
 * listing is encoded as autorun; `messageText(conversion)`: its console text. Gives
 * `convertMany(entries)`, entries [{ name, file } | { name, bytes } | { name, error }].
 */
export function setUpBatch({ ui, run, readFile, kindOf, autorun, messageText }) {
  let batchUrl = null;
  return async function convertMany(entries) {
    ui.batch.hidden = false;
    const body = ui.batchTable.tBodies[0];
    body.textContent = '';
    ui.batchDownload.hidden = true;
    if (batchUrl) URL.revokeObjectURL(batchUrl);
    ui.batch.setAttribute('aria-busy', 'true');
    const outputs = {};
    const counts = { converted: 0, kept: 0, refused: 0, unread: 0, empty: 0 };
    const row = (cells, cls) => {
      const tr = document.createElement('tr');
      tr.className = cls;
      for (const c of cells) {
        const td = document.createElement('td');
        td.textContent = c;
        tr.append(td);
      }
      body.append(tr);
    };
    // A result never takes an input's own name, which unzipping over the folder would replace.
    const inputs = new Set(entries.map((e) => e.name));
    const unique = (name) => {
      let n = name;
      for (let i = 2; n in outputs || inputs.has(n); i++) n = name.replace(/(\.[^.]*)?$/, (ext) => `-${i}${ext}`);
      return n;
    };
    // The files, a .zip's members among them.
    const queue = [...entries];
    let done = 0;
    while (queue.length > 0) {
      const entry = queue.shift();
      ui.batchSummary.textContent = `Converting ${entry.name} (${done + 1} of ${done + 1 + queue.length})…`;
      let bytes = entry.bytes;
      try {
        if (entry.error) throw entry.error;
        if (!bytes) bytes = await readFile(entry.file);
      } catch (error) {
        row([entry.name, '', String(error && error.message || error), 'could not be read'], 'error');
        counts.unread++;
        done++;
        continue;
      }
      if (isZip(entry.name, bytes)) {
        try {
          const members = await unzip(bytes);
          const folder = entry.name.replace(/\.zip$/i, '');
          for (const [name, data] of Object.entries(members)) {
            if (!name.endsWith('/')) {
              queue.push({ name: `${folder}/${name}`, bytes: data });
              inputs.add(`${folder}/${name}`);
            }
          }
        } catch (error) {
          row([entry.name, 'zip', `not a .zip that can be read: ${error.message}`, 'could not be read'], 'error');
          counts.unread++;
          done++;
        }
        continue;
      }
      if (bytes.length === 0) {
        row([entry.name, '', 'an empty file (0 bytes)', 'nothing to convert'], 'error');
        counts.empty++;
        done++;
        continue;
      }
      const chosen = kindOf();
      const byName = chosen === 'auto' ? kindByName(entry.name) : null;
      const kind = byName || chosen;
      const copy = bytes.slice();
      // A *.lbas is numbered first, where the worker reads it as a listing.
      const result = await run({ job: 'convert', bytes: copy.buffer, kind, autorun: autorun(), labelled: isLabelled(entry.name) }, [copy.buffer]);
      const { conversion } = result;
      const how = byName ? 'by its name' : chosen === 'auto' ? 'detected' : 'chosen';
      let outcome;
      if (conversion.kept) {
        const out = unique(`${baseName(entry.name)}.${result.kind === 'image' ? 'bas' : 'bin'}`);
        outputs[out] = conversion.output;
        outcome = conversion.status === 0 ? `converted: ${out}` : `partial listing kept: ${out}`;
        counts[conversion.status === 0 ? 'converted' : 'kept']++;
      } else {
        outcome = 'refused: nothing written';
        counts.refused++;
      }
      row([entry.name, `${result.kind} (${how})${result.autorun ? ', autorun' : ''}`, messageText(conversion), outcome], conversion.status === 0 ? 'ok' : 'error');
      done++;
    }
    const parts = [];
    if (counts.converted) parts.push(`${counts.converted} converted`);
    if (counts.kept) parts.push(`${counts.kept} cut short, their partial listing kept`);
    if (counts.refused) parts.push(`${counts.refused} refused`);
    if (counts.unread) parts.push(`${counts.unread} could not be read`);
    if (counts.empty) parts.push(`${counts.empty} empty, nothing to convert`);
    ui.batchSummary.textContent = `${plural(done, 'file')}: ${parts.join(', ') || 'nothing to convert'}.`;
    ui.batch.removeAttribute('aria-busy');
    if (Object.keys(outputs).length > 0) {
      batchUrl = URL.createObjectURL(new Blob([await zip(outputs)], { type: 'application/zip' }));
      ui.batchDownload.href = batchUrl;
      ui.batchDownload.download = 'vosk-results.zip';
      ui.batchDownload.hidden = false;
    }
    document.body.dataset.batches = String(Number(document.body.dataset.batches || 0) + 1);
    ui.batch.scrollIntoView({ block: 'nearest' });
  };
}
