// Clipboard HTML as plain text, for "Paste as plain text" when the clipboard holds only HTML: the
// text a reader sees, with table cells apart by tabs and blocks on lines of their own.
import type { FragmentNode } from "../markdown/allowed_html";
import { isConvertedSpace } from "./html_to_markdown";

/** Elements whose content is never shown. */
const HIDDEN = new Set(["script", "style", "template", "noscript", "head", "title"]);
/** Elements followed by a line break. */
const LINE_ENDS = new Set([
  "p", "div", "li", "h1", "h2", "h3", "h4", "h5", "h6", "tr", "pre", "blockquote", "dt", "dd", "figcaption",
]);

/** Table parts whose white-space text shows nothing (the markup's indentation between cells). */
const TABLE_PARTS = new Set(["table", "thead", "tbody", "tfoot", "tr"]);

const isCell = (node: FragmentNode | undefined) => node?.kind === "element" && (node.tag === "td" || node.tag === "th");

function collect(node: FragmentNode, out: string[]): void {
  if (node.kind === "text") {
    out.push(node.text);
    return;
  }
  if (node.kind !== "element" || HIDDEN.has(node.tag)) return;
  if (node.tag === "br") {
    out.push("\n");
    return;
  }
  if (isConvertedSpace(node)) {
    // WebKit's no-break spaces for plain spaces beside an element.
    const spaces: string[] = [];
    for (const child of node.children) collect(child, spaces);
    out.push(spaces.join("").replace(/\u00a0/g, " "));
    return;
  }
  let previous: FragmentNode | undefined;
  for (const child of node.children) {
    if (child.kind === "text" && TABLE_PARTS.has(node.tag) && child.text.trim() === "") continue;
    if (isCell(child) && isCell(previous)) out.push("\t");
    collect(child, out);
    if (child.kind === "element") previous = child;
  }
  if (LINE_ENDS.has(node.tag)) out.push("\n");
}

/** The text of parsed clipboard HTML (its body, or the whole document). */
export function htmlToPlainText(root: FragmentNode | null): string {
  if (!root) return "";
  const out: string[] = [];
  collect(root, out);
  return out
    .join("")
    .replace(/\r\n?/g, "\n")
    .replace(/^[^\S\n]+$/gm, "")
    .replace(/\n{3,}/g, "\n\n")
    .trim();
}
