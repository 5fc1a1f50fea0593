// The controls around a table widget's grid: handles that select and drag whole rows and
// columns, markers that insert at a boundary, bars that add at the end and bars that resize a
// column or a row. They show where the pointer is; every change they make goes through the
// widget's structure edits or its sizes.
import { uiText } from "../i18n/ui_text";
import { moveColumns, moveRows, toGrid } from "./table_grid";
import { copySizes, moveRange, type TableSizes } from "./table_sizes";
import type { CellRect } from "./table_selection";
import { MIN_HEIGHT, MIN_WIDTH, zoomOf } from "./table_sizing";
import type { TableWidget } from "./table_widget";

/** A resize drag starts after this many pixels, a handle drag after this many. */
const RESIZE_START = 2;
const HANDLE_START = 4;
/** How near the pointer a boundary or a resize edge is found. */
const BOUNDARY_NEAR = 7;
const EDGE_NEAR = 4;

type Axis = "row" | "col";

interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** The drags of every widget: one runs at a time, and work that must wait runs when it ends. */
let runningDrag: { cancel(): void } | null = null;
const afterDrag: (() => void)[] = [];

/** Runs `work` now, or when the running drag ends. */
export function whenNoDrag(work: () => void): void {
  if (runningDrag) afterDrag.push(work);
  else work();
}

function dragEnded(): void {
  runningDrag = null;
  for (const work of afterDrag.splice(0)) work();
}

function control(className: string, title: string | null, plus = false): HTMLElement {
  const element = document.createElement("div");
  element.className = className;
  if (title) element.title = uiText(title);
  if (plus) element.append(document.createElement("span"));
  return element;
}

export class TableControls {
  readonly rowHandle = control("cm-table-handle cm-table-row-handle", "editor.table.row_handle");
  readonly colHandle = control("cm-table-handle cm-table-col-handle", "editor.table.col_handle");
  readonly insertRowMarker = control("cm-table-insert", "editor.table.insert_row", true);
  readonly insertColMarker = control("cm-table-insert", "editor.table.insert_column", true);
  readonly insertLine = control("cm-table-insert-line", null);
  readonly dropLine = control("cm-table-insert-line cm-table-drop-line", null);
  readonly addRow = control("cm-table-add cm-table-add-row", "editor.table.add_row", true);
  readonly addCol = control("cm-table-add cm-table-add-col", "editor.table.add_column", true);
  readonly colResize = control("cm-table-resize cm-table-resize-col", "editor.table.col_resize");
  readonly rowResize = control("cm-table-resize cm-table-resize-row", "editor.table.row_resize");
  hover = { row: -1, col: -1, insertRow: -1, insertCol: -1, sizeCol: -1, sizeRow: -1 };
  private resizing = false;
  private dragging = false;

  constructor(private readonly widget: TableWidget) {
    widget.gutter.append(
      this.rowHandle,
      this.colHandle,
      this.insertRowMarker,
      this.insertColMarker,
      this.insertLine,
      this.dropLine,
      this.addRow,
      this.addCol,
      this.colResize,
      this.rowResize,
    );
    widget.gutter.addEventListener("mousemove", (event) => {
      if (event.buttons === 0 && !this.dragging) this.onHover(event);
    });
    widget.gutter.addEventListener("mouseleave", () => {
      if (!this.resizing && !this.dragging) this.hide();
    });
    widget.scroller.addEventListener("scroll", () => {
      if (!this.resizing) this.hide();
    }, { passive: true });
    widget.gutter.addEventListener("dblclick", (event) => this.onDoubleClick(event));
  }

  private get all(): HTMLElement[] {
    return [this.rowHandle, this.colHandle, this.insertRowMarker, this.insertColMarker, this.insertLine, this.addRow, this.addCol, this.colResize, this.rowResize];
  }

  gridChanged(): void {
    this.hide();
  }

  hide(): void {
    for (const element of this.all) element.classList.remove("is-visible");
    this.hover = { row: -1, col: -1, insertRow: -1, insertCol: -1, sizeCol: -1, sizeRow: -1 };
  }

