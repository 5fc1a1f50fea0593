// One table of a document shown as an HTML table and edited cell by cell. The document text stays
// the only truth: a cell is edited in a small editor of its own, every keystroke there becomes a
// minimal change of the table's source in the main editor, and changes that reach the source from
// elsewhere (undo, agents, the disk) are carried into the open cell.
import { history, isolateHistory, redo, standardKeymap, undo } from "@codemirror/commands";
import { Annotation, EditorSelection, EditorState, Facet, Prec, Transaction, type Extension } from "@codemirror/state";
import { EditorView, keymap, type ViewUpdate } from "@codemirror/view";
import { documentContext, type DocumentContext } from "../document/document_context";
import { followLink } from "../document/links";
import type { LinkKind } from "../markdown/link_target";
import { closeMenu, contextMenuTaken, menuContains, takeContextMenu } from "../dom/popup_menu";
import { uiText } from "../i18n/ui_text";
import { tabularClipboardData } from "./clipboard_tables";
import { readHtmlTables } from "./html_tables";
import { renderCellMarkdown } from "./cell_render";
import { cellEditorLanguage } from "./cell_language";
import { TableControls } from "./table_controls";
import type { ParsedTable, TableDialect, TableRow } from "./table_dialect";
import { commonPrefix, textChange } from "./table_dialect";
import { insertColumn, insertRow, deleteColumns as gridDeleteColumns, deleteRows as gridDeleteRows, setAlignment, toGrid } from "./table_grid";
import type { Alignment, Grid } from "./table_dialect";
import { clearChanges, copyText, deletePlan, locateCell, rectFromCells, type CellPosition, type CellRect } from "./table_selection";
import { TableSizing } from "./table_sizing";
import { insertAt, removeRange, tableSizeEdit, type TableSizes } from "./table_sizes";
import { setEditAsMarkdown } from "./table_edit_range";
import { showTableMenu } from "./table_menu";
import "./table.css";

/** What the page's spell checking brings to Markdown cells: marks in static cells and their menu. */
export interface CellSpellHooks {
  /** Marks the misspelt words of a static cell's rendered content. */
  mark?(content: HTMLElement, text: string): void;
  /** Shows the spell menu for a marked word of a cell (already opened at the pointer); whether it did. */
  menu?(widget: TableWidget, word: Element, x: number, y: number): boolean;
  /** The spell checking of a Markdown cell's editor. */
  editor?(): Extension;
}

export const cellSpellHooks = Facet.define<CellSpellHooks, CellSpellHooks | null>({ combine: (values) => values[0] ?? null });

/** Marks the main editor's transactions that a table widget made. */
export const tableOwner = Annotation.define<TableWidget>();
/** Asks the table glue to open the cell at the main caret after this edit. */
export const activateAfter = Annotation.define<boolean>();
/** Marks a cell editor's changes that came from the main document: they are not written back. */
const fromMain = Annotation.define<boolean>();
/** The CSV line-break key's change: the single-line filter lets it through. */
const cellLineBreak = Annotation.define<boolean>();

/** Where a cell's caret goes when it opens. */
export type CaretRequest = "start" | "end" | { readonly offset: number } | { readonly x: number; readonly y: number };

interface ActiveCell {
  readonly row: number;
  readonly col: number;
  readonly editor: EditorView;
  /** The raw's range in the table's source. */
  from: number;
  to: number;
  /** The row has no such cell in the source yet. */
  missing: boolean;
  readonly element: HTMLElement;
}

interface RowGroup {
  /** Holds the rows; made when the group first comes near the screen or a cell of it opens. */
  body: HTMLTableSectionElement | null;
  readonly first: number;
  readonly last: number;
  /** The room it took when it was last in layout. */
  height: number | null;
  /** In the table; a hidden group's body is out of the document and costs no layout. */
  shown: boolean;
}

/**
 * Body rows per group, and the groups shown before the widget first knows where it is. Small
 * groups keep the rows in layout close to the screen's; a hundred rows show at first.
 */
const GROUP_ROWS = 5;
const SHOWN_AT_START = 20;
/** A row's height before any group was laid out. */
const ROW_ESTIMATE = 31;
/** How far a spacer's measured share of the borders may stray before it is learnt again. */
const OFFSET_SLACK = 0.25;

interface CellSelection {
  anchor: CellPosition;
  head: CellPosition;
}

/** CSV text longer than this wraps within a narrow band. */
const LONG_CELL = 40;
/** Text nodes longer than this have their long words made breakable. */
const LONG_TEXT = 30;
const LONG_WORD = /\S{31,}/g;
/** How far inside a cell's near edge the caret lands when an arrow key enters it. */
const ENTER_INSET = 8;
/** How close to the first or last visual line the caret must be for an arrow key to leave the cell. */
const LINE_SLACK = 2;

const views = new WeakMap<EditorView, Set<TableWidget>>();
/** A widget destroyed with an open cell: the cell at the main caret opens again after the update. */
const resumeAfterRebuild = new WeakMap<EditorView, "focus" | "keep">();

/** Takes the view's pending resume of a destroyed widget's open cell. */
export function takeResume(view: EditorView): "focus" | "keep" | null {
  const resume = resumeAfterRebuild.get(view) ?? null;
  resumeAfterRebuild.delete(view);
  return resume;
}

/** The table widgets that live in a main editor view. */
export function tableWidgetsOf(view: EditorView): TableWidget[] {
  return [...(views.get(view) ?? [])];
}

/** Text nodes with every run of 31 or more non-blank characters made breakable anywhere. */
function appendBreakable(parent: Node, text: string): void {
  if (text.length <= LONG_TEXT) {
    parent.appendChild(document.createTextNode(text));
    return;
  }
  let at = 0;
  for (const match of text.matchAll(LONG_WORD)) {
    if (match.index > at) parent.appendChild(document.createTextNode(text.slice(at, match.index)));
    const word = document.createElement("span");
    word.className = "cm-long-word";
    word.textContent = match[0];
    parent.appendChild(word);
    at = match.index + match[0].length;
  }
  if (at < text.length) parent.appendChild(document.createTextNode(text.slice(at)));
}

function breakLongWords(root: Node): void {
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  const long: Text[] = [];
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if ((node.nodeValue ?? "").length > LONG_TEXT) long.push(node as Text);
  }
  for (const node of long) {
    const holder = document.createDocumentFragment();
    appendBreakable(holder, node.nodeValue ?? "");
    node.replaceWith(holder);
  }
}

/** The hidden text area of a copy: the focus passing through it leaves a cell selection alone. */
const COPY_AREA = "tv-table-copy";

/** Puts text on the clipboard: the clipboard interface, else a hidden text area and the copy command. */
export function copyPlainText(text: string): void {
  const viaTextArea = () => {
    const area = document.createElement("textarea");
    area.className = COPY_AREA;
    area.value = text;
    area.setAttribute("readonly", "");
    area.style.cssText = "position:fixed;left:-9999px;top:0;opacity:0";
    const focused = document.activeElement as HTMLElement | null;
    document.body.append(area);
    area.select();
    try {
      document.execCommand("copy");
    } finally {
      area.remove();
      focused?.focus({ preventScroll: true });
    }
  };
  const clipboard = typeof navigator !== "undefined" ? navigator.clipboard : undefined;
  if (clipboard?.writeText) {
    clipboard.writeText(text).catch(viaTextArea);
  } else {
    viaTextArea();
  }
}

