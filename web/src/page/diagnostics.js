// The converter's check, shown: each diagnostic in the editor (the lint gutter, an underline over
// its bytes, its message on hover) and in a list under it, whose entries put the caret on theirs.

// The lint's names of the check's severities.
export const lintSeverity = (severity) => (severity === 'information' ? 'info' : severity);
export const kindName = (kind) => kind.replace(/-/g, ' ');
const severityName = { error: 'Error', warning: 'Warning', information: 'Note' };

const SHOWN = 100;   // entries in the list; the editor has them all (F8 goes from one to the next)

/**
 * The list of diagnostics in `root` (a section with a heading, a summary and a list).
 * `onPick(index)`: an entry was activated.
 */
export class DiagnosticList {
  constructor(root, { onPick }) {
    this.root = root;
    this.summary = root.querySelector('.diagnostics-summary');
    this.count = root.querySelector('.diagnostics-count');
    this.list = root.querySelector('.diagnostics-list');
    this.key = null;
    this.list.addEventListener('click', (event) => {
      const entry = event.target.closest('button[data-index]');
      if (entry) onPick(Number(entry.dataset.index));
    });
    // One stop of Tab for the list: the arrow keys, Home and End go from entry to entry.
    this.list.addEventListener('keydown', (event) => {
      const entries = [...this.list.querySelectorAll('button[data-index]')];
      const at = entries.indexOf(document.activeElement);
      if (at < 0) return;
      const to = { ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: entries.length - 1 }[event.key];
      if (to === undefined) return;
      event.preventDefault();
      const next = entries[Math.max(0, Math.min(entries.length - 1, to))];
      for (const b of entries) b.tabIndex = b === next ? 0 : -1;
      next.focus();
    });
  }

  /**
   * Shows `entries` ([{ kind, severity, line, message }], in file order); `empty` says what an
   * empty list means. The list is made again only when what it shows changes: typing moves
   * the diagnostics' places, which the entries do not hold.
   */
  show(entries, empty) {
    const key = `${empty}\u0000${entries.map((d) => `${d.kind} ${d.severity} ${d.line} ${d.message}`).join('\u0000')}`;
    if (key === this.key) return;
    this.key = key;
    const tally = { error: 0, warning: 0, information: 0 };
    for (const d of entries) tally[d.severity]++;
    const parts = [];
    if (tally.error) parts.push(`${tally.error} ${tally.error === 1 ? 'error' : 'errors'}`);
    if (tally.warning) parts.push(`${tally.warning} ${tally.warning === 1 ? 'warning' : 'warnings'}`);
    if (tally.information) parts.push(`${tally.information} ${tally.information === 1 ? 'note' : 'notes'}`);
    this.count.textContent = entries.length ? `: ${parts.join(', ')}` : '';
    this.root.dataset.count = String(entries.length);
    this.summary.textContent = entries.length === 0 ? empty
      : entries.length > SHOWN ? `The first ${SHOWN} of ${entries.length}; F8 in the editor goes to the next one.` : '';
    this.summary.hidden = this.summary.textContent === '';
    const items = [];
    for (let i = 0; i < Math.min(entries.length, SHOWN); i++) {
      const d = entries[i];
      const li = document.createElement('li');
      const b = document.createElement('button');
      b.type = 'button';
      b.className = `diagnostic d-${d.severity}`;
      b.dataset.index = String(i);
      b.tabIndex = i === 0 ? 0 : -1;
      const severity = document.createElement('span');
      severity.className = 'd-severity';
      severity.textContent = severityName[d.severity] || d.severity;
      const kind = document.createElement('span');
      kind.className = 'd-kind';
      kind.textContent = kindName(d.kind);
      const line = document.createElement('span');
      line.className = 'd-line';
      // Without a line: an image's refusal is about its header; the lines behind a Ctrl-Z and
      // the last entry of a long list are about no one line.
      line.textContent = d.line >= 0 ? `line ${d.line}` : d.kind === 'refused' ? 'header' : '';
      const message = document.createElement('span');
      message.className = 'd-message';
      message.textContent = d.message;
      // What a screen reader reads between the columns.
      const between = (text) => {
        const span = document.createElement('span');
        span.className = 'visually-hidden';
        span.textContent = text;
        return span;
      };
      b.append(severity, between(', '), kind, between(line.textContent ? ', ' : ': '), line, between(line.textContent ? ': ' : ''), message);
      li.append(b);
      items.push(li);
    }
    this.list.replaceChildren(...items);
    this.list.hidden = items.length === 0;
  }
}
