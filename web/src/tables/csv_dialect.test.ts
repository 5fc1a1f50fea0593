import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { CsvDialect, parseToTexts, sniffDelimiter, type CsvDelimiter } from "./csv_dialect";
import { deleteColumns, insertRow, toGrid } from "./table_grid";
import type { TextChange } from "./table_dialect";

const TESTDATA = resolve(import.meta.dirname, "testdata");

interface CsvCase {
  readonly name: string;
  readonly type: "csv" | "tsv";
  /** The file's text as it stands on disk, line endings included. */
  readonly text: string;
  readonly delimiter: CsvDelimiter;
  readonly records: string[][];
}

interface Fixture {
  readonly file: string;
  readonly twin: string;
  readonly about: string;
  readonly delimiter: CsvDelimiter;
  /** The cell (row, column) in which the twin differs, and the text it shows there. */
  readonly cell: [number, number];
  readonly text: string;
}

const readJson = <T>(name: string) => JSON.parse(readFileSync(resolve(TESTDATA, name), "utf8")) as T;
const CASES = readJson<CsvCase[]>("cases.json");
const FIXTURES = readJson<Fixture[]>("fixtures.json");

/** A file's text as the program hands it to the page: without its mark, decoded, line feeds only. */
function pageText(bytes: Uint8Array): string {
  const marked = bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf;
  const body = marked ? bytes.subarray(3) : bytes;
  let text: string;
  try {
    text = new TextDecoder("utf-8", { fatal: true }).decode(body);
  } catch {
    text = new TextDecoder("windows-1252").decode(body);
  }
  return text.replace(/\r\n?/g, "\n");
}

const apply = (text: string, change: TextChange | null) =>
  change ? text.slice(0, change.from) + change.insert + text.slice(change.to) : text;

const fileType = (name: string) => name.slice(name.lastIndexOf(".") + 1);

describe("sniffing the delimiter", () => {
  it.each<[string, string, string | null, CsvDelimiter]>([
    ["three lines share two semicolons", "a;b;c,d\n1;2;3\n4;5;6\nx,y\n", "csv", ";"],
    ["one comma line and one semicolon line tie", "a,b\nc;d\n", "csv", ","],
    ["a later candidate needs a strictly higher score", "a|b\nc\td\n", "csv", "\t"],
    ["nothing to go by", "just words\nmore words", "csv", ","],
    ["delimiters inside quotes do not count", '"a;b;c";x,y\n"d;e;f";z,w\n', "csv", ","],
    ["a tsv file is tab whatever it holds", "a,b,c\nd,e,f\n", "tsv", "\t"],
    ["an unknown file type sniffs", "a|b\nc|d\n", null, "|"],
    ["the last line counts when it has a candidate", "a;b\nc,d\ne;f", "csv", ";"],
  ])("%s", (_, text, type, delimiter) => {
    expect(sniffDelimiter(text, type)).toBe(delimiter);
  });

  it("reads only the first 50 lines", () => {
    const text = "a;b\n".repeat(50) + "a,b\n".repeat(60);
    expect(sniffDelimiter(text, "csv")).toBe(";");
  });
});

describe("what CSV files hold", () => {
  it.each(CASES.map((c) => [c.name, c] as const))("%s", (_, csv) => {
    const text = pageText(new TextEncoder().encode(csv.text));
    expect(sniffDelimiter(text, csv.type)).toBe(csv.delimiter);
    expect(parseToTexts(text, csv.delimiter)).toEqual(csv.records);
    // The parse covers the whole text: its raws give it back byte for byte.
    const dialect = CsvDialect(csv.delimiter);
    const table = dialect.parse(text)!;
    const ending = text.endsWith("\n") ? "\n" : "";
    const joined = table.rows.map((row) => row.cells.map((cell) => cell.raw).join(csv.delimiter)).join("\n");
    expect(joined + ending).toBe(text);
    if (table.rows.every((row) => row.cells.length === table.columns)) {
      expect(dialect.serialize(toGrid(table), "") + ending).toBe(text);
    }
    // A cell written back with the text it shows stays as it was.
    for (const cell of table.rows.flatMap((row) => row.cells)) {
      const shown = dialect.unescape(cell.raw);
      if (cell.raw.startsWith('"') || dialect.escape(shown) === shown) {
        expect(dialect.escape(shown, cell.raw)).toBe(cell.raw);
      }
    }
  });
});