export class TableWidget {
  readonly view: EditorView;
  source: string;
  dir: string | null;
  readonly dialect: TableDialect;
  index: number;
  html: boolean;
  readonly dom: HTMLElement;
  readonly gutter: HTMLElement;
  readonly scroller: HTMLElement;
  readonly table: HTMLTableElement;
  cells: HTMLElement[][] = [];
  /** The body rows in groups; a group far from the screen stays out of layout. */
  groups: RowGroup[] = [];
  private head: HTMLTableSectionElement | null = null;
  /** An empty body row of the current column count, copied for every body row made. */
  private bodyRow: HTMLTableRowElement | null = null;
  /** Each stands in the table for one run of hidden groups: one row of the run's height. */
  private spacers: HTMLTableSectionElement[] = [];
  /** The height each spacer's row was given. */
  private spacerSet: number[] = [];
  /**
   * How much more room a spacer takes than its row's height (its share of the collapsed borders),
   * learnt from layout: within the table, and at its end.
   */
  private spacerOffset: [number, number] = [0, 0];
  private groupsPending = false;
  /** A row's height for groups never laid out: taken from the first groups that were. */
  private rowHeight = ROW_ESTIMATE;
  private rowHeightKnown = false;
  private aligned = false;
  /** The cells the selection painted. */
  private painted: HTMLElement[] = [];
  model: ParsedTable;
  active: ActiveCell | null = null;
  /** After a rebuild: open the cell at the main caret again, with the focus or without. */
  resync: "focus" | "keep" | null = null;
  /** The cell elements whose text changed in the last source update. */
  changed: HTMLElement[] = [];
  /** While a search match shows: cell caret moves do not move the main caret. */
  quiet = false;
  selection: CellSelection | null = null;
  readonly sizing: TableSizing;
  readonly controls: TableControls;
  /** A cell editor's undo or redo asks the glue to open the cell at the caret afterwards. */
  undoFromCell = false;
  private writing = false;
  private destroyed = false;
  private dragCleanup: (() => void) | null = null;
  private readonly onScroll: () => void;

  constructor(view: EditorView, source: string, dir: string | null, dialect: TableDialect, index: number, html: boolean) {
    this.view = view;
    this.source = source;
    this.dir = dir;
    this.dialect = dialect;
    this.index = index;
    this.html = html;
    this.model = this.parse(source);
    this.dom = document.createElement("div");
    this.dom.className = dialect.kind === "csv" ? "cm-table-widget is-csv" : "cm-table-widget";
    this.dom.tabIndex = -1;
    this.gutter = document.createElement("div");
    this.gutter.className = "cm-table-gutter";
    this.scroller = document.createElement("div");
    this.scroller.className = "cm-table-scroll";
    this.table = document.createElement("table");
    this.table.className = "cm-table";
    this.scroller.append(this.table);
    this.gutter.append(this.scroller);
    this.dom.append(this.gutter);
    this.sizing = new TableSizing(this);
    this.controls = new TableControls(this);
    this.build();
    this.dom.addEventListener("keydown", (event) => this.onSelectionKey(event));
    this.dom.addEventListener("paste", (event) => this.onWidgetPaste(event));
    this.dom.addEventListener("focusout", (event) => this.onWidgetFocusOut(event));
    this.gutter.addEventListener("mousedown", (event) => this.onMouseDown(event));
    this.gutter.addEventListener("contextmenu", (event) => this.onContextMenu(event));
    this.onScroll = () => this.scheduleGroups();
    view.scrollDOM.addEventListener("scroll", this.onScroll, { passive: true });
    let set = views.get(view);
    if (!set) views.set(view, (set = new Set()));
    set.add(this);
  }

  get context(): DocumentContext | null {
    return this.view.state.facet(documentContext);
  }

  get rows(): number {
    return Math.max(1, this.model.rows.length);
  }

  get columns(): number {
    return this.model.columns;
  }

  private parse(source: string): ParsedTable {
    return this.dialect.parse(source) ?? { rows: [{ cells: [], from: 0, to: 0, closed: true }], aligns: [], columns: 1, indent: "" };
  }

  /** The widget's position in the main document, or −1 when it is not in the view. */
  tableFrom(): number {
    if (!this.dom.isConnected) return -1;
    try {
      return this.view.posAtDOM(this.dom);
    } catch {
      return -1;
    }
  }

  contains(position: number): boolean {
    const from = this.tableFrom();
    return from >= 0 && position >= from && position <= from + this.source.length;
  }

  // ---- Building and rendering ----

  private build(): void {
    // A rebuild keeps the rows that were near the screen in layout; a new table starts at its top.
    const near = this.groups.filter((group) => group.shown).map((group) => group.first);
    const head = document.createElement("thead");
    this.head = head;
    this.cells = [];
    this.groups = [];
    this.bodyRow = null;
    this.spacers = [];
    this.spacerSet = [];
    this.rowHeightKnown = false;
    this.painted = [];
    this.table.replaceChildren(head);
    this.makeRow(0, head);
    for (let first = 1; first < this.rows; first += GROUP_ROWS) {
      this.groups.push({ body: null, first, last: Math.min(first + GROUP_ROWS, this.rows) - 1, height: null, shown: false });
    }
    for (let row = 1; row < this.rows; row++) this.cells.push([]);
    const few = this.groups.length <= SHOWN_AT_START;
    const shown = near.length && !few ? near.map((row) => this.groupOf(row)) : this.groups.slice(0, SHOWN_AT_START);
    for (const group of shown) {
      if (!group) continue;
      this.makeGroup(group);
      group.shown = true;
    }
    // Rows of groups never near the screen are made when they come near: a large file opens fast.
    this.placeSections();
    this.sizing.apply();
    this.paintSelection();
    this.controls.gridChanged();
    this.scheduleGroups();
  }

  /** Makes a row's cell elements, rendered, aligned and sized, at the end of `parent`. */
  private makeRow(row: number, parent: HTMLElement): void {
    // A body row is a copy of one made row: one copy costs less than making its elements one by one.
    let line: HTMLTableRowElement;
    if (row === 0 || !this.bodyRow) {
      line = document.createElement("tr");
      for (let col = 0; col < this.columns; col++) {
        const cell = document.createElement(row === 0 ? "th" : "td");
        cell.setAttribute("data-col", String(col));
        const inner = document.createElement("div");
        inner.className = "cm-table-cell";
        cell.append(inner);
        line.append(cell);
      }
      if (row > 0) this.bodyRow = line.cloneNode(true) as HTMLTableRowElement;
    } else {
      line = this.bodyRow.cloneNode(true) as HTMLTableRowElement;
    }
    const elements = [...line.children] as HTMLElement[];
    const rowText = String(row);
    for (let col = 0; col < elements.length; col++) {
      const cell = elements[col]!;
      cell.setAttribute("data-row", rowText);
      const align = this.model.aligns[col];
      if (align) cell.style.textAlign = align;
    }
    const height = this.sizing.heightOf(row);
    if (height !== null) line.style.height = `${height}px`;
    this.cells[row] = elements;
    for (let col = 0; col < this.columns; col++) this.renderStatic(row, col);
    parent.append(line);
  }

  private makeGroup(group: RowGroup): void {
    if (group.body) return;
    const body = document.createElement("tbody");
    body.className = "cm-table-group";
    for (let row = group.first; row <= group.last; row++) this.makeRow(row, body);
    group.body = body;
    const rect = this.selectionRect;
    if (!rect) return;
    for (let row = Math.max(rect.top, group.first); row <= Math.min(rect.bottom, group.last); row++) {
      for (let col = rect.left; col <= rect.right; col++) this.paintCell(row, col, rect);
    }
  }

  private groupOf(row: number): RowGroup | undefined {
    return row < 1 ? undefined : this.groups[Math.floor((row - 1) / GROUP_ROWS)];
  }

  /** A group's room: as last laid out, else its rows at the learnt row height. */
  private heightOf(group: RowGroup): number {
    return group.height ?? (group.last - group.first + 1) * this.rowHeight;
  }

