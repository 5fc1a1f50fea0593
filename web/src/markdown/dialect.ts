// The page's Markdown dialect: CommonMark with the GitHub set (tables, task lists, strikethrough,
// bare links) plus front matter, math, highlights and wiki links, as extensions of the Lezer
// Markdown parser. The preview, spell masking, word count, outline and anchors walk trees made of
// the node names defined here.
import type { Input, PartialParse } from "@lezer/common";
import { Tag, tags } from "@lezer/highlight";
import {
  GFM,
  parser as commonmarkParser,
  type BlockContext,
  type Element,
  type InlineContext,
  type Line,
  type MarkdownConfig,
  type MarkdownExtension,
} from "@lezer/markdown";

/** Highlight tag of display and inline math. */
export const mathTag = Tag.define();
/** Highlight tag of `==highlighted==` text. */
export const highlightTag = Tag.define();

/** How far into the document front matter may close. */
export const FRONTMATTER_SCAN_LIMIT = 200_000;

const DOLLAR = 36;
const BACKSLASH = 92;
const EQUALS = 61;
const OPEN_BRACKET = 91;
const CLOSE_BRACKET = 93;
const BANG = 33;
const NEWLINE = 10;

const isBlankChar = (code: number) => code === 32 || code === 9;

// --- Front matter ------------------------------------------------------------------------------

/** The input each block parse reads, for the one construct that looks ahead of its line. */
const parseInputs = new WeakMap<PartialParse, Input>();

/** A first line that may open front matter: three hyphens and white space only. */
const FRONTMATTER_OPEN = /^---\s*$/;
/** A closing line: three hyphens or three full stops, then spaces or tabs. */
const FRONTMATTER_CLOSE = /^(?:---|\.\.\.)[ \t]*$/;

/** Where front matter opened by the first line of `head` closes, or null. */
export function frontmatterClose(head: string): { lineStart: number; lineEnd: number } | null {
  const firstEnd = head.indexOf("\n");
  if (firstEnd < 0 || !FRONTMATTER_OPEN.test(head.slice(0, firstEnd))) return null;
  for (let start = firstEnd + 1; start < head.length; ) {
    let end = head.indexOf("\n", start);
    if (end < 0) end = head.length;
    // The closing line must lie whole within the scanned part of the document.
    if (end > FRONTMATTER_SCAN_LIMIT) return null;
    if (FRONTMATTER_CLOSE.test(head.slice(start, end))) return { lineStart: start, lineEnd: end };
    start = end + 1;
  }
  return null;
}

const Frontmatter: MarkdownConfig = {
  defineNodes: [
    { name: "Frontmatter", block: true },
    { name: "FrontmatterMark", style: tags.processingInstruction },
    { name: "FrontmatterContent", style: tags.monospace },
  ],
  parseBlock: [
    {
      name: "Frontmatter",
      before: "HorizontalRule",
      parse(cx: BlockContext, line: Line) {
        if (cx.lineStart !== 0 || line.pos !== 0 || line.next !== 45) return false;
        // The editor's language wraps the block parse in its code-block parse, so the wrapper
        // below may see that wrapper instead of this context: then the context's own input.
        const input = parseInputs.get(cx) ?? (cx as unknown as { input?: Input }).input;
        if (!input) return false;
        // One character past the limit tells whether a line ending at the limit goes on.
        const head = input.read(0, Math.min(input.length, FRONTMATTER_SCAN_LIMIT + 1));
        const close = frontmatterClose(head);
        if (!close) return false;
        const children: Element[] = [cx.elt("FrontmatterMark", 0, 3)];
        const contentFrom = line.text.length + 1;
        if (close.lineStart - 1 > contentFrom) {
          children.push(cx.elt("FrontmatterContent", contentFrom, close.lineStart - 1));
        }
        children.push(cx.elt("FrontmatterMark", close.lineStart, close.lineStart + 3));
        while (cx.lineStart < close.lineStart && cx.nextLine()) {
          // Move to the closing line.
        }
        cx.nextLine();
        cx.addElement(cx.elt("Frontmatter", 0, close.lineEnd, children));
        return true;
      },
    },
  ],
  // Keeps the input of every parse where the front matter parser can find it.
  wrap: (inner, input) => {
    parseInputs.set(inner, input);
    return inner;
  },
};

