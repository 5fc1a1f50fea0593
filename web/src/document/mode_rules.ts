// Which view mode, spell mode and colouring a document gets, from what the host said and the
// file's type. Pure: the view and its tests share these rules.
import { VIEW_MODES, type ViewMode } from "../state/tabs_state";

/** The largest text (in UTF-16 units) that table mode takes; a larger one shows as plain text. */
export const TABLE_MODE_LIMIT = 350_000;

export const MARKDOWN_TYPES: ReadonlySet<string> = new Set(["md", "markdown", "mdown", "mkd", "mkdn", "mdx"]);
export const TEXT_TYPES: ReadonlySet<string> = new Set(["txt", "text"]);
export const TABLE_TYPES: ReadonlySet<string> = new Set(["csv", "tsv"]);

/** The names in CodeMirror's language list that colour these types in plain mode. */
export const SYNTAX_LANGUAGES: Readonly<Record<string, string>> = {
  json: "JSON",
  jsonc: "JSON",
  yaml: "YAML",
  yml: "YAML",
  toml: "TOML",
  ini: "Properties files",
  xml: "XML",
};

export type SpellMode = "off" | "prose" | "words";

export interface ModeInfo {
  readonly mode: ViewMode;
  readonly fileType: string | null;
  readonly tooLarge: boolean;
}

/** The lower-cased extension of the path's last component; none for a leading dot alone. */
export function fileTypeOf(path: string | null | undefined): string | null {
  if (typeof path !== "string") return null;
  const name = path.split(/[/\\]/).pop() ?? "";
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : null;
}

export function isMarkdownType(type: string | null): boolean {
  return type !== null && MARKDOWN_TYPES.has(type);
}

export function defaultModeFor(type: string | null): ViewMode {
  if (type === null || MARKDOWN_TYPES.has(type)) return "markdown";
  return TABLE_TYPES.has(type) ? "table" : "plain";
}

export function spellModeFor(mode: ViewMode, type: string | null): SpellMode {
  if (mode === "table") return "off";
  if (type !== null && !MARKDOWN_TYPES.has(type) && !TEXT_TYPES.has(type)) return "off";
  return mode === "markdown" ? "prose" : "words";
}

/**
 * The mode of a document from what the host sent (`mode`, `fileType`, `tooLarge` of an `open`
 * or `mode` message) and its path, for a text of `textLength` units.
 */
export function resolveMode(
  source: Readonly<Record<string, unknown>>,
  path: string | null,
  textLength: number,
): ModeInfo {
  const given = source["fileType"];
  const fileType = Object.hasOwn(source, "fileType")
    ? typeof given === "string"
      ? given
      : null
    : fileTypeOf(path);
  const word = source["mode"];
  const mode = (VIEW_MODES as readonly unknown[]).includes(word) ? (word as ViewMode) : defaultModeFor(fileType);
  if (mode === "table" && textLength > TABLE_MODE_LIMIT) return { mode: "plain", fileType, tooLarge: true };
  return { mode, fileType, tooLarge: source["tooLarge"] === true };
}

/** Plain text of a data format shows in the monospace font. */
export function usesCodeFont(info: ModeInfo): boolean {
  const type = info.fileType;
  return info.mode === "plain" && type !== null && !MARKDOWN_TYPES.has(type) && !TEXT_TYPES.has(type);
}

/** The language-list name that colours `info`'s text, or null for none. */
export function syntaxLanguageName(info: ModeInfo): string | null {
  if (info.mode !== "plain" || info.fileType === null) return null;
  return Object.hasOwn(SYNTAX_LANGUAGES, info.fileType) ? SYNTAX_LANGUAGES[info.fileType]! : null;
}

export function sameMode(a: ModeInfo, b: ModeInfo): boolean {
  return a.mode === b.mode && a.fileType === b.fileType && a.tooLarge === b.tooLarge;
}