  /**
   * Puts the shown groups into the table in order, with one spacer for each run of hidden groups
   * between them: the table holds a handful of sections however long it is, so its layout, paint
   * and hit tests cost what the shown rows cost.
   */
  private placeSections(): void {
    const head = this.head;
    if (!head) return;
    const wanted: HTMLElement[] = [];
    let run = -1;
    let spacers = 0;
    const endRun = (last: boolean) => {
      if (run < 0) return;
      wanted.push(this.spacer(spacers++, run, last));
      run = -1;
    };
    for (const group of this.groups) {
      if (group.shown && group.body) {
        endRun(false);
        wanted.push(group.body);
      } else {
        run = Math.max(run, 0) + this.heightOf(group);
      }
    }
    endRun(true);
    this.spacers.length = spacers;
    this.spacerSet.length = spacers;
    const keep = new Set<Node>(wanted);
    for (let node = head.nextSibling; node; ) {
      const next = node.nextSibling;
      if (!keep.has(node)) node.remove();
      node = next;
    }
    let cursor = head.nextSibling;
    for (const node of wanted) {
      if (node === cursor) cursor = cursor.nextSibling;
      else this.table.insertBefore(node, cursor);
    }
  }

  /** The spacer of the `index`th run of hidden groups, taking `height` of room (`last`: at the table's end). */
  private spacer(index: number, height: number, last: boolean): HTMLTableSectionElement {
    let spacer = this.spacers[index];
    if (!spacer) {
      spacer = document.createElement("tbody");
      spacer.className = "cm-table-group is-offscreen";
      const filler = document.createElement("td");
      filler.colSpan = this.columns;
      const row = document.createElement("tr");
      row.className = "cm-table-spacer";
      row.append(filler);
      spacer.append(row);
      this.spacers[index] = spacer;
    }
    const set = height - this.spacerOffset[last ? 1 : 0];
    if (this.spacerSet[index] !== set) {
      this.spacerSet[index] = set;
      (spacer.firstElementChild!.firstElementChild as HTMLElement).style.height = `${set}px`;
    }
    return spacer;
  }

  /** The widget moved or changed its size: which groups are near the screen may have changed. */
  groupsMoved(): void {
    this.scheduleGroups();
  }

  /** Whether a row's group is in layout. */
  rowShown(row: number): boolean {
    return row === 0 || (this.groupOf(row)?.shown ?? false);
  }

  /** Puts a row's group into layout (a cell of it opens, or it comes near the screen). */
  showRow(row: number): void {
    const group = this.groupOf(row);
    if (!group || group.shown) return;
    this.makeGroup(group);
    group.shown = true;
    this.placeSections();
  }

  private scheduleGroups(): void {
    if (this.groups.length <= SHOWN_AT_START || this.groupsPending) return;
    this.groupsPending = true;
    requestAnimationFrame(() => {
      this.groupsPending = false;
      if (!this.destroyed) this.updateGroups();
    });
  }

  /**
   * Row groups near the view take part in layout; the others give their height to a spacer. Only
   * the shown groups' places are read, all before any group changes, so the table is laid out
   * once; the hidden groups' places follow from their heights.
   */
  private updateGroups(): void {
    const head = this.head;
    // A hidden view has no places to go by: its groups stay as they are until it shows.
    if (!head || !this.dom.isConnected || this.dom.getClientRects().length === 0) return;
    const screen = this.view.scrollDOM.getBoundingClientRect();
    if (screen.height === 0) return;
    // Room for a frame or two of scrolling beyond each edge, and little more: every row in layout
    // costs each frame's layout and paint.
    const margin = Math.max(screen.height / 4, 150);
    const top = screen.top - margin;
    const bottom = screen.bottom + margin;
    const groups = this.groups;
    const bodyTop = (head.nextElementSibling ?? head).getBoundingClientRect()[head.nextElementSibling ? "top" : "bottom"];
    // The room a group takes runs to the next section's top: its own box leaves out half of the
    // collapsed borders at its edges, and a spacer of that height would shrink the table.
    let tableBottom: number | null = null;
    const room = (section: Element) => {
      const next = section.nextElementSibling;
      const own = section.getBoundingClientRect().top;
      return (next ? next.getBoundingClientRect().top : (tableBottom ??= this.table.getBoundingClientRect().bottom)) - own;
    };
    for (const group of groups) if (group.shown && group.body) group.height = room(group.body);
    // The spacers' share of the borders, so that each takes the room of the groups it stands for:
    // a table whose height moves by a fraction of a pixel makes the editor measure again. Layout
    // rounds the shares to an eighth of a pixel or so; following that would never settle.
    let offsetsChanged = false;
    this.spacers.forEach((spacer, index) => {
      const kind = spacer.nextElementSibling ? 0 : 1;
      const offset = room(spacer) - this.spacerSet[index]!;
      if (Math.abs(offset - this.spacerOffset[kind]) < OFFSET_SLACK) return;
      this.spacerOffset[kind] = offset;
      offsetsChanged = true;
    });
    if (!this.rowHeightKnown) this.learnRowHeight();
    const holds = (group: RowGroup) => this.active !== null && this.active.row >= group.first && this.active.row <= group.last;
    let changed = false;
    let y = bodyTop;
    for (const group of groups) {
      const height = this.heightOf(group);
      const near = y + height >= top && y <= bottom;
      y += height;
      const wanted = near || holds(group);
      if (wanted === group.shown) continue;
      if (wanted) this.makeGroup(group);
      group.shown = wanted;
      changed = true;
    }
    if (changed || offsetsChanged) this.placeSections();
    if (changed) this.view.requestMeasure();
  }

  /**
   * The rows' height from the first group laid out, for the spacers of groups never laid out: the
   * commonest step from one row's top to the next, so that where rows are of one line each, as in
   * most data files, the table keeps its height to the pixel as groups come and go.
   */
  private learnRowHeight(): void {
    const group = this.groups.find((candidate) => candidate.shown && candidate.body);
    if (!group || group.last - group.first < 1) return;
    const tops = [...group.body!.rows].map((row) => row.getBoundingClientRect().top);
    const counts = new Map<number, number>();
    for (let index = 1; index < tops.length; index++) {
      const step = tops[index]! - tops[index - 1]!;
      counts.set(step, (counts.get(step) ?? 0) + 1);
    }
    let best = 0;
    let bestCount = 0;
    for (const [step, count] of counts) {
      if (count > bestCount) [best, bestCount] = [step, count];
    }
    if (best <= 0) return;
    this.rowHeightKnown = true;
    if (best === this.rowHeight) return;
    this.rowHeight = best;
    this.placeSections();
  }

  private applyAligns(): void {
    if (this.model.aligns.every((align) => align === null) && !this.aligned) return;
    this.aligned = this.model.aligns.some((align) => align !== null);
    this.cells.forEach((line) =>
      line.forEach((cell, col) => {
        cell.style.textAlign = this.model.aligns[col] ?? "";
      }),
    );
  }

  rawAt(row: number, col: number): string {
    return this.model.rows[row]?.cells[col]?.raw ?? "";
  }

  /** A cell's static content: CSV as plain text, Markdown through the safe inline renderer. */
  private renderStatic(row: number, col: number): void {
    const element = this.cells[row]?.[col];
    if (!element) return;
    const inner = element.firstElementChild as HTMLElement;
    const shown = this.dialect.unescape(this.rawAt(row, col));
    inner.replaceChildren();
    this.renderContent(inner, shown);
    if (this.dialect.kind === "csv") element.classList.toggle("is-long", shown.length > LONG_CELL);
    else this.view.state.facet(cellSpellHooks)?.mark?.(inner, shown);
  }

  private renderContent(inner: HTMLElement, shown: string): void {
    if (this.dialect.kind === "csv") {
      // The commonest case, a short text, as one text node made natively.
      if (shown.length <= LONG_TEXT && inner.firstChild === null) inner.textContent = shown;
      else appendBreakable(inner, shown);
    } else {
      inner.append(renderCellMarkdown(shown, { html: this.html, media: this.context?.media ?? null }));
      breakLongWords(inner);
    }
  }

  /** Copies of a cell's static content as its element shows it; drawn afresh for a row not made yet. */
  contentCopy(row: number, col: number): Node[] {
    const inner = this.cells[row]?.[col]?.firstElementChild;
    if (inner) return [...inner.childNodes].map((node) => node.cloneNode(true));
    const holder = document.createElement("div");
    this.renderContent(holder, this.dialect.unescape(this.rawAt(row, col)));
    return [...holder.childNodes];
  }

