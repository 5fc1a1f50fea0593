// A table widget's column widths and row heights: the sizes the user gave by dragging (kept in the
// view's size store under the table's key), and the measured natural widths held while a cell is
// being edited, so that the columns do not jump with every keystroke.
import type { ParsedTable } from "./table_dialect";
import {
  copySizes,
  DEFAULT_WIDTH,
  fitSizes,
  isEmptySizes,
  remapWidthsByHeader,
  tableKey,
  type TableSizes,
} from "./table_sizes";
import type { EditorView } from "@codemirror/view";
import type { TableWidget } from "./table_widget";

/** The view's zoom factor (the preview's zoom sets `--tv-zoom`); 1 without one. */
export function zoomOf(view: EditorView): number {
  const value = parseFloat(getComputedStyle(view.dom).getPropertyValue("--tv-zoom"));
  return Number.isFinite(value) && value > 0 ? value : 1;
}

export const MIN_WIDTH = 48;
export const MIN_HEIGHT = 24;
/** The widest a column's natural width goes. */
const MAX_NATURAL = 480;

export class TableSizing {
  key: string;
  sizes: TableSizes | null;
  /** Measured natural widths, kept while editing; none when widths are set. */
  held: number[] | null = null;
  private heldAt = -1;
  private pending: { prev: TableSizes | null; sizes: TableSizes | null } | null = null;
  private measureWaiting = false;
  private observer: ResizeObserver | null = null;
  private lastWidth = -1;
  private heightsSet = false;

  constructor(private readonly widget: TableWidget) {
    this.key = this.currentKey();
    this.sizes = widget.context?.sizes.get(this.key) ?? null;
    if (typeof ResizeObserver !== "undefined") {
      this.observer = new ResizeObserver(() => this.resized());
      this.observer.observe(widget.dom);
    }
  }

  private currentKey(): string {
    const source = this.widget.source;
    const end = source.indexOf("\n");
    return tableKey(this.widget.index, end < 0 ? source : source.slice(0, end));
  }

  /** The key follows the index and the header; the stored sizes move with it. */
  updateKey(): void {
    const key = this.currentKey();
    if (key === this.key) return;
    const store = this.widget.context?.sizes;
    if (store) store.rename(this.key, key);
    this.key = key;
    this.sizes = store?.get(key) ?? this.sizes;
  }

  hasSizes(): boolean {
    return !isEmptySizes(this.sizes);
  }

  private hasWidths(): boolean {
    return this.sizes?.w.some((width) => width !== null) ?? false;
  }

  apply(): void {
    const { table, scroller } = this.widget;
    const columns = this.widget.columns;
    const rows = this.widget.rows;
    if (this.sizes) this.sizes = fitSizes(this.sizes, columns, rows);
    table.querySelector(":scope > colgroup")?.remove();
    let widths: number[] | null = null;
    let held = false;
    if (this.hasWidths()) widths = this.sizes!.w.map((width) => width ?? DEFAULT_WIDTH);
    else if (this.held && this.held.length === columns) {
      widths = this.held;
      held = true;
    }
    table.classList.toggle("has-widths", widths !== null && !held);
    scroller.classList.toggle("has-widths", widths !== null && !held);
    table.classList.toggle("is-held", held);
    if (widths) {
      const group = document.createElement("colgroup");
      for (const width of widths) {
        const col = document.createElement("col");
        col.style.width = `${width}px`;
        group.append(col);
      }
      table.prepend(group);
      table.style.width = `${widths.reduce((sum, width) => sum + width, 0)}px`;
    } else {
      table.style.width = "";
    }
    // Row by row only when some row has or had a height: a large table has many rows.
    const heights = this.sizes?.h.some((height) => height !== null) ?? false;
    if (heights || this.heightsSet) {
      this.widget.cells.forEach((line, row) => {
        const height = this.sizes?.h[row] ?? null;
        const element = line[0]?.parentElement;
        if (element) element.style.height = height === null ? "" : `${height}px`;
      });
    }
    this.heightsSet = heights;
  }

  /** A row's set height, or null for its natural one. */
  heightOf(row: number): number | null {
    return this.sizes?.h[row] ?? null;
  }

  /** The header cells' widths at zoom 1. */
  measured(): number[] {
    const zoom = zoomOf(this.widget.view);
    return (this.widget.cells[0] ?? []).map((cell) => cell.getBoundingClientRect().width / zoom);
  }

  measure(force: boolean): void {
    if (this.hasWidths()) {
      this.held = null;
      return;
    }
    const dom = this.widget.dom;
    if (!dom.isConnected || dom.getClientRects().length === 0) return;
    if (!force && this.held && this.held.length === this.widget.columns) return;
    if (this.widget.active) {
      if (force) this.measureWaiting = true;
      return;
    }
    this.held = null;
    this.apply();
    const widths = this.measured();
    if (widths.length && widths.every((width) => width > 0)) this.held = widths;
    this.heldAt = dom.getBoundingClientRect().width;
    this.apply();
  }

