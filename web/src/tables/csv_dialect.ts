// CSV and TSV: the delimiter guessed from the text, quoted fields with doubled quotes and line
// breaks inside, and cell writes that change nothing but the cell, so a data file comes back
// exactly as it was apart from what the user changed.
import {
  commonPrefix,
  textChange,
  type Grid,
  type ParsedTable,
  type TableCell,
  type TableDialect,
  type TableRow,
  type WritePlan,
} from "./table_dialect";

/** The delimiters the sniffer chooses from, in the order in which they win ties. */
export const DELIMITER_CANDIDATES = [",", ";", "\t", "|"] as const;
export type CsvDelimiter = (typeof DELIMITER_CANDIDATES)[number];

/** How many lines the sniffer reads. */
const SNIFF_LINES = 50;
const QUOTE = 34; // "
const LINE_FEED = 10;

export interface CsvDialectOf extends TableDialect {
  readonly kind: "csv";
  readonly delimiter: CsvDelimiter;
}

/**
 * The delimiter of a CSV or TSV text: tab for a `tsv` file; otherwise the candidate that the most
 * lines use equally often, outside quotes, within the first lines; "," when there is none.
 */
export function sniffDelimiter(text: string, fileType: string | null): CsvDelimiter {
  if (fileType === "tsv") return "\t";
  const lines: number[][] = [];
  let counts = [0, 0, 0, 0];
  let quoted = false;
  for (let i = 0; i < text.length && lines.length < SNIFF_LINES; i++) {
    const char = text[i];
    if (char === '"') {
      quoted = !quoted;
    } else if (!quoted) {
      if (char === "\n") {
        lines.push(counts);
        counts = [0, 0, 0, 0];
      } else {
        const candidate = DELIMITER_CANDIDATES.indexOf(char as CsvDelimiter);
        if (candidate >= 0) counts[candidate]!++;
      }
    }
  }
  if (lines.length < SNIFF_LINES && counts.some((count) => count > 0)) lines.push(counts);
  let best: CsvDelimiter = ",";
  let bestScore = 0;
  DELIMITER_CANDIDATES.forEach((candidate, index) => {
    const linesPerCount = new Map<number, number>();
    for (const line of lines) {
      const count = line[index]!;
      if (count > 0) linesPerCount.set(count, (linesPerCount.get(count) ?? 0) + 1);
    }
    const score = Math.max(0, ...linesPerCount.values());
    if (score > bestScore) {
      best = candidate;
      bestScore = score;
    }
  });
  return best;
}

/** Where a cell that starts at `from` ends: after its closing quote, at the next delimiter or line break. */
function cellEnd(text: string, from: number, delimiter: number): number {
  let at = from;
  if (text.charCodeAt(at) === QUOTE) {
    at++;
    for (;;) {
      const quote = text.indexOf('"', at);
      // An unterminated quote runs to the end of the text.
      if (quote < 0) return text.length;
      if (text.charCodeAt(quote + 1) === QUOTE) {
        at = quote + 2;
      } else {
        at = quote + 1;
        break;
      }
    }
  }
  for (; at < text.length; at++) {
    const code = text.charCodeAt(at);
    if (code === delimiter || code === LINE_FEED) break;
  }
  return at;
}

/**
 * Parses records from `at` (a record's start) into `rows`; stops at the end of the text or at the
 * first record start that `resume` takes (the rest is known). Returns where it stopped.
 */
function parseRows(text: string, separator: number, at: number, rows: TableRow[], resume: ((at: number) => boolean) | null): number {
  while (at < text.length) {
    if (resume?.(at)) return at;
    const cells: TableCell[] = [];
    const rowFrom = at;
    let end: number;
    for (;;) {
      end = cellEnd(text, at, separator);
      cells.push({ raw: text.slice(at, end), from: at, to: end, slot: at });
      if (text.charCodeAt(end) !== separator) break;
      at = end + 1;
    }
    rows.push({ cells, from: rowFrom, to: end, closed: true });
    at = end + 1;
  }
  return text.length;
}

