// The find panel's count text over editor states.
import { SearchQuery } from "@codemirror/search";
import { EditorSelection, EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { countText, eachMatch } from "./find_panel";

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

describe("the matches counted", () => {
  const text = "Cat cat concat CAT\ncat-cat cat_x 1+1 a\tb\nCafé café\n\nend cat x\\ty";
  it.each([
    ["case-insensitive", { search: "cat" }],
    ["case-sensitive", { search: "cat", caseSensitive: true }],
    ["whole words", { search: "cat", wholeWord: true }],
    ["whole words, case-sensitive", { search: "Cat", wholeWord: true, caseSensitive: true }],
    ["special characters as text", { search: "1+1" }],
    ["an escaped tab and line break", { search: "a\\tb\\nCa" }],
    ["literal backslashes", { search: "x\\ty", literal: true }],
    ["a regular expression", { search: "c[a-z]t", regexp: true }],
    ["a regular expression over lines", { search: "CAT\\ncat", regexp: true }],
    ["a regular expression of whole words", { search: "ca\\w*", regexp: true, wholeWord: true }],
    ["line starts", { search: "^c\\w+", regexp: true }],
    ["accents", { search: "CAFÉ" }],
  ])("are the library's own: %s", (_name, spec) => {
    const state = EditorState.create({ doc: text });
    const query = new SearchQuery(spec);
    const library: [number, number][] = [];
    const cursor = query.getCursor(state);
    for (let next = cursor.next(); !next.done; next = cursor.next()) library.push([next.value.from, next.value.to]);
    const ours: [number, number][] = [];
    eachMatch(state, query, 100, (from, to) => ours.push([from, to]));
    expect(ours).toEqual(library);
    expect(ours.length).toBeGreaterThan(0);
  });
});

