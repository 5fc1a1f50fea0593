// Counting what a reader sees: words and characters of a plain text, the visible text of a
// Markdown range (without its marks), and the cell texts of a table.
import type { SyntaxNode, Tree } from "@lezer/common";
import { parseCalloutLine } from "../markdown/callout";
import { parseWikiTarget } from "../markdown/wiki_target";

export interface Counts {
  readonly words: number;
  readonly chars: number;
  readonly charsNoSpaces: number;
}

export const NO_COUNTS: Counts = { words: 0, chars: 0, charsNoSpaces: 0 };

export function addCounts(a: Counts, b: Counts): Counts {
  return { words: a.words + b.words, chars: a.chars + b.chars, charsNoSpaces: a.charsNoSpaces + b.charsNoSpaces };
}

const TOKEN = /\S+/g;
const LETTER_OR_DIGIT = /[\p{L}\p{N}]/u;
const WIDE = /[\u2e80-\uffff\u{10000}-\u{10ffff}]/u;
const IDEOGRAPH = /[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}]/gu;

function codePoints(token: string): number {
  let count = token.length;
  for (let i = 0; i < token.length; i++) {
    const unit = token.charCodeAt(i);
    if (unit >= 0xdc00 && unit <= 0xdfff) count -= 1;
  }
  return count;
}

function wordValue(token: string): number {
  // A fast look at the units first: most tokens are plain ASCII.
  let ascii = true;
  let alnum = false;
  for (let i = 0; i < token.length && ascii; i++) {
    const unit = token.charCodeAt(i);
    if (unit >= 0x80) ascii = false;
    else if ((unit >= 48 && unit <= 57) || ((unit | 32) >= 97 && (unit | 32) <= 122)) alnum = true;
  }
  if (ascii) return alnum ? 1 : 0;
  if (!WIDE.test(token)) return LETTER_OR_DIGIT.test(token) ? 1 : 0;
  let ideographs = 0;
  const rest = token.replace(IDEOGRAPH, () => {
    ideographs += 1;
    return " ";
  });
  return ideographs + (LETTER_OR_DIGIT.test(rest) ? 1 : 0);
}

/** A piece's counts, and whether its last line ended in a token (for a piece cut inside a line). */
export interface PieceCounts {
  readonly counts: Counts;
  readonly endsInToken: boolean;
}

/**
 * Counts a text. `afterToken`: the text goes on a line whose earlier part (counted before) holds a
 * token, so its first token is one more character (the space between them).
 */
export function countPiece(text: string, afterToken = false): PieceCounts {
  let words = 0;
  let charsNoSpaces = 0;
  let joins = 0;
  let lineHasToken = afterToken;
  let newline = text.indexOf("\n");
  let end = 0;
  TOKEN.lastIndex = 0;
  for (let match = TOKEN.exec(text); match; match = TOKEN.exec(text)) {
    const token = match[0];
    if (newline >= 0 && newline < match.index) {
      lineHasToken = false;
      newline = text.indexOf("\n", match.index);
    }
    if (lineHasToken) joins += 1;
    lineHasToken = true;
    words += wordValue(token);
    charsNoSpaces += codePoints(token);
    end = match.index + token.length;
  }
  if (text.indexOf("\n", end) >= 0) lineHasToken = false;
  return { counts: { words, chars: charsNoSpaces + joins, charsNoSpaces }, endsInToken: lineHasToken };
}

export function countText(text: string): Counts {
  return countPiece(text).counts;
}

// ---- Markdown ----

const DROPPED = new Set([
  "Image",
  "WikiEmbed",
  "HorizontalRule",
  "LinkReference",
  "Comment",
  "CommentBlock",
  "ProcessingInstruction",
  "ProcessingInstructionBlock",
  "Frontmatter",
  "MathBlock",
  "InlineMath",
  "EmphasisMark",
  "StrikethroughMark",
  "HighlightMark",
  "CodeMark",
  "LinkMark",
  "LinkTitle",
  "LinkLabel",
  "WikilinkMark",
]);
const SPACED = new Set([
  "TableDelimiter",
  "HTMLTag",
  "HardBreak",
  "QuoteMark",
  "ListMark",
  "TaskMarker",
  "HeaderMark",
  "CodeInfo",
]);
/** How much of a quote's first line is read for a callout head. */
const CALLOUT_HEAD_LIMIT = 200;

interface Replacement {
  readonly from: number;
  readonly to: number;
  readonly text: string;
}

/** The text of [from, to] of a Markdown document as a reader sees it. */
export function visibleMarkdown(read: (from: number, to: number) => string, tree: Tree, from: number, to: number): string {
  const replacements: Replacement[] = [];
  const put = (start: number, end: number, text: string) => {
    const a = Math.max(start, from);
    const b = Math.min(end, to);
    if (b > a || (b === a && text !== "")) replacements.push({ from: a, to: b, text });
  };
  tree.iterate({
    from,
    to,
    enter(ref) {
      const name = ref.name;
      if (ref.to <= from && ref.from < from) return false;
      if (DROPPED.has(name)) {
        put(ref.from, ref.to, "");
        return false;
      }
      if (SPACED.has(name)) {
        put(ref.from, ref.to, " ");
        return false;
      }
      switch (name) {
        case "URL": {
          const parent = ref.node.parent?.name;
          if (parent === "Link" || parent === "Image") put(ref.from, ref.to, "");
          return false;
        }
        case "Escape":
          put(ref.from, ref.from + 1, "");
          return false;
        case "Wikilink": {
          if (ref.from >= from && ref.to <= to) {
            put(ref.from, ref.to, wikiDisplay(read, ref.node));
            return false;
          }
          return true;
        }
        case "HTMLBlock": {
          const text = read(Math.max(ref.from, from), Math.min(ref.to, to));
          put(ref.from, ref.to, text.replace(/<[^>]*>/g, " "));
          return false;
        }
        case "Blockquote": {
          const head = calloutHead(read, ref.from, ref.to);
          if (head !== null) put(ref.from, head, " ");
          return true;
        }
        default:
          return true;
      }
    },
  });
  replacements.sort((a, b) => a.from - b.from || b.to - a.to);
  // One read of the range: a document's slices cost a walk of its tree each.
  const source = read(from, to);
  const parts: string[] = [];
  let pos = from;
  for (const replacement of replacements) {
    // A replacement inside one already made (a quote mark inside a callout head) is done.
    if (replacement.from < pos) continue;
    parts.push(source.slice(pos - from, replacement.from - from), replacement.text);
    pos = replacement.to;
  }
  parts.push(source.slice(pos - from));
  return parts.join("");
}

function wikiDisplay(read: (from: number, to: number) => string, node: SyntaxNode): string {
  const marks = node.getChildren("WikilinkMark");
  if (marks.length < 2) return read(node.from, node.to);
  return parseWikiTarget(read(marks[0]!.to, marks.at(-1)!.from)).display;
}

/** Where a quote's callout head ends, or null when the quote is no callout. */
function calloutHead(read: (from: number, to: number) => string, from: number, to: number): number | null {
  const first = read(from, Math.min(to, from + CALLOUT_HEAD_LIMIT)).split("\n", 1)[0]!;
  if (!parseCalloutLine(first)) return null;
  return from + /^ *> *\[![\w-]+\][+-]?/.exec(first)![0].length;
}

/** The cell texts of a table's rows: cells joined by spaces, rows by line breaks. */
export function tableText(rows: readonly (readonly string[])[]): string {
  return rows.map((row) => row.join(" ")).join("\n");
}
