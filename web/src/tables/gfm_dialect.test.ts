import { describe, expect, it } from "vitest";
import { displayWidth, isWideCodePoint } from "./display_width";
import { GfmDialect, splitRow } from "./gfm_dialect";
import type { TableRow } from "./table_dialect";

const cellsOf = (line: string) => splitRow(line, 0, line.length).cells.map((cell) => cell.raw);

/** Applies a plan's change to a text. */
const apply = (text: string, change: { from: number; to: number; insert: string } | null) =>
  change ? text.slice(0, change.from) + change.insert + text.slice(change.to) : text;

/** A small seeded generator, so a failing random case can be run again. */
function random(seed: number): (n: number) => number {
  let state = seed;
  return (n) => {
    state = (state * 1_103_515_245 + 12_345) % 2 ** 31;
    return state % n;
  };
}

describe("splitting a row", () => {
  it.each<[string, string, string[], boolean]>([
    ["leading and trailing pipes", "| a | b |", ["a", "b"], true],
    ["no outer pipes", "a | b", ["a", "b"], false],
    ["a pipe escaped by one backslash", "| a \\| b | c |", ["a \\| b", "c"], true],
    ["a pipe after two backslashes separates", "| a \\\\| c |", ["a \\\\", "c"], true],
    ["an escaped trailing space stays", "| a\\  | b |", ["a\\ ", "b"], true],
    ["a space after an escaped backslash is trimmed", "| a\\\\  | b |", ["a\\\\", "b"], true],
    ["leading indentation and tabs", "  \t|\ta\t|", ["a"], true],
    ["an empty cell", "||", [""], true],
    ["a lone pipe has no cells", "|", [], true],
    ["a line without pipes is one cell", "  just text ", ["just text"], false],
    ["a leading pipe only", "| a | b", ["a", "b"], false],
  ])("%s", (_, line, cells, closed) => {
    expect(cellsOf(line)).toEqual(cells);
    expect(splitRow(line, 0, line.length).closed).toBe(closed);
  });

  it("gives cells their exact ranges, slots and the empty cell's place after the space", () => {
    const source = "x\n|  | b |";
    const row = splitRow(source, 2, source.length);
    expect(row).toEqual({
      cells: [
        { raw: "", from: 4, to: 4, slot: 3 },
        { raw: "b", from: 7, to: 8, slot: 6 },
      ],
      from: 2,
      to: 10,
      closed: true,
    });
    // A segment without any character: the empty range at its start.
    expect(splitRow("||", 0, 2).cells[0]).toEqual({ raw: "", from: 1, to: 1, slot: 1 });
  });
});

describe("parse", () => {
  it("reads rows without the delimiter row, alignments, columns and indent", () => {
    const source = "  | a | b | c | d |\n  |:--|--:|:-:|---|\n  | 1 | 2 |\n  | 1 | 2 | 3 | 4 | 5 |";
    const table = GfmDialect.parse(source)!;
    expect(table.rows.map((row) => row.cells.map((cell) => cell.raw))).toEqual([
      ["a", "b", "c", "d"],
      ["1", "2"],
      ["1", "2", "3", "4", "5"],
    ]);
    expect(table.aligns).toEqual(["left", "right", "center", null]);
    expect(table.columns).toBe(5);
    expect(table.indent).toBe("  ");
    const second = source.indexOf("  | 1 | 2 |\n");
    expect(table.rows[1]).toMatchObject({ from: second, to: second + 11 });
  });

  it.each<[string, string, "left" | "center" | "right" | null]>([
    ["both colons", ":---:", "center"],
    ["a trailing colon", "---:", "right"],
    ["a leading colon", ":---", "left"],
    ["dashes only", "---", null],
    ["a lone colon", ":", "left"],
  ])("aligns a delimiter cell of %s", (_, cell, alignment) => {
    expect(GfmDialect.parse(`| a |\n| ${cell} |`)!.aligns).toEqual([alignment]);
  });

  it("gives none for fewer than two lines, and at least one column for a table without cells", () => {
    expect(GfmDialect.parse("| a | b |")).toBeNull();
    expect(GfmDialect.parse("")).toBeNull();
    expect(GfmDialect.parse("|\n|")!.columns).toBe(1);
    expect(GfmDialect.parse("| a |\n|---|")!.rows).toHaveLength(1);
  });
});

describe("escaping", () => {
  it("escapes pipes after an even run of backslashes and turns line breaks into spaces", () => {
    expect(GfmDialect.escape("a|b")).toBe("a\\|b");
    expect(GfmDialect.escape("a\\\\|b")).toBe("a\\\\\\|b");
    expect(GfmDialect.escape("one\ntwo\r\nthree")).toBe("one two three");
    expect(GfmDialect.unescape("a \\| b")).toBe("a | b");
  });

  it("gives back every raw a cell can hold: escape(unescape(raw)) = raw", () => {
    const next = random(49);
    const alphabet = ["a", " ", "\\", "\\|", "|", "x"];
    for (let round = 0; round < 500; round++) {
      let line = "| ";
      for (let i = next(12); i > 0; i--) line += alphabet[next(alphabet.length)];
      line += " |";
      for (const cell of splitRow(line, 0, line.length).cells) {
        expect(GfmDialect.escape(GfmDialect.unescape(cell.raw)), `${JSON.stringify(line)}`).toBe(cell.raw);
      }
    }
  });

  it("cannot give back a shown backslash before a pipe, as in Markdown", () => {
    expect(GfmDialect.unescape(GfmDialect.escape("\\|"))).toBe("|");
  });
});