  // ---- Source updates ----

  setSource(source: string, dir: string | null): void {
    const oldModel = this.model;
    const dirChanged = dir !== this.dir;
    this.dir = dir;
    if (source === this.source && !dirChanged) return;
    const oldSource = this.source;
    this.source = source;
    this.model = (this.dialect.reparse && source !== oldSource ? this.dialect.reparse(oldModel, oldSource, source) : null) ?? this.parse(source);
    this.sizing.updateKey();
    if (this.model.columns !== oldModel.columns && !this.writing) this.sizing.remapByHeader(oldModel, oldSource);
    if (this.model.rows.length !== oldModel.rows.length || this.model.columns !== oldModel.columns) {
      if (this.active) {
        this.resync = this.active.editor.hasFocus ? "focus" : "keep";
        this.deactivate(false);
      }
      this.selection = null;
      this.changed = [];
      this.build();
      this.sizing.measure(true);
      return;
    }
    const changed: HTMLElement[] = [];
    const before = oldModel.rows;
    const after = this.model.rows;
    // Rows that end before the first changed character parse as they did: in a large file nearly
    // every row. The first row that may have changed is found by halving.
    let low = 0;
    if (!dirChanged) {
      const prefix = commonPrefix(oldSource, source);
      let high = Math.min(before.length, after.length);
      while (low < high) {
        const middle = (low + high) >> 1;
        if (before[middle]!.to < prefix) low = middle + 1;
        else high = middle;
      }
    }
    const rows = this.rows;
    for (let row = low; row < rows; row++) {
      const beforeRow = before[row];
      const afterRow = after[row];
      // A row the parse kept as it was is unchanged (a large file keeps nearly every row).
      if (!dirChanged && beforeRow === afterRow) continue;
      for (let col = 0; col < this.columns; col++) {
        const before = beforeRow?.cells[col]?.raw ?? "";
        if (!dirChanged && before === (afterRow?.cells[col]?.raw ?? "")) continue;
        // Rows not made yet are drawn from the model when they are made.
        const element = this.cells[row]?.[col];
        if (!element) continue;
        changed.push(element);
        if (this.active?.row !== row || this.active.col !== col) this.renderStatic(row, col);
      }
    }
    this.changed = changed;
    if (oldModel.aligns.join() !== this.model.aligns.join()) this.applyAligns();
  }

  setIndex(index: number): void {
    if (index === this.index) return;
    this.index = index;
    this.sizing.updateKey();
  }

  setHtml(html: boolean): void {
    if (html === this.html) return;
    this.html = html;
    for (let row = 0; row < this.rows; row++) {
      for (let col = 0; col < this.columns; col++) if (this.active?.row !== row || this.active.col !== col) this.renderStatic(row, col);
    }
  }

  /** The main view's update, after the widget's source was brought up to date. */
  afterUpdate(update: ViewUpdate, flashing: boolean): void {
    const outside = update.transactions.some((tr) => tr.isUserEvent("input.agent") || tr.isUserEvent("input.external"));
    if (this.changed.length && outside && flashing) {
      for (const cell of this.changed) {
        cell.classList.remove("cm-flash");
        void cell.offsetWidth;
        cell.classList.add("cm-flash");
        cell.addEventListener("animationend", () => cell.classList.remove("cm-flash"), { once: true });
      }
    }
    this.changed = [];
    const byOther = update.docChanged && update.transactions.some((tr) => tr.docChanged && tr.annotation(tableOwner) !== this);
    const active = this.active;
    if (!byOther || !active) return;
    const row = this.model.rows[active.row];
    const cell = row?.cells[active.col];
    active.missing = !cell;
    active.from = cell?.from ?? row?.to ?? 0;
    active.to = cell?.to ?? active.from;
    const raw = cell?.raw ?? "";
    const text = active.editor.state.doc.toString();
    if (this.dialect.escape(text, raw).trim() === raw.trim()) return;
    const change = textChange(text, this.dialect.unescape(raw), 0);
    if (change) active.editor.dispatch({ changes: change, annotations: fromMain.of(true) });
  }

  // ---- Cells ----

  activateAt(position: number, focus: boolean): void {
    const from = this.tableFrom();
    if (from < 0) return;
    const located = locateCell(this.model, position - from);
    const raw = this.rawAt(located.row, located.col);
    this.activate(located.row, located.col, { offset: this.dialect.displayOffset(raw, located.offset) }, focus);
  }

  activate(row: number, col: number, caret: CaretRequest, focus: boolean): void {
    row = Math.min(Math.max(row, 0), this.rows - 1);
    col = Math.min(Math.max(col, 0), this.columns - 1);
    const open = this.active;
    if (open && open.row === row && open.col === col) {
      if (focus) open.editor.focus();
      this.placeCaret(open.editor, caret);
      return;
    }
    this.setSelection(null);
    this.deactivate(false);
    this.showRow(row);
    this.sizing.measure(false);
    const element = this.cells[row]![col]!;
    const inner = element.firstElementChild as HTMLElement;
    inner.replaceChildren();
    const rowModel = this.model.rows[row];
    const cell = rowModel?.cells[col];
    const from = cell?.from ?? rowModel?.to ?? 0;
    const editor = new EditorView({
      parent: inner,
      state: EditorState.create({ doc: cell ? this.dialect.unescape(cell.raw) : "", extensions: this.cellExtensions() }),
    });
    this.active = { row, col, editor, from, to: cell?.to ?? from, missing: !cell, element };
    element.classList.add("is-editing");
    editor.contentDOM.addEventListener("focusout", (event) => {
      const next = event.relatedTarget as Node | null;
      if (this.active?.editor !== editor) return;
      if (next && (editor.dom.contains(next) || menuContains(next))) return;
      // The window losing the focus moves it nowhere inside the page.
      if (!next && !document.hasFocus()) return;
      if (!next && menuContains(document.activeElement)) return;
      this.deactivate(true);
    });
    if (focus) editor.focus();
    this.placeCaret(editor, caret);
    this.scrollCellIntoView(element);
  }

  private placeCaret(editor: EditorView, caret: CaretRequest): void {
    const length = editor.state.doc.length;
    let at: number;
    if (caret === "start") at = 0;
    else if (caret === "end") at = length;
    else if ("offset" in caret) at = Math.min(Math.max(caret.offset, 0), length);
    else at = editor.posAtCoords({ x: caret.x, y: caret.y }) ?? length;
    editor.dispatch({ selection: { anchor: at }, annotations: fromMain.of(true) });
    // Not at once: the caret may be placed while the main editor is still in its update.
    queueMicrotask(() => {
      if (this.active?.editor === editor) this.syncMainCaret();
    });
  }

  private scrollCellIntoView(element: HTMLElement): void {
    const scroller = this.scroller.getBoundingClientRect();
    const cell = element.getBoundingClientRect();
    if (cell.left < scroller.left) this.scroller.scrollLeft -= scroller.left - cell.left;
    else if (cell.right > scroller.right) this.scroller.scrollLeft += Math.min(cell.right - scroller.right, cell.left - scroller.left);
  }

  deactivate(defer: boolean): void {
    const active = this.active;
    if (!active) return;
    this.active = null;
    this.quiet = false;
    active.element.classList.remove("is-editing");
    const finish = () => {
      active.editor.destroy();
      if (this.active?.element === active.element || !this.cells[active.row]?.includes(active.element)) return;
      this.renderStatic(active.row, active.col);
    };
    if (defer) queueMicrotask(finish);
    else finish();
    this.sizing.afterClose();
  }

