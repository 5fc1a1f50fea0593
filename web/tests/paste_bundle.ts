// What the paste's browser tests run in a page of their own: the conversions of clipboard content,
// without the editor around them.
export { clipboardHtmlToMarkdown, clipboardHtmlToText } from "../src/paste/inert_html";
export { tableToPaste } from "../src/paste/table_paste";