  afterClose(): void {
    if (!this.measureWaiting) return;
    this.measureWaiting = false;
    this.measure(true);
  }

  private resized(): void {
    const dom = this.widget.dom;
    const box = dom.getBoundingClientRect();
    if (box.width === 0) return;
    this.widget.context?.tableHeights.set(this.key, box.height / zoomOf(this.widget.view));
    if (this.lastWidth >= 0 && Math.abs(box.width - this.lastWidth) >= 1 && Math.abs(box.width - this.heldAt) >= 1) this.measure(true);
    if (this.lastWidth < 0 && !this.held) this.measure(false);
    this.lastWidth = box.width;
    this.widget.groupsMoved();
  }

  /** Every column gets its measured width, when no width is set yet. */
  freeze(): void {
    if (this.hasWidths()) return;
    const zoom = zoomOf(this.widget.view);
    const widths = (this.widget.cells[0] ?? []).map((cell) =>
      Math.max(MIN_WIDTH, Math.ceil(cell.getBoundingClientRect().width / zoom) + 1),
    );
    const sizes = fitSizes(this.sizes ?? { w: [], h: [] }, this.widget.columns, this.widget.rows);
    sizes.w = widths;
    this.sizes = sizes;
  }

  /** The widest one-line content of a column with the cell's spacing, at zoom 1, within 48…480. */
  naturalWidth(column: number): number {
    const zoom = zoomOf(this.widget.view);
    let widest = MIN_WIDTH;
    const probe = document.createElement("div");
    probe.style.cssText = "position:absolute;visibility:hidden;white-space:pre;width:auto;left:-99999px;top:0";
    this.widget.dom.append(probe);
    // Body cells of a column share their style: it is read from one in layout (a row out of layout
    // has no computed style), and every row's content is laid out in the probe with it.
    const cells = this.widget.cells;
    const head = cells[0]?.[column];
    const shownBody = cells.find((line, row) => row > 0 && this.widget.rowShown(row) && line[column])?.[column];
    const headStyle = head ? getComputedStyle(head) : null;
    const bodyStyle = shownBody ? getComputedStyle(shownBody) : headStyle;
    for (let row = 0; row < cells.length; row++) {
      const style = row === 0 ? headStyle : bodyStyle;
      if (!style) continue;
      probe.style.font = style.font;
      probe.style.whiteSpace = this.widget.dialect.kind === "csv" ? "pre" : "nowrap";
      probe.replaceChildren(...this.widget.contentCopy(row, column));
      const spacing = parseFloat(style.paddingLeft) + parseFloat(style.paddingRight) + parseFloat(style.borderRightWidth) + 2;
      widest = Math.max(widest, Math.ceil((probe.getBoundingClientRect().width + spacing) / zoom));
    }
    probe.remove();
    return Math.min(MAX_NATURAL, widest);
  }

  /** Sizes in the store and in the view state at once. */
  save(): void {
    if (isEmptySizes(this.sizes)) this.sizes = null;
    const context = this.widget.context;
    context?.sizes.set(this.key, this.sizes);
    context?.sizesChanged();
  }

  /** Changes the sizes along with the next structure edit, which carries them into the history. */
  remap(change: (sizes: TableSizes) => void): void {
    if (!this.sizes) return;
    const prev = copySizes(this.sizes);
    const sizes = fitSizes(this.sizes, this.widget.columns, this.widget.rows);
    change(sizes);
    this.sizes = sizes;
    this.save();
    this.pending = { prev, sizes: this.sizes && copySizes(this.sizes) };
  }

  takePending(): { prev: TableSizes | null; sizes: TableSizes | null } | null {
    const pending = this.pending;
    this.pending = null;
    return pending;
  }

  /** After a column-count change from outside the widget: widths follow their headers. */
  remapByHeader(oldModel: ParsedTable, oldSource: string): void {
    if (!this.hasWidths()) return;
    const unescape = this.widget.dialect.unescape;
    const headers = (model: ParsedTable, source: string) =>
      Array.from({ length: model.columns }, (_, col) => {
        const cell = model.rows[0]?.cells[col];
        return cell ? unescape(source.slice(cell.from, cell.to)) : "";
      });
    const widths = remapWidthsByHeader(headers(oldModel, oldSource), this.sizes!.w, headers(this.widget.model, this.widget.source));
    this.sizes = { w: widths, h: this.sizes!.h };
    this.save();
  }

  reset(): void {
    this.sizes = null;
    this.save();
    this.held = null;
    this.apply();
    this.measure(true);
  }

  restore(sizes: TableSizes | null): void {
    this.sizes = sizes && copySizes(sizes);
    this.save();
    this.held = null;
    this.apply();
    this.measure(true);
  }

  /** Sizes to change directly (a drag): created when absent. */
  ensure(): TableSizes {
    this.sizes = fitSizes(this.sizes ?? { w: [], h: [] }, this.widget.columns, this.widget.rows);
    return this.sizes;
  }

  set(sizes: TableSizes | null): void {
    this.sizes = sizes;
  }

  destroy(): void {
    this.observer?.disconnect();
    this.observer = null;
  }
}