describe("offsets", () => {
  it.each<[string, number, number]>([
    ["a\\|b", 0, 0],
    ["a\\|b", 1, 1],
    ["a\\|b", 2, 3],
    ["a\\|b", 3, 4],
    ["a\\|b", 9, 4],
    ["\\|", 1, 2],
  ])("raw %j: shown offset %i is raw offset %i", (raw, shown, rawAt) => {
    expect(GfmDialect.rawOffset(raw, shown)).toBe(rawAt);
  });

  it("round-trips shown offsets, and raw offsets outside an escape", () => {
    for (const raw of ["", "abc", "a\\|b", "\\|\\|", "x\\\\\\|y", "日本\\|語"]) {
      const shown = GfmDialect.unescape(raw).length;
      for (let offset = 0; offset <= shown; offset++) {
        expect(GfmDialect.displayOffset(raw, GfmDialect.rawOffset(raw, offset))).toBe(offset);
      }
      for (let offset = 0; offset <= raw.length; offset++) {
        const inEscape = raw[offset] === "|" && raw[offset - 1] === "\\";
        const back = GfmDialect.rawOffset(raw, GfmDialect.displayOffset(raw, offset));
        expect(back).toBe(inEscape ? offset - 1 : offset);
      }
    }
    expect(GfmDialect.displayOffset("abc", 99)).toBe(3);
  });
});

describe("planning writes", () => {
  it("writing into the empty cell of || pads it with spaces", () => {
    const plan = GfmDialect.planCellWrite("||", 1, 1, "x");
    expect(apply("||", plan.change)).toBe("| x |");
    expect(plan).toMatchObject({ from: 2, to: 3 });
  });

  it("changes only the differing middle of a cell with spaces around it", () => {
    const source = "| alpha | b |";
    const plan = GfmDialect.planCellWrite(source, 2, 7, "alpine");
    expect(plan).toEqual({ change: { from: 5, to: 7, insert: "ine" }, from: 2, to: 8 });
    expect(apply(source, plan.change)).toBe("| alpine | b |");
    expect(GfmDialect.planCellWrite(source, 2, 7, "alpha").change).toBeNull();
    // Emptying a cell that touches a pipe adds no spaces.
    expect(apply("|a|", GfmDialect.planCellWrite("|a|", 1, 2, "").change)).toBe("||");
  });

  it("appends missing cells after a closed and an open row", () => {
    const row = (source: string): TableRow => splitRow(source, 0, source.length);
    const closed = "| a |";
    const planClosed = GfmDialect.planAppendCell(row(closed), closed.length, 2, "z");
    const writtenClosed = apply(closed, planClosed.change);
    expect(writtenClosed).toBe("| a |  | z |");
    expect(writtenClosed.slice(planClosed.from, planClosed.to)).toBe("z");
    expect(cellsOf(writtenClosed)).toEqual(["a", "", "z"]);

    const open = "a | b";
    const planOpen = GfmDialect.planAppendCell(row(open), open.length, 2, "c");
    const writtenOpen = apply(open, planOpen.change);
    expect(writtenOpen).toBe("a | b | c |");
    expect(writtenOpen.slice(planOpen.from, planOpen.to)).toBe("c");
  });
});

describe("writing a table", () => {
  it("counts an ideograph and abc both 3 wide", () => {
    expect(displayWidth("字")).toBe(2);
    expect(displayWidth("abc")).toBe(3);
    const source = GfmDialect.serialize({ cells: [["字"], ["abc"]], aligns: [null] }, "");
    expect(source).toBe("| 字  |\n| --- |\n| abc |");
  });

  it("aligns by display width with alignment, fills short rows and keeps the indent", () => {
    const source = GfmDialect.serialize(
      {
        cells: [
          ["left", "right", "center", "none"],
          ["表", "1", "ab"],
        ],
        aligns: ["left", "right", "center", null],
      },
      "  ",
    );
    expect(source.split("\n")).toEqual([
      "  | left | right | center | none |",
      "  | :--- | ----: | :----: | ---- |",
      "  | 表   |     1 |   ab   |      |",
    ]);
    expect(GfmDialect.parse(source)!.aligns).toEqual(["left", "right", "center", null]);
  });

  it.each<[number, boolean]>([
    [0x10ff, false],
    [0x1100, true],
    [0x115f, true],
    [0x1160, false],
    [0x3042, true],
    [0xac00, true],
    [0xd7a4, false],
    [0xff01, true],
    [0xff61, false],
    [0x1f600, true],
    [0x1f650, false],
    [0x1f923, true],
    [0x20000, true],
    [0x3fffd, true],
    [0x3fffe, false],
  ])("code point %i is wide: %s", (codePoint, wide) => {
    expect(isWideCodePoint(codePoint)).toBe(wide);
  });
});
