// Unit tests' stand-in for the page's inert DOMParser: parse5 parses HTML as a document, as the
// browser does, and its body is read into the node shape the paste works on.
import { parse } from "parse5";
import type { DefaultTreeAdapterMap } from "parse5";
import type { FragmentNode } from "../src/markdown/allowed_html";

type Parse5Node = DefaultTreeAdapterMap["childNode"] | DefaultTreeAdapterMap["element"];
type ElementNode = FragmentNode & { kind: "element" };

function fromParse5(node: Parse5Node): FragmentNode {
  if (node.nodeName === "#text") return { kind: "text", text: (node as DefaultTreeAdapterMap["textNode"]).value };
  if (node.nodeName === "#comment") return { kind: "comment" };
  if (!("tagName" in node)) return { kind: "other" };
  const element = node as DefaultTreeAdapterMap["element"];
  return {
    kind: "element",
    tag: element.tagName.toLowerCase(),
    attribute: (name) => element.attrs.find((attr) => attr.name === name)?.value ?? null,
    children: element.tagName === "template" ? [] : element.childNodes.map(fromParse5),
  };
}

/** The body of `html` parsed as a document. */
export function parseBodyForTests(html: string): ElementNode {
  const document = parse(html);
  const root = document.childNodes.find((node) => node.nodeName === "html") as DefaultTreeAdapterMap["element"];
  const body = root.childNodes.find((node) => node.nodeName === "body") as DefaultTreeAdapterMap["element"];
  return fromParse5(body) as ElementNode;
}
