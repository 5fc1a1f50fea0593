// Raw HTML parsed as the page's inert fragment: a template element's content, in which nothing
// loads or runs, read into the allowed model's node shape.
import type { FragmentNode } from "./allowed_html";

function fromDom(node: Node): FragmentNode {
  if (node.nodeType === Node.TEXT_NODE) return { kind: "text", text: node.nodeValue ?? "" };
  if (node.nodeType === Node.COMMENT_NODE) return { kind: "comment" };
  if (node.nodeType !== Node.ELEMENT_NODE) return { kind: "other" };
  const element = node as Element;
  return {
    kind: "element",
    tag: element.localName.toLowerCase(),
    attribute: (name) => element.getAttribute(name),
    // A nested template keeps its content apart; it is no allowed element anyway.
    children: Array.from(element.childNodes, fromDom),
  };
}

/** Parses HTML in an inert template and gives its nodes. */
export function parseHtmlFragment(html: string): FragmentNode[] {
  const template = document.createElement("template");
  template.innerHTML = html;
  return Array.from(template.content.childNodes, fromDom);
}
