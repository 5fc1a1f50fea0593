// Unit tests' stand-in for the page's inert template: parse5 parses a fragment as a template
// element does, and its tree is read into the allowed model's node shape.
import { parseFragment } from "parse5";
import type { DefaultTreeAdapterMap } from "parse5";
import type { FragmentNode } from "../src/markdown/allowed_html";

type Parse5Node = DefaultTreeAdapterMap["childNode"];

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

/** Parses HTML as the page's template element does. */
export function parseFragmentForTests(html: string): FragmentNode[] {
  return parseFragment(html).childNodes.map(fromParse5);
}
