// CSV and TSV: the delimiter guessed from the text, quoted fields with doubled quotes and line
// breaks inside, and cell writes that change nothing but the cell, so a data file comes back
// exactly as it was apart from what the user changed.
import {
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

function parseWith(text: string, delimiter: CsvDelimiter): ParsedTable {
  const separator = delimiter.charCodeAt(0);
  const rows: TableRow[] = [];
  let columns = 1;
  let at = 0;
  // An empty text is one row without cells; a final line break starts no row.
  if (text.length === 0) rows.push({ cells: [], from: 0, to: 0, closed: true });
  while (at < text.length) {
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
    if (cells.length > columns) columns = cells.length;
    at = end + 1;
  }
  return { rows, aligns: [], columns, indent: "" };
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
