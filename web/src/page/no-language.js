// What the page has in place of CodeMirror's language package and the syntax tree under it
// (tools/page.mjs makes both imports point here). Only the editing commands that work on a
// syntax tree, comments or indentation use them, and the page binds none of those (keys.js);
// should one be run all the same, it says so instead of acting on a tree that is not there.
const none = (what) => () => {
  throw new Error(`vosk: the listing editor has no ${what}`);
};

export const syntaxTree = none('syntax tree');
export const matchBrackets = none('brackets');
export const getIndentation = none('indentation');
export const getIndentUnit = none('indentation');
export const indentString = none('indentation');
export class IndentContext {
  constructor() {
    none('indentation')();
  }
}
export const indentUnit = null;
export const NodeProp = { closedBy: null, openedBy: null };
