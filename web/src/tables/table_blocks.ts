// Pipe tables in Markdown mode: the live preview's block layer shows each as a table widget, the
// edit-as-Markdown range shows one as source, a paragraph typed right below a table does not
// become its row, and a click below a table that ends the document makes room after it.
import { syntaxTree } from "@codemirror/language";
import { EditorState, type Extension } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { documentContext, renderHtmlFlag } from "../document/document_context";
import { tableBlocks } from "../markdown/block_layer";
import { GfmDialect } from "./gfm_dialect";
import { TableBlock } from "./table_block";
import { editAsMarkdownRange } from "./table_edit_range";
import { tableGlue, type TableGlueOptions } from "./table_glue";
import { isTableEdit } from "./table_mode";
import { tableKey } from "./table_sizes";
import { tableWidgetsOf } from "./table_widget";

const provider = tableBlocks.of({
  widget(state, from, to, index) {
    const context = state.facet(documentContext);
    return new TableBlock(state.sliceDoc(from, to), context?.dir() ?? null, GfmDialect, index, state.facet(renderHtmlFlag), context?.tableHeights ?? null);
  },
  inSource(state, from, to) {
    const range = state.field(editAsMarkdownRange, false);
    return !!range && range.from <= from && to <= range.to;
  },
  sourceState: (state) => state.field(editAsMarkdownRange, false) ?? null,
});

/** The `Table` node whose last line is the line ending at `lineTo`, if any. */
function tableEndingAt(state: EditorState, lineTo: number): { from: number; to: number } | null {
  for (let node: ReturnType<ReturnType<typeof syntaxTree>["resolveInner"]> | null = syntaxTree(state).resolveInner(lineTo, -1); node; node = node.parent) {
    if (node.name === "Table") return state.doc.lineAt(node.to).to === lineTo ? { from: node.from, to: node.to } : null;
  }
  return null;
}

/** Text typed on the blank line after a table starts a paragraph of its own, not a table row. */
const blankLineAfterTable = EditorState.transactionFilter.of((tr) => {
  if (!tr.docChanged || isTableEdit(tr)) return tr;
  if (!(tr.isUserEvent("input.type") || tr.isUserEvent("input.paste") || tr.isUserEvent("input.drop") || tr.isUserEvent("input.complete"))) return tr;
  const doc = tr.startState.doc;
  const breaks: number[] = [];
  tr.changes.iterChanges((from, _to, _f, _t, inserted) => {
    const text = inserted.toString();
    if (text.trim() === "" || text.startsWith("|")) return;
    const line = doc.lineAt(from);
    if (line.number === 1 || line.text.trim() !== "") return;
    const previous = doc.line(line.number - 1);
    if (previous.text.trim() === "" || !tableEndingAt(tr.startState, previous.to)) return;
    breaks.push(line.from);
  });
  if (breaks.length === 0) return tr;
  return [tr, { changes: breaks.map((at) => ({ from: tr.changes.mapPos(at, -1), insert: "\n" })), sequential: true }];
});

/** A press below a table that ends the document puts two line breaks after it and the caret there. */
const clickBelowFinalTable = EditorView.domEventHandlers({
  mousedown(event, view) {
    if (event.button !== 0 || event.shiftKey || event.ctrlKey || event.altKey || event.metaKey || !view.state.facet(EditorView.editable)) return false;
    const length = view.state.doc.length;
    const last = tableWidgetsOf(view).find((widget) => {
      const from = widget.tableFrom();
      return from >= 0 && from + widget.source.length === length && widget.dialect.kind === "gfm";
    });
    if (!last || event.clientY <= last.dom.getBoundingClientRect().bottom) return false;
    event.preventDefault();
    view.dispatch({ changes: { from: length, insert: "\n\n" }, selection: { anchor: length + 2 }, userEvent: "input" });
    view.focus();
    return true;
  },
});

/** The key of the document's table whose first line starts at `from`: its index among the tables and that line. */
function markdownTableKey(view: EditorView, from: number): string | null {
  const line = view.state.doc.lineAt(from);
  let index = 0;
  let found: string | null = null;
  syntaxTree(view.state).iterate({
    enter: (node) => {
      if (found !== null) return false;
      if (node.name !== "Table") return true;
      if (view.state.doc.lineAt(node.from).from === line.from) found = tableKey(index, line.text);
      index++;
      return false;
    },
  });
  return found;
}

/** Markdown mode's tables: the widgets in the block layer and the glue. */
export function markdownTables(options: Pick<TableGlueOptions, "flashing">): Extension {
  return [provider, blankLineAfterTable, clickBelowFinalTable, tableGlue({ ...options, tableKeyAt: markdownTableKey })];
}

