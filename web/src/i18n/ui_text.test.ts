import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, relative } from "node:path";
import { describe, expect, it, vi } from "vitest";
import english from "../../../core/i18n/en.json";
import german from "../../../core/i18n/de.json";
import { dateLocale, hourCycle } from "./date_time";
import { resolveUiLanguage, TextLookup } from "./ui_text";

/** Small tables that show the fallbacks: German lacks some English texts. */
const TABLES = {
  en: {
    "@note": "for translators",
    "greet": "Hello, {name}!",
    "only.english": "English only",
    "files.one": "{count} file",
    "files.other": "{count} files",
    "rows.other": "{count} rows",
    "not.a.text": 3,
  },
  de: {
    "greet": "Hallo, {name}!",
    "files.one": "{count} Datei",
    "files.other": "{count} Dateien",
  },
};

function lookup(language: "en" | "de" = "en") {
  const log = { warn: vi.fn() };
  const texts = new TextLookup(TABLES, log);
  texts.language = language;
  return { texts, log };
}

describe("uiText", () => {
  it("fills the placeholders it has values for and leaves the others", () => {
    const { texts } = lookup("de");
    expect(texts.text("greet", { name: "Ada" })).toBe("Hallo, Ada!");
    expect(texts.text("greet", { other: 1 })).toBe("Hallo, {name}!");
    expect(texts.text("greet")).toBe("Hallo, {name}!");
  });

  it("gives a German UI the English text the German table lacks, without a warning", () => {
    const { texts, log } = lookup("de");
    expect(texts.text("only.english")).toBe("English only");
    expect(log.warn).not.toHaveBeenCalled();
  });

  it("shows a key neither table has as itself and warns once, however often it is asked for", () => {
    const { texts, log } = lookup("de");
    for (let i = 0; i < 3; i += 1) expect(texts.text("no.such.key")).toBe("no.such.key");
    expect(texts.text("not.a.text")).toBe("not.a.text");
    expect(texts.text("@note")).toBe("@note");
    expect(log.warn.mock.calls).toEqual([
      ['[tessaravine] no text for "no.such.key"'],
      ['[tessaravine] no text for "not.a.text"'],
      ['[tessaravine] no text for "@note"'],
    ]);
  });
});

describe("uiPlural", () => {
  it.each([
    ["en", "files", 1, "1 file"],
    ["en", "files", 0, "0 files"],
    ["en", "files", 2, "2 files"],
    ["de", "files", 1, "1 Datei"],
    ["de", "files", 5, "5 Dateien"],
    // Without key.one, key.other serves even 1.
    ["en", "rows", 1, "1 rows"],
    ["de", "rows", 1, "1 rows"],
  ] as const)("%s %s %d gives %j", (language, key, count, text) => {
    expect(lookup(language).texts.plural(key, count)).toBe(text);
  });

  it("lets given params win over the count", () => {
    expect(lookup().texts.plural("files", 1, { count: "one" })).toBe("one file");
  });
});

describe("uiTextOr", () => {
  it("takes a table's text, else the fallback with its placeholders, never warning", () => {
    const { texts, log } = lookup("de");
    expect(texts.textOr("only.english", "fallback")).toBe("English only");
    expect(texts.textOr("greet", "Hi, {name}", { name: "Bo" })).toBe("Hallo, Bo!");
    expect(texts.textOr("no.key", "Hi, {name}", { name: "Bo" })).toBe("Hi, Bo");
    expect(log.warn).not.toHaveBeenCalled();
  });
});

describe("text in a given language", () => {
  it("takes that table, else English, else the empty text", () => {
    const { texts, log } = lookup("en");
    expect(texts.textIn("de", "greet")).toBe("Hallo, {name}!");
    expect(texts.textIn("de", "only.english")).toBe("English only");
    expect(texts.textIn("de", "no.key")).toBe("");
    expect(log.warn).not.toHaveBeenCalled();
  });
});

describe("resolveUiLanguage", () => {
  it.each([
    ["system", "de_DE.UTF-8", "de"],
    ["system", "fr-FR", "en"],
    ["system", "DE@euro", "de"],
    ["system", "en_GB", "en"],
    ["system", null, "en"],
    ["system", "", "en"],
    ["de", "fr-FR", "de"],
    ["de", null, "de"],
    ["en", "de-DE", "en"],
    ["fr", "de-AT", "de"],
    [undefined, "de-CH", "de"],
  ] as const)("setting %j with locale %j gives %s", (setting, locale, language) => {
    expect(resolveUiLanguage(setting, locale)).toBe(language);
  });
});

describe("the date locale and the hour cycle", () => {
  it.each([
    ["en", null, "en", "h12"],
    ["en", "en_GB.UTF-8", "en-GB", "h12"],
    ["en", "de_DE.UTF-8", "en", "h23"],
    ["de", "de_AT.UTF-8", "de-AT", "h23"],
    ["de", "en_US", "de", "h23"],
    ["de", null, "de", "h23"],
    ["en", "C.UTF-8", "en", "h12"],
    ["de", "de_DE@euro", "de-DE", "h23"],
    ["en", "not a locale!", "en", "h12"],
  ] as const)("%s in the locale %j writes %s with %s", (language, locale, tag, cycle) => {
    expect(dateLocale(language, locale)).toBe(tag);
    expect(hourCycle(language, locale)).toBe(cycle);
  });
});

/** Every `.ts` file of the page's own code. */
function sourceFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sourceFiles(path);
    return path.endsWith(".ts") && !path.endsWith(".test.ts") ? [path] : [];
  });
}

/** A text written like a key of the tables. */
const KEY_LITERAL = /["'`]((?:editor|keys|native|settings|spell|ui)\.[a-z0-9_]+(?:\.[a-z0-9_]+)+)["'`]/g;
/** The first argument of `uiPlural`: a key whose texts are key.one and key.other. */
const PLURAL_KEY = /uiPlural\(\s*["'`]([^"'`]+)["'`]/g;

describe("the page's texts", () => {
  it("names only keys that both tables have", () => {
    const root = join(import.meta.dirname, "..");
    const tables = [english, german] as Record<string, unknown>[];
    const missing: string[] = [];
    let named = 0;
    for (const file of sourceFiles(root)) {
      const code = readFileSync(file, "utf8");
      const plurals = new Set([...code.matchAll(PLURAL_KEY)].map((match) => match[1]!));
      for (const [, key] of code.matchAll(KEY_LITERAL)) {
        named += 1;
        const wanted = plurals.has(key!) ? `${key}.other` : key!;
        for (const [index, table] of tables.entries()) {
          if (typeof table[wanted] !== "string") missing.push(`${relative(root, file)}: ${wanted} (${index ? "de" : "en"})`);
        }
      }
    }
    expect(named).toBeGreaterThan(60);
    expect(missing).toEqual([]);
  });
});
