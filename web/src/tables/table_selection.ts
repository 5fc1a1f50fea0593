// Where an offset of the source lies in a table, rectangles of cells, and what deleting,
// clearing and copying a rectangle do.
import type { ParsedTable, TextChange } from "./table_dialect";

/** A cell by row and column. */
export interface CellPosition {
  readonly row: number;
  readonly col: number;
}

/** A cell and an offset in its raw. */
export interface LocatedCell extends CellPosition {
  readonly offset: number;
}

/** A rectangle of cells, every bound inclusive. */
export interface CellRect {
  readonly top: number;
  readonly bottom: number;
  readonly left: number;
  readonly right: number;
}

/** What deleting a rectangle does. */
export type DeletePlan =
  | { readonly kind: "rows"; readonly from: number; readonly to: number; readonly clearHeader: boolean }
  | { readonly kind: "columns"; readonly from: number; readonly to: number }
  | { readonly kind: "cells" };

/** The cell that holds a source offset, and the offset inside its raw. */
export function locateCell(table: ParsedTable, offset: number): LocatedCell {
  let row = 0;
  for (let index = 0; index < table.rows.length && table.rows[index]!.from <= offset; index++) row = index;
  const { cells, to } = table.rows[row] ?? { cells: [], to: 0 };
  // Past the header line lies the delimiter row, which belongs to no cell.
  if ((row === 0 && offset > to) || cells.length === 0) return { row, col: 0, offset: 0 };
  let col = 0;
  for (let index = 1; index < cells.length && cells[index]!.slot <= offset; index++) col = index;
  const cell = cells[col]!;
  return { row, col, offset: Math.min(Math.max(offset - cell.from, 0), cell.raw.length) };
}

export function rectFromCells(a: CellPosition, b: CellPosition): CellRect {
  return {
    top: Math.min(a.row, b.row),
    bottom: Math.max(a.row, b.row),
    left: Math.min(a.col, b.col),
    right: Math.max(a.col, b.col),
  };
}

export function rectContains(rect: CellRect, cell: CellPosition): boolean {
  return cell.row >= rect.top && cell.row <= rect.bottom && cell.col >= rect.left && cell.col <= rect.right;
}

/** Whole rows go (the header is emptied instead), else whole columns, else the cells are cleared. */
export function deletePlan(rect: CellRect, rows: number, columns: number): DeletePlan {
  if (rect.left <= 0 && rect.right >= columns - 1) {
    return { kind: "rows", from: Math.max(1, rect.top), to: rect.bottom, clearHeader: rect.top === 0 };
  }
  if (rect.top <= 0 && rect.bottom >= rows - 1) return { kind: "columns", from: rect.left, to: rect.right };
  return { kind: "cells" };
}

/** One change per non-empty cell of the rectangle, emptying it. */
export function clearChanges(table: ParsedTable, rect: CellRect): TextChange[] {
  const changes: TextChange[] = [];
  table.rows.forEach((row, rowIndex) => {
    if (rowIndex < rect.top || rowIndex > rect.bottom) return;
    row.cells.forEach((cell, col) => {
      if (col >= rect.left && col <= rect.right && cell.raw !== "") {
        changes.push({ from: cell.from, to: cell.to, insert: "" });
      }
    });
  });
  return changes;
}

/** The rectangle as tab-separated lines of shown texts, as spreadsheets take them. */
export function copyText(table: ParsedTable, rect: CellRect, unescape: (raw: string) => string): string {
  const lines: string[] = [];
  for (let row = rect.top; row <= rect.bottom; row++) {
    const cells = table.rows[row]?.cells ?? [];
    const texts: string[] = [];
    for (let col = rect.left; col <= rect.right; col++) {
      const cell = cells[col];
      texts.push(cell ? unescape(cell.raw).replace(/\r\n|[\t\r\n]/g, " ") : "");
    }
    lines.push(texts.join("\t"));
  }
  return lines.join("\n");
}
