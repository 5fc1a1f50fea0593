// A parser that hands another one the fragments of the previous tree adapted first: the editor's
// Markdown reads front matter anew and takes the old tree in whole runs this way.
import { Parser, type Input, type PartialParse, type TreeFragment } from "@lezer/common";

export type FragmentAdapter = (input: Input, fragments: readonly TreeFragment[]) => readonly TreeFragment[];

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
    return this.inner.createParse(input, this.adapt(input, fragments), ranges);
  }
}