describe("the CSV dialect", () => {
  const csv = CsvDialect(",");

  it("parses records, not lines, with exact ranges", () => {
    const text = 'a,"b\nc"\nd,';
    const table = csv.parse(text)!;
    expect(table).toEqual({
      rows: [
        {
          cells: [
            { raw: "a", from: 0, to: 1, slot: 0 },
            { raw: '"b\nc"', from: 2, to: 7, slot: 2 },
          ],
          from: 0,
          to: 7,
          closed: true,
        },
        {
          cells: [
            { raw: "d", from: 8, to: 9, slot: 8 },
            { raw: "", from: 10, to: 10, slot: 10 },
          ],
          from: 8,
          to: 10,
          closed: true,
        },
      ],
      aligns: [],
      columns: 2,
      indent: "",
    });
    expect(csv.unescape(table.rows[0]!.cells[1]!.raw)).toBe("b\nc");
  });

  it("gives the same dialect object for a delimiter and refuses others", () => {
    expect(CsvDialect(";")).toBe(CsvDialect(";"));
    expect(() => CsvDialect(":" as CsvDelimiter)).toThrow(/":" is not one of/);
  });

  it.each<[string, string, string | undefined, string]>([
    ["plain text stays plain", "abc", "x", "abc"],
    ["a comma quotes", "a,b", "x", '"a,b"'],
    ["a quote quotes and doubles", 'say "hi"', undefined, '"say ""hi"""'],
    ["a line feed quotes", "a\nb", "x", '"a\nb"'],
    ["a carriage return quotes", "a\rb", "x", '"a\rb"'],
    ["a quoted cell stays quoted", "abc", '"x"', '"abc"'],
  ])("escape: %s", (_, text, oldRaw, raw) => {
    expect(csv.escape(text, oldRaw)).toBe(raw);
  });

  it("quotes another dialect's delimiter only in that dialect", () => {
    expect(CsvDialect("\t").escape("a,b")).toBe("a,b");
    expect(CsvDialect("\t").escape("a\tb")).toBe('"a\tb"');
  });

  it.each<[string, string]>([
    ["a plain raw", "abc"],
    ["a quoted raw", '"a""b"'],
    ["an unterminated raw", '"ab""c'],
    ["doubled quotes only", '""""""'],
    ["an empty quoted raw", '""'],
  ])("round-trips the offsets of %s", (_, raw) => {
    const shown = csv.unescape(raw).length;
    for (let offset = 0; offset <= shown; offset++) {
      expect(csv.displayOffset(raw, csv.rawOffset(raw, offset))).toBe(offset);
    }
    const closed = raw.startsWith('"') && raw.length > 1 && raw.endsWith('"');
    expect(csv.rawOffset(raw, shown + 5)).toBe(closed ? raw.length - 1 : raw.length);
  });

  it("maps the offsets of a quoted raw around its quotes", () => {
    expect(csv.rawOffset('"a""b"', 0)).toBe(1);
    expect(csv.rawOffset('"a""b"', 2)).toBe(4);
    expect(csv.displayOffset('"a""b"', 0)).toBe(0);
    expect(csv.displayOffset('"a""b"', 6)).toBe(3);
  });

  it("writes only the differing middle of a cell, without spaces", () => {
    const source = "one,two";
    const plan = csv.planCellWrite(source, 4, 7, "twelve");
    expect(plan).toEqual({ change: { from: 6, to: 7, insert: "elve" }, from: 4, to: 10 });
    expect(csv.planCellWrite(source, 0, 3, "one").change).toBeNull();
  });

  it("appends a missing cell after the delimiters it needs", () => {
    const source = "a,b,c\n1";
    const row = csv.parse(source)!.rows[1]!;
    const plan = csv.planAppendCell(row, row.to, 2, "x");
    expect(apply(source, plan.change)).toBe("a,b,c\n1,,x");
    expect(apply(source, plan.change).slice(plan.from, plan.to)).toBe("x");
  });

  it("writes the first cell of an empty document as the text alone", () => {
    const table = csv.parse("")!;
    expect(table.rows).toEqual([{ cells: [], from: 0, to: 0, closed: true }]);
    expect(table.columns).toBe(1);
    const plan = csv.planAppendCell(table.rows[0]!, 0, 0, "x");
    expect(plan).toEqual({ change: { from: 0, to: 0, insert: "x" }, from: 0, to: 1 });
    expect(apply("", csv.planAppendCell(table.rows[0]!, 0, 2, "x").change)).toBe(",,x");
  });

  it("pads ragged rows to the widest row on a structural edit, and only then", () => {
    const source = "a,b,c\n1\n2,3\n4,5,6,7";
    const grid = toGrid(csv.parse(source)!);
    expect(csv.serialize(insertRow(grid, 2), "")).toBe("a,b,c,\n1,,,\n,,,\n2,3,,\n4,5,6,7");
    expect(csv.serialize(deleteColumns(grid, 3, 3), "")).toBe("a,b,c\n1,,\n2,3,\n4,5,6");
    const row = csv.parse(source)!.rows[2]!;
    const written = apply(source, csv.planCellWrite(source, row.cells[1]!.from, row.cells[1]!.to, "30").change);
    expect(written).toBe("a,b,c\n1\n2,30\n4,5,6,7");
  });

  it("writes a grid with rows padded to its widest row", () => {
    expect(CsvDialect(";").serialize({ cells: [["a", "b", "c"], ["1"]], aligns: [] }, "  ")).toBe("a;b;c\n1;;");
  });
});

