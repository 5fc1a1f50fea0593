// The link under a document position, for a Ctrl- or Cmd-click: read from the Markdown syntax
// tree, innermost node first.
import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import type { EditorState } from "@codemirror/state";
import type { SyntaxNode } from "@lezer/common";
import { cleanDestination, linkTarget, type LinkTarget } from "../markdown/link_target";
import { parseWikiTarget } from "../markdown/wiki_target";

/** How long a click may make the parser work to reach the clicked place, in ms. */
const PARSE_BUDGET_MS = 50;

/** Nodes whose URL child is no bare web address of its own. */
const URL_HOLDERS = new Set(["Link", "Image", "Autolink"]);

function textOf(state: EditorState, node: SyntaxNode): string {
  return state.sliceDoc(node.from, node.to);
}

function wikiTargetOf(state: EditorState, node: SyntaxNode): LinkTarget | null {
  const marks = node.getChildren("WikilinkMark");
  if (marks.length < 2) return null;
  const wiki = parseWikiTarget(state.sliceDoc(marks[0]!.to, marks.at(-1)!.from));
  if (wiki.file !== "") return { kind: "wiki", target: wiki.target };
  return wiki.heading !== "" ? { kind: "heading", target: wiki.heading } : null;
}

/** What one node on the way up means, or null to look further up. */
function targetOfNode(state: EditorState, node: SyntaxNode): LinkTarget | null {
  switch (node.name) {
    case "Link": {
      const url = node.getChild("URL");
      return url ? linkTarget(textOf(state, url)) : null;
    }
    case "Wikilink":
    case "WikiEmbed":
      return wikiTargetOf(state, node);
    case "Autolink": {
      const url = node.getChild("URL");
      return url ? { kind: "url", target: cleanDestination(textOf(state, url)) } : null;
    }
    case "URL":
      if (node.parent && URL_HOLDERS.has(node.parent.name)) return null;
      return { kind: "url", target: cleanDestination(textOf(state, node)).replace(/^<|>$/g, "") };
    default:
      return null;
  }
}

function targetFrom(state: EditorState, start: SyntaxNode | null): LinkTarget | null {
  for (let node = start; node; node = node.parent) {
    const target = targetOfNode(state, node);
    if (target && target.target !== "") return target;
  }
  return null;
}

/** The target of the link at `pos`, looking right of it first, then left; null when none. */
export function linkAtPosition(state: EditorState, pos: number): LinkTarget | null {
  const tree = ensureSyntaxTree(state, Math.min(state.doc.length, pos + 1), PARSE_BUDGET_MS) ?? syntaxTree(state);
  return targetFrom(state, tree.resolveInner(pos, 1)) ?? targetFrom(state, tree.resolveInner(pos, -1));
}
