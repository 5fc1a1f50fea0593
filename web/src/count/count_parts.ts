// The count bar and the line-number gutter in every view, as the global options switch them.
import type { DocumentView } from "../document/document_view";
import type { ViewParts } from "../document/view_parts";
import { countBar, type RowReader } from "./counter";
import { lineNumberGutter } from "./line_numbers";

/** The cell texts of a table-mode view's text, in its dialect of the moment. */
function tableRows(view: DocumentView): RowReader {
  return (text) => {
    const dialect = view.dialect;
    const table = dialect?.parse(text);
    if (!dialect || !table) return [];
    return table.rows.map((row) => row.cells.map((cell) => dialect.unescape(cell.raw)));
  };
}

export function installCounts(parts: ViewParts): void {
  parts.lineNumbers = () => lineNumberGutter();
  parts.countBar = (view) => {
    const mode = view.mode.mode;
    return countBar(mode, mode === "table" ? tableRows(view) : null);
  };
}
