import { describe, expect, it } from "vitest";
import {
  clipboardFitsTable,
  gridToPipeTable,
  tabularClipboardData,
  type HtmlTableReader,
  type HtmlTables,
} from "./clipboard_tables";
import { GfmDialect } from "./gfm_dialect";

/** Stands in for the DOM's reading of HTML: the result it would give, keyed by the HTML. */
function reader(results: Record<string, HtmlTables>): HtmlTableReader {
  return (html) => results[html] ?? { firstTable: null, textOutsideTables: html.trim() !== "" };
}
const SHEET = "<table>…</table>";
const PROSE = "<p>…</p><table>…</table>";
const read = reader({
  [SHEET]: { firstTable: [["h1", "h2"], ["only"]], textOutsideTables: false },
  [PROSE]: { firstTable: [["x", "y"]], textOutsideTables: true },
});

describe("tabular clipboard data", () => {
  it.each<[string, string, string | null, string[][] | null]>([
    ["tab-separated rows, padded", "a\tb\tc\r\n1\t2\r\n", null, [["a", "b", "c"], ["1", "2", ""]]],
    ["a quoted tab cell with a line break", 'a\t"two\nlines"\nb\tc\n', null, [["a", "two\nlines"], ["b", "c"]]],
    ["one tab cell pair", "a\tb", null, [["a", "b"]]],
    ["comma-separated words", "a,b\nc,d", null, [["a", "b"], ["c", "d"]]],
    ["commas followed by spaces (prose)", "a, b\nc, d", null, null],
    ["comma rows of different lengths", "a,b\nc,d,e", null, null],
    ["one comma line", "a,b\n", null, null],
    ["a single word", "word", null, null],
    ["a single word over an HTML table", "h1 h2", SHEET, [["h1", "h2"], ["only", ""]]],
    ["prose with commas falls back to the HTML", "a, b\nc, d", SHEET, [["h1", "h2"], ["only", ""]]],
    ["HTML without a table", "word", "<p>word</p>", null],
    ["a one-cell tab table", "\n", null, null],
  ])("%s", (_, text, html, grid) => {
    expect(tabularClipboardData(text, html, read)).toEqual(grid);
  });

  it("needs at least two cells counted from the first row", () => {
    const one = reader({ "<table/>": { firstTable: [["a"], ["b", "c"]], textOutsideTables: false } });
    expect(tabularClipboardData("", "<table/>", one)).toEqual([["a", ""], ["b", "c"]]);
    const single = reader({ "<table/>": { firstTable: [["a"]], textOutsideTables: false } });
    expect(tabularClipboardData("", "<table/>", single)).toBeNull();
  });
});

describe("clipboard fits a table", () => {
  it.each<[string, string, string | null, boolean]>([
    ["even tab rows", "a\tb\nc\td\n", null, true],
    ["tab rows of different lengths", "a\tb\nc\n", null, false],
    ["tab rows whose first cells are all empty", "\ta\n\tb", null, false],
    ["one empty first cell among others", "\ta\nb\tc", null, true],
    ["spreadsheet HTML with only a table", "h1\th2\nonly\t", SHEET, true],
    ["a table inside prose", "x y", PROSE, false],
    ["plain text without tabs", "just words", null, true],
  ])("%s", (_, text, html, fits) => {
    expect(clipboardFitsTable(text, html, read)).toBe(fits);
  });
});

describe("grid to pipe table", () => {
  it("makes the first row the header, line breaks <br> and pipes escaped", () => {
    const source = gridToPipeTable([
      ["name", "a|b"],
      ["two\nlines", "x\r\ny"],
    ]);
    expect(source.split("\n")).toEqual([
      "| name         | a\\|b   |",
      "| ------------ | ------ |",
      "| two<br>lines | x<br>y |",
    ]);
    const table = GfmDialect.parse(source)!;
    expect(table.rows.map((row) => row.cells.map((cell) => GfmDialect.unescape(cell.raw)))).toEqual([
      ["name", "a|b"],
      ["two<br>lines", "x<br>y"],
    ]);
    expect(table.aligns).toEqual([null, null]);
  });
});