  private cellExtensions(): Extension[] {
    const csv = this.dialect.kind === "csv";
    const owner = this;
    const singleLine = EditorState.transactionFilter.of((tr) => {
      if (!tr.docChanged || tr.annotation(fromMain) || tr.annotation(cellLineBreak)) return tr;
      let breaks = false;
      tr.changes.iterChanges((_a, _b, _c, _d, inserted) => {
        if (inserted.lines > 1) breaks = true;
      });
      if (!breaks) return tr;
      const changes: { from: number; to: number; insert: string }[] = [];
      tr.changes.iterChanges((from, to, _c, _d, inserted) => changes.push({ from, to, insert: inserted.toString().replace(/\n/g, " ") }));
      const userEvent = tr.annotation(Transaction.userEvent);
      return { changes, selection: tr.selection, annotations: userEvent ? Transaction.userEvent.of(userEvent) : [], scrollIntoView: tr.scrollIntoView };
    });
    const cellKeys = Prec.highest(
      keymap.of([
        { key: "Tab", run: () => owner.moveBy(1) },
        { key: "Shift-Tab", run: () => owner.moveBy(-1) },
        { key: "Enter", run: () => owner.moveDown() },
        { key: "Shift-Enter", run: () => owner.moveUp() },
        { key: "Alt-Enter", run: (editor) => owner.lineBreak(editor) },
        { key: "ArrowUp", run: (editor) => owner.arrowVertical(editor, -1) },
        { key: "ArrowDown", run: (editor) => owner.arrowVertical(editor, 1) },
        { key: "ArrowLeft", run: (editor) => owner.arrowSide(editor, -1) },
        { key: "ArrowRight", run: (editor) => owner.arrowSide(editor, 1) },
        { key: "Escape", run: () => owner.closeBeside() },
        { key: "Mod-z", run: () => owner.mainHistory("undo") },
        { key: "Mod-y", run: () => owner.mainHistory("redo") },
        { key: "Mod-Shift-z", run: () => owner.mainHistory("redo") },
      ]),
    );
    return [
      history(),
      EditorView.lineWrapping,
      singleLine,
      EditorView.contentAttributes.of({ "aria-label": uiText("editor.table.cell") }),
      cellKeys,
      keymap.of(standardKeymap),
      EditorView.updateListener.of((update) => this.cellUpdated(update)),
      EditorView.domEventHandlers({ paste: (event) => this.onCellPaste(event) }),
      csv
        ? EditorView.contentAttributes.of({ spellcheck: "false" })
        : [
            cellEditorLanguage(),
            EditorView.contentAttributes.of({ spellcheck: "false", autocorrect: "off", autocapitalize: "off" }),
            this.view.state.facet(cellSpellHooks)?.editor?.() ?? [],
          ],
    ];
  }

  /** Writes the open cell's text back into the main document. */
  private cellUpdated(update: ViewUpdate): void {
    const active = this.active;
    if (!active || active.editor !== update.view) return;
    if (update.transactions.some((tr) => tr.annotation(fromMain))) return;
    const base = this.tableFrom();
    if (base < 0) return;
    if (!update.docChanged) {
      if (update.selectionSet) this.syncMainCaret();
      return;
    }
    const text = update.state.doc.toString();
    const oldRaw = active.missing ? "" : this.source.slice(active.from, active.to);
    const raw = this.dialect.escape(text, oldRaw);
    const row = this.model.rows[active.row];
    const plan = active.missing
      ? raw === "" || !row
        ? null
        : this.dialect.planAppendCell(row, row.to, active.col, raw)
      : this.dialect.planCellWrite(this.source, active.from, active.to, raw);
    if (!plan) return;
    const userEvent = update.transactions.map((tr) => tr.annotation(Transaction.userEvent)).find((event) => event) ?? "input";
    const caret = base + plan.from + this.dialect.rawOffset(raw, update.state.selection.main.head);
    active.from = plan.from;
    active.to = plan.to;
    active.missing = false;
    this.dispatchMain({
      changes: plan.change ? { from: base + plan.change.from, to: base + plan.change.to, insert: plan.change.insert } : [],
      selection: { anchor: caret },
      annotations: [tableOwner.of(this), Transaction.userEvent.of(userEvent)],
    });
  }

  /** Moves the main caret to the open cell's caret (not into the history), so that undo comes back here. */
  private syncMainCaret(): void {
    const active = this.active;
    const base = this.tableFrom();
    if (!active || this.quiet || base < 0) return;
    const raw = this.source.slice(active.from, active.to);
    const head = active.editor.state.selection.main.head;
    const target = base + (active.missing ? (this.model.rows[active.row]?.to ?? active.from) : active.from + this.dialect.rawOffset(raw, head));
    const main = this.view.state.selection.main;
    if (main.empty && main.head === target) return;
    this.dispatchMain({ selection: { anchor: target }, annotations: [tableOwner.of(this), Transaction.addToHistory.of(false)] });
  }

  /** A dispatch of this widget to the main editor: the source update it causes is the widget's own. */
  dispatchMain(spec: Parameters<EditorView["dispatch"]>[0]): void {
    this.writing = true;
    try {
      this.view.dispatch(spec);
    } finally {
      this.writing = false;
    }
  }

  private lineBreak(editor: EditorView): boolean {
    const insert = this.dialect.kind === "csv" ? "\n" : "<br>";
    const range = editor.state.selection.main;
    editor.dispatch({
      changes: { from: range.from, to: range.to, insert },
      selection: { anchor: range.from + insert.length },
      annotations: [cellLineBreak.of(true), Transaction.userEvent.of("input.type")],
    });
    return true;
  }

  private mainHistory(direction: "undo" | "redo"): boolean {
    this.undoFromCell = true;
    const done = direction === "undo" ? undo(this.view) : redo(this.view);
    if (!done) this.undoFromCell = false;
    return true;
  }

  // ---- Moving with the keyboard ----

  moveBy(step: number): boolean {
    const active = this.active;
    if (!active) return false;
    const index = active.row * this.columns + active.col + step;
    if (index < 0) return true;
    if (index >= this.rows * this.columns) {
      this.insertRowAt(this.rows, 0);
      return true;
    }
    this.activate(Math.floor(index / this.columns), index % this.columns, "end", true);
    return true;
  }

  moveDown(): boolean {
    const active = this.active;
    if (!active) return false;
    if (active.row + 1 < this.rows) {
      this.activate(active.row + 1, active.col, "end", true);
      return true;
    }
    const row = this.model.rows[active.row];
    const blank = (row?.cells ?? []).every((cell) => this.dialect.unescape(cell.raw).trim() === "");
    if (this.dialect.kind === "gfm" && active.row > 0 && blank && active.editor.state.doc.length === 0) {
      const last = active.row;
      this.deactivate(false);
      this.structural(gridDeleteRows(toGrid(this.model), last, last), null, (sizes) => {
        sizes.h = removeRange(sizes.h, last, last);
      });
      this.leave(1);
      return true;
    }
    this.insertRowAt(this.rows, active.col);
    return true;
  }

  moveUp(): boolean {
    const active = this.active;
    if (!active) return false;
    if (active.row > 0) this.activate(active.row - 1, active.col, "end", true);
    return true;
  }

  private arrowVertical(editor: EditorView, direction: 1 | -1): boolean {
    const active = this.active;
    const range = editor.state.selection.main;
    if (!active || !range.empty) return false;
    const caret = editor.coordsAtPos(range.head);
    const edge = editor.coordsAtPos(direction < 0 ? 0 : editor.state.doc.length);
    if (caret && edge) {
      const onEdge = direction < 0 ? caret.top - edge.top <= LINE_SLACK : edge.bottom - caret.bottom <= LINE_SLACK;
      if (!onEdge) return false;
    }
    const target = active.row + direction;
    if (target < 0 || target >= this.rows) {
      this.leave(direction);
      return true;
    }
    this.showRow(target);
    const element = this.cells[target]![active.col]!;
    const box = element.getBoundingClientRect();
    const x = caret ? caret.left : box.left + ENTER_INSET;
    this.activate(target, active.col, { x, y: direction > 0 ? box.top + ENTER_INSET : box.bottom - ENTER_INSET }, true);
    return true;
  }

