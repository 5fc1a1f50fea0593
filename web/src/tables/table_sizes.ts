// Column widths and row heights that the user gave a document's tables, kept per document view
// and reported with its view state, so that they survive a reload and (through the host) the
// closing and reopening of the file. A table is known by its position among the document's
// tables and its header line; a table that moved keeps its sizes while its header is unique.
import { invertedEffects } from "@codemirror/commands";
import { StateEffect, type Extension, type Transaction } from "@codemirror/state";

/** One width or height in CSS pixels at zoom 1; null is the natural size. */
export type SizeEntry = number | null;

export interface TableSizes {
  w: SizeEntry[];
  h: SizeEntry[];
}

/** The `tables` member of a view state: table key to sizes. */
export type TableSizesJson = Record<string, TableSizes>;

/** The smallest stored size. */
export const MIN_SIZE = 1;
/** The largest stored size. */
export const MAX_SIZE = 4000;
/** The most widths (and the most heights) kept for one table. */
export const MAX_ENTRIES = 1000;
/** The longest header part of a table key, in characters. */
export const MAX_HEADER_CHARS = 200;
/** The width a new column gets once any column has a width of its own. */
export const DEFAULT_WIDTH = 120;

/**
 * The key of the `index`-th table of a document (0 for the whole table of table mode): the
 * index, "|", and the table's first source line trimmed and cut to 200 characters (whole code
 * points, so that no half character is ever stored).
 */
export function tableKey(index: number, firstLine: string): string {
  return `${index}|${Array.from(firstLine.trim()).slice(0, MAX_HEADER_CHARS).join("")}`;
}

/** The text after a key's first "|". */
function headerOf(key: string): string {
  const bar = key.indexOf("|");
  return bar < 0 ? "" : key.slice(bar + 1);
}

function storedEntry(value: unknown): SizeEntry {
  if (typeof value !== "number" || !Number.isFinite(value)) return null;
  return Math.min(MAX_SIZE, Math.max(MIN_SIZE, Math.round(value)));
}

function storedList(value: unknown): SizeEntry[] {
  return Array.isArray(value) ? value.slice(0, MAX_ENTRIES).map(storedEntry) : [];
}

/** Sizes as they are stored: finite numbers rounded and clamped, anything else null. */
function sanitized(value: unknown): TableSizes | null {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const record = value as Record<string, unknown>;
  const sizes = { w: storedList(record["w"]), h: storedList(record["h"]) };
  return isEmptySizes(sizes) ? null : sizes;
}

/** True when there are no sizes or every entry is null. */
export function isEmptySizes(sizes: TableSizes | null | undefined): boolean {
  return !sizes || (sizes.w.every((entry) => entry === null) && sizes.h.every((entry) => entry === null));
}

export function copySizes(sizes: TableSizes): TableSizes {
  return { w: [...sizes.w], h: [...sizes.h] };
}

function fitted(list: readonly SizeEntry[], length: number, fill: SizeEntry): SizeEntry[] {
  const out = list.slice(0, length);
  while (out.length < length) out.push(fill);
  return out;
}

/**
 * The sizes for a table of `columns` × `rows`: widths cut or filled up (with 120 when any width
 * is set, so a new column does not collapse beside sized ones; else null), heights with null.
 */
export function fitSizes(sizes: TableSizes, columns: number, rows: number): TableSizes {
  const anyWidth = sizes.w.some((entry) => entry !== null);
  return { w: fitted(sizes.w, columns, anyWidth ? DEFAULT_WIDTH : null), h: fitted(sizes.h, rows, null) };
}

/** The list with `value` inserted at `index` (clamped to the list). */
export function insertAt(list: readonly SizeEntry[], index: number, value: SizeEntry): SizeEntry[] {
  const out = [...list];
  out.splice(Math.max(0, Math.min(index, out.length)), 0, value);
  return out;
}

/** The list without the entries `from` to `to` (both included). */
export function removeRange(list: readonly SizeEntry[], from: number, to: number): SizeEntry[] {
  return list.filter((_entry, index) => index < from || index > to);
}

/**
 * The list with the entries `from` to `to` (both included) taken out and put back before the
 * entry `target` had, as the grid moves its rows and columns; a list shorter than the move is
 * filled with null first. Unchanged when the target lies within the block or just after it.
 */
export function moveRange(list: readonly SizeEntry[], from: number, to: number, target: number): SizeEntry[] {
  if (from < 0 || to < from || (target >= from && target <= to + 1)) return [...list];
  const out = fitted(list, Math.max(list.length, to + 1, target), null);
  const block = out.splice(from, to - from + 1);
  out.splice(target > to ? target - block.length : target, 0, ...block);
  return out;
}

/**
 * Widths for new headers after the column count changed outside the widget: a column whose
 * trimmed header is not empty and unique among both the old and the new headers keeps that
 * header's width; else a column whose old header at the same position is the same keeps its
 * width; else the default (120 when any old width is set, else null).
 */
