// A Markdown document's headings, as agents read them and as a heading is looked up by its text.
import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import type { EditorState } from "@codemirror/state";
import type { SyntaxNode } from "@lezer/common";

export interface HeadingEntry {
  readonly level: number;
  readonly text: string;
  /** The line the heading starts on, from 1. */
  readonly line: number;
}

/** How long the outline may parse the rest of the document; then the tree parsed so far serves. */
export const OUTLINE_PARSE_BUDGET_MS = 500;

/** The blocks that can hold headings; no other node is entered. */
const CONTAINERS = new Set(["Document", "Blockquote", "ListItem", "BulletList", "OrderedList"]);

function headingLevel(name: string): { level: number; atx: boolean } | null {
  const atx = /^ATXHeading([1-6])$/.exec(name);
  if (atx) return { level: Number(atx[1]), atx: true };
  const setext = /^SetextHeading([12])$/.exec(name);
  return setext ? { level: Number(setext[1]), atx: false } : null;
}

function headingText(source: string, atx: boolean): string {
  if (!atx) return source.split("\n", 1)[0]!.trim();
  const text = source.replace(/^[ \t]*#{1,6}(?=[ \t]|$)[ \t]*/, "");
  // A closing run of marks counts only after a space, or as the whole rest ("# #").
  return text.replace(/(^|[ \t]+)#+[ \t]*$/, "").trim();
}

/** The headings in document order; none in plain and table modes, which have no Markdown tree. */
export function outline(state: EditorState, markdown: boolean): HeadingEntry[] {
  if (!markdown) return [];
  const tree = ensureSyntaxTree(state, state.doc.length, OUTLINE_PARSE_BUDGET_MS) ?? syntaxTree(state);
  const headings: HeadingEntry[] = [];
  const walk = (node: SyntaxNode) => {
    for (let child = node.firstChild; child; child = child.nextSibling) {
      const kind = headingLevel(child.name);
      if (kind) {
        headings.push({
          level: kind.level,
          text: headingText(state.sliceDoc(child.from, child.to), kind.atx),
          line: state.doc.lineAt(child.from).number,
        });
      } else if (CONTAINERS.has(child.name)) {
        walk(child);
      }
    }
  };
  const top = tree.topNode;
  if (CONTAINERS.has(top.name)) walk(top);
  return headings;
}

/**
 * The heading a text names: the first whose text equals it, else the first equal to it ignoring
 * case, else the first containing it ignoring case. Leading "#" marks and the spaces after them
 * are not part of the name.
 */
export function findHeading(headings: readonly HeadingEntry[], name: string): HeadingEntry | null {
  const wanted = name.trim().replace(/^#+ */, "");
  const lower = wanted.toLowerCase();
  return (
    headings.find((heading) => heading.text === wanted) ??
    headings.find((heading) => heading.text.toLowerCase() === lower) ??
    headings.find((heading) => heading.text.toLowerCase().includes(lower)) ??
    null
  );
}
