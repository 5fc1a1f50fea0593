// The shape that every table dialect fills: a table's source is parsed into rows and cells with
// their exact source offsets, a cell's source text (its raw) maps to and from the text the user
// sees, and every edit is planned as a small text change of the source, so the document stays
// text and nothing outside the edited cell moves.

export type Alignment = "left" | "center" | "right";

export interface TableCell {
  /** The cell's source text, trimmed (pipe tables) or exact (CSV, quotes included). */
  readonly raw: string;
  /** The raw's range in the source. */
  readonly from: number;
  readonly to: number;
  /** Where the cell's segment begins: just after the separator before it. */
  readonly slot: number;
}

export interface TableRow {
  readonly cells: readonly TableCell[];
  /** The range of the row's line (pipe tables) or of its cells (CSV) in the source. */
  readonly from: number;
  readonly to: number;
  /** The line ends with a pipe; CSV rows are always closed. */
  readonly closed: boolean;
}

export interface ParsedTable {
  /** Every row but a pipe table's delimiter row; the first is the header. */
  readonly rows: readonly TableRow[];
  /** One per delimiter cell; none for CSV. */
  readonly aligns: readonly (Alignment | null)[];
  /** The most cells of any row (and of the delimiter row), at least 1. */
  readonly columns: number;
  /** The leading spaces and tabs of the first line. */
  readonly indent: string;
}

/** Rows × columns of raw texts, and one alignment per column: what structural edits work on. */
export interface Grid {
  readonly cells: readonly (readonly string[])[];
  readonly aligns: readonly (Alignment | null)[];
}

export interface TextChange {
  readonly from: number;
  readonly to: number;
  readonly insert: string;
}

/** A planned cell write: the change (none when nothing changes) and the cell's range after it. */
export interface WritePlan {
  readonly change: TextChange | null;
  readonly from: number;
  readonly to: number;
}

export interface TableDialect {
  readonly kind: "gfm" | "csv";
  parse(source: string): ParsedTable | null;
  /** The parse of `source` built from `previous`, the parse of `oldSource`; equal to `parse(source)`. */
  reparse?(previous: ParsedTable, oldSource: string, source: string): ParsedTable | null;
  /** The text the user sees for a raw. */
  unescape(raw: string): string;
  /** The raw for a text the user typed; `oldRaw` is the cell's raw before. */
  escape(text: string, oldRaw?: string): string;
  /** The raw offset of a shown offset. */
  rawOffset(raw: string, offset: number): number;
  /** The shown offset of a raw offset. */
  displayOffset(raw: string, offset: number): number;
  /** Writes `raw` over the cell at from–to of the source. */
  planCellWrite(source: string, from: number, to: number, raw: string): WritePlan;
  /** Writes `raw` into a cell that the row does not have yet, at the row's end. */
  planAppendCell(row: TableRow, rowEnd: number, column: number, raw: string): WritePlan;
  /** The source of a whole grid. */
  serialize(grid: Grid, indent: string): string;
}

/** Strings are compared in blocks first: one comparison of a block runs natively. */
const BLOCK = 1024;

/** How many characters `a` and `b` share at their start, up to `limit`. */
export function commonPrefix(a: string, b: string, limit = Math.min(a.length, b.length)): number {
  let at = 0;
  while (at + BLOCK <= limit && a.slice(at, at + BLOCK) === b.slice(at, at + BLOCK)) at += BLOCK;
  while (at < limit && a.charCodeAt(at) === b.charCodeAt(at)) at++;
  return at;
}

/** The change that turns `before` into `after` by replacing only their differing middle, shifted by `offset`. */
export function textChange(before: string, after: string, offset: number): TextChange | null {
  if (before === after) return null;
  const limit = Math.min(before.length, after.length);
  let prefix = 0;
  while (prefix < limit && before.charCodeAt(prefix) === after.charCodeAt(prefix)) prefix++;
  let suffix = 0;
  while (
    suffix < limit - prefix &&
    before.charCodeAt(before.length - 1 - suffix) === after.charCodeAt(after.length - 1 - suffix)
  ) {
    suffix++;
  }
  return {
    from: offset + prefix,
    to: offset + before.length - suffix,
    insert: after.slice(prefix, after.length - suffix),
  };
}

/** Whether a character is a space or a tab: the only blanks a table line trims. */
export function isBlank(char: string | undefined): boolean {
  return char === " " || char === "\t";
}

/** The text without its leading and trailing spaces and tabs. */
export function trimBlanks(text: string): string {
  let start = 0;
  let end = text.length;
  while (start < end && isBlank(text[start])) start++;
  while (end > start && isBlank(text[end - 1])) end--;
  return text.slice(start, end);
}
