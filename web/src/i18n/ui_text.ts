// The page's text lookup. For now it reads the English table, the same file the host reads; the
// language switch and the German table come with the page's translations.
import english from "../../../core/i18n/en.json";

/** Values that fill a text's `{name}` runs. */
export type TextParams = Readonly<Record<string, unknown>>;

const table: ReadonlyMap<string, string> = new Map(
  Object.entries(english as Record<string, unknown>).filter(
    (entry): entry is [string, string] => typeof entry[1] === "string" && !entry[0].startsWith("@"),
  ),
);

/** A `{name}` run: a name of word characters in braces. */
const PLACEHOLDER = /\{(\w+)\}/g;

/** Fills every `{name}` run whose name `params` holds; other runs stay as they are. */
export function fillPlaceholders(text: string, params?: TextParams): string {
  if (!params) return text;
  return text.replace(PLACEHOLDER, (run, name: string) => (Object.hasOwn(params, name) ? String(params[name]) : run));
}

/** The text of `key` with its placeholders filled; the key itself when the table lacks it. */
export function uiText(key: string, params?: TextParams): string {
  return fillPlaceholders(table.get(key) ?? key, params);
}