function tableOf(rows: TableRow[]): ParsedTable {
  let columns = 1;
  for (const row of rows) if (row.cells.length > columns) columns = row.cells.length;
  return { rows, aligns: [], columns, indent: "" };
}

function parseWith(text: string, delimiter: CsvDelimiter): ParsedTable {
  const rows: TableRow[] = [];
  // An empty text is one row without cells; a final line break starts no row.
  if (text.length === 0) rows.push({ cells: [], from: 0, to: 0, closed: true });
  parseRows(text, delimiter.charCodeAt(0), 0, rows, null);
  return tableOf(rows);
}

/** The index of the last row that starts at or before `at` (rows are in source order). */
function rowBefore(rows: readonly TableRow[], at: number): number {
  let low = 0;
  let high = rows.length - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (rows[middle]!.from <= at) low = middle;
    else high = middle - 1;
  }
  return low;
}

function shiftRow(row: TableRow, by: number): TableRow {
  if (by === 0) return row;
  return {
    cells: row.cells.map((cell) => ({ raw: cell.raw, from: cell.from + by, to: cell.to + by, slot: cell.slot + by })),
    from: row.from + by,
    to: row.to + by,
    closed: row.closed,
  };
}

/** Strings are compared in blocks first: one comparison of a block runs natively. */
const BLOCK = 1024;

function commonSuffix(a: string, b: string, limit: number): number {
  let length = 0;
  while (length + BLOCK <= limit && a.slice(a.length - length - BLOCK, a.length - length) === b.slice(b.length - length - BLOCK, b.length - length)) {
    length += BLOCK;
  }
  while (length < limit && a.charCodeAt(a.length - 1 - length) === b.charCodeAt(b.length - 1 - length)) length++;
  return length;
}

/**
 * The parse of `source` from the parse of `oldSource`: records before the changed stretch are kept,
 * records from the one holding its start are parsed again until one starts where an old record
 * started behind the stretch (a record's start is a fresh state), and the rest are the old ones
 * moved by the change's length. A keystroke in a large file costs its record, not the file.
 */
function reparseWith(previous: ParsedTable, oldSource: string, source: string, delimiter: CsvDelimiter): ParsedTable {
  const old = previous.rows;
  if (oldSource.length === 0 || source.length === 0 || old.length === 0 || old[0]!.cells.length === 0) {
    return parseWith(source, delimiter);
  }
  const limit = Math.min(oldSource.length, source.length);
  const prefix = commonPrefix(oldSource, source, limit);
  if (prefix === oldSource.length && prefix === source.length) return previous;
  const suffix = commonSuffix(oldSource, source, limit - prefix);
  const delta = source.length - oldSource.length;
  const changedEnd = source.length - suffix;
  const first = rowBefore(old, prefix);
  const rows = old.slice(0, first);
  let resumeAt = -1;
  parseRows(source, delimiter.charCodeAt(0), old[first]!.from, rows, (at) => {
    if (at < changedEnd) return false;
    const index = rowBefore(old, at - delta);
    if (old[index]!.from !== at - delta) return false;
    resumeAt = index;
    return true;
  });
  let widest = 1;
  for (let index = first; index < rows.length; index++) widest = Math.max(widest, rows[index]!.cells.length);
  const replacedEnd = resumeAt < 0 ? old.length : resumeAt;
  let replacedWidest = 1;
  for (let index = first; index < replacedEnd; index++) replacedWidest = Math.max(replacedWidest, old[index]!.cells.length);
  for (let index = replacedEnd; index < old.length; index++) rows.push(shiftRow(old[index]!, delta));
  // The widest row stays known unless a replaced record was one of the widest and no new one is as wide.
  if (replacedWidest < previous.columns || widest >= previous.columns) {
    return { rows, aligns: [], columns: Math.max(previous.columns, widest), indent: "" };
  }
  return tableOf(rows);
}