// --- Math --------------------------------------------------------------------------------------

/**
 * True when the current line stays inside every container the block started in. The line's
 * matched depth is not in Lezer's typed interface; its own multi-line blocks test it this way.
 */
const continuesContainers = (cx: BlockContext, line: Line) => (line as unknown as { depth: number }).depth >= cx.depth;

const startsMath = (line: Line) => line.next === DOLLAR && line.text.charCodeAt(line.pos + 1) === DOLLAR;

const MathBlock: MarkdownConfig = {
  defineNodes: [
    { name: "MathBlock", block: true, style: mathTag },
    { name: "MathMark", style: tags.processingInstruction },
  ],
  parseBlock: [
    {
      name: "MathBlock",
      before: "FencedCode",
      parse(cx, line) {
        if (!startsMath(line)) return false;
        const from = cx.lineStart + line.pos;
        const children: Element[] = [cx.elt("MathMark", from, from + 2)];
        const sameLine = line.text.indexOf("$$", line.pos + 2);
        if (sameLine >= 0) {
          if (line.text.slice(sameLine + 2).trim() !== "") return false;
          const end = cx.lineStart + sameLine + 2;
          children.push(cx.elt("MathMark", end - 2, end));
          cx.nextLine();
          cx.addElement(cx.elt("MathBlock", from, end, children));
          return true;
        }
        let end = -1;
        while (cx.nextLine() && continuesContainers(cx, line)) {
          children.push(...line.markers);
          const close = line.text.indexOf("$$", line.basePos);
          if (close >= 0) {
            end = cx.lineStart + close + 2;
            children.push(cx.elt("MathMark", end - 2, end));
            cx.nextLine();
            break;
          }
        }
        if (end < 0) end = cx.prevLineEnd();
        cx.addElement(cx.elt("MathBlock", from, end, children));
        return true;
      },
      endLeaf: (_cx, line) => startsMath(line),
    },
  ],
};

/**
 * Where "$" and "$$" may close inline math in one inline section, found once per section and
 * only as far as an opening needs: a paragraph of unmatched amounts would otherwise rescan its
 * rest from every dollar sign. The backslash rule gives the same reading from any opening, since
 * the scan starts fresh after a dollar sign (which no backslash run continues past).
 */
class MathClosers {
  /** Positions (section-relative) of a "$" that closes single-dollar math, ascending. */
  readonly single: number[] = [];
  /** Positions of a "$$" pair, ascending. */
  readonly double: number[] = [];
  /** Where the scan goes on. */
  private next = 0;

  constructor(private readonly text: string) {}

  /** The first closer of the kind at or after `min` (section-relative), or -1. */
  first(double: boolean, min: number): number {
    const list = double ? this.double : this.single;
    const found = firstAtLeast(list, min);
    if (found >= 0) return found;
    const text = this.text;
    let i = this.next;
    const start = i;
    for (; i < text.length; i++) {
      const code = text.charCodeAt(i);
      if (code === BACKSLASH) {
        i++;
        continue;
      }
      if (code !== DOLLAR) continue;
      const after = text.charCodeAt(i + 1);
      const closesDouble = after === DOLLAR;
      const closesSingle = i > 0 && !isBlankChar(text.charCodeAt(i - 1)) && !(after >= 48 && after <= 57);
      if (closesDouble) this.double.push(i);
      if (closesSingle) this.single.push(i);
      if (i >= min && (double ? closesDouble : closesSingle)) {
        i++;
        break;
      }
    }
    this.next = i;
    inlineMathWork.scanned += Math.min(i, text.length) - start;
    return firstAtLeast(list, min);
  }
}

const closersBySection = new WeakMap<InlineContext, MathClosers>();

/** Characters the closer search has read, over all parses: the tests' view of its cost. */
export const inlineMathWork = { scanned: 0 };

function mathClosers(cx: InlineContext): MathClosers {
  let found = closersBySection.get(cx);
  if (!found) closersBySection.set(cx, (found = new MathClosers(cx.text)));
  return found;
}

/** The first entry of the ascending `list` that is at least `min`, or -1. */
function firstAtLeast(list: readonly number[], min: number): number {
  if (list.length === 0 || list[list.length - 1]! < min) return -1;
  let low = 0;
  let high = list.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (list[mid]! < min) low = mid + 1;
    else high = mid;
  }
  return list[low]!;
}