describe("fixtures and their twins with one cell changed", () => {
  it.each(FIXTURES.map((f) => [f.about, f] as const))("%s", (_, fixture) => {
    const text = pageText(readFileSync(resolve(TESTDATA, fixture.file)));
    const twin = pageText(readFileSync(resolve(TESTDATA, fixture.twin)));
    const delimiter = sniffDelimiter(text, fileType(fixture.file));
    expect(delimiter).toBe(fixture.delimiter);
    const dialect = CsvDialect(delimiter);
    const table = dialect.parse(text)!;
    const [rowIndex, col] = fixture.cell;
    const row = table.rows[rowIndex]!;
    const cell = row.cells[col];
    const raw = dialect.escape(fixture.text, cell?.raw);
    const plan = cell
      ? dialect.planCellWrite(text, cell.from, cell.to, raw)
      : dialect.planAppendCell(row, row.to, col, raw);
    const written = apply(text, plan.change);
    expect(written).toBe(twin);
    // Nothing outside the cell moved: a write stays inside the cell, an append at the row's end.
    const [from, to] = cell ? [cell.from, cell.to] : [row.to, row.to];
    expect(plan.change!.from).toBeGreaterThanOrEqual(from);
    expect(plan.change!.to).toBeLessThanOrEqual(to);
    expect(written.slice(plan.from, plan.to)).toBe(raw);
    const after = dialect.parse(written)!;
    expect(dialect.unescape(after.rows[rowIndex]!.cells[col]!.raw)).toBe(fixture.text);
  });
});

describe("parsing again after an edit", () => {
  const comma = CsvDialect(",");
  const edit = (text: string, from: number, to: number, insert: string) => text.slice(0, from) + insert + text.slice(to);

  it.each([
    ["a character typed in the last cell", "a,b\n1,2\n3,4\n", 10, 10, "x"],
    ["a character typed in the first cell", "a,b\n1,2\n3,4\n", 0, 0, "x"],
    ["a delimiter typed into a cell", "a,b\n1,2\n3,4\n", 5, 5, ","],
    ["a record's line break deleted", "a,b\n1,2\n3,4\n", 7, 8, ""],
    ["a whole record deleted", "a,b\n1,2\n3,4\n", 4, 8, ""],
    ["a record added at the end", "a,b\n1,2\n", 8, 8, "3,4\n"],
    ["a quote opened that swallows the records after it", 'a,b\n1,2\n3,4\n', 4, 4, '"'],
    ["the quote closed again", 'a,b\n"1,2\n3,4\n', 7, 7, '"'],
    ["a line break typed inside a quoted cell", 'a,b\n"1",2\n3,4\n', 6, 6, "\n"],
    ["the final line break removed", "a,b\n1,2\n", 7, 8, ""],
    ["everything deleted", "a,b\n1,2\n", 0, 8, ""],
  ])("%s gives what a fresh parse gives", (_name, before, from, to, insert) => {
    const after = edit(before, from, to, insert);
    expect(comma.reparse!(comma.parse(before)!, before, after)).toEqual(comma.parse(after));
  });

  it("agrees with a fresh parse over many random edits of quoted records", () => {
    // A fixed seed: a failure can be replayed.
    let seed = 7;
    const random = (below: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % below;
    };
    const pieces = ["a", "b", ",", '"', '""', "\n", "x,y\n"];
    let text = 'h,"q"\n1,"two\nlines"\n3,4\n';
    let model = comma.parse(text)!;
    for (let step = 0; step < 2000; step++) {
      const from = random(text.length + 1);
      const to = Math.min(text.length, from + random(4));
      const insert = random(3) === 0 ? "" : pieces[random(pieces.length)]!;
      const next = edit(text, from, to, insert);
      model = comma.reparse!(model, text, next)!;
      expect(model, `step ${step}: ${JSON.stringify(next)}`).toEqual(comma.parse(next));
      text = next.length > 200 ? 'h,"q"\n1,2\n' : next;
      if (text !== next) model = comma.parse(text)!;
    }
  });
});
