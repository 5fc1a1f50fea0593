// Heading anchors: the slug of each heading's plain text, numbered when repeated, so that a link
// to "#" and a slug finds its heading in the same document.
import type { SyntaxNode } from "@lezer/common";
import { decodeHTMLStrict } from "entities";
import { standaloneParser } from "./dialect";

/** Nodes whose text is no part of a heading's plain text. */
const DROPPED = new Set(["LinkTitle", "LinkLabel", "HTMLTag", "Comment", "ProcessingInstruction"]);

/** The plain text of `node` between `from` and `to`. */
function plainOf(source: string, node: SyntaxNode, from = node.from, to = node.to): string {
  let out = "";
  let pos = from;
  for (let child = node.firstChild; child; child = child.nextSibling) {
    if (child.to <= from || child.from >= to) continue;
    out += source.slice(pos, child.from);
    pos = child.to;
    const name = child.name;
    if (name.endsWith("Mark") || DROPPED.has(name)) continue;
    if (name === "Escape") out += source.slice(child.from + 1, child.to);
    else if (name === "Entity") out += decodeHTMLStrict(source.slice(child.from, child.to));
    else if (name === "Link" || name === "Image") out += labelOf(source, child);
    else out += plainOf(source, child);
  }
  return out + source.slice(pos, to);
}

/** A link's or image's label: what lies between its first two marks. */
function labelOf(source: string, link: SyntaxNode): string {
  const open = link.getChild("LinkMark");
  const close = open?.nextSibling ? link.getChildren("LinkMark")[1] : null;
  if (!open || !close) return "";
  return plainOf(source, link, open.to, close.from);
}

/** The plain text of a heading's text (the text after its "#" marks). */
export function headingPlainText(text: string): string {
  const source = `# ${text.replace(/\n/g, " ")}`;
  const tree = standaloneParser.parse(source);
  const heading = tree.topNode.firstChild;
  if (!heading) return "";
  return plainOf(source, heading).trim();
}

/** Letters, marks, numbers, "_", space and "-" stay; every space becomes "-". */
const NOT_SLUG = /[^\p{L}\p{M}\p{N}_ -]/gu;

export function slugOf(plain: string): string {
  return plain.toLowerCase().replace(NOT_SLUG, "").replace(/ /g, "-");
}

/** The anchors of headings in document order: a repeated slug gets "-" and the first free number. */
export function headingAnchors(texts: readonly string[]): string[] {
  const used = new Set<string>();
  return texts.map((text) => {
    const slug = slugOf(headingPlainText(text));
    let anchor = slug;
    for (let n = 1; used.has(anchor); n++) anchor = `${slug}-${n}`;
    used.add(anchor);
    return anchor;
  });
}

/** The index of the first heading whose anchor is the one asked for, or -1. */
export function findAnchor(texts: readonly string[], anchor: string): number {
  return headingAnchors(texts).indexOf(anchor);
}
