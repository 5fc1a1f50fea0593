// A Markdown table cell's static content: its inline Markdown through the page's safe conversion
// (raw HTML only through the allowed model, or as text when HTML is off), never the cell's text
// as markup.
import { parseHtmlFragment } from "../markdown/html_fragment";
import { markdownToHtml } from "../markdown/to_html";
import type { MediaResolver } from "../document/media_resolver";

export interface CellRenderOptions {
  /** Render the allowed raw HTML; else tags show as text. */
  readonly html: boolean;
  readonly media: MediaResolver | null;
}

/** The inline rendering of a cell's shown text, as nodes of an inert template. */
export function renderCellMarkdown(text: string, options: CellRenderOptions): DocumentFragment {
  const out = document.createDocumentFragment();
  if (text.trim() === "") return out;
  const source = options.html ? text : text.replace(/</g, "\\<");
  const template = document.createElement("template");
  template.innerHTML = markdownToHtml(source, { parseFragment: parseHtmlFragment });
  const nodes = [...template.content.childNodes].filter((node) => node.nodeType !== Node.TEXT_NODE || node.nodeValue?.trim());
  const only = nodes[0];
  // A cell is one line of inline content; anything the conversion made a block of shows as text.
  if (nodes.length !== 1 || !(only instanceof HTMLParagraphElement)) {
    out.append(document.createTextNode(text));
    return out;
  }
  for (const image of only.querySelectorAll("img")) {
    const written = image.getAttribute("src");
    const resolved = written !== null ? options.media?.resolve(written) : null;
    if (resolved) image.setAttribute("src", resolved);
  }
  out.append(...only.childNodes);
  return out;
}
