// What "Copy as rich text" puts on the clipboard: the Markdown converted to HTML (raw HTML only
// through the allowed model), and the Markdown itself as plain text.
import { parseHtmlFragment } from "./html_fragment";
import { markdownToHtml } from "./to_html";

export interface RichText {
  readonly html: string;
  readonly text: string;
}

/** The clipboard's HTML and plain text for a Markdown text. */
export function richTextOf(markdown: string): RichText {
  return { html: markdownToHtml(markdown, { parseFragment: parseHtmlFragment }), text: markdown };
}
