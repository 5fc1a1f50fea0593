import { afterEach, describe, expect, it } from "vitest";
import english from "../../../core/i18n/en.json";
import { setUiLanguage } from "../i18n/ui_text";
import { SEARCH_KEYWORDS, foldForSearch, matchesSearch, searchKeywords, searchMatch } from "./settings_search";

afterEach(() => setUiLanguage("en"));

describe("folding", () => {
  it.each([
    ["strasse", "Die Straße", true],
    ["STRASSE", "GROẞE STRAẞE", true],
    ["grun", "Grün", true],
    ["gruen", "grün", true],
    ["grün", "gruen", true],
    ["cafe", "Café crème", true],
    ["creme cafe", "Café crème", true],
    ["cafe tea", "Café crème", false],
    ["grn", "grün", false],
  ])("%o in %o: %s", (query, text, found) => {
    expect(matchesSearch(text, query)).toBe(found);
  });

  it("keeps the way back from every folded letter to the text it came from", () => {
    const folded = foldForSearch("Aß ü", true);
    expect(folded.text).toBe("ass ue");
    expect(folded.starts).toEqual([0, 1, 1, 2, 3, 3]);
    expect(folded.ends).toEqual([1, 2, 2, 3, 4, 4]);
  });

  it.each([
    ["strasse", "Die Straße hier", "Straße"],
    ["gruen", "Das Grün", "Grün"],
    ["grun", "Das Grün", "Grün"],
    ["e\u0301", "Caf\u00e9 bar", "é"],
    ["bar caf", "Café bar", "bar"],
  ])("marks %o on the unfolded text of %o", (query, text, marked) => {
    const match = searchMatch(text, query)!;
    expect(text.slice(match.start, match.end)).toBe(marked);
  });
});

describe("keywords", () => {
  it("name only keys of the translation tables, and every keyword text of them", () => {
    const keys = Object.keys(english).filter((key) => key.startsWith("settings.search."));
    expect(new Set(Object.values(SEARCH_KEYWORDS))).toEqual(new Set(keys));
  });

  it("read in the interface language, with the English words behind when they differ", () => {
    expect(searchKeywords("mode")).toBe("dark, night, light, day, system, theme, color scheme");
    setUiLanguage("de");
    const german = searchKeywords("mode");
    expect(german).toMatch(/dunkel/);
    expect(german.endsWith(", dark, night, light, day, system, theme, color scheme")).toBe(true);
    expect(searchKeywords("no-such-row")).toBe("");
  });
});
