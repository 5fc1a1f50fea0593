import { describe, expect, it } from "vitest";
import { defaultModeFor, fileTypeOf, resolveMode, spellModeFor, syntaxLanguageName, usesCodeFont } from "./mode_rules";

describe("the mode of an opened file without a mode from the host", () => {
  it.each([
    ["/home/user/notes.MD", "md", "markdown"],
    ["C:\\data\\data.tsv", "tsv", "table"],
    ["/src/Makefile", null, "markdown"],
    ["/home/user/.env", null, "markdown"],
    ["/home/user/config.json", "json", "plain"],
    ["/home/user/archive.tar.GZ", "gz", "plain"],
    ["/home/user/dir.d/readme", null, "markdown"],
  ])("%s is of type %s and opens as %s", (path, type, mode) => {
    expect(fileTypeOf(path)).toBe(type);
    expect(resolveMode({}, path, 10)).toEqual({ mode, fileType: type, tooLarge: false });
  });

  it("has no type without a path, and then shows Markdown", () => {
    expect(fileTypeOf(null)).toBeNull();
    expect(defaultModeFor(null)).toBe("markdown");
  });
});

describe("what the host sends", () => {
  it("takes a known mode word and the given type, even a null one, over the path's", () => {
    expect(resolveMode({ mode: "plain", fileType: null }, "/a/b.md", 1)).toEqual({ mode: "plain", fileType: null, tooLarge: false });
    expect(resolveMode({ mode: "grid", fileType: "csv" }, "/a/b.md", 1)).toEqual({ mode: "table", fileType: "csv", tooLarge: false });
    expect(resolveMode({ mode: "plain", fileType: "csv", tooLarge: true }, null, 1)).toEqual({
      mode: "plain",
      fileType: "csv",
      tooLarge: true,
    });
  });

  it.each([
    [350_000, { mode: "table", fileType: "csv", tooLarge: false }],
    [350_001, { mode: "plain", fileType: "csv", tooLarge: true }],
  ])("shows a CSV text of %i characters as %o", (length, info) => {
    expect(resolveMode({}, "/data/big.csv", length)).toEqual(info);
    expect(resolveMode({ mode: "table" }, "/data/big.csv", length)).toEqual(info);
  });
});

describe("spell mode, font and colouring", () => {
  it.each([
    ["markdown", "md", "prose", false, null],
    ["markdown", null, "prose", false, null],
    ["plain", "txt", "words", false, null],
    ["plain", null, "words", false, null],
    ["plain", "md", "words", false, null],
    ["plain", "json", "off", true, "JSON"],
    ["plain", "jsonc", "off", true, "JSON"],
    ["plain", "yml", "off", true, "YAML"],
    ["plain", "ini", "off", true, "Properties files"],
    ["plain", "log", "off", true, null],
    ["markdown", "json", "off", false, null],
    ["table", "csv", "off", false, null],
    ["table", "txt", "off", false, null],
  ] as const)("%s with type %s: spell %s, code font %s, language %s", (mode, type, spell, code, language) => {
    const info = { mode, fileType: type, tooLarge: false };
    expect(spellModeFor(mode, type)).toBe(spell);
    expect(usesCodeFont(info)).toBe(code);
    expect(syntaxLanguageName(info)).toBe(language);
  });
});