  private relative(rect: DOMRect, origin: DOMRect): Box {
    return { left: rect.left - origin.left, top: rect.top - origin.top, right: rect.right - origin.left, bottom: rect.bottom - origin.top };
  }

  /** The table, its rows, its columns and the scroller's visible span, relative to the gutter. */
  private geometry() {
    const origin = this.widget.gutter.getBoundingClientRect();
    const table = this.relative(this.widget.table.getBoundingClientRect(), origin);
    const scroller = this.relative(this.widget.scroller.getBoundingClientRect(), origin);
    // Rows out of layout have no place: they stay holes.
    const rows: (Box | undefined)[] = new Array<Box | undefined>(this.widget.rows);
    this.widget.cells.forEach((line, index) => {
      if (this.widget.rowShown(index)) rows[index] = this.relative(line[0]!.getBoundingClientRect(), origin);
    });
    const cols = (this.widget.cells[0] ?? []).map((cell) => this.relative(cell.getBoundingClientRect(), origin));
    const visible = { left: Math.max(table.left, scroller.left), right: Math.min(table.right, scroller.right) };
    return { origin, table, scroller, rows, cols, visible };
  }

  onHover(event: MouseEvent): void {
    const g = this.geometry();
    const x = event.clientX - g.origin.left;
    const y = event.clientY - g.origin.top;
    const hover = { row: -1, col: -1, insertRow: -1, insertCol: -1, sizeCol: -1, sizeRow: -1 };
    hover.row = g.rows.findIndex((row) => row !== undefined && y >= row.top && y < row.bottom);
    if (x >= g.visible.left && x <= g.visible.right) hover.col = g.cols.findIndex((col) => x >= col.left && x < col.right);
    else if (x < g.visible.left) hover.col = -1;
    if (x < g.scroller.left) {
      for (let k = 1; k <= g.rows.length; k++) {
        const above = g.rows[k - 1];
        if (above && Math.abs(y - above.bottom) <= BOUNDARY_NEAR) hover.insertRow = k;
      }
    }
    if (y < g.table.top) {
      for (let k = 0; k <= g.cols.length; k++) {
        const at = k === g.cols.length ? g.table.right : g.cols[k]!.left;
        if (at < g.visible.left - 1 || at > g.visible.right + 1) continue;
        if (Math.abs(x - at) <= BOUNDARY_NEAR) hover.insertCol = k;
      }
    }
    if (x > g.visible.right || y > g.table.bottom) {
      hover.row = -1;
      hover.col = -1;
    }
    if (y >= g.table.top && y <= g.table.bottom) {
      hover.sizeCol = g.cols.findIndex((col) => Math.abs(col.right - x) <= EDGE_NEAR && col.right >= g.visible.left - 1 && col.right <= g.visible.right + 1);
      if (hover.sizeCol < 0 && x >= g.visible.left && x <= g.visible.right) {
        hover.sizeRow = g.rows.findIndex((row) => row !== undefined && Math.abs(row.bottom - y) <= EDGE_NEAR);
      }
    }
    this.hover = hover;
    this.placeHover(g);
  }

  private place(element: HTMLElement, left: number, top: number, width?: number, height?: number): void {
    element.style.left = `${left}px`;
    element.style.top = `${top}px`;
    if (width !== undefined) element.style.width = `${width}px`;
    if (height !== undefined) element.style.height = `${height}px`;
    element.classList.add("is-visible");
  }