  private arrowSide(editor: EditorView, direction: 1 | -1): boolean {
    const active = this.active;
    const range = editor.state.selection.main;
    if (!active || !range.empty) return false;
    if (direction < 0 ? range.head !== 0 : range.head !== editor.state.doc.length) return false;
    const index = active.row * this.columns + active.col + direction;
    if (index < 0 || index >= this.rows * this.columns) {
      this.leave(direction);
      return true;
    }
    this.activate(Math.floor(index / this.columns), index % this.columns, direction < 0 ? "end" : "start", true);
    return true;
  }

  /** The caret leaves the table upwards or downwards (Markdown tables; table mode stays). */
  leave(direction: number): void {
    if (this.dialect.kind === "csv") return;
    const from = this.tableFrom();
    if (from < 0) return;
    const doc = this.view.state.doc;
    const end = from + this.source.length;
    this.deactivate(false);
    this.setSelection(null);
    const owner = tableOwner.of(this);
    if (direction < 0) {
      if (from === 0) this.dispatchMain({ changes: { from: 0, insert: "\n" }, selection: { anchor: 0 }, annotations: owner });
      else this.dispatchMain({ selection: { anchor: doc.lineAt(from - 1).to }, annotations: owner });
    } else {
      const lastLine = doc.lineAt(end);
      if (lastLine.number >= doc.lines) {
        this.dispatchMain({ changes: { from: doc.length, insert: "\n\n" }, selection: { anchor: doc.length + 2 }, annotations: owner });
      } else {
        const next = doc.line(lastLine.number + 1);
        if (next.text.trim() === "") {
          if (next.number < doc.lines) this.dispatchMain({ selection: { anchor: doc.line(next.number + 1).from }, annotations: owner });
          else this.dispatchMain({ changes: { from: next.to, insert: "\n" }, selection: { anchor: next.to + 1 }, annotations: owner });
        } else {
          this.dispatchMain({ changes: { from: lastLine.to, insert: "\n" }, selection: { anchor: next.from + 1 }, annotations: owner });
        }
      }
    }
    this.view.focus();
  }

  /** Enters the table from outside: the top row from above, the bottom row from below, at x. */
  enterFrom(direction: 1 | -1, x: number): void {
    const row = direction > 0 ? 0 : this.rows - 1;
    this.showRow(row);
    const line = this.cells[row]!;
    let col = line.findIndex((cell) => cell.getBoundingClientRect().right > x);
    if (col < 0) col = line.length - 1;
    const box = line[col]!.getBoundingClientRect();
    const inside = Math.min(Math.max(x, box.left + ENTER_INSET), box.right - ENTER_INSET);
    this.activate(row, col, { x: inside, y: direction > 0 ? box.top + ENTER_INSET : box.bottom - ENTER_INSET }, true);
  }

  /** The open cell becomes a one-cell selection. */
  closeBeside(): boolean {
    const active = this.active;
    if (!active) return false;
    const cell = { row: active.row, col: active.col };
    this.dom.focus({ preventScroll: true });
    this.deactivate(true);
    this.setSelection({ anchor: cell, head: cell });
    return true;
  }

  showMatch(from: number, to: number): void {
    const base = this.tableFrom();
    if (base < 0) return;
    const located = locateCell(this.model, from - base);
    const cell = this.model.rows[located.row]?.cells[located.col];
    const raw = cell?.raw ?? "";
    this.activate(located.row, located.col, { offset: this.dialect.displayOffset(raw, located.offset) }, false);
    this.quiet = true;
    const editor = this.active?.editor;
    if (!editor || !cell) return;
    const anchor = this.dialect.displayOffset(raw, from - base - cell.from);
    const head = to - base <= cell.to ? this.dialect.displayOffset(raw, to - base - cell.from) : editor.state.doc.length;
    editor.dispatch({ selection: EditorSelection.single(anchor, head), annotations: fromMain.of(true) });
  }

  /** Shows the table as source text until the caret leaves it, with the caret at the cell's end. */
  editAsMarkdown(cell: CellPosition): void {
    closeMenu(false);
    this.setSelection(null);
    this.deactivate(false);
    const base = this.tableFrom();
    if (base < 0) return;
    const row = this.model.rows[cell.row];
    const at = base + (row?.cells[cell.col]?.to ?? row?.to ?? 0);
    this.dispatchMain({
      selection: { anchor: at },
      effects: [setEditAsMarkdown.of({ from: base, to: base + this.source.length }), EditorView.scrollIntoView(at)],
      annotations: tableOwner.of(this),
    });
    this.view.focus();
  }

  cellElementAt(position: number): HTMLElement | null {
    const base = this.tableFrom();
    if (base < 0) return null;
    const located = locateCell(this.model, position - base);
    const group = this.groupOf(located.row);
    if (group) this.makeGroup(group);
    return this.cells[located.row]?.[located.col] ?? null;
  }

  caretRectAt(): DOMRect | null {
    const editor = this.active?.editor;
    if (!editor) return null;
    const rect = editor.coordsAtPos(editor.state.selection.main.head);
    return rect ? new DOMRect(rect.left, rect.top, Math.max(1, rect.right - rect.left), rect.bottom - rect.top) : null;
  }

  // ---- Cell selection ----

  get selectionRect(): CellRect | null {
    return this.selection && rectFromCells(this.selection.anchor, this.selection.head);
  }

  setSelection(selection: CellSelection | null): void {
    this.selection = selection;
    this.paintSelection();
  }

  paintSelection(): void {
    const rect = this.selectionRect;
    this.dom.classList.toggle("has-selection", rect !== null);
    for (const cell of this.painted) cell.classList.remove("is-selected", "sel-top", "sel-bottom", "sel-left", "sel-right");
    this.painted = [];
    if (!rect) return;
    // Rows not made yet are painted when they are made.
    for (let row = rect.top; row <= rect.bottom; row++) {
      for (let col = rect.left; col <= rect.right; col++) this.paintCell(row, col, rect);
    }
  }

  private paintCell(row: number, col: number, rect: CellRect): void {
    const cell = this.cells[row]?.[col];
    if (!cell) return;
    cell.classList.add("is-selected");
    cell.classList.toggle("sel-top", row === rect.top);
    cell.classList.toggle("sel-bottom", row === rect.bottom);
    cell.classList.toggle("sel-left", col === rect.left);
    cell.classList.toggle("sel-right", col === rect.right);
    this.painted.push(cell);
  }

  /** Selects whole rows or whole columns from `from` to `to`. */
  selectLines(axis: "row" | "col", from: number, to: number): void {
    this.deactivate(true);
    this.dom.focus({ preventScroll: true });
    if (axis === "row") this.setSelection({ anchor: { row: from, col: 0 }, head: { row: to, col: this.columns - 1 } });
    else this.setSelection({ anchor: { row: 0, col: from }, head: { row: this.rows - 1, col: to } });
  }

  private onSelectionKey(event: KeyboardEvent): void {
    const selection = this.selection;
    if (!selection || event.isComposing || event.defaultPrevented) return;
    if (this.active?.editor.dom.contains(event.target as Node)) return;
    const rect = rectFromCells(selection.anchor, selection.head);
    const mod = (event.ctrlKey || event.metaKey) && !event.altKey;
    const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
    let handled = true;
    if (mod && key === "c") {
      copyPlainText(copyText(this.model, rect, this.dialect.unescape));
    } else if (mod && key === "x") {
      copyPlainText(copyText(this.model, rect, this.dialect.unescape));
      this.clearCells(rect);
    } else if (mod && key === "z" && !event.shiftKey) {
      undo(this.view);
    } else if (mod && (key === "y" || (key === "z" && event.shiftKey))) {
      redo(this.view);
    } else if (mod && key === "a") {
      this.setSelection({ anchor: { row: 0, col: 0 }, head: { row: this.rows - 1, col: this.columns - 1 } });
    } else if (mod) {
      handled = false;
    } else if (event.key === "Backspace") {
      this.backspace(rect);
    } else if (event.key === "Delete") {
      this.clearCells(rect);
    } else if (event.key === "Escape") {
      this.setSelection(null);
      this.leave(1);
    } else if (event.key === "Enter" || event.key === "F2") {
      this.activate(selection.head.row, selection.head.col, "end", true);
    } else if (event.key === "Tab") {
      this.activate(selection.head.row, selection.head.col, "end", true);
      this.moveBy(event.shiftKey ? -1 : 1);
    } else if (event.key.startsWith("Arrow")) {
      const rowStep = event.key === "ArrowDown" ? 1 : event.key === "ArrowUp" ? -1 : 0;
      const colStep = event.key === "ArrowRight" ? 1 : event.key === "ArrowLeft" ? -1 : 0;
      const head = {
        row: Math.min(Math.max(selection.head.row + rowStep, 0), this.rows - 1),
        col: Math.min(Math.max(selection.head.col + colStep, 0), this.columns - 1),
      };
      this.setSelection({ anchor: event.shiftKey ? selection.anchor : head, head });
    } else if ([...event.key].length === 1 && !event.altKey) {
      this.typeInto(selection.head, event.key);
    } else {
      handled = false;
    }
    if (handled) {
      event.preventDefault();
      event.stopPropagation();
    }
  }

