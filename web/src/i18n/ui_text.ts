// The page's text lookup over the host's own tables (core/i18n), built into the page: one copy
// of every text. One interface language is current at a time; a text the current table lacks
// comes from the English one, and a key neither has shows as itself, with one warning per key.
import english from "../../../core/i18n/en.json";
import german from "../../../core/i18n/de.json";

/** The languages the page has a table for. */
export const UI_LANGUAGES = ["en", "de"] as const;
export type UiLanguage = (typeof UI_LANGUAGES)[number];

/** The words of the `language` setting. */
export const LANGUAGE_SETTINGS = ["system", "en", "de"] as const;
export type LanguageSettingWord = (typeof LANGUAGE_SETTINGS)[number];

/** How each language names itself in the settings. */
export const LANGUAGE_NAMES: Readonly<Record<UiLanguage, string>> = { en: "English", de: "Deutsch" };

/** Values that fill a text's `{name}` runs. */
export type TextParams = Readonly<Record<string, unknown>>;

/** Where the lookup writes its console line for a missing text. */
export interface TextLog {
  warn(...items: unknown[]): void;
}

/** A table of texts: string values only; keys beginning with "@" are notes for translators. */
function buildTable(json: unknown): ReadonlyMap<string, string> {
  return new Map(
    Object.entries(json as Record<string, unknown>).filter(
      (entry): entry is [string, string] => typeof entry[1] === "string" && !entry[0].startsWith("@"),
    ),
  );
}

/** A `{name}` run: a name of word characters in braces. */
const PLACEHOLDER = /\{(\w+)\}/g;

/** Fills every `{name}` run whose name `params` holds; other runs stay as they are. */
export function fillPlaceholders(text: string, params?: TextParams): string {
  if (!params) return text;
  return text.replace(PLACEHOLDER, (run, name: string) => (Object.hasOwn(params, name) ? String(params[name]) : run));
}

/** The lookup over a pair of tables, in one current language. */
export class TextLookup {
  language: UiLanguage = "en";
  private readonly tables: Readonly<Record<UiLanguage, ReadonlyMap<string, string>>>;
  /** Keys already warned about: one warning per key for the life of the page. */
  private readonly warned = new Set<string>();

  constructor(
    tables: Readonly<Record<UiLanguage, unknown>>,
    public log: TextLog,
  ) {
    this.tables = { en: buildTable(tables.en), de: buildTable(tables.de) };
  }

  /** Whether the current or the English table has `key`. */
  has(key: string): boolean {
    return this.tables[this.language].has(key) || this.tables.en.has(key);
  }

  private lookup(key: string): string {
    const text = this.tables[this.language].get(key) ?? this.tables.en.get(key);
    if (text !== undefined) return text;
    if (!this.warned.has(key)) {
      this.warned.add(key);
      this.log.warn(`[tessaravine] no text for "${key}"`);
    }
    return key;
  }

  text(key: string, params?: TextParams): string {
    return fillPlaceholders(this.lookup(key), params);
  }

  plural(key: string, count: number, params?: TextParams): string {
    const category = new Intl.PluralRules(this.language).select(count);
    const one = `${key}.one`;
    const chosen = category === "one" && this.has(one) ? one : `${key}.other`;
    return this.text(chosen, { count, ...params });
  }

  textOr(key: string, fallback: string, params?: TextParams): string {
    return this.has(key) ? this.text(key, params) : fillPlaceholders(fallback, params);
  }

  textIn(language: UiLanguage, key: string): string {
    return this.tables[language].get(key) ?? this.tables.en.get(key) ?? "";
  }
}

/** The page's lookup over the host's tables. */
const page = new TextLookup({ en: english, de: german }, console);
/** The element whose `lang` follows the language (the document element, once the page starts). */
let languageRoot: { setAttribute(name: string, value: string): void } | null = null;
const listeners = new Set<(language: UiLanguage) => void>();

export function isUiLanguage(value: unknown): value is UiLanguage {
  return (UI_LANGUAGES as readonly unknown[]).includes(value);
}

/** The current interface language. */
export function uiLanguage(): UiLanguage {
  return page.language;
}

/** Where missing texts are reported (the console unless a test says otherwise). */
export function setTextLog(log: TextLog): void {
  page.log = log;
}

/** The element whose `lang` attribute names the interface language from now on. */
export function bindLanguageRoot(root: { setAttribute(name: string, value: string): void }): void {
  languageRoot = root;
}

/** Whether the current or the English table has `key`. */
export function hasUiText(key: string): boolean {
  return page.has(key);
}

/** The text of `key` in the current language with its placeholders filled. */
export function uiText(key: string, params?: TextParams): string {
  return page.text(key, params);
}

/** The plural text of `key` for `count`: `key.one` or `key.other` by the language's rules. */
export function uiPlural(key: string, count: number, params?: TextParams): string {
  return page.plural(key, count, params);
}

/** `uiText` when a table has the key, else `fallback` with its placeholders filled. */
export function uiTextOr(key: string, fallback: string, params?: TextParams): string {
  return page.textOr(key, fallback, params);
}

/** The text of `key` in `language`, else in English, else empty; never warns. */
export function textIn(language: UiLanguage, key: string): string {
  return page.textIn(language, key);
}

/** The language a setting word and a locale (such as "de_DE.UTF-8") stand for. */
export function resolveUiLanguage(setting: unknown, locale: string | null | undefined): UiLanguage {
  if (setting !== "system" && isUiLanguage(setting)) return setting;
  const part = (locale ?? "").toLowerCase().split(/[-_.@]/, 1)[0] ?? "";
  return isUiLanguage(part) ? part : "en";
}

/** Makes `language` current: the root's `lang` follows and every listener runs. */
export function setUiLanguage(language: UiLanguage): void {
  if (language === page.language) return;
  page.language = language;
  languageRoot?.setAttribute("lang", language);
  for (const listener of [...listeners]) listener(language);
}

/** Calls `listener` after every change of the language; the result stops that. */
export function onUiLanguageChange(listener: (language: UiLanguage) => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