/** Where a quoted raw's closing quote stands: its last character, or its end when it has none. */
function closingQuote(raw: string): number {
  return raw.length >= 2 && raw.endsWith('"') ? raw.length - 1 : raw.length;
}

function unescape(raw: string): string {
  if (!raw.startsWith('"')) return raw;
  return raw.slice(1, closingQuote(raw)).replaceAll('""', '"');
}

function rawOffset(raw: string, offset: number): number {
  if (!raw.startsWith('"')) return Math.min(Math.max(offset, 0), raw.length);
  const closing = closingQuote(raw);
  let shown = 0;
  for (let index = 1; index < closing; index += raw.startsWith('""', index) && index + 1 < closing ? 2 : 1) {
    if (shown >= offset) return index;
    shown++;
  }
  return closing;
}

function displayOffset(raw: string, offset: number): number {
  if (!raw.startsWith('"')) return Math.min(Math.max(offset, 0), raw.length);
  const closing = closingQuote(raw);
  const end = Math.min(offset, closing);
  let shown = 0;
  for (let index = 1; index < end; index += raw.startsWith('""', index) && index + 1 < closing ? 2 : 1) shown++;
  return shown;
}

function planCellWrite(source: string, from: number, to: number, raw: string): WritePlan {
  return { change: textChange(source.slice(from, to), raw, from), from, to: from + raw.length };
}

function makeDialect(delimiter: CsvDelimiter): CsvDialectOf {
  const needsQuotes = (text: string) =>
    text.includes(delimiter) || text.includes('"') || text.includes("\n") || text.includes("\r");
  return Object.freeze({
    kind: "csv",
    delimiter,
    parse: (text: string) => parseWith(text, delimiter),
    reparse: (previous: ParsedTable, oldSource: string, text: string) => reparseWith(previous, oldSource, text, delimiter),
    unescape,
    escape(text: string, oldRaw?: string): string {
      if (!needsQuotes(text) && !oldRaw?.startsWith('"')) return text;
      return `"${text.replaceAll('"', '""')}"`;
    },
    rawOffset,
    displayOffset,
    planCellWrite,
    planAppendCell(row: TableRow, rowEnd: number, column: number, raw: string): WritePlan {
      // A row without cells (the empty document) gets its first cell without a delimiter before it.
      const count = row.cells.length === 0 ? column : Math.max(1, column - row.cells.length + 1);
      const start = rowEnd + count;
      return {
        change: { from: rowEnd, to: rowEnd, insert: delimiter.repeat(count) + raw },
        from: start,
        to: start + raw.length,
      };
    },
    serialize(grid: Grid): string {
      let columns = 0;
      for (const row of grid.cells) columns = Math.max(columns, row.length);
      return grid.cells
        .map((row) => Array.from({ length: columns }, (_, col) => row[col] ?? "").join(delimiter))
        .join("\n");
    },
  });
}

const dialects = new Map<CsvDelimiter, CsvDialectOf>();

/** The dialect of one delimiter; the same object every time, so views can compare dialects. */
export function CsvDialect(delimiter: CsvDelimiter): CsvDialectOf {
  if (!DELIMITER_CANDIDATES.includes(delimiter)) {
    throw new RangeError(`CsvDialect: ${JSON.stringify(delimiter)} is not one of , ; tab |`);
  }
  let dialect = dialects.get(delimiter);
  if (!dialect) {
    dialect = makeDialect(delimiter);
    dialects.set(delimiter, dialect);
  }
  return dialect;
}

/** The rows of a text as the texts its cells show. */
export function parseToTexts(text: string, delimiter: CsvDelimiter): string[][] {
  return parseWith(text, delimiter).rows.map((row) => row.cells.map((cell) => unescape(cell.raw)));
}