  /** Replaces a cell's text with one typed character and opens the cell after it. */
  private typeInto(cell: CellPosition, char: string): void {
    const base = this.tableFrom();
    const row = this.model.rows[cell.row];
    if (base < 0 || !row) return;
    const old = row.cells[cell.col];
    const raw = this.dialect.escape(char, old?.raw);
    const plan = old ? this.dialect.planCellWrite(this.source, old.from, old.to, raw) : this.dialect.planAppendCell(row, row.to, cell.col, raw);
    this.setSelection(null);
    if (!plan.change) {
      this.activate(cell.row, cell.col, "end", true);
      return;
    }
    this.dispatchMain({
      changes: { from: base + plan.change.from, to: base + plan.change.to, insert: plan.change.insert },
      selection: { anchor: base + plan.to - (raw.endsWith('"') && raw.startsWith('"') ? 1 : 0) },
      annotations: [tableOwner.of(this), activateAfter.of(true), Transaction.userEvent.of("input.type")],
    });
    // The glue opens the cell at the caret; when the widget is not in a glued view it opens here.
    if (!this.active) this.activate(cell.row, cell.col, "end", true);
  }

  private onWidgetFocusOut(event: FocusEvent): void {
    const next = event.relatedTarget as Node | null;
    if (!this.selection || (next && (this.dom.contains(next) || menuContains(next)))) return;
    if (next instanceof HTMLElement && next.classList.contains(COPY_AREA)) return;
    if (!next && !document.hasFocus()) return;
    this.setSelection(null);
  }

  private onWidgetPaste(event: ClipboardEvent): void {
    const rect = this.selectionRect;
    if (!rect || this.active) return;
    this.onPaste(event, { row: rect.top, col: rect.left });
  }

  private onCellPaste(event: ClipboardEvent): boolean {
    const active = this.active;
    if (!active) return false;
    return this.onPaste(event, { row: active.row, col: active.col });
  }

  /** Pastes the clipboard's tabular data (or, over a cell selection, its text as one cell) at a cell. */
  onPaste(event: ClipboardEvent, cell: CellPosition): boolean {
    const data = event.clipboardData;
    if (!data) return false;
    const text = data.getData("text/plain");
    const html = data.getData("text/html") || null;
    let grid = tabularClipboardData(text, html, readHtmlTables);
    if (!grid && this.selection && text !== "") grid = [[text.replace(/\r?\n$/, "")]];
    if (!grid) return false;
    event.preventDefault();
    event.stopPropagation();
    this.pasteBlock(grid, cell);
    return true;
  }

  // ---- Structure edits ----

  /** Writes a whole grid back as one undoable step, with the table's sizes, focused at a cell. */
  structural(grid: Grid, focus: CellPosition | null, remap?: (sizes: TableSizes) => void, activate = true): void {
    if (remap) this.sizing.remap(remap);
    const pending = this.sizing.takePending();
    const base = this.tableFrom();
    if (base < 0) return;
    const main = this.view.state.selection.main.head;
    if (focus && (main < base || main > base + this.source.length)) {
      const row = this.model.rows[focus.row];
      const at = row?.cells[focus.col]?.from ?? row?.from ?? 0;
      this.dispatchMain({ selection: { anchor: base + at }, annotations: [tableOwner.of(this), Transaction.addToHistory.of(false)] });
    }
    const source = this.dialect.serialize(grid, this.model.indent);
    const parsed = this.dialect.parse(source);
    let caret = source.length;
    if (focus && parsed) {
      const row = parsed.rows[focus.row];
      caret = row?.cells[focus.col]?.to ?? row?.to ?? source.length;
    }
    closeMenu(false);
    const change = textChange(this.source, source, base);
    this.dispatchMain({
      changes: change ?? [],
      selection: { anchor: base + Math.min(caret, source.length) },
      effects: pending ? tableSizeEdit.of({ from: base, sizes: pending.sizes, prev: pending.prev }) : [],
      annotations: [
        tableOwner.of(this),
        activateAfter.of(activate && focus !== null),
        Transaction.userEvent.of("input.table"),
        isolateHistory.of("full"),
      ],
    });
  }

  insertRowAt(index: number, col: number): void {
    const at = Math.min(Math.max(index, 1), this.rows);
    this.structural(insertRow(toGrid(this.model), at), { row: Math.max(1, at), col }, (sizes) => {
      sizes.h = insertAt(sizes.h, at, null);
    });
  }

  insertColumnAt(index: number, row: number): void {
    const at = Math.min(Math.max(index, 0), this.columns);
    this.structural(insertColumn(toGrid(this.model), at), { row, col: at }, (sizes) => {
      sizes.w = insertAt(sizes.w, at, sizes.w.some((width) => width !== null) ? 120 : null);
    });
  }

  deleteRows(rect: CellRect): void {
    const from = Math.max(1, rect.top);
    if (from > rect.bottom) return;
    const grid = gridDeleteRows(toGrid(this.model), from, rect.bottom);
    this.structural(grid, { row: Math.min(from, grid.cells.length - 1), col: rect.left }, (sizes) => {
      sizes.h = removeRange(sizes.h, from, rect.bottom);
    });
  }

  deleteColumns(rect: CellRect): void {
    if (this.columns <= 1) return;
    const last = Math.min(rect.right, this.columns - 1);
    const first = rect.left <= 0 && last >= this.columns - 1 ? 1 : rect.left;
    const grid = gridDeleteColumns(toGrid(this.model), first, last);
    const columns = Math.max(1, grid.aligns.length, ...grid.cells.map((row) => row.length));
    this.structural(grid, { row: rect.top, col: Math.min(first, columns - 1) }, (sizes) => {
      sizes.w = removeRange(sizes.w, first, last);
    });
  }

  align(rect: CellRect, alignment: Alignment | null, cell: CellPosition): void {
    if (this.dialect.kind !== "gfm") return;
    this.structural(setAlignment(toGrid(this.model), rect.left, rect.right, alignment), cell);
  }

  clearCells(rect: CellRect): void {
    const base = this.tableFrom();
    const changes = clearChanges(this.model, rect).map((change) => ({ ...change, from: base + change.from, to: base + change.to }));
    if (base < 0 || changes.length === 0) return;
    this.dispatchMain({ changes, annotations: [tableOwner.of(this), Transaction.userEvent.of("delete.cells")] });
  }

  backspace(rect: CellRect): void {
    const plan = deletePlan(rect, this.rows, this.columns);
    if (plan.kind === "cells") {
      this.clearCells(rect);
    } else if (plan.kind === "columns") {
      this.deleteColumns(rect);
    } else {
      let grid = gridDeleteRows(toGrid(this.model), plan.from, plan.to);
      if (plan.clearHeader) grid = { cells: grid.cells.map((row, index) => (index === 0 ? row.map(() => "") : row)), aligns: grid.aligns };
      const removed = plan.to >= plan.from;
      this.structural(grid, { row: Math.min(plan.from, grid.cells.length - 1), col: rect.left }, removed ? (sizes) => {
        sizes.h = removeRange(sizes.h, plan.from, plan.to);
      } : undefined);
    }
  }

