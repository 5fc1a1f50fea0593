// An incremental Markdown parse takes the blocks of the previous tree that an edit left alone,
// but it takes a run of blocks as one piece only when the run is small beside the text before
// it: from the start of the document on it takes every block one by one. A keystroke near the
// end of a long document then goes through every block above it, in the parse and again in the
// walk that looks for code to parse in another language, and the new tree is balanced anew from
// all of them. Handing the parser each reusable stretch cut into pieces that double in length,
// each cut just before a block, lets it take whole runs: a piece is never long beside its start.
import { TreeFragment } from "@lezer/common";

/** The first piece from a stretch's start; each later one is at least as long as all before it. */
const FIRST_PIECE = 4096;

/**
 * The document position just before the first top-level block of `fragment`'s tree that
 * starts at or after `pos`; null when there is none inside the fragment.
 */
function cutBefore(fragment: TreeFragment, pos: number): number | null {
  const top = fragment.tree.topNode;
  let block = top.childAfter(pos + fragment.offset);
  if (block && block.from < pos + fragment.offset) block = block.nextSibling;
  if (!block) return null;
  // Just before the block's own first character, so the piece after it starts before its line:
  // the parser reuses a block only from a piece that starts before the block's line does.
  const cut = block.from - fragment.offset - 1;
  return cut < fragment.to - 1 ? cut : null;
}

/** The fragments cut into pieces that the parser takes in whole runs of blocks. */
export function reusablePieces(fragments: readonly TreeFragment[]): readonly TreeFragment[] {
  const pieces: TreeFragment[] = [];
  for (const fragment of fragments) {
    let from = fragment.from;
    for (;;) {
      const cut = cutBefore(fragment, Math.max(from + FIRST_PIECE, from * 2));
      if (cut === null || cut <= from) {
        pieces.push(new TreeFragment(from, fragment.to, fragment.tree, fragment.offset, from === fragment.from && fragment.openStart, fragment.openEnd));
        break;
      }
      pieces.push(new TreeFragment(from, cut, fragment.tree, fragment.offset, from === fragment.from && fragment.openStart, false));
      from = cut;
    }
  }
  return pieces;
}
