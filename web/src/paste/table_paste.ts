// Which clipboard content pastes into a Markdown document as a table.
import {
  clipboardFitsTable,
  tabularClipboardData,
  type ClipboardGrid,
  type HtmlTableReader,
} from "../tables/clipboard_tables";
import { readHtmlTables } from "../tables/html_tables";

/** The HTML table reader for one paste: the clipboard's HTML is parsed once. */
function onceReader(): HtmlTableReader {
  let last: { html: string; tables: ReturnType<HtmlTableReader> } | null = null;
  return (html) => {
    if (last?.html !== html) last = { html, tables: readHtmlTables(html) };
    return last.tables;
  };
}

/** The clipboard's table when it pastes as one: 2 rows or more, 2 cells or more in the first, nothing lost. */
export function tableToPaste(text: string, html: string | null): ClipboardGrid | null {
  const read = onceReader();
  const grid = tabularClipboardData(text, html, read);
  if (!grid || grid.length < 2 || !clipboardFitsTable(text, html, read)) return null;
  // Rows from text are even; an HTML table's first row may hold fewer cells than the grid is wide.
  const fromText = tabularClipboardData(text, null, read) !== null;
  const firstCells = fromText ? grid[0]!.length : (read(html ?? "").firstTable?.[0]?.length ?? 0);
  return firstCells >= 2 ? grid : null;
}