export function remapWidthsByHeader(
  oldHeaders: readonly string[],
  oldWidths: readonly SizeEntry[],
  newHeaders: readonly string[],
): SizeEntry[] {
  const oldTrimmed = oldHeaders.map((header) => header.trim());
  const newTrimmed = newHeaders.map((header) => header.trim());
  const count = (list: readonly string[], header: string) => list.filter((item) => item === header).length;
  const fallback = oldWidths.some((entry) => entry !== null) ? DEFAULT_WIDTH : null;
  return newTrimmed.map((header, column) => {
    if (header !== "" && count(oldTrimmed, header) === 1 && count(newTrimmed, header) === 1) {
      return oldWidths[oldTrimmed.indexOf(header)] ?? null;
    }
    if (column < oldTrimmed.length && oldTrimmed[column] === header) return oldWidths[column] ?? null;
    return fallback;
  });
}

/** The remembered sizes of one document view's tables, by table key, in insertion order. */
export class TableSizeStore {
  private readonly entries = new Map<string, TableSizes>();

  /** Replaces the store's content with the sanitised entries of a `tables` object; anything else empties it. */
  load(tables: unknown): void {
    this.entries.clear();
    if (typeof tables !== "object" || tables === null || Array.isArray(tables)) return;
    for (const [key, value] of Object.entries(tables as Record<string, unknown>)) {
      const sizes = sanitized(value);
      if (sizes) this.entries.set(key, sizes);
    }
  }

  get size(): number {
    return this.entries.size;
  }

  /**
   * The sizes of the key; else, when exactly one stored key has the same header, that entry,
   * moved to this key (the table moved to another position); else none. A copy either way.
   */
  get(key: string): TableSizes | null {
    const exact = this.entries.get(key);
    if (exact) return copySizes(exact);
    const header = headerOf(key);
    const same = [...this.entries.keys()].filter((stored) => headerOf(stored) === header);
    if (same.length !== 1) return null;
    this.rename(same[0]!, key);
    return copySizes(this.entries.get(key)!);
  }

  /** Stores a sanitised copy; empty sizes remove the key. */
  set(key: string, sizes: TableSizes | null): void {
    const stored = sanitized(sizes);
    if (stored) {
      this.entries.set(key, stored);
    } else {
      this.entries.delete(key);
    }
  }

  /** Moves an entry to another key; nothing when the keys are equal or the old one is absent. */
  rename(oldKey: string, newKey: string): void {
    const sizes = this.entries.get(oldKey);
    if (oldKey === newKey || !sizes) return;
    this.entries.delete(oldKey);
    this.entries.set(newKey, sizes);
  }

  /** The `tables` object: every entry, or those whose key is in `keys` (the tables still in the document). */
  toJSON(keys?: ReadonlySet<string>): TableSizesJson {
    const out: TableSizesJson = {};
    for (const [key, sizes] of this.entries) {
      if (!keys || keys.has(key)) out[key] = copySizes(sizes);
    }
    return out;
  }
}

/** A structure edit's sizes: the table starting at `from` had `prev` and now has `sizes`. */
export interface TableSizeEdit {
  from: number;
  sizes: TableSizes | null;
  prev: TableSizes | null;
}

/** The sizes that travel with a structure edit; its position follows later changes of the document. */
export const tableSizeEdit = StateEffect.define<TableSizeEdit>({
  // Text inserted right at the table's start pushes the table, so the position goes with it.
  map: (edit, mapping) => ({ ...edit, from: mapping.mapPos(edit.from, 1) }),
});

function invertedSizeEdits(tr: Transaction): readonly StateEffect<TableSizeEdit>[] {
  const inverted: StateEffect<TableSizeEdit>[] = [];
  for (const effect of tr.effects) {
    if (effect.is(tableSizeEdit)) {
      inverted.push(tableSizeEdit.of({ from: effect.value.from, sizes: effect.value.prev, prev: effect.value.sizes }));
    }
  }
  return inverted;
}

/** Puts size edits into the undo history: undo gives the table its sizes from before, redo the later ones again. */
export const tableSizeHistory: Extension = invertedEffects.of(invertedSizeEdits);

/** Where a size edit lands: the table widget at its position, or the store under the key of the table at that line. */
export interface SizeEditTargets {
  /** The widget of the table starting at `from`, if it exists: it takes the sizes itself. */
  widgetAt(from: number): { restoreSizes(sizes: TableSizes | null): void } | null;
  /** The key of the table found at the line of `from`, or none. */
  tableKeyAt(from: number): string | null;
  store: TableSizeStore;
}

/** Hands every size edit of the transaction (a new edit, an undo or a redo) to its target. */
export function applySizeEdits(tr: Transaction, targets: SizeEditTargets): void {
  for (const effect of tr.effects) {
    if (!effect.is(tableSizeEdit)) continue;
    const { from, sizes } = effect.value;
    const widget = targets.widgetAt(from);
    if (widget) {
      widget.restoreSizes(sizes && copySizes(sizes));
      continue;
    }
    const key = targets.tableKeyAt(from);
    if (key !== null) targets.store.set(key, sizes);
  }
}
