// Table mode: a whole CSV or TSV document shown as one table widget. The text changes only
// through the widget, outside changes and agents: what the user types, pastes, drops, completes
// or deletes in the main editor around the widget is dropped.
import { EditorState, StateField, Transaction, type Extension } from "@codemirror/state";
import { Decoration, EditorView, type DecorationSet } from "@codemirror/view";
import { documentContext } from "../document/document_context";
import { TableBlock } from "./table_block";
import type { TableDialect } from "./table_dialect";
import { tableGlue, type TableGlueOptions } from "./table_glue";
import { activateAfter, tableOwner } from "./table_widget";

function tableDecoration(state: EditorState, dialect: TableDialect): DecorationSet {
  const doc = state.doc;
  const context = state.facet(documentContext);
  const length = doc.length;
  const end = length > 0 && doc.sliceString(length - 1) === "\n" ? length - 1 : length;
  const block = new TableBlock(doc.sliceString(0, end), context?.dir() ?? null, dialect, 0, true, context?.tableHeights ?? null);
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
    update: (value, tr) => (tr.docChanged || tr.reconfigured ? tableDecoration(tr.state, dialect) : value),
    provide: (self) => EditorView.decorations.from(self),
  });
  return [field, directEditFilter, tableGlue(options)];
}