  pasteBlock(block: readonly (readonly string[])[], at: CellPosition): void {
    const height = block.length;
    const width = Math.max(0, ...block.map((row) => row.length));
    if (height === 0 || width === 0) return;
    const grid = toGrid(this.model);
    const rows = Math.max(grid.cells.length, at.row + height);
    const columns = Math.max(this.columns, at.col + width);
    const cells = Array.from({ length: rows }, (_, row) => Array.from({ length: columns }, (_, col) => grid.cells[row]?.[col] ?? ""));
    const escape = (text: string) =>
      this.dialect.kind === "gfm" ? this.dialect.escape(text.replace(/\r\n|[\r\n]/g, "<br>")) : this.dialect.escape(text);
    block.forEach((line, row) => line.forEach((text, col) => (cells[at.row + row]![at.col + col] = escape(text))));
    const aligns = Array.from({ length: columns }, (_, col) => grid.aligns[col] ?? null);
    this.structural({ cells, aligns }, { row: at.row + height - 1, col: at.col + width - 1 }, (sizes) => {
      while (sizes.w.length < columns) sizes.w.push(sizes.w.some((w) => w !== null) ? 120 : null);
      while (sizes.h.length < rows) sizes.h.push(null);
    });
  }

  // ---- Mouse ----

  /** The cell under a point: a point outside the cells maps to the last row or column. */
  cellAtPoint(x: number, y: number): CellPosition {
    const hit = this.cellOf(document.elementFromPoint(x, y));
    if (hit) return hit;
    let row = this.rows - 1;
    for (let index = 0; index < this.rows; index++) {
      if (!this.rowShown(index)) continue;
      if (this.cells[index]![0]!.getBoundingClientRect().bottom > y) {
        row = index;
        break;
      }
    }
    let col = this.columns - 1;
    const line = this.cells[0]!;
    for (let index = 0; index < line.length; index++) {
      if (line[index]!.getBoundingClientRect().right > x) {
        col = index;
        break;
      }
    }
    return { row, col };
  }

  private cellOf(target: EventTarget | null): CellPosition | null {
    const element = target instanceof Element ? target.closest<HTMLElement>("td, th") : null;
    if (!element || !this.table.contains(element)) return null;
    return { row: Number(element.dataset["row"]), col: Number(element.dataset["col"]) };
  }

  private onMouseDown(event: MouseEvent): void {
    if (event.button !== 0) return;
    if (this.controls.onMouseDown(event)) return;
    const cell = this.cellOf(event.target);
    if (!cell) {
      event.preventDefault();
      return;
    }
    const active = this.active;
    const inEditor = active !== null && active.editor.dom.contains(event.target as Node);
    if (inEditor && !event.shiftKey) {
      this.trackDrag(event, cell, true);
      return;
    }
    const link = event.target instanceof Element ? event.target.closest<HTMLElement>("[data-link-target]") : null;
    const context = this.context;
    if (link && context && !inEditor && !event.shiftKey) {
      event.preventDefault();
      const kind = (link.dataset["linkKind"] ?? "url") as LinkKind;
      followLink(context, { kind, target: link.dataset["linkTarget"] ?? "" });
      return;
    }
    event.preventDefault();
    if (event.shiftKey) {
      if (inEditor) return;
      const anchor = this.selection?.anchor ?? (active ? { row: active.row, col: active.col } : cell);
      this.deactivate(true);
      this.dom.focus({ preventScroll: true });
      this.setSelection({ anchor, head: cell });
      this.trackDrag(event, anchor, false);
      return;
    }
    this.activate(cell.row, cell.col, { x: event.clientX, y: event.clientY }, true);
    this.trackDrag(event, cell, true);
  }

  /** Follows a held button: into another cell it selects the rectangle; within the cell it selects text. */
  private trackDrag(event: MouseEvent, start: CellPosition, textFirst: boolean): void {
    this.endDrag();
    const editor = this.active?.editor ?? null;
    const anchorPos = editor?.state.selection.main.head ?? 0;
    this.dom.classList.add("is-dragging");
    const move = (moved: MouseEvent) => {
      if ((moved.buttons & 1) === 0) {
        stop();
        return;
      }
      const cell = this.cellAtPoint(moved.clientX, moved.clientY);
      const same = cell.row === start.row && cell.col === start.col;
      if (textFirst && same && !this.selection && this.active?.editor === editor && editor) {
        const head = editor.posAtCoords({ x: moved.clientX, y: moved.clientY });
        if (head !== null) editor.dispatch({ selection: EditorSelection.single(anchorPos, head) });
        return;
      }
      if (this.active) {
        this.deactivate(true);
        this.dom.focus({ preventScroll: true });
      }
      const next = { anchor: start, head: cell };
      const old = this.selection;
      if (!old || old.head.row !== cell.row || old.head.col !== cell.col || old.anchor !== start) this.setSelection(next);
      moved.preventDefault();
    };
    const stop = () => {
      window.removeEventListener("mousemove", move, true);
      window.removeEventListener("mouseup", stop, true);
      this.dom.classList.remove("is-dragging");
      this.dragCleanup = null;
    };
    window.addEventListener("mousemove", move, true);
    window.addEventListener("mouseup", stop, true);
    this.dragCleanup = stop;
    void event;
  }

  endDrag(): void {
    this.dragCleanup?.();
    this.controls.endDrag();
  }

  private onContextMenu(event: MouseEvent): void {
    // A menu's taking counts, not the default: WebKitGTK hands the event over already prevented.
    if (contextMenuTaken(event)) return;
    const cell = this.cellOf(event.target);
    if (!cell) return;
    const active = this.active;
    const hooks = this.view.state.facet(cellSpellHooks);
    const word = event.target instanceof Element ? event.target.closest(".cm-spell") : null;
    if (word && hooks?.menu && !(active && active.editor.dom.contains(word))) {
      takeContextMenu(event);
      this.activate(cell.row, cell.col, { x: event.clientX, y: event.clientY }, true);
      if (hooks.menu(this, word, event.clientX, event.clientY)) return;
    }
    if (active && active.editor.dom.contains(event.target as Node)) {
      const range = active.editor.state.selection.main;
      const at = active.editor.posAtCoords({ x: event.clientX, y: event.clientY });
      // Inside a text selection the page's edit menu serves the cell editor.
      if (!range.empty && at !== null && at >= range.from && at <= range.to) return;
    }
    takeContextMenu(event);
    event.stopPropagation();
    const inSelection = this.selectionRect;
    const rect =
      inSelection && cell.row >= inSelection.top && cell.row <= inSelection.bottom && cell.col >= inSelection.left && cell.col <= inSelection.right
        ? inSelection
        : { top: cell.row, bottom: cell.row, left: cell.col, right: cell.col };
    if (!this.selection && !(active && active.row === cell.row && active.col === cell.col)) {
      this.activate(cell.row, cell.col, { x: event.clientX, y: event.clientY }, true);
    }
    showTableMenu(this, rect, cell, event.clientX, event.clientY);
  }

  /** Undo or redo gave the table other sizes. */
  restoreSizes(sizes: TableSizes | null): void {
    this.sizing.restore(sizes);
  }

  destroy(): void {
    if (this.destroyed) return;
    this.destroyed = true;
    views.get(this.view)?.delete(this);
    this.view.scrollDOM.removeEventListener("scroll", this.onScroll);
    this.sizing.destroy();
    this.endDrag();
    // A widget made in its place (or the main view) takes the focus over from the glue.
    if (this.active) resumeAfterRebuild.set(this.view, this.active.editor.hasFocus ? "focus" : "keep");
    this.deactivate(true);
    closeMenu(false);
  }

  get isDestroyed(): boolean {
    return this.destroyed;
  }

  rowOf(index: number): TableRow | undefined {
    return this.model.rows[index];
  }
}
