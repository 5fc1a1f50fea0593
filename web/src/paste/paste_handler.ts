// Pasting into a Markdown document: a copied table becomes a pipe table, formatted HTML becomes
// Markdown, and anything else is left to the editor's own paste.
import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import type { EditorState, Extension } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { gridToPipeTable } from "../tables/clipboard_tables";
import { clipboardHtmlToMarkdown } from "./inert_html";
import { tableToPaste } from "./table_paste";

/** How long the paste waits for the parse to reach the selection, in ms. */
const PARSE_WAIT_MS = 50;
/** The syntax nodes of code blocks. */
const CODE_BLOCKS = new Set(["FencedCode", "CodeBlock"]);
/** The syntax node of a pipe table. */
const TABLE = "Table";

/** The names of the syntax nodes around `pos` (a node starting there counts). */
function enclosingNodes(state: EditorState, pos: number): Set<string> {
  const tree = ensureSyntaxTree(state, pos, PARSE_WAIT_MS) ?? syntaxTree(state);
  const names = new Set<string>();
  for (let node: ReturnType<typeof tree.resolveInner> | null = tree.resolveInner(pos, 1); node; node = node.parent) {
    names.add(node.name);
  }
  return names;
}

function inCodeBlock(names: ReadonlySet<string>): boolean {
  for (const name of CODE_BLOCKS) if (names.has(name)) return true;
  return false;
}

/** Pastes the clipboard as a pipe table, on lines of its own; whether it did. */
export function pasteTable(view: EditorView, text: string, html: string | null): boolean {
  const state = view.state;
  const { from, to } = state.selection.main;
  const around = enclosingNodes(state, from);
  if (around.has(TABLE) || inCodeBlock(around)) return false;
  const grid = tableToPaste(text, html);
  if (!grid) return false;
  const table = gridToPipeTable(grid);
  const doc = state.doc;
  const first = doc.lineAt(from);
  const last = doc.lineAt(to);
  let before = "";
  if (doc.sliceString(first.from, from).trim() !== "") before = "\n\n";
  else if (first.number > 1 && doc.line(first.number - 1).text.trim() !== "") before = "\n";
  let after = "";
  if (doc.sliceString(to, last.to).trim() !== "") after = "\n\n";
  else if (last.number < doc.lines && doc.line(last.number + 1).text.trim() !== "") after = "\n";
  view.dispatch({
    changes: { from, to, insert: `${before}${table}${after}` },
    selection: { anchor: from + before.length + table.length },
    userEvent: "input.paste",
    scrollIntoView: true,
  });
  return true;
}

/** Pastes formatted HTML as Markdown; whether it did. Inside a code block the text goes in as it stands. */
export function pasteRichText(view: EditorView, html: string): boolean {
  const state = view.state;
  // Markdown's escapes and marks would stand as literal text in code.
  if (inCodeBlock(enclosingNodes(state, state.selection.main.from))) return false;
  const markdown = clipboardHtmlToMarkdown(html);
  if (markdown === null) return false;
  view.dispatch(state.replaceSelection(markdown), { userEvent: "input.paste", scrollIntoView: true });
  return true;
}

/** What the paste handler asks of the document it serves. */
export interface PasteTarget {
  /** Whether the document is in Markdown mode now. */
  markdown(): boolean;
}

/** Whether a paste into `view` may become Markdown. */
export function pastesMarkdown(view: EditorView, target: PasteTarget): boolean {
  return target.markdown() && !view.state.readOnly;
}

/** The editor's paste handler: takes the paste when it pastes a table or rich text. */
export function pasteHandler(target: PasteTarget): Extension {
  return EditorView.domEventHandlers({
    paste(event, view) {
      const data = event.clipboardData;
      if (!data || !pastesMarkdown(view, target)) return false;
      // A table's cell editor pastes for itself.
      if (event.target instanceof Element && event.target.closest(".cm-table-widget")) return false;
      // WebKitGTK may leave text/plain out of `types` while `getData` has it: read both regardless.
      const text = data.getData("text/plain");
      const html = data.getData("text/html") || null;
      if (pasteTable(view, text, html)) return true;
      return html !== null && pasteRichText(view, html);
    },
  });
}
