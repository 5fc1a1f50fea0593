import { describe, expect, it } from "vitest";
import { wordAt } from "./spell_menu";

describe("the word at a position, for a right click outside an underline", () => {
  it.each([
    ["a plain word", "say hello there", 6, "hello"],
    ["an apostrophe between letters", "we don't go", 4, "don't"],
    ["a typographic apostrophe", "it’s fine", 1, "it’s"],
    ["a hyphen between letters", "a well-known fact", 4, "well-known"],
    ["digits and marks belong to the word", "Zoë2 here", 2, "Zoë2"],
    ["a hyphen at the edge does not", "-wort- x", 3, "wort"],
    ["the end of a word counts", "teh end", 3, "teh"],
    ["between spaces there is none", "a  b", 2, null],
  ])("%s", (_name, text, offset, word) => {
    const range = wordAt(text, offset);
    expect(range ? text.slice(range.from, range.to) : null).toBe(word);
  });
});
