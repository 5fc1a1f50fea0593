// The table menu of a cell's context menu: insert and delete rows and columns, reset the sizes,
// and for Markdown tables the alignment and editing the table as Markdown.
import { showPopupMenu, type MenuItem } from "../dom/popup_menu";
import { uiPlural, uiText } from "../i18n/ui_text";
import type { Alignment } from "./table_dialect";
import type { CellPosition, CellRect } from "./table_selection";
import type { TableWidget } from "./table_widget";

/** Shows the table menu for the rectangle `rect`, opened on `cell`. */
export function showTableMenu(widget: TableWidget, rect: CellRect, cell: CellPosition, x: number, y: number): void {
  const bodyRows = rect.bottom - Math.max(1, rect.top) + 1;
  const columns = rect.right - rect.left + 1;
  const items: MenuItem[] = [
    { label: uiText("editor.table.insert_row_above"), disabled: rect.top === 0, action: () => widget.insertRowAt(rect.top, cell.col) },
    { label: uiText("editor.table.insert_row_below"), action: () => widget.insertRowAt(rect.bottom + 1, cell.col) },
    { label: uiText("editor.table.insert_column_left"), action: () => widget.insertColumnAt(rect.left, cell.row) },
    { label: uiText("editor.table.insert_column_right"), action: () => widget.insertColumnAt(rect.right + 1, cell.row) },
    "separator",
    {
      label: uiPlural("editor.table.delete_rows", Math.max(1, bodyRows), { count: Math.max(1, bodyRows) }),
      disabled: bodyRows < 1,
      action: () => widget.deleteRows(rect),
    },
    {
      label: uiPlural("editor.table.delete_columns", columns, { count: columns }),
      disabled: rect.left === 0 && rect.right >= widget.columns - 1,
      action: () => widget.deleteColumns(rect),
    },
    "separator",
    { label: uiText("editor.table.reset_sizes"), disabled: !widget.sizing.hasSizes(), action: () => widget.sizing.reset() },
  ];
  if (widget.dialect.kind === "gfm") {
    const current = widget.model.aligns[rect.left] ?? null;
    const alignItem = (key: string, alignment: Alignment): MenuItem => ({
      label: uiText(key),
      radio: true,
      checked: current === alignment,
      action: () => widget.align(rect, alignment, cell),
    });
    items.push(
      "separator",
      alignItem("editor.table.align_left", "left"),
      alignItem("editor.table.align_center", "center"),
      alignItem("editor.table.align_right", "right"),
      "separator",
      { label: uiText("editor.table.edit_as_markdown"), action: () => widget.editAsMarkdown(cell) },
    );
  }
  const returnFocus = widget.active?.editor.contentDOM ?? widget.dom;
  showPopupMenu(items, x, y, { label: uiText("ui.menu.table"), returnFocus });
}
