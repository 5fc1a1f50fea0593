// Pasting rich text and tables as Markdown, and clipboard HTML as plain text.
export { htmlToMarkdown } from "./html_to_markdown";
export { htmlToPlainText } from "./html_to_text";
export { clipboardHtmlToMarkdown, clipboardHtmlToText, parseClipboardHtml } from "./inert_html";
export { pasteHandler, pasteRichText, pasteTable, type PasteTarget } from "./paste_handler";
export { tableToPaste } from "./table_paste";
export { installPaste } from "./paste_parts";