const InlineMath: MarkdownConfig = {
  defineNodes: [{ name: "InlineMath", style: mathTag }],
  parseInline: [
    {
      name: "InlineMath",
      before: "Emphasis",
      parse(cx, next, pos) {
        if (next !== DOLLAR) return -1;
        const size = cx.char(pos + 1) === DOLLAR ? 2 : 1;
        const first = cx.char(pos + size);
        if (first === DOLLAR || isBlankChar(first) || first === NEWLINE || first === -1) return -1;
        const close = mathClosers(cx).first(size === 2, pos - cx.offset + size + 1);
        if (close < 0) return -1;
        const end = cx.offset + close + size;
        return cx.addElement(
          cx.elt("InlineMath", pos, end, [cx.elt("MathMark", pos, pos + size), cx.elt("MathMark", end - size, end)]),
        );
      },
    },
  ],
};

// --- Highlight ---------------------------------------------------------------------------------

const HighlightDelim = { resolve: "Highlight", mark: "HighlightMark" };
/** Unicode punctuation or symbol. */
const PUNCTUATION = /[\p{P}\p{S}]/u;
const WHITE = /\s|^$/;

const Highlight: MarkdownConfig = {
  defineNodes: [
    { name: "Highlight", style: { "Highlight/...": highlightTag } },
    { name: "HighlightMark", style: tags.processingInstruction },
  ],
  parseInline: [
    {
      name: "Highlight",
      after: "Emphasis",
      parse(cx, next, pos) {
        if (next !== EQUALS || cx.char(pos + 1) !== EQUALS || cx.char(pos + 2) === EQUALS) return -1;
        const before = cx.slice(pos - 1, pos);
        const after = cx.slice(pos + 2, pos + 3);
        const sBefore = WHITE.test(before);
        const sAfter = WHITE.test(after);
        const pBefore = PUNCTUATION.test(before);
        const pAfter = PUNCTUATION.test(after);
        const open = !sAfter && (!pAfter || sBefore || pBefore);
        const close = !sBefore && (!pBefore || sAfter || pAfter);
        return cx.addDelimiter(HighlightDelim, pos, pos + 2, open, close);
      },
    },
  ],
};

// --- Wiki links --------------------------------------------------------------------------------

const Wikilink: MarkdownConfig = {
  defineNodes: [
    { name: "Wikilink", style: tags.link },
    { name: "WikiEmbed", style: tags.link },
    { name: "WikilinkMark", style: tags.processingInstruction },
  ],
  parseInline: [
    {
      name: "Wikilink",
      before: "Link",
      parse(cx, next, pos) {
        const embed = next === BANG;
        const open = embed ? pos + 1 : pos;
        if ((embed ? cx.char(open) : next) !== OPEN_BRACKET || cx.char(open + 1) !== OPEN_BRACKET) return -1;
        const from = open + 2;
        for (let i = from; i < cx.end; i++) {
          const code = cx.char(i);
          if (code === NEWLINE || code === OPEN_BRACKET) return -1;
          if (code === CLOSE_BRACKET && cx.char(i + 1) === CLOSE_BRACKET) {
            const inner = cx.slice(from, i);
            if (inner.split("|", 1)[0]!.trim() === "") return -1;
            const end = i + 2;
            return cx.addElement(
              cx.elt(embed ? "WikiEmbed" : "Wikilink", pos, end, [
                cx.elt("WikilinkMark", pos, from),
                cx.elt("WikilinkMark", i, end),
              ]),
            );
          }
        }
        return -1;
      },
    },
  ],
};

/** The dialect's own extensions, without the GitHub set. */
export const dialectExtensions: readonly MarkdownConfig[] = [Frontmatter, MathBlock, InlineMath, Highlight, Wikilink];

/** Everything the editor and the standalone parser add to CommonMark. */
export const markdownExtensions: MarkdownExtension = [GFM, dialectExtensions];

/** The standalone parser, for conversions outside an editor. */
export const standaloneParser = commonmarkParser.configure(markdownExtensions);

/** The GitHub set alone, the reference the dialect's speed is measured against. */
export const gfmExtensions: MarkdownExtension = GFM;
export const gfmParser = commonmarkParser.configure(gfmExtensions);
