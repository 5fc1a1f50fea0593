import { describe, expect, it } from "vitest";
import { lineDiff, lineStatistics } from "./line_diff";

describe("line statistics", () => {
  it.each([
    ["one line changed", "a\nb\nc\n", "a\nB\nc\n", { added: 1, removed: 1 }],
    ["lines added at the end", "a\n", "a\nb\nc\n", { added: 2, removed: 0 }],
    ["everything removed", "a\nb", "", { added: 0, removed: 2 }],
    ["only the last line end differs", "a\nb", "a\nb\n", { added: 0, removed: 0 }],
  ])("%s", (_name, before, after, expected) => {
    expect(lineStatistics(before, after)).toEqual(expected);
  });

  it("counts every line past the library's limit of distinct lines", () => {
    const before = Array.from({ length: 41_000 }, (_, i) => `line ${i}\n`).join("");
    const after = `${before}one more\n`.replace("line 40500\n", "");
    expect(lineStatistics(before, after)).toEqual({ added: 1, removed: 1 });
  });
});

describe("line diff", () => {
  const numbered = (count: number) => Array.from({ length: count }, (_, i) => `${i + 1}`);
  const text = (items: string[]) => items.map((line) => `${line}\n`).join("");

  it("keeps three lines around a change and gaps for the rest, without a gap at the end", () => {
    const before = numbered(20);
    const after = [...before];
    after[9] = "ten";
    expect(lineDiff(text(before), text(after))).toEqual([
      { kind: "gap" },
      { kind: " ", text: "7" },
      { kind: " ", text: "8" },
      { kind: " ", text: "9" },
      { kind: "-", text: "10" },
      { kind: "+", text: "ten" },
      { kind: " ", text: "11" },
      { kind: " ", text: "12" },
      { kind: " ", text: "13" },
    ]);
  });

  it("joins close changes and puts one gap between distant ones", () => {
    const before = numbered(30);
    const after = before.filter((line) => line !== "2" && line !== "25");
    const kinds = lineDiff(text(before), text(after)).map((entry) => (entry.kind === "gap" ? "…" : entry.kind));
    expect(kinds.join("")).toBe(" -   …   -   ");
  });

  it("is empty when no line differs", () => {
    expect(lineDiff("a\nb", "a\nb\n")).toEqual([]);
  });
});
