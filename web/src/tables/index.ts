// Tables as grids over text: the pipe-table and CSV/TSV dialects, grid edits, selections and
// tabular clipboard data.
export * from "./table_dialect";
export * from "./display_width";
export { GfmDialect, alignmentOf, splitRow } from "./gfm_dialect";
export * from "./csv_dialect";
export * from "./table_grid";
export * from "./table_selection";
export * from "./clipboard_tables";
export { readHtmlTables } from "./html_tables";
