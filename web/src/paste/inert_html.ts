// Clipboard HTML comes from any program. It is parsed into a document of its own (DOMParser):
// such a document has no browsing context, so its scripts never run, its images and frames never
// load and their handlers never fire, and it is never attached to the page.
import type { FragmentNode } from "../markdown/allowed_html";
import { htmlToMarkdown } from "./html_to_markdown";
import { htmlToPlainText } from "./html_to_text";

function fromDom(node: Node): FragmentNode {
  if (node.nodeType === Node.TEXT_NODE || node.nodeType === Node.CDATA_SECTION_NODE) {
    return { kind: "text", text: node.nodeValue ?? "" };
  }
  if (node.nodeType === Node.COMMENT_NODE) return { kind: "comment" };
  if (node.nodeType !== Node.ELEMENT_NODE) return { kind: "other" };
  const element = node as Element;
  return {
    kind: "element",
    tag: element.localName.toLowerCase(),
    attribute: (name) => element.getAttribute(name),
    // A template's content is a fragment of its own, never its children: it stays unread.
    children: Array.from(element.childNodes, fromDom),
  };
}

/** The body of `html` parsed inertly, or null for none. */
export function parseClipboardHtml(html: string): (FragmentNode & { kind: "element" }) | null {
  const body = new DOMParser().parseFromString(html, "text/html").body;
  if (!body) return null;
  return fromDom(body) as FragmentNode & { kind: "element" };
}

/** Clipboard HTML as Markdown, or null when it holds no formatting. */
export function clipboardHtmlToMarkdown(html: string): string | null {
  return htmlToMarkdown(parseClipboardHtml(html));
}

/** Clipboard HTML as plain text. */
export function clipboardHtmlToText(html: string): string {
  return htmlToPlainText(parseClipboardHtml(html));
}
