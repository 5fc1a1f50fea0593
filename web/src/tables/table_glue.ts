// What ties table widgets to their main editor, in both Markdown and table mode: each update
// reaches the widgets, undoable size edits find their table, the main caret is followed into
// cells, and the vertical arrow keys enter a table from above or below.
import { Prec, type Extension } from "@codemirror/state";
import { EditorView, keymap, ViewPlugin, type ViewUpdate } from "@codemirror/view";
import { documentContext } from "../document/document_context";
import { editAsMarkdownRange } from "./table_edit_range";
import { tableKey, tableSizeEdit, tableSizeHistory } from "./table_sizes";
import { activateAfter, tableOwner, tableWidgetsOf, takeResume, type TableWidget } from "./table_widget";

export interface TableGlueOptions {
  /** Whether outside changes flash. */
  flashing(): boolean;
  /** The key of the table whose first line starts at a position, when no widget shows it. */
  tableKeyAt?(view: EditorView, from: number): string | null;
}

function widgetAt(widgets: readonly TableWidget[], position: number): TableWidget | null {
  return widgets.find((widget) => widget.contains(position)) ?? null;
}

function updated(update: ViewUpdate, options: TableGlueOptions): void {
  const view = update.view;
  const widgets = tableWidgetsOf(view);
  const flashing = options.flashing();
  for (const widget of widgets) widget.afterUpdate(update, flashing);

  // Size edits: a structure edit, or its undo or redo, lands on the table at its position.
  update.transactions.forEach((tr, index) => {
    for (const effect of tr.effects) {
      if (!effect.is(tableSizeEdit)) continue;
      let from = effect.value.from;
      for (const later of update.transactions.slice(index + 1)) from = later.changes.mapPos(from, 1);
      const widget = widgets.find((candidate) => candidate.tableFrom() === from);
      if (widget) {
        widget.restoreSizes(effect.value.sizes);
        continue;
      }
      const context = view.state.facet(documentContext);
      const key = options.tableKeyAt?.(view, from) ?? (from === 0 ? tableKey(0, view.state.doc.lineAt(0).text) : null);
      if (context && key !== null) {
        context.sizes.set(key, effect.value.sizes);
        context.sizesChanged();
      }
    }
  });

  const main = update.state.selection.main;
  const search = update.transactions.some((tr) => tr.isUserEvent("select.search"));
  if (search && !main.empty) {
    const widget = widgetAt(widgets, main.from);
    if (widget) {
      widget.showMatch(main.from, main.to);
      return;
    }
  }
  const asked = update.transactions.some((tr) => tr.annotation(activateAfter));
  const history = update.transactions.some((tr) => tr.isUserEvent("undo") || tr.isUserEvent("redo"));
  const fromCell = history && widgets.some((widget) => widget.undoFromCell);
  const resuming = widgets.filter((widget) => widget.resync !== null).map((widget) => widget.resync);
  const replaced = takeResume(view);
  if (replaced) resuming.push(replaced);
  if (asked || fromCell || resuming.length) {
    const focus = asked || fromCell || resuming.includes("focus");
    for (const widget of widgets) {
      widget.undoFromCell = false;
      widget.resync = null;
    }
    const widget = widgetAt(widgets, main.head);
    if (widget) widget.activateAt(main.head, focus);
    else if (focus) view.focus();
    return;
  }
  const byWidget = update.transactions.some((tr) => tr.annotation(tableOwner) !== undefined);
  if (update.selectionSet && !byWidget && main.empty && view.hasFocus) {
    widgetAt(widgets, main.head)?.activateAt(main.head, true);
  }
}

