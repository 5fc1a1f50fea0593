// What of a line the spell checker may see. Code, links, addresses, math and markup become
// spaces of the same length, so the host's offsets stay offsets into the line. Markdown ("prose")
// masks by the syntax tree; plain text ("words") by patterns; both mask hashtags.
import { syntaxTree } from "@codemirror/language";
import type { EditorState } from "@codemirror/state";

/** A text sent as one chunk: a line, or a piece of a long line, masked, and where it starts. */
export interface MaskedSpan {
  readonly from: number;
  readonly text: string;
}

/** Lines longer than this go to the checker in pieces cut at white space. */
export const PIECE_LIMIT = 10_000;

const WHOLE = new Set([
  "InlineCode",
  "FencedCode",
  "CodeBlock",
  "Frontmatter",
  "MathBlock",
  "InlineMath",
  "URL",
  "Autolink",
  "HTMLTag",
  "Comment",
  "CommentBlock",
  "ProcessingInstruction",
  "LinkReference",
  "LinkTitle",
  "LinkLabel",
  "WikiEmbed",
]);

const SCRIPT_OR_STYLE = /<(?:script|style)\b/i;
const HTML_TAG = /<[^>]*>/g;
const HTML_ENTITY = /&[\w#]+;/g;
const WORD_PATTERNS = [
  /\p{L}+:\/\/\S+/gu,
  /www\.\S+/gu,
  /[^\s@<>()]+@[^\s@<>()]+\.[^\s@<>()]+/gu,
  /\S*[/\\]\S*/gu,
];
const HASHTAG = /(^|[ (])(#[\p{L}\p{N}_/-]+)/gu;

type Interval = readonly [number, number];

/** The stretches of [from, to] that the Markdown syntax tree hides from the checker. */
function proseIntervals(state: EditorState, from: number, to: number): Interval[] {
  const out: Interval[] = [];
  const add = (a: number, b: number) => {
    if (b > a) out.push([a, b]);
  };
  syntaxTree(state).iterate({
    from,
    to,
    enter(node) {
      const name = node.name;
      if (WHOLE.has(name)) {
        add(node.from, node.to);
        return false;
      }
      if (name === "HTMLBlock") {
        const text = state.sliceDoc(node.from, node.to);
        if (SCRIPT_OR_STYLE.test(text)) add(node.from, node.to);
        else {
          for (const match of text.matchAll(HTML_TAG)) add(node.from + match.index, node.from + match.index + match[0].length);
          for (const match of text.matchAll(HTML_ENTITY)) add(node.from + match.index, node.from + match.index + match[0].length);
        }
        return false;
      }
      if (name === "Wikilink") {
        const text = state.sliceDoc(node.from, node.to);
        const bar = text.indexOf("|");
        if (bar < 0) add(node.from, node.to);
        else {
          add(node.from, node.from + bar + 1);
          if (text.endsWith("]]")) add(node.to - 2, node.to);
        }
        return false;
      }
      return undefined;
    },
  });
  return out.sort((a, b) => a[0] - b[0]);
}

function blank(text: string, start: number, end: number): string {
  return text.slice(0, start) + " ".repeat(end - start) + text.slice(end);
}

function maskMatches(text: string, pattern: RegExp): string {
  let out = text;
  for (const match of text.matchAll(pattern)) out = blank(out, match.index, match.index + match[0].length);
  return out;
}

/** Masks the patterns of plain text and the hashtags of both modes in one line's text. */
export function maskPatterns(text: string, words: boolean): string {
  let out = text;
  if (words) for (const pattern of WORD_PATTERNS) out = maskMatches(out, pattern);
  if (!out.includes("#")) return out;
  let tagged = out;
  for (const match of out.matchAll(HASHTAG)) {
    const start = match.index + match[1]!.length;
    tagged = blank(tagged, start, start + match[2]!.length);
  }
  return tagged;
}

/** The starts of the pieces of a long line: each ends just after white space, else at the limit. */
export function pieceStarts(text: string, limit = PIECE_LIMIT): number[] {
  const starts = [0];
  let pos = 0;
  while (text.length - pos > limit) {
    let end = pos + limit;
    let cut = -1;
    for (let i = end - 1; i > pos; i--) {
      const code = text.charCodeAt(i);
      if (code === 32 || code === 9 || code === 0xa0 || code === 0x3000 || (code >= 0x2000 && code <= 0x200a)) {
        cut = i + 1;
        break;
      }
    }
    if (cut < 0) {
      // No white space at all: a hard cut, never between the halves of a surrogate pair.
      const before = text.charCodeAt(end - 1);
      if (before >= 0xd800 && before <= 0xdbff) end -= 1;
      cut = end;
    }
    starts.push(cut);
    pos = cut;
  }
  return starts;
}

/** Whether [from, to] comes within a piece's length of any of the ranges. */
function near(ranges: readonly { from: number; to: number }[] | null, from: number, to: number): boolean {
  if (!ranges) return true;
  return ranges.some((range) => from <= range.to + PIECE_LIMIT && to >= range.from - PIECE_LIMIT);
}

/**
 * The masked spans of lines `firstLine`..`lastLine` (1-based, inclusive): one per line, and for a
 * line over `PIECE_LIMIT` one per piece, only the pieces near `visible` when that is given.
 */
export function maskedSpans(
  state: EditorState,
  firstLine: number,
  lastLine: number,
  words: boolean,
  visible: readonly { from: number; to: number }[] | null = null,
): MaskedSpan[] {
  const doc = state.doc;
  const ranges: { from: number; to: number }[] = [];
  for (let number = firstLine; number <= lastLine; number++) {
    const line = doc.line(number);
    if (line.length <= PIECE_LIMIT) {
      ranges.push({ from: line.from, to: line.to });
      continue;
    }
    const starts = pieceStarts(line.text);
    for (let i = 0; i < starts.length; i++) {
      const from = line.from + starts[i]!;
      const to = i + 1 < starts.length ? line.from + starts[i + 1]! : line.to;
      if (near(visible, from, to)) ranges.push({ from, to });
    }
  }
  if (ranges.length === 0) return [];
  const intervals = words ? [] : proseIntervals(state, ranges[0]!.from, ranges.at(-1)!.to);
  const spans: MaskedSpan[] = [];
  let first = 0;
  for (const range of ranges) {
    let text = state.sliceDoc(range.from, range.to);
    while (first < intervals.length && intervals[first]![1] <= range.from) first++;
    for (let i = first; i < intervals.length && intervals[i]![0] < range.to; i++) {
      const [a, b] = intervals[i]!;
      const start = Math.max(a, range.from) - range.from;
      const end = Math.min(b, range.to) - range.from;
      if (end > start) text = blank(text, start, end);
    }
    spans.push({ from: range.from, text: maskPatterns(text, words) });
  }
  return spans;
}
