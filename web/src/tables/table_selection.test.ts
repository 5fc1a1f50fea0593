import { describe, expect, it } from "vitest";
import { CsvDialect } from "./csv_dialect";
import { GfmDialect } from "./gfm_dialect";
import { textChange } from "./table_dialect";
import { clearChanges, copyText, deletePlan, locateCell, rectContains, rectFromCells } from "./table_selection";

const SOURCE = "| name | n |\n|------|---|\n| a\\|b | 1 |\n|";
const table = GfmDialect.parse(SOURCE)!;

describe("locating a cell", () => {
  it.each<[string, number, { row: number; col: number; offset: number }]>([
    ["the first cell", SOURCE.indexOf("name") + 2, { row: 0, col: 0, offset: 2 }],
    ["the pipe before the first cell", 0, { row: 0, col: 0, offset: 0 }],
    ["the second cell's slot", SOURCE.indexOf("| n |") + 1, { row: 0, col: 1, offset: 0 }],
    ["the end of the header line", SOURCE.indexOf("\n"), { row: 0, col: 1, offset: 1 }],
    ["the delimiter line", SOURCE.indexOf("---"), { row: 0, col: 0, offset: 0 }],
    ["after an escaped pipe", SOURCE.indexOf("b |"), { row: 1, col: 0, offset: 3 }],
    ["the end of a cell", SOURCE.indexOf("1 |") + 1, { row: 1, col: 1, offset: 1 }],
    ["a row without cells", SOURCE.length, { row: 2, col: 0, offset: 0 }],
  ])("%s", (_, offset, located) => {
    expect(locateCell(table, offset)).toEqual(located);
  });

  it("works on CSV tables alike", () => {
    const csv = CsvDialect(",").parse('a,"b\nc"\nd,e')!;
    expect(locateCell(csv, 5)).toEqual({ row: 0, col: 1, offset: 3 });
    expect(locateCell(csv, 9)).toEqual({ row: 1, col: 0, offset: 1 });
  });
});

describe("rectangles", () => {
  const rect = rectFromCells({ row: 3, col: 0 }, { row: 1, col: 2 });

  it("spans two cells in any order", () => {
    expect(rect).toEqual({ top: 1, bottom: 3, left: 0, right: 2 });
    expect(rectContains(rect, { row: 2, col: 2 })).toBe(true);
    expect(rectContains(rect, { row: 0, col: 1 })).toBe(false);
  });

  it.each([
    [
      "whole rows below the header",
      { top: 1, bottom: 2, left: 0, right: 2 },
      { kind: "rows", from: 1, to: 2, clearHeader: false },
    ],
    [
      "whole rows with the header",
      { top: 0, bottom: 1, left: 0, right: 2 },
      { kind: "rows", from: 1, to: 1, clearHeader: true },
    ],
    ["whole columns", { top: 0, bottom: 3, left: 1, right: 1 }, { kind: "columns", from: 1, to: 1 }],
    ["some cells", { top: 1, bottom: 2, left: 1, right: 2 }, { kind: "cells" }],
  ])("deleting %s", (_, selected, plan) => {
    expect(deletePlan(selected, 4, 3)).toEqual(plan);
  });

  it("clears only the non-empty cells it covers", () => {
    const source = "a,,c\nd,e,f";
    const csv = CsvDialect(",").parse(source)!;
    expect(clearChanges(csv, { top: 0, bottom: 1, left: 1, right: 2 })).toEqual([
      { from: 3, to: 4, insert: "" },
      { from: 7, to: 8, insert: "" },
      { from: 9, to: 10, insert: "" },
    ]);
  });

  it("copies shown texts as tab-separated lines, tabs and line breaks as spaces", () => {
    const csv = CsvDialect(",").parse('"a\tb","c\r\nd"\n"e ""q""",f\ng')!;
    expect(copyText(csv, { top: 0, bottom: 2, left: 0, right: 1 }, CsvDialect(",").unescape)).toBe(
      'a b\tc d\ne "q"\tf\ng\t',
    );
    expect(copyText(table, { top: 1, bottom: 1, left: 0, right: 1 }, GfmDialect.unescape)).toBe("a|b\t1");
  });
});

describe("text changes", () => {
  it.each<[string, string, number, ReturnType<typeof textChange>]>([
    ["abc", "abc", 5, null],
    ["abc", "abXc", 5, { from: 7, to: 7, insert: "X" }],
    ["aaa", "aa", 0, { from: 2, to: 3, insert: "" }],
    ["", "new", 2, { from: 2, to: 2, insert: "new" }],
    ["abcd", "aXYd", 0, { from: 1, to: 3, insert: "XY" }],
  ])("%j → %j at %i", (before, after, offset, change) => {
    expect(textChange(before, after, offset)).toEqual(change);
  });
});
