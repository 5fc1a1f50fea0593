// A parser that hands another one the fragments of the previous tree adapted first: the editor's
// Markdown reads front matter anew and takes the old tree in whole runs this way. It also tells
// the editor how far a parse has come while its Markdown block parse still runs.
import { Parser, type Input, type PartialParse, type Tree, type TreeFragment } from "@lezer/common";
import type { MarkdownConfig } from "@lezer/markdown";

export type FragmentAdapter = (input: Input, fragments: readonly TreeFragment[]) => readonly TreeFragment[];

/** The Markdown block parse of each input, for the position it has reached. */
const blockParses = new WeakMap<Input, PartialParse>();

/**
 * Notes the Markdown block parse of every parse; it has to wrap the block parse itself, inside
 * the nested-language wrapper of CodeMirror's Markdown support, which reports position 0 until
 * the block parse of everything it was asked for is done: an editor that takes the tree of an
 * unfinished parse (as it does on every edit) then stops the nested parse at the start, and the
 * next parse can reuse no nested tree at all, so it rarely finishes in its time either. The
 * position the editor sees follows the block parse instead, at most `TAKE_AHEAD` past the nested
 * trees it can reuse.
 */
export const blockParseProgress: MarkdownConfig = {
  wrap: (inner, input) => {
    blockParses.set(input, inner);
    return inner;
  },
};

/**
 * How far past the nested trees a parse can reuse its position may run ahead while the block
 * parse runs: an editor that takes the tree there finishes the nested parse up to it at once.
 */
export const TAKE_AHEAD = 16_384;

/** Where each stopped parse of this kind was stopped: its nested trees end there. */
const stopOf = new WeakMap<Tree, number>();

/**
 * A parse whose position follows the block parse (at most `TAKE_AHEAD` ahead) where the nested
 * parse reports none: the tree the editor takes there is whole up to that position all the same.
 */
class ProgressParse implements PartialParse {
  constructor(
    private readonly inner: PartialParse,
    private readonly block: PartialParse,
    /** Up to where the fragments hold nested trees this parse can reuse. */
    private readonly nestedTo: number,
  ) {}

  advance(): Tree | null {
    const tree = this.inner.advance();
    if (tree && this.inner.stoppedAt !== null) stopOf.set(tree, this.inner.stoppedAt);
    return tree;
  }

  get parsedPos(): number {
    const pos = this.inner.parsedPos;
    return pos > 0 ? pos : Math.min(this.block.parsedPos, this.nestedTo + TAKE_AHEAD);
  }

  stopAt(pos: number): void {
    this.inner.stopAt(pos);
  }

  get stoppedAt(): number | null {
    return this.inner.stoppedAt;
  }
}

/** Up to where the fragments hold a whole run of reusable nested trees from the start. */
function nestedReuseEnd(fragments: readonly TreeFragment[]): number {
  const first = fragments[0];
  if (!first || first.from > 0) return 0;
  const stop = stopOf.get(first.tree);
  return stop === undefined ? first.to : Math.min(first.to, stop - first.offset);
}

export class FragmentAdaptingParser extends Parser {
  constructor(
    private readonly inner: Parser,
    private readonly adapt: FragmentAdapter,
  ) {
    super();
  }

  override createParse(
    input: Input,
    fragments: readonly TreeFragment[],
    ranges: readonly { from: number; to: number }[],
  ): PartialParse {
    const parse = this.inner.createParse(input, this.adapt(input, fragments), ranges);
    const block = blockParses.get(input);
    // A tree taken at 0 does harm only where it replaces an old tree's nested trees: a parse
    // with nothing to reuse is left as it reports, and its taker does no nested work at once.
    if (!block || block === parse || fragments.length === 0) return parse;
    return new ProgressParse(parse, block, nestedReuseEnd(fragments));
  }
}
