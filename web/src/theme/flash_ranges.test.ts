import { EditorState, type ChangeSpec } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { flashRanges } from "./flash_ranges";

const BEFORE = "first line\nsecond line\nthird line";

function rangesOf(change: ChangeSpec) {
  const state = EditorState.create({ doc: BEFORE });
  const transaction = state.update({ changes: change });
  const doc = transaction.newDoc;
  return flashRanges(transaction.changes, doc).map((range) =>
    range.kind === "mark" ? ["mark", doc.sliceString(range.from, range.to)] : ["line", doc.lineAt(range.from).number],
  );
}

describe("what an outside change flashes", () => {
  it.each<[string, ChangeSpec, unknown[]]>([
    ["one word inside a line: only the word", { from: 6, insert: "new " }, [["mark", "new "]]],
    ["two whole lines before a line: both lines, not the line after", { from: 11, insert: "added one\nadded two\n" }, [
      ["line", 2],
      ["line", 3],
    ]],
    ["text across a line break: both lines it spans", { from: 5, insert: " end\nstart" }, [
      ["line", 1],
      ["line", 2],
    ]],
    ["a deleted line: the line where it happened", { from: 11, to: 23 }, [["line", 2]]],
    ["a word replaced: the new word", { from: 0, to: 5, insert: "1st" }, [["mark", "1st"]]],
  ])("%s", (_what, change, ranges) => {
    expect(rangesOf(change)).toEqual(ranges);
  });

  it("decorates a line once when two changes touch it", () => {
    expect(rangesOf([{ from: 11, to: 17 }, { from: 18, to: 22 }])).toEqual([["line", 2]]);
    expect(rangesOf([{ from: 0, insert: "a\nb" }, { from: 4, to: 10 }])).toEqual([
      ["line", 1],
      ["line", 2],
    ]);
  });
});
