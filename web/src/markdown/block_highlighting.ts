// Syntax highlighting of Markdown, block by block. CodeMirror's own highlighter walks the tree
// from its root for every visible range, going through all the blocks before the range one by
// one: in a long document that is every block above the screen, again after each keystroke. A
// Markdown document is a flat run of blocks, so this one finds the first block on screen through
// the tree's balanced nodes and highlights only the blocks on screen, each as the tree it is; the
// styles come out as CodeMirror's would (no block of the dialect takes a style from above it).
import { HighlightStyle, syntaxTree } from "@codemirror/language";
import { Facet, Prec, RangeSetBuilder, type Extension } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin, type DecorationSet, type ViewUpdate } from "@codemirror/view";
import type { SyntaxNode, Tree } from "@lezer/common";
import { highlightTree, type Highlighter } from "@lezer/highlight";

/** The highlighters in force, in the order given. */
const blockHighlighters = Facet.define<Highlighter>();

/** The styled spans of the blocks in `ranges`, in order, as highlighting the whole tree gives them. */
export function highlightBlocks(
  whole: Tree,
  highlighters: readonly Highlighter[],
  ranges: readonly { from: number; to: number }[],
  put: (from: number, to: number, style: string) => void,
): void {
  const top = whole.topNode;
  // As from the root: a highlighter scoped to another language stays out.
  const own = highlighters.filter((highlighter) => !highlighter.scope || highlighter.scope(whole.type));
  for (const { from, to } of ranges) {
    for (let node: SyntaxNode | null = top.childAfter(from); node && node.from < to; node = node.nextSibling) {
      const tree = node.tree ?? node.toTree();
      const at = node.from;
      highlightTree(tree, own, (start, end, style) => put(start + at, end + at, style), Math.max(0, from - at), Math.min(tree.length, to - at));
    }
  }
}

class BlockHighlighter {
  decorations: DecorationSet;
  private tree: Tree;
  private decoratedTo: number;
  private readonly marks: Record<string, Decoration> = Object.create(null);

  constructor(view: EditorView) {
    this.tree = syntaxTree(view.state);
    this.decorations = this.build(view, view.state.facet(blockHighlighters));
    this.decoratedTo = view.viewport.to;
  }

  update(update: ViewUpdate): void {
    const tree = syntaxTree(update.state);
    const highlighters = update.state.facet(blockHighlighters);
    const styleChange = highlighters !== update.startState.facet(blockHighlighters);
    const viewport = update.view.viewport;
    const decoratedTo = update.changes.mapPos(this.decoratedTo, 1);
    // As CodeMirror's: while the tree stops short of the screen, the marks move with the edit.
    if (tree.length < viewport.to && !styleChange && tree.type === this.tree.type && decoratedTo >= viewport.to) {
      this.decorations = this.decorations.map(update.changes);
      this.decoratedTo = decoratedTo;
    } else if (tree !== this.tree || update.viewportChanged || styleChange) {
      this.tree = tree;
      this.decorations = this.build(update.view, highlighters);
      this.decoratedTo = viewport.to;
    }
  }

  private build(view: EditorView, highlighters: readonly Highlighter[]): DecorationSet {
    if (highlighters.length === 0 || this.tree.length === 0) return Decoration.none;
    const builder = new RangeSetBuilder<Decoration>();
    highlightBlocks(this.tree, highlighters, view.visibleRanges, (from, to, style) => {
      builder.add(from, to, this.marks[style] ?? (this.marks[style] = Decoration.mark({ class: style })));
    });
    return builder.finish();
  }
}

// Above other decorations, as CodeMirror's highlighter is, so the marks nest as they did.
const blockHighlighter = Prec.high(ViewPlugin.fromClass(BlockHighlighter, { decorations: (plugin) => plugin.decorations }));

/** Highlights Markdown with `highlighter` (a style's CSS comes with it). */
export function blockHighlighting(highlighter: Highlighter): Extension {
  const extensions: Extension[] = [blockHighlighter, blockHighlighters.of(highlighter)];
  if (highlighter instanceof HighlightStyle && highlighter.module) extensions.push(EditorView.styleModule.of(highlighter.module));
  return extensions;
}
