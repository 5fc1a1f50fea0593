// The find panel's count text over editor states.
import { SearchQuery } from "@codemirror/search";
import { EditorSelection, EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { countText } from "./find_panel";

const doc = "cat hat cat\ncat";

describe("the count text", () => {
  it.each([
    ["no search text", "", 0, 0, ""],
    ["no match", "dog", 0, 0, "No results"],
    ["the selection is the second match", "cat", 8, 11, "2 of 3"],
    ["the selection is no match", "cat", 0, 2, "3 found"],
    ["an unbalanced bracket", "(cat", 0, 0, "Bad pattern"],
  ])("%s", (_name, search, from, to, text) => {
    const state = EditorState.create({ doc, selection: EditorSelection.single(from, to) });
    expect(countText(state, new SearchQuery({ search, regexp: search.startsWith("(") }))).toBe(text);
  });

  it("stops at 9,999: the total says so and a later match is not numbered", () => {
    const many = "x ".repeat(12_000);
    const query = new SearchQuery({ search: "x" });
    const at = (pos: number) => EditorState.create({ doc: many, selection: EditorSelection.single(pos, pos + 1) });
    expect(countText(at(0), query)).toBe("1 of 9999");
    expect(countText(at(2 * 9998), query)).toBe("9999 of 9999");
    expect(countText(at(2 * 10_500), query)).toBe("9999 found");
  });
});
