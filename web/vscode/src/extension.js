// The VS Code extension: the language client on the shipped server (server/vosk-korvo.mjs, the
// converter's own), and the commands that convert: Save as Image, Open Image as Listing, and
// Renumber, which asks for its numbers and has the server make the edit.
const vscode = require('vscode');
const { LanguageClient, TransportKind } = require('vscode-languageclient/node');
const { pathToFileURL } = require('node:url');

const { imageOfText, textOfBytes } = require('../../src/command/words.mjs');

const LANGUAGE = 'korvo-basic';
const IMAGE_SCHEME = 'korvo-image';
let client = null;


async function activate(context) {
  const server = context.asAbsolutePath('server/vosk-korvo.mjs');
  // A young generation of 1 MB a half (node's grows up to 16): the server makes under 100 KB of
  // garbage a keystroke, and a larger one would only keep more of it resident in a long session.
  const run = { module: server, args: ['lsp'], transport: TransportKind.stdio, options: { execArgv: ['--max-semi-space-size=1'] } };
  client = new LanguageClient('vosk-korvo', 'Korvo BASIC', { run, debug: run }, {
    documentSelector: [{ language: LANGUAGE }, { language: `${LANGUAGE}-labelled` }],
  });
  await client.start();

  let vosk = null;
  const module = async () => {
    if (!vosk) {
      const { createVosk } = await import(pathToFileURL(context.asAbsolutePath('server/vosk.mjs')).href);
      vosk = await createVosk();
    }
    return vosk;
  };

  // The listings of images, read-only, by the image's path.
  const listings = new Map();
  context.subscriptions.push(vscode.workspace.registerTextDocumentContentProvider(IMAGE_SCHEME, {
    provideTextDocumentContent: (uri) => listings.get(uri.toString()) ?? '',
  }));

  const command = (name, handler) => context.subscriptions.push(vscode.commands.registerCommand(name, handler));

  command('korvo.saveAsImage', async () => {
    const editor = vscode.window.activeTextEditor;
    const labelled = editor?.document.languageId === `${LANGUAGE}-labelled`;
    if (!editor || (editor.document.languageId !== LANGUAGE && !labelled)) return;
    const choice = await vscode.window.showQuickPick(
      [{ label: 'Not autorun', autorun: false }, { label: 'Autorun', description: 'runs when loaded', autorun: true }],
      { placeHolder: 'Save the listing as an image' });
    if (!choice) return;
    const saved = imageOfText(await module(), editor.document.getText(), { labelled, autorun: choice.autorun });
    if (saved.refusal) {
      vscode.window.showErrorMessage(`Not saved: ${saved.refusal}`);
      return;
    }
    const source = editor.document.uri;
    const target = source.with({ path: source.path.replace(/(\.[^./]*)?$/, '.bin') });
    try {
      await vscode.workspace.fs.stat(target);
      const answer = await vscode.window.showWarningMessage(`${target.path.split('/').pop()} is there already. Replace it?`, { modal: true }, 'Replace');
      if (answer !== 'Replace') return;
    } catch {
      // not there: nothing to replace
    }
    await vscode.workspace.fs.writeFile(target, saved.output);
    vscode.window.showInformationMessage(`${saved.console} Saved as ${target.path.split('/').pop()}.`);
  });

  command('korvo.openImageAsListing', async () => {
    const [file] = await vscode.window.showOpenDialog({ canSelectMany: false, filters: { 'Korvo images': ['bin'], 'All files': ['*'] } }) ?? [];
    if (!file) return;
    const conversion = (await module()).decode(await vscode.workspace.fs.readFile(file));
    if (conversion.status !== 0 && conversion.output.length === 0) {
      vscode.window.showErrorMessage(`${file.path.split('/').pop()}: ${conversion.console.trim()}`);
      return;
    }
    const uri = vscode.Uri.from({ scheme: IMAGE_SCHEME, path: `${file.path}.bas` });
    listings.set(uri.toString(), textOfBytes(conversion.output).replace(/\r\n/g, '\n'));
    const document = await vscode.languages.setTextDocumentLanguage(await vscode.workspace.openTextDocument(uri), LANGUAGE);
    await vscode.window.showTextDocument(document, { preview: false });
    if (conversion.status !== 0) vscode.window.showWarningMessage(`${file.path.split('/').pop()}: ${conversion.console.trim()}`);
  });

  command('korvo.renumber', async () => {
    const editor = vscode.window.activeTextEditor;
    if (!editor || editor.document.languageId !== LANGUAGE) return;
    const lineNumber = (prompt, value) => vscode.window.showInputBox({
      prompt, value, validateInput: (text) => (/^\d+$/.test(text) && Number(text) <= 65535 ? null : 'A number from 0 to 65535'),
    });
    const start = await lineNumber('The first line\'s new number', '10');
    if (start === undefined) return;
    const step = await lineNumber('From one line to the next', '10');
    if (step === undefined) return;
    const keep = await vscode.window.showQuickPick(
      [{ label: 'Refuse where a jump names no line', keepMissing: false }, { label: 'Leave jumps to no line as they are', keepMissing: true }],
      { placeHolder: 'A jump to a line that is not there' });
    if (!keep) return;
    await vscode.commands.executeCommand('vosk.renumber', {
      uri: editor.document.uri.toString(), start: Number(start), step: Number(step), keepMissing: keep.keepMissing,
    });
  });
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