  placeHover(g = this.geometry()): void {
    for (const element of this.all) element.classList.remove("is-visible");
    const h = this.hover;
    const { table, visible, rows, cols } = g;
    const visibleBottom = Math.min(table.bottom, g.scroller.bottom);
    if (h.row >= 0 && h.insertRow < 0) {
      const row = rows[h.row]!;
      this.place(this.rowHandle, visible.left - 11, (row.top + row.bottom) / 2 - 9);
    }
    if (h.col >= 0 && h.insertCol < 0) {
      const col = cols[h.col]!;
      const middle = Math.min(Math.max((col.left + col.right) / 2, visible.left + 9), visible.right - 9);
      this.place(this.colHandle, middle - 9, table.top - 10);
    }
    if (h.insertRow >= 0) {
      const at = rows[h.insertRow - 1]!.bottom;
      this.place(this.insertRowMarker, g.scroller.left - 15, at - 7);
      this.place(this.insertLine, visible.left, at - 1, visible.right - visible.left, 2);
    } else if (h.insertCol >= 0) {
      const at = h.insertCol === cols.length ? table.right : cols[h.insertCol]!.left;
      this.place(this.insertColMarker, at - 7, table.top - 14);
      this.place(this.insertLine, at - 1, table.top, 2, table.bottom - table.top);
    }
    if (h.sizeCol >= 0) this.place(this.colResize, cols[h.sizeCol]!.right - 5, table.top, 9, table.bottom - table.top);
    else if (h.sizeRow >= 0) this.place(this.rowResize, visible.left, rows[h.sizeRow]!.bottom - 5, visible.right - visible.left, 9);
    this.place(this.addRow, visible.left, visibleBottom + 4, visible.right - visible.left);
    this.place(this.addCol, visible.right + 4, table.top, undefined, table.bottom - table.top);
  }

  /** A press on a control; whether it was one. */
  onMouseDown(event: MouseEvent): boolean {
    const target = event.target as Node;
    const on = (element: HTMLElement) => element.contains(target) && element.classList.contains("is-visible");
    const h = this.hover;
    const widget = this.widget;
    const focusCol = widget.active?.col ?? 0;
    const focusRow = widget.active?.row ?? 0;
    if (on(this.colResize) && h.sizeCol >= 0) this.pressResize("col", h.sizeCol, event);
    else if (on(this.rowResize) && h.sizeRow >= 0) this.pressResize("row", h.sizeRow, event);
    else if (on(this.rowHandle) && h.row >= 0) this.pressHandle("row", h.row, event);
    else if (on(this.colHandle) && h.col >= 0) this.pressHandle("col", h.col, event);
    else if (on(this.insertRowMarker) && h.insertRow >= 0) widget.insertRowAt(h.insertRow, focusCol);
    else if (on(this.insertColMarker) && h.insertCol >= 0) widget.insertColumnAt(h.insertCol, focusRow);
    else if (on(this.addRow)) widget.insertRowAt(widget.rows, focusCol);
    else if (on(this.addCol)) widget.insertColumnAt(widget.columns, focusRow);
    else return false;
    event.preventDefault();
    event.stopPropagation();
    return true;
  }

  private onDoubleClick(event: MouseEvent): void {
    const target = event.target as Node;
    const sizing = this.widget.sizing;
    if (this.colResize.contains(target) && this.hover.sizeCol >= 0) {
      const column = this.hover.sizeCol;
      sizing.freeze();
      const sizes = sizing.ensure();
      sizes.w[column] = sizing.naturalWidth(column);
    } else if (this.rowResize.contains(target) && this.hover.sizeRow >= 0 && sizing.hasSizes()) {
      sizing.ensure().h[this.hover.sizeRow] = null;
    } else {
      return;
    }
    event.preventDefault();
    sizing.apply();
    sizing.save();
  }

  /** Starts a drag of this widget; ends any other drag first. */
  private beginDrag(cancel: () => void): void {
    runningDrag?.cancel();
    runningDrag = { cancel };
  }

  endDrag(): void {
    if (this.resizing || this.dragging) runningDrag?.cancel();
  }

