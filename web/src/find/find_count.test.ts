// The find panel's count text over editor states.
import { SearchQuery } from "@codemirror/search";
import { EditorSelection, EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { countText, eachMatch, MatchList } from "./find_panel";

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


describe("the matches carried through an edit", () => {
  /** A small deterministic stream of numbers, so that a failing case comes back the same. */
  function numbers(seed: number): (below: number) => number {
    let value = seed;
    return (below) => {
      value = (value * 1_103_515_245 + 12_345) % 2 ** 31;
      return value % below;
    };
  }
  const cases: [string, string, ConstructorParameters<typeof SearchQuery>[0], readonly string[]][] = [
    ["words, case-insensitive", "The cat sat on the mat.\nthe end, THE END\n".repeat(400), { search: "the" }, ["the", "x", " ", "\n", "T", "he"]],
    ["whole words", "cat concat cat_x cat-cat\n".repeat(400), { search: "cat", wholeWord: true }, ["c", "at", " ", "_", "cat", "-"]],
        // Runs longer than the text read again after an edit: a shifted pairing has to be followed.
    ["a pattern that overlaps itself", `${"a".repeat(3000)} baaab aa\n`.repeat(4), { search: "aa" }, ["a", "aa", "b", " "]],
    ["over line ends", "one\ntwo\none\ntwo\n".repeat(400), { search: "one\\ntwo" }, ["\n", "one", "two", "o"]],
    ["accents and wide characters", "Café 😀café CAFÉ 😀\n".repeat(400), { search: "café" }, ["é", "😀", "caf", "É", " "]],
  ];
  it.each(cases)("are those of a count over the new text: %s", (_name, text, spec, pieces) => {
    const next = numbers(7);
    const query = new SearchQuery(spec);
    let state = EditorState.create({ doc: text });
    let list = MatchList.of(state, query);
    for (let edit = 0; edit < 300; edit++) {
      const length = state.doc.length;
      const from = next(length + 1);
      // Mostly typing and deleting a character or two; now and then a longer stretch.
      const to = Math.min(length, from + (next(4) === 0 ? next(200) : next(3)));
      const insert = next(3) === 0 ? "" : pieces[next(pieces.length)]!;
      const transaction = state.update({ changes: { from, to, insert } });
      list = list.next(transaction.state, transaction.changes);
      state = transaction.state;
      expect(list.ranges, `after edit ${edit}`).toEqual(MatchList.of(state, query).ranges);
    }
  });

  it("stop at 9,999 as a count over the whole text does", () => {
    const query = new SearchQuery({ search: "x" });
    let state = EditorState.create({ doc: "x ".repeat(9_998) });
    let list = MatchList.of(state, query);
    for (const insert of ["x", "x", "y"]) {
      const transaction = state.update({ changes: { from: 0, insert } });
      list = list.next(transaction.state, transaction.changes);
      state = transaction.state;
      expect(countText(state, query, list)).toBe(countText(state, query));
    }
    expect(list.total).toBe(9_999);
  });
});
