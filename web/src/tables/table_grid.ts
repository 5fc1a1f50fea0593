// Structural edits of a table as a grid of raw texts: rows and columns inserted, deleted, moved
// and aligned. Each returns a new grid; the header (row 0) always stays, and a table never loses
// its last column.
import type { Alignment, Grid, ParsedTable } from "./table_dialect";

/** A grid after a move, and the moved block's new first index. */
export interface Moved {
  readonly grid: Grid;
  readonly index: number;
}

const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), high);

/** The number of columns of a grid: its widest row or its alignments, at least 1. */
export function gridColumns(grid: Grid): number {
  let columns = Math.max(1, grid.aligns.length);
  for (const row of grid.cells) columns = Math.max(columns, row.length);
  return columns;
}

/** The table's rows as raw texts, each padded to the table's columns. */
export function toGrid(table: ParsedTable): Grid {
  const cells = table.rows.map((row) =>
    Array.from({ length: table.columns }, (_, col) => row.cells[col]?.raw ?? ""),
  );
  const aligns = Array.from({ length: table.columns }, (_, col) => table.aligns[col] ?? null);
  return { cells, aligns };
}

/** An empty row at `index`, never above the header. */
export function insertRow(grid: Grid, index: number): Grid {
  const at = clamp(index, 1, grid.cells.length);
  const cells = [...grid.cells];
  cells.splice(at, 0, new Array<string>(gridColumns(grid)).fill(""));
  return { cells, aligns: grid.aligns };
}

/** Rows `from`–`to` removed, the header kept. */
export function deleteRows(grid: Grid, from: number, to: number): Grid {
  const first = Math.max(1, from);
  return { cells: grid.cells.filter((_, index) => index < first || index > to), aligns: grid.aligns };
}

/** An empty column at `index`, without alignment. */
export function insertColumn(grid: Grid, index: number): Grid {
  const at = clamp(index, 0, gridColumns(grid));
  const insert = <T>(list: readonly T[], value: T) => [...list.slice(0, at), value, ...list.slice(at)];
  return {
    cells: grid.cells.map((row) => insert(row, "")),
    aligns: insert(padded(grid.aligns, at, null), null),
  };
}

/** Columns `from`–`to` removed; when they are all of them, the first stays. */
export function deleteColumns(grid: Grid, from: number, to: number): Grid {
  const columns = gridColumns(grid);
  const last = Math.min(to, columns - 1);
  let first = Math.max(0, from);
  if (first === 0 && last >= columns - 1) first = 1;
  const keep = (_: unknown, col: number) => col < first || col > last;
  return { cells: grid.cells.map((row) => row.filter(keep)), aligns: grid.aligns.filter(keep) };
}

/** Columns `from`–`to` aligned alike. */
export function setAlignment(grid: Grid, from: number, to: number, alignment: Alignment | null): Grid {
  const aligns = padded(grid.aligns, gridColumns(grid), null).map((old, col) =>
    col >= from && col <= to ? alignment : old,
  );
  return { cells: grid.cells, aligns };
}

/** Rows `from`–`to` moved before row `target`; none when the header would move or nothing would. */
export function moveRows(grid: Grid, from: number, to: number, target: number): Moved | null {
  const rows = grid.cells.length;
  if (from < 1 || to < from || to >= rows) return null;
  const moved = moveBlock(grid.cells, from, to, clamp(target, 1, rows));
  return moved && { grid: { cells: moved.list, aligns: grid.aligns }, index: moved.index };
}

/** Columns `from`–`to` moved before column `target`, their alignments with them; none when nothing would move. */
export function moveColumns(grid: Grid, from: number, to: number, target: number): Moved | null {
  const columns = gridColumns(grid);
  if (from < 0 || to < from || to >= columns) return null;
  const at = clamp(target, 0, columns);
  const aligns = moveBlock(padded(grid.aligns, columns, null), from, to, at);
  if (!aligns) return null;
  const cells = grid.cells.map((row) => moveBlock(padded(row, columns, ""), from, to, at)!.list);
  return { grid: { cells, aligns: aligns.list }, index: aligns.index };
}

/** The list with `from`–`to` taken out and put back before `target`; none when that moves nothing. */
function moveBlock<T>(
  list: readonly T[],
  from: number,
  to: number,
  target: number,
): { list: T[]; index: number } | null {
  if (target >= from && target <= to + 1) return null;
  const block = list.slice(from, to + 1);
  const rest = [...list.slice(0, from), ...list.slice(to + 1)];
  const index = target > to ? target - block.length : target;
  rest.splice(index, 0, ...block);
  return { list: rest, index };
}

function padded<T>(list: readonly T[], length: number, fill: T): T[] {
  const out = [...list];
  while (out.length < length) out.push(fill);
  return out;
}