/** ArrowDown above a table or ArrowUp below it enters the table at the caret's x. */
function enterTable(view: EditorView, direction: 1 | -1): boolean {
  const range = view.state.selection.main;
  if (!range.empty) return false;
  const target = view.moveVertically(range, direction > 0);
  for (const widget of tableWidgetsOf(view)) {
    const from = widget.tableFrom();
    if (from < 0) continue;
    const to = from + widget.source.length;
    const crosses = direction > 0 ? range.head < from && target.head >= from : range.head > to && target.head <= to;
    if (!crosses) continue;
    const x = view.coordsAtPos(range.head)?.left ?? 0;
    widget.enterFrom(direction, x);
    return true;
  }
  return false;
}

type ScrollOptions = Parameters<Parameters<typeof EditorView.scrollHandler.of>[0]>[2];

/** Scrolls a position inside a table widget into view by the open cell's caret, not the hidden source. */
function scrollIntoTable(view: EditorView, head: number, options: ScrollOptions): boolean {
  const widget = widgetAt(tableWidgetsOf(view), head);
  if (!widget) return false;
  const scroller = view.scrollDOM.getBoundingClientRect();
  const margin = options.yMargin ?? 5;
  const cell = widget.active ? (widget.caretRectAt() ?? widget.active.element.getBoundingClientRect()) : null;
  let delta = 0;
  if (cell) {
    const tall = cell.height > scroller.height - 2 * margin;
    if (options.y === "start") delta = tall && cell.bottom > scroller.top && cell.top < scroller.bottom ? 0 : cell.top - scroller.top - margin;
    else if (options.y === "end") delta = cell.bottom - scroller.bottom + margin;
    else if (options.y === "center") delta = (cell.top + cell.bottom) / 2 - (scroller.top + scroller.bottom) / 2;
    else if (cell.top < scroller.top + margin) delta = cell.top - scroller.top - margin;
    else if (cell.bottom > scroller.bottom - margin) delta = Math.min(cell.bottom - scroller.bottom + margin, cell.top - scroller.top - margin);
  } else {
    const block = widget.dom.getBoundingClientRect();
    const partly = block.bottom > scroller.top && block.top < scroller.bottom;
    if (!partly) delta = block.top - scroller.top - margin;
  }
  if (delta !== 0) view.scrollDOM.scrollTop += delta;
  return true;
}

/** A press on the scroll area beside a table turns its open cell into a cell selection. */
function pressBeside(view: EditorView, event: MouseEvent): void {
  if (event.button !== 0 || event.shiftKey || event.ctrlKey || event.altKey || event.metaKey) return;
  if (event.target !== view.scrollDOM) return;
  const content = view.contentDOM.getBoundingClientRect();
  if (event.clientX >= content.left && event.clientX <= content.right) return;
  const widget = tableWidgetsOf(view).find((candidate) => {
    const box = candidate.dom.getBoundingClientRect();
    return event.clientY >= box.top && event.clientY <= box.bottom;
  });
  if (!widget) return;
  event.preventDefault();
  event.stopPropagation();
  if (event.detail < 2) widget.closeBeside();
}

/** The editor hands its handlers only the presses on its content (and below it): beside it is heard here. */
const besideTables = ViewPlugin.fromClass(
  class {
    private readonly onPress: (event: MouseEvent) => void;
    constructor(readonly view: EditorView) {
      this.onPress = (event) => pressBeside(view, event);
      view.scrollDOM.addEventListener("mousedown", this.onPress);
    }
    destroy() {
      this.view.scrollDOM.removeEventListener("mousedown", this.onPress);
    }
  },
);

export function tableGlue(options: TableGlueOptions): Extension {
  return [
    editAsMarkdownRange,
    tableSizeHistory,
    EditorView.updateListener.of((update) => updated(update, options)),
    EditorView.scrollHandler.of((view, range, scroll) => scrollIntoTable(view, range.head, scroll)),
    besideTables,
    Prec.high(
      keymap.of([
        { key: "ArrowDown", run: (view) => enterTable(view, 1) },
        { key: "ArrowUp", run: (view) => enterTable(view, -1) },
      ]),
    ),
  ];
}
