// Table mode: a whole CSV or TSV document shown as one table widget. The text changes only
// through the widget, outside changes and agents: what the user types, pastes, drops, completes
// or deletes in the main editor around the widget is dropped.
import { EditorState, StateField, Transaction, type Extension, type Text } from "@codemirror/state";
import { Decoration, EditorView, type DecorationSet } from "@codemirror/view";
import { documentContext } from "../document/document_context";
import { TableBlock } from "./table_block";
import type { TableDialect } from "./table_dialect";
import { tableGlue, type TableGlueOptions } from "./table_glue";
import { activateAfter, tableOwner } from "./table_widget";

/** Where the table's source ends: before one final line break. */
function sourceEnd(doc: Text): number {
  const length = doc.length;
  return length > 0 && doc.sliceString(length - 1) === "\n" ? length - 1 : length;
}

/**
 * The new source from the old block's source and the changes: a large document's text is not
 * gathered from the editor's tree of lines on every keystroke, only the changed stretch is new.
 */
function changedSource(previous: DecorationSet, tr: Transaction, end: number): string | null {
  const block = previous.iter().value?.spec.widget;
  if (!(block instanceof TableBlock)) return null;
  const old = block.source;
  const start = tr.startState.doc;
  if (old.length !== sourceEnd(start)) return null;
  // The old document is the source and perhaps its final line break; only its pieces are sliced.
  const slice = (from: number, to: number) => old.slice(from, to) + (to > old.length && from <= old.length ? "\n" : "");
  const parts: string[] = [];
  let at = 0;
  tr.changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
    parts.push(slice(at, fromA), inserted.toString());
    at = toA;
  });
  parts.push(slice(at, start.length));
  // A final line break is not the source's: it is the last character of the last piece that has any.
  if (end < tr.state.doc.length) {
    let last = parts.length - 1;
    while (parts[last] === "") last--;
    parts[last] = parts[last]!.slice(0, -1);
  }
  let text = "";
  for (const part of parts) text += part;
  return text;
}

function tableDecoration(state: EditorState, dialect: TableDialect, source: string | null = null): DecorationSet {
  const doc = state.doc;
  const context = state.facet(documentContext);
  const length = doc.length;
  const end = sourceEnd(doc);
  const block = new TableBlock(source ?? doc.sliceString(0, end), context?.dir() ?? null, dialect, 0, true, context?.tableHeights ?? null);
  if (length === 0) return Decoration.set(Decoration.widget({ widget: block, block: true, side: 1 }).range(0));
  return Decoration.set(Decoration.replace({ widget: block, block: true }).range(0, length));
}

/** The user events of edits made in the main editor by hand. */
function typedByHand(tr: Transaction): boolean {
  const event = tr.annotation(Transaction.userEvent);
  if (event === undefined) return false;
  return (
    event === "input" ||
    tr.isUserEvent("input.type") ||
    tr.isUserEvent("input.paste") ||
    tr.isUserEvent("input.drop") ||
    tr.isUserEvent("input.complete") ||
    tr.isUserEvent("delete")
  );
}

/** Whether a transaction is a table widget's edit. */
export function isTableEdit(tr: Transaction): boolean {
  return (
    tr.annotation(tableOwner) !== undefined ||
    tr.annotation(activateAfter) !== undefined ||
    tr.isUserEvent("input.table") ||
    tr.isUserEvent("delete.cells")
  );
}

const directEditFilter = EditorState.transactionFilter.of((tr) =>
  tr.docChanged && typedByHand(tr) && !isTableEdit(tr) ? [] : tr,
);

/** The editor extensions of table mode for a document of the given dialect. */
export function tableModeExtension(dialect: TableDialect, options: TableGlueOptions): Extension {
  const field = StateField.define<DecorationSet>({
    create: (state) => tableDecoration(state, dialect),
    update: (value, tr) => {
      if (tr.docChanged && !tr.reconfigured) return tableDecoration(tr.state, dialect, changedSource(value, tr, sourceEnd(tr.state.doc)));
      return tr.reconfigured ? tableDecoration(tr.state, dialect) : value;
    },
    provide: (self) => EditorView.decorations.from(self),
  });
  return [field, directEditFilter, tableGlue(options)];
}
