// Tabular data on the clipboard: tab-separated text as spreadsheets copy it, comma-separated text
// when it is clearly a table and not prose, or the first table of the clipboard's HTML. Reading
// the HTML needs the DOM, so it comes in as a reader (`readHtmlTables` in html_tables.ts).
import { parseToTexts } from "./csv_dialect";
import { GfmDialect } from "./gfm_dialect";

/** Rows of plain cell texts, all of one length. */
export type ClipboardGrid = string[][];

/** What the clipboard's HTML holds of tables. */
export interface HtmlTables {
  /** The first table's rows of cell texts, as they stand (not padded); none without a table. */
  readonly firstTable: string[][] | null;
  /** The HTML shows text outside its tables. */
  readonly textOutsideTables: boolean;
}

export type HtmlTableReader = (html: string) => HtmlTables;

/** Line breaks as line feeds, without one final line break. */
function normalizedText(text: string): string {
  const normalized = text.replace(/\r\n?/g, "\n");
  return normalized.endsWith("\n") ? normalized.slice(0, -1) : normalized;
}

function padRows(rows: string[][]): ClipboardGrid {
  let width = 0;
  for (const row of rows) width = Math.max(width, row.length);
  return rows.map((row) => [...row, ...new Array<string>(width - row.length).fill("")]);
}

/** Comma-separated text that is a table: at least 2 × 2, even rows, and no cell after a ", " (prose). */
function commaTable(text: string): ClipboardGrid | null {
  const rows = parseToTexts(text, ",");
  const width = rows[0]?.length ?? 0;
  if (rows.length < 2 || width < 2) return null;
  if (rows.some((row) => row.length !== width || row.slice(1).some((cell) => cell.startsWith(" ")))) return null;
  return rows;
}

function gridOf(text: string, html: string | null, readHtml: HtmlTableReader): ClipboardGrid | null {
  const plain = normalizedText(text);
  if (plain.includes("\t")) return padRows(parseToTexts(plain, "\t"));
  const commas = plain.includes("\n") && plain.includes(",") ? commaTable(plain) : null;
  if (commas) return commas;
  const table = html === null ? null : readHtml(html).firstTable;
  return table && padRows(table);
}

/** The clipboard's data as a grid, or none when it holds no table of at least two cells. */
export function tabularClipboardData(
  text: string,
  html: string | null,
  readHtml: HtmlTableReader,
): ClipboardGrid | null {
  const grid = gridOf(text, html, readHtml);
  if (!grid || grid.length * (grid[0]?.length ?? 0) < 2) return null;
  return grid;
}

/** Whether pasting the clipboard as a table loses nothing: even tab rows with content, or HTML that is only tables. */
export function clipboardFitsTable(text: string, html: string | null, readHtml: HtmlTableReader): boolean {
  const plain = normalizedText(text);
  if (plain.includes("\t")) {
    const rows = parseToTexts(plain, "\t");
    if (rows.some((row) => row.length !== rows[0]!.length)) return false;
    if (rows.every((row) => (row[0] ?? "") === "")) return false;
  }
  if (html !== null) {
    const tables = readHtml(html);
    if (tables.firstTable !== null && tables.textOutsideTables) return false;
  }
  return true;
}

/** A grid as a Markdown table whose first row is the header: line breaks as "<br>", pipes escaped. */
export function gridToPipeTable(grid: ClipboardGrid): string {
  const cells = grid.map((row) => row.map((cell) => GfmDialect.escape(cell.replace(/\r\n|[\r\n]/g, "<br>"))));
  return GfmDialect.serialize({ cells, aligns: [] }, "");
}
