// Pipe tables as Markdown writes them: rows split at unescaped pipes, cells trimmed, "\|" for a
// pipe inside a cell, a delimiter row that gives each column's alignment, and tables written back
// aligned by display width.
import { delimiterCell, displayWidth, padCell } from "./display_width";
import {
  isBlank,
  textChange,
  trimBlanks,
  type Alignment,
  type Grid,
  type ParsedTable,
  type TableCell,
  type TableDialect,
  type TableRow,
  type WritePlan,
} from "./table_dialect";

/** The narrowest column a written table gets: the delimiter row needs three characters. */
const MIN_COLUMN_WIDTH = 3;

/** Whether the backslashes that end `text` before `end` are an odd run: then the next character is escaped. */
function escapedAt(text: string, end: number, start: number): boolean {
  let count = 0;
  for (let i = end - 1; i >= start && text[i] === "\\"; i--) count++;
  return count % 2 === 1;
}

function isBlankRange(source: string, from: number, to: number): boolean {
  for (let i = from; i < to; i++) if (!isBlank(source[i])) return false;
  return true;
}

/** One table line from `lineFrom` to `lineTo` of the source, cut into cells. */
export function splitRow(source: string, lineFrom: number, lineTo: number): TableRow {
  let start = lineFrom;
  while (start < lineTo && isBlank(source[start])) start++;
  const segments: [number, number][] = [];
  let segmentStart = start;
  for (let i = start; i < lineTo; i++) {
    const char = source[i];
    if (char === "\\") {
      i++;
    } else if (char === "|") {
      segments.push([segmentStart, i]);
      segmentStart = i + 1;
    }
  }
  const separators = segments.length;
  segments.push([segmentStart, lineTo]);
  let closed = false;
  if (separators > 0) {
    const first = segments[0]!;
    if (isBlankRange(source, first[0], first[1])) segments.shift();
    const last = segments.at(-1);
    if (last && isBlankRange(source, last[0], last[1])) {
      segments.pop();
      closed = true;
    }
  }
  const cells = segments.map(([from, to]): TableCell => {
    let cellFrom = from;
    let cellTo = to;
    while (cellFrom < cellTo && isBlank(source[cellFrom])) cellFrom++;
    while (cellTo > cellFrom && isBlank(source[cellTo - 1])) cellTo--;
    // An escaped space at the end belongs to the cell.
    if (cellTo < to && cellTo > cellFrom && escapedAt(source, cellTo, cellFrom)) cellTo++;
    if (cellFrom === cellTo) {
      // Just after the space that usually follows the pipe.
      const at = to > from ? from + 1 : from;
      return { raw: "", from: at, to: at, slot: from };
    }
    return { raw: source.slice(cellFrom, cellTo), from: cellFrom, to: cellTo, slot: from };
  });
  return { cells, from: lineFrom, to: lineTo, closed };
}

/** The alignment a delimiter cell (trimmed) gives its column. */
export function alignmentOf(cell: string): Alignment | null {
  const starts = cell.startsWith(":");
  const ends = cell.endsWith(":");
  if (cell.length > 1 && starts && ends) return "center";
  if (cell.length > 1 && ends) return "right";
  if (starts) return "left";
  return null;
}

function parse(source: string): ParsedTable | null {
  const lines: [number, number][] = [];
  let lineFrom = 0;
  for (;;) {
    const end = source.indexOf("\n", lineFrom);
    if (end < 0) break;
    lines.push([lineFrom, end]);
    lineFrom = end + 1;
  }
  lines.push([lineFrom, source.length]);
  if (lines.length < 2) return null;
  const delimiter = splitRow(source, ...lines[1]!);
  const aligns = delimiter.cells.map((cell) => alignmentOf(cell.raw));
  const rows = lines.filter((_, index) => index !== 1).map(([from, to]) => splitRow(source, from, to));
  let columns = Math.max(1, aligns.length);
  for (const row of rows) columns = Math.max(columns, row.cells.length);
  const first = lines[0]!;
  let indentEnd = first[0];
  while (indentEnd < first[1] && isBlank(source[indentEnd])) indentEnd++;
  return { rows, aligns, columns, indent: source.slice(first[0], indentEnd) };
}

function unescape(raw: string): string {
  return raw.replaceAll("\\|", "|");
}

function escape(text: string): string {
  // A pipe after an even run of backslashes (none included) would end the cell.
  return text.replace(/\r?\n/g, " ").replace(/(\\*)\|/g, (match, slashes: string) =>
    slashes.length % 2 === 0 ? `${slashes}\\|` : match,
  );
}

/** Whether the raw's character at `index` is a backslash that only escapes the pipe after it. */
function hiddenAt(raw: string, index: number): boolean {
  return raw[index] === "\\" && raw[index + 1] === "|";
}

function rawOffset(raw: string, offset: number): number {
  let shown = 0;
  for (let index = 0; index < raw.length; index++) {
    if (shown >= offset) return index;
    if (!hiddenAt(raw, index)) shown++;
  }
  return raw.length;
}

function displayOffset(raw: string, offset: number): number {
  const end = Math.min(Math.max(offset, 0), raw.length);
  let shown = 0;
  for (let index = 0; index < end; index++) if (!hiddenAt(raw, index)) shown++;
  return shown;
}

function planCellWrite(source: string, from: number, to: number, raw: string): WritePlan {
  const before = source[from - 1] === "|";
  const after = source[to] === "|";
  if (raw !== "" && (before || after)) {
    const start = from + (before ? 1 : 0);
    const insert = (before ? " " : "") + raw + (after ? " " : "");
    return { change: { from, to, insert }, from: start, to: start + raw.length };
  }
  return { change: textChange(source.slice(from, to), raw, from), from, to: from + raw.length };
}

function planAppendCell(row: TableRow, rowEnd: number, column: number, raw: string): WritePlan {
  const opening = row.closed ? "" : " |";
  const empties = "  |".repeat(Math.max(0, column - row.cells.length));
  const start = rowEnd + opening.length + empties.length + 1;
  return {
    change: { from: rowEnd, to: rowEnd, insert: `${opening}${empties} ${raw} |` },
    from: start,
    to: start + raw.length,
  };
}

function serialize(grid: Grid, indent: string): string {
  let columns = Math.max(1, grid.aligns.length);
  for (const row of grid.cells) columns = Math.max(columns, row.length);
  const cells = grid.cells.map((row) => Array.from({ length: columns }, (_, col) => trimBlanks(row[col] ?? "")));
  const widths = new Array<number>(columns).fill(MIN_COLUMN_WIDTH);
  for (const row of cells) row.forEach((text, col) => (widths[col] = Math.max(widths[col]!, displayWidth(text))));
  const line = (texts: readonly string[]) => `${indent}| ${texts.join(" | ")} |`;
  const lines = cells.map((row) => line(row.map((text, col) => padCell(text, widths[col]!, grid.aligns[col] ?? null))));
  if (lines.length > 0) {
    lines.splice(1, 0, line(widths.map((width, col) => delimiterCell(width, grid.aligns[col] ?? null))));
  }
  return lines.join("\n");
}

/** Markdown's pipe tables. */
export const GfmDialect: TableDialect = Object.freeze({
  kind: "gfm",
  parse,
  unescape,
  escape,
  rawOffset,
  displayOffset,
  planCellWrite,
  planAppendCell,
  serialize,
});