  private track(onMove: (event: MouseEvent) => void, onUp: (event: MouseEvent) => void, onCancel: () => void): void {
    const move = (event: MouseEvent) => onMove(event);
    const up = (event: MouseEvent) => {
      stop();
      onUp(event);
    };
    const key = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      event.stopPropagation();
      stop();
      onCancel();
    };
    const stop = () => {
      window.removeEventListener("mousemove", move, true);
      window.removeEventListener("mouseup", up, true);
      window.removeEventListener("keydown", key, true);
      dragEnded();
    };
    window.addEventListener("mousemove", move, true);
    window.addEventListener("mouseup", up, true);
    window.addEventListener("keydown", key, true);
    this.beginDrag(() => {
      stop();
      onCancel();
    });
  }

  pressResize(axis: Axis, index: number, start: MouseEvent): void {
    const sizing = this.widget.sizing;
    const zoom = zoomOf(this.widget.view);
    const before: TableSizes | null = sizing.sizes && copySizes(sizing.sizes);
    let from: number | null = null;
    const body = document.body;
    this.resizing = true;
    const finish = () => {
      this.resizing = false;
      body.classList.remove("tv-table-resizing", "is-col", "is-row");
    };
    this.track(
      (event) => {
        const delta = ((axis === "col" ? event.clientX - start.clientX : event.clientY - start.clientY) / zoom);
        if (from === null) {
          if (Math.abs(delta) < RESIZE_START / zoom) return;
          if (axis === "col") {
            sizing.freeze();
            from = sizing.ensure().w[index] ?? 120;
          } else {
            const row = this.widget.cells[index]?.[0]?.parentElement;
            sizing.ensure();
            from = (row?.getBoundingClientRect().height ?? MIN_HEIGHT) / zoom;
          }
          body.classList.add("tv-table-resizing", axis === "col" ? "is-col" : "is-row");
        }
        const sizes = sizing.ensure();
        if (axis === "col") sizes.w[index] = Math.max(MIN_WIDTH, from + Math.round(delta));
        else sizes.h[index] = Math.max(MIN_HEIGHT, from + Math.round(delta));
        sizing.apply();
        this.placeHover();
      },
      () => {
        finish();
        if (from !== null) sizing.save();
      },
      () => {
        finish();
        sizing.set(before);
        sizing.apply();
        if (!before) sizing.measure(true);
      },
    );
  }

  pressHandle(axis: Axis, index: number, start: MouseEvent): void {
    const widget = this.widget;
    const selection = widget.selectionRect;
    let block: [number, number] | null = null;
    let ghost: HTMLElement | null = null;
    let target = -1;
    const moving: HTMLElement[] = [];
    const cleanUp = () => {
      this.dragging = false;
      ghost?.remove();
      this.dropLine.classList.remove("is-visible");
      for (const cell of moving) cell.classList.remove("is-moving");
      widget.dom.classList.remove("is-moving-lines");
    };
    const selectOnly = (event: MouseEvent) => {
      const anchor = event.shiftKey && widget.selection ? (axis === "row" ? widget.selection.anchor.row : widget.selection.anchor.col) : index;
      widget.selectLines(axis, Math.min(anchor, index), Math.max(anchor, index));
    };
    this.track(
      (event) => {
        const dx = event.clientX - start.clientX;
        const dy = event.clientY - start.clientY;
        if (!this.dragging) {
          if (Math.hypot(dx, dy) < HANDLE_START) return;
          block = this.movedBlock(axis, index, selection);
          if (!block) return;
          this.dragging = true;
          widget.deactivate(true);
          this.hide();
          ghost = this.ghost(axis, block, moving);
          widget.dom.classList.add("is-moving-lines");
        }
        const g = this.geometry();
        if (axis === "row") {
          ghost!.style.top = `${(g.rows[block![0]]?.top ?? g.table.top) + dy}px`;
          const y = event.clientY - g.origin.top;
          let at = g.rows.findIndex((row, k) => k >= 1 && row !== undefined && (row.top + row.bottom) / 2 > y);
          if (at < 0) at = g.rows.length;
          target = Math.max(1, at);
          const shows = !(target >= block![0] && target <= block![1] + 1);
          const line = target === g.rows.length ? g.table.bottom : (g.rows[target]?.top ?? g.table.bottom);
          if (shows) this.place(this.dropLine, g.visible.left, line - 1, g.visible.right - g.visible.left, 2);
          else this.dropLine.classList.remove("is-visible");
        } else {
          ghost!.style.left = `${g.cols[block![0]]!.left + dx}px`;
          const x = event.clientX - g.origin.left;
          let at = g.cols.findIndex((col) => (col.left + col.right) / 2 > x);
          if (at < 0) at = g.cols.length;
          target = at;
          const shows = !(target >= block![0] && target <= block![1] + 1);
          const line = target === g.cols.length ? g.cols.at(-1)!.right : g.cols[target]!.left;
          const clipped = Math.min(Math.max(line, g.visible.left), g.visible.right);
          if (shows) this.place(this.dropLine, clipped - 1, g.table.top, 2, g.table.bottom - g.table.top);
          else this.dropLine.classList.remove("is-visible");
        }
      },
      (event) => {
        const dragged = this.dragging;
        cleanUp();
        if (!dragged || !block) {
          selectOnly(event);
          return;
        }
        this.drop(axis, block, target);
      },
      cleanUp,
    );
  }

  /** What a handle drag moves: the line, or the selection's whole lines holding it; none when it cannot move. */
  private movedBlock(axis: Axis, index: number, rect: CellRect | null): [number, number] | null {
    const widget = this.widget;
    let block: [number, number] = [index, index];
    if (rect) {
      const wholeRows = rect.left === 0 && rect.right === widget.columns - 1;
      const wholeCols = rect.top === 0 && rect.bottom === widget.rows - 1;
      if (axis === "row" && wholeRows && index >= rect.top && index <= rect.bottom) block = [rect.top, rect.bottom];
      if (axis === "col" && wholeCols && index >= rect.left && index <= rect.right) block = [rect.left, rect.right];
    }
    if (axis === "row" && block[0] < 1) return null;
    if (axis === "col" && block[0] === 0 && block[1] === widget.columns - 1) return null;
    return block;
  }

  private ghost(axis: Axis, block: [number, number], moving: HTMLElement[]): HTMLElement {
    const widget = this.widget;
    const g = this.geometry();
    const ghost = document.createElement("table");
    ghost.className = "cm-table cm-table-ghost";
    const body = document.createElement("tbody");
    ghost.append(body);
    widget.cells.forEach((line, row) => {
      if (axis === "row" && (row < block[0] || row > block[1])) return;
      if (axis === "col" && !widget.rowShown(row)) return;
      const copy = document.createElement("tr");
      line.forEach((cell, col) => {
        if (axis === "col" && (col < block[0] || col > block[1])) return;
        const clone = cell.cloneNode(true) as HTMLElement;
        clone.style.width = `${cell.getBoundingClientRect().width}px`;
        clone.style.height = `${cell.getBoundingClientRect().height}px`;
        copy.append(clone);
        cell.classList.add("is-moving");
        moving.push(cell);
      });
      body.append(copy);
    });
    ghost.style.left = `${axis === "row" ? g.table.left : g.cols[block[0]]!.left}px`;
    ghost.style.top = `${axis === "row" ? (g.rows[block[0]]?.top ?? g.table.top) : g.table.top}px`;
    widget.gutter.append(ghost);
    return ghost;
  }

  private drop(axis: Axis, block: [number, number], target: number): void {
    const widget = this.widget;
    const grid = toGrid(widget.model);
    const moved = axis === "row" ? moveRows(grid, block[0], block[1], target) : moveColumns(grid, block[0], block[1], target);
    if (!moved) return;
    const length = block[1] - block[0];
    widget.structural(
      moved.grid,
      axis === "row" ? { row: moved.index, col: 0 } : { row: 0, col: moved.index },
      (sizes) => {
        if (axis === "row") sizes.h = moveRange(sizes.h, block[0], block[1], target);
        else sizes.w = moveRange(sizes.w, block[0], block[1], target);
      },
      false,
    );
    widget.selectLines(axis, moved.index, moved.index + length);
  }
}
