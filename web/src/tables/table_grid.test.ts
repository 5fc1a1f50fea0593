import { describe, expect, it } from "vitest";
import { GfmDialect } from "./gfm_dialect";
import type { Grid } from "./table_dialect";
import {
  deleteColumns,
  deleteRows,
  insertColumn,
  insertRow,
  moveColumns,
  moveRows,
  setAlignment,
  toGrid,
} from "./table_grid";

/** A grid whose cells name their place: "r1c2". */
function named(rows: number, columns: number): Grid {
  return {
    cells: Array.from({ length: rows }, (_, row) => Array.from({ length: columns }, (_, col) => `r${row}c${col}`)),
    aligns: Array.from({ length: columns }, (_, col) => (col === 0 ? "left" : null)),
  };
}
const firstCells = (grid: Grid) => grid.cells.map((row) => row[0]);

describe("grids", () => {
  it("pads every row of a parsed table to its columns, and its alignments", () => {
    const table = GfmDialect.parse("| a | b | c |\n|:-|-|\n| 1 |")!;
    expect(toGrid(table)).toEqual({
      cells: [
        ["a", "b", "c"],
        ["1", "", ""],
      ],
      aligns: ["left", null, null],
    });
  });

  it("inserts rows below the header only, as wide as the grid", () => {
    expect(firstCells(insertRow(named(2, 2), 0))).toEqual(["r0c0", "", "r1c0"]);
    expect(firstCells(insertRow(named(2, 2), 9))).toEqual(["r0c0", "r1c0", ""]);
    expect(insertRow(named(1, 3), 1).cells[1]).toEqual(["", "", ""]);
  });

  it("keeps the header when deleting rows", () => {
    expect(firstCells(deleteRows(named(4, 1), 0, 2))).toEqual(["r0c0", "r3c0"]);
    expect(firstCells(deleteRows(named(4, 1), 2, 3))).toEqual(["r0c0", "r1c0"]);
  });

  it("inserts a column without alignment, clamped to the grid", () => {
    const grid = insertColumn(named(2, 2), 7);
    expect(grid.cells[1]).toEqual(["r1c0", "r1c1", ""]);
    expect(grid.aligns).toEqual(["left", null, null]);
    expect(insertColumn(named(1, 2), -3).cells[0]).toEqual(["", "r0c0", "r0c1"]);
  });

  it("keeps the first column when every column is deleted", () => {
    const grid = deleteColumns(named(2, 3), 0, 2);
    expect(grid.cells).toEqual([["r0c0"], ["r1c0"]]);
    expect(grid.aligns).toEqual(["left"]);
    expect(deleteColumns(named(1, 3), 1, 99).cells).toEqual([["r0c0"]]);
    expect(deleteColumns(named(1, 3), 0, 1).cells).toEqual([["r0c2"]]);
  });

  it("aligns a range of columns", () => {
    expect(setAlignment(named(1, 3), 1, 2, "center").aligns).toEqual(["left", "center", "center"]);
  });
});

describe("moves", () => {
  it.each<[string, number, number, number, string[] | null, number | null]>([
    ["the header", 0, 0, 3, null, null],
    ["rows 2–3 to 3 (no move)", 2, 3, 3, null, null],
    ["rows 2–3 to 4 (no move)", 2, 3, 4, null, null],
    ["rows 2–3 to 1", 2, 3, 1, ["r0c0", "r2c0", "r3c0", "r1c0", "r4c0"], 1],
    ["row 1 to the end", 1, 1, 5, ["r0c0", "r2c0", "r3c0", "r4c0", "r1c0"], 4],
    ["row 3 above the header (clamped to 1)", 3, 3, 0, ["r0c0", "r3c0", "r1c0", "r2c0", "r4c0"], 1],
    ["rows past the end", 4, 5, 1, null, null],
  ])("moving %s", (_, from, to, target, rows, index) => {
    const moved = moveRows(named(5, 1), from, to, target);
    if (rows === null) {
      expect(moved).toBeNull();
    } else {
      expect(firstCells(moved!.grid)).toEqual(rows);
      expect(moved!.index).toBe(index);
    }
  });

  it("moves columns with their alignments", () => {
    const moved = moveColumns(named(2, 3), 0, 0, 3)!;
    expect(moved.grid.cells[1]).toEqual(["r1c1", "r1c2", "r1c0"]);
    expect(moved.grid.aligns).toEqual([null, null, "left"]);
    expect(moved.index).toBe(2);
    expect(moveColumns(named(2, 3), 1, 1, 2)).toBeNull();
    expect(moveColumns(named(2, 3), -1, 0, 2)).toBeNull();
  });
});
