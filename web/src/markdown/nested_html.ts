// The HTML that CodeMirror's Markdown support parses inside every raw HTML tag, block and comment
// of a document. A document repeats its tags (every "</b>", every "<br>"), and the HTML parser's
// tree of a stretch of text depends on that text alone (its positions are relative to the
// stretch), so one tree serves every copy: the nested parse of a repeated tag costs a lookup.
import { Language, LanguageSupport } from "@codemirror/language";
import { Parser, type Input, type PartialParse, type Tree, type TreeFragment } from "@lezer/common";

/** Longest text whose tree is kept. */
export const MEMO_TEXT_LIMIT = 256;
/** The memo is emptied when it holds more trees than this. */
export const MEMO_SIZE_LIMIT = 4096;

/** A parse whose tree is known: it gives it at once, unless stopped inside the text. */
class KnownParse implements PartialParse {
  private real: PartialParse | null = null;
  stoppedAt: number | null = null;

  constructor(
    private readonly tree: Tree,
    private readonly to: number,
    private readonly startReal: () => PartialParse,
  ) {}

  get parsedPos(): number {
    return this.real ? this.real.parsedPos : this.to;
  }

  advance(): Tree | null {
    return this.real ? this.real.advance() : this.tree;
  }

  stopAt(pos: number): void {
    this.stoppedAt = pos;
    // A stopped parse gives a shorter tree than the known one: the real parse makes it.
    if (pos < this.to) (this.real ??= this.startReal()).stopAt(pos);
  }
}

/** A parse that keeps its tree for its text once it is done unstopped. */
class KeepingParse implements PartialParse {
  constructor(
    private readonly inner: PartialParse,
    private readonly keep: (tree: Tree) => void,
  ) {}

  get parsedPos(): number {
    return this.inner.parsedPos;
  }

  get stoppedAt(): number | null {
    return this.inner.stoppedAt;
  }

  advance(): Tree | null {
    const tree = this.inner.advance();
    if (tree && this.inner.stoppedAt === null) this.keep(tree);
    return tree;
  }

  stopAt(pos: number): void {
    this.inner.stopAt(pos);
  }
}

/** A parser that gives the tree it made before for a single stretch of the same short text. */
export class MemoParser extends Parser {
  private readonly trees = new Map<string, Tree>();

  constructor(private readonly inner: Parser) {
    super();
  }

  get size(): number {
    return this.trees.size;
  }

  override createParse(
    input: Input,
    fragments: readonly TreeFragment[],
    ranges: readonly { from: number; to: number }[],
  ): PartialParse {
    const start = () => this.inner.createParse(input, fragments, ranges);
    const range = ranges.length === 1 ? ranges[0]! : null;
    if (!range || range.to - range.from > MEMO_TEXT_LIMIT) return start();
    const text = input.read(range.from, range.to);
    const known = this.trees.get(text);
    if (known) return new KnownParse(known, range.to, start);
    return new KeepingParse(start(), (tree) => {
      if (this.trees.size >= MEMO_SIZE_LIMIT) this.trees.clear();
      this.trees.set(text, tree);
    });
  }
}

/** The same language support over a parser that remembers its trees by text. */
export function memoizedLanguage(support: LanguageSupport): LanguageSupport {
  const language = new Language(support.language.data, new MemoParser(support.language.parser), [], support.language.name);
  return new LanguageSupport(language, support.support);
}
