// The formatting commands of Markdown documents over an editor state: inline marks toggled
// around words and selections, line prefixes (headings, lists, tasks, quotes) set or cleared,
// and links written or removed. Each gives a transaction spec (or null when nothing changes);
// the caller dispatches it.
import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import { EditorSelection, type ChangeSpec, type EditorState, type TransactionSpec } from "@codemirror/state";
import type { SyntaxNode, Tree } from "@lezer/common";

export type InlineFormat = "bold" | "italic" | "strikethrough" | "highlight" | "inlineCode";
export type BlockFormat =
  | "heading1"
  | "heading2"
  | "heading3"
  | "heading4"
  | "heading5"
  | "heading6"
  | "normalText"
  | "bulletList"
  | "numberedList"
  | "taskList"
  | "quote";
export type FormatAction = InlineFormat | BlockFormat | "link";

export const INLINE_FORMATS: Readonly<Record<InlineFormat, { readonly mark: string; readonly node: string }>> = {
  bold: { mark: "**", node: "StrongEmphasis" },
  italic: { mark: "*", node: "Emphasis" },
  strikethrough: { mark: "~~", node: "Strikethrough" },
  highlight: { mark: "==", node: "Highlight" },
  inlineCode: { mark: "`", node: "InlineCode" },
};

const BLOCK_FORMATS: readonly string[] = [
  "heading1",
  "heading2",
  "heading3",
  "heading4",
  "heading5",
  "heading6",
  "normalText",
  "bulletList",
  "numberedList",
  "taskList",
  "quote",
];

export function isInlineFormat(action: string): action is InlineFormat {
  return Object.hasOwn(INLINE_FORMATS, action);
}

export function isBlockFormat(action: string): action is BlockFormat {
  return BLOCK_FORMATS.includes(action);
}

const MARK_NODES = new Set(["EmphasisMark", "StrikethroughMark", "HighlightMark", "CodeMark"]);
const INLINE_NODES = new Set(Object.values(INLINE_FORMATS).map((format) => format.node));

/** How long a command may make the parser work to reach the document's end. */
const PARSE_MS = 500;
/** How long the pressed states may make it work: they follow every selection change. */
const PRESSED_PARSE_MS = 50;

/** The user event every formatting change carries. */
export const FORMAT_EVENT = "input.format";

/** The tree to the document's end within the time, else the tree so far. */
function fullTree(state: EditorState): Tree {
  return ensureSyntaxTree(state, state.doc.length, PARSE_MS) ?? syntaxTree(state);
}

/**
 * The tree as far as the selection's last line: what the bar's pressed states need, so that a
 * selection change near the top of a large document never parses the rest of it.
 */
export function treeToSelection(state: EditorState): Tree {
  const end = state.doc.lineAt(state.selection.main.to).to;
  return ensureSyntaxTree(state, end, PRESSED_PARSE_MS) ?? syntaxTree(state);
}

interface Range {
  readonly from: number;
  readonly to: number;
}

/** Nodes named `name` overlapping [from, to] (containing `from` when the range is empty), outermost only. */
function nodesNear(tree: Tree, name: string, from: number, to: number): SyntaxNode[] {
  const found: SyntaxNode[] = [];
  tree.iterate({
    from,
    to,
    enter(node) {
      if (node.name !== name) return true;
      const hit = from === to ? node.from <= from && node.to >= to : node.from < to && node.to > from;
      if (!hit) return true;
      found.push(node.node);
      return false;
    },
  });
  return found;
}

/** A node's opening and closing marks: its first and last children of the mark kinds. */
function marksOf(node: SyntaxNode): [Range, Range] | null {
  const first = node.firstChild;
  const last = node.lastChild;
  if (!first || !last || first.from === last.from) return null;
  if (!MARK_NODES.has(first.name) || !MARK_NODES.has(last.name)) return null;
  return [
    { from: first.from, to: first.to },
    { from: last.from, to: last.to },
  ];
}

/** The parts of the range on each line, without white space at both ends; empty parts dropped. */
export function lineSegments(state: EditorState, from: number, to: number): Range[] {
  return [...eachSegment(state, from, to)];
}

/** The segments one by one, so that a check can stop at the first that fails. */
function* eachSegment(state: EditorState, from: number, to: number): Generator<Range> {
  const doc = state.doc;
  for (let line = doc.lineAt(from); ; line = doc.line(line.number + 1)) {
    const start = Math.max(from, line.from);
    const end = Math.min(to, line.to);
    const text = doc.sliceString(start, end);
    const lead = text.length - text.trimStart().length;
    const trimmed = text.trim();
    if (trimmed !== "") yield { from: start + lead, to: start + lead + trimmed.length };
    if (line.to >= to || line.number === doc.lines) break;
  }
}

/** Whether the nodes, in order, cover the segment without gaps. */
function covered(nodes: readonly SyntaxNode[], segment: Range): boolean {
  if (nodes.length === 0) return false;
  let pos = segment.from;
  for (const node of [...nodes].sort((a, b) => a.from - b.from)) {
    if (node.from > pos) return false;
    pos = Math.max(pos, node.to);
    if (pos >= segment.to) return true;
  }
  return pos >= segment.to;
}

function strictlyInside(node: SyntaxNode, pos: number): boolean {
  return node.from < pos && node.to > pos;
}

function removeMarks(nodes: readonly SyntaxNode[]): ChangeSpec[] {
  const changes: ChangeSpec[] = [];
  const seen = new Set<number>();
  for (const node of nodes) {
    const marks = marksOf(node);
    if (!marks) continue;
    for (const mark of marks) {
      if (seen.has(mark.from)) continue;
      seen.add(mark.from);
      changes.push({ from: mark.from, to: mark.to });
    }
  }
  return changes;
}

function spec(changes: ChangeSpec, selection?: EditorSelection | { anchor: number; head?: number }): TransactionSpec {
  return { changes, ...(selection && { selection }), userEvent: FORMAT_EVENT, scrollIntoView: true };
}

/** Toggles an inline format over the main selection, or over the word at the caret. */
export function toggleInlineFormat(state: EditorState, action: InlineFormat): TransactionSpec | null {
  const { mark, node: name } = INLINE_FORMATS[action];
  const tree = fullTree(state);
  const main = state.selection.main;
  let range: Range = main;
  if (main.empty) {
    const inside = nodesNear(tree, name, main.head, main.head).find((node) => strictlyInside(node, main.head));
    if (inside) {
      const changes = state.changes(removeMarks([inside]));
      return spec(changes, { anchor: changes.mapPos(main.head, -1) });
    }
    const word = state.wordAt(main.head);
    if (!word) return spec({ from: main.head, insert: mark + mark }, { anchor: main.head + mark.length });
    range = word;
  }
  const segments = lineSegments(state, range.from, range.to);
  if (segments.length === 0) return null;
  const near = segments.map((segment) => nodesNear(tree, name, segment.from, segment.to));
  if (segments.every((segment, i) => covered(near[i]!, segment))) {
    const changes = state.changes(removeMarks(near.flat()));
    if (main.empty) return spec(changes, { anchor: changes.mapPos(main.head, -1) });
    return spec(changes, { anchor: changes.mapPos(main.from, 1), head: changes.mapPos(main.to, -1) });
  }
  // Each segment widened to the runs it touches; segments that touch one run become one.
  const widened: { from: number; to: number; nodes: SyntaxNode[] }[] = [];
  segments.forEach((segment, i) => {
    const nodes = near[i]!;
    const from = Math.min(segment.from, ...nodes.map((node) => node.from));
    const to = Math.max(segment.to, ...nodes.map((node) => node.to));
    const last = widened.at(-1);
    if (last && from <= last.to) {
      last.to = Math.max(last.to, to);
      last.nodes.push(...nodes);
    } else {
      widened.push({ from, to, nodes: [...nodes] });
    }
  });
  const changes: ChangeSpec[] = [];
  const inner: Range[] = [];
  let shift = 0;
  for (const part of widened) {
    const drop = removeMarks(part.nodes) as Range[];
    let text = "";
    let pos = part.from;
    for (const cut of [...drop].sort((a, b) => a.from - b.from)) {
      text += state.sliceDoc(pos, cut.from);
      pos = cut.to;
    }
    text += state.sliceDoc(pos, part.to);
    const wrapped = mark + text + mark;
    changes.push({ from: part.from, to: part.to, insert: wrapped });
    const start = part.from + shift;
    inner.push({ from: start + mark.length, to: start + mark.length + text.length });
    shift += wrapped.length - (part.to - part.from);
  }
  const first = inner[0]!;
  const last = inner.at(-1)!;
  if (main.empty) return spec(changes, { anchor: Math.min(first.to, main.head + mark.length) });
  return spec(changes, EditorSelection.single(first.from, last.to));
}

/** Whether the inline format covers the selection (for an empty one: holds the caret strictly inside). */
export function inlineFormatActive(state: EditorState, action: InlineFormat, tree: Tree = treeToSelection(state)): boolean {
  const name = INLINE_FORMATS[action].node;
  const main = state.selection.main;
  if (main.empty) return nodesNear(tree, name, main.head, main.head).some((node) => strictlyInside(node, main.head));
  let any = false;
  for (const segment of eachSegment(state, main.from, main.to)) {
    if (!covered(nodesNear(tree, name, segment.from, segment.to), segment)) return false;
    any = true;
  }
  return any;
}

/** Removes the marks of every inline format over the selection, or over the word at the caret. */
export function clearFormatting(state: EditorState): TransactionSpec | null {
  const main = state.selection.main;
  const range = main.empty ? state.wordAt(main.head) : main;
  if (!range) return null;
  const nodes: SyntaxNode[] = [];
  fullTree(state).iterate({
    from: range.from,
    to: range.to,
    enter(node) {
      if (INLINE_NODES.has(node.name) && node.from < range.to && node.to > range.from) nodes.push(node.node);
    },
  });
  const removed = removeMarks(nodes);
  if (removed.length === 0) return null;
  const changes = state.changes(removed);
  return spec(changes, {
    anchor: changes.mapPos(main.anchor, main.anchor <= main.head ? 1 : -1),
    head: changes.mapPos(main.head, main.anchor <= main.head ? -1 : 1),
  });
}

// ---- Line prefixes ----

export interface LinePrefix {
  /** Quote marks with their spaces; empty without a ">". */
  readonly quote: string;
  readonly indent: string;
  readonly heading: number;
  readonly list: "bullet" | "numbered" | null;
  /** The task box's state: " ", "x" (or "X"), or null without a box. */
  readonly task: string | null;
  readonly length: number;
}

const PREFIX =
  /^((?:[ \t]*>[ \t]?)*)([ \t]*)(?:(#{1,6})[ \t]|([-*+]|\d{1,9}[.)])(?:[ \t]+|$)(?:\[([ xX])\](?:[ \t]+|$))?)?/;

/** Reads a line's prefix. */
export function linePrefix(text: string): LinePrefix {
  const match = PREFIX.exec(text)!;
  const quote = match[1] ?? "";
  const marker = match[4];
  return {
    quote,
    indent: match[2] ?? "",
    heading: match[3]?.length ?? 0,
    list: marker === undefined ? null : /\d/.test(marker) ? "numbered" : "bullet",
    task: marker === undefined ? null : (match[5] ?? null),
    length: match[0].length,
  };
}

/** The numbers of the first and last selected line. */
function selectedLineNumbers(state: EditorState): { first: number; last: number } {
  const main = state.selection.main;
  const doc = state.doc;
  const first = doc.lineAt(main.from).number;
  let last = doc.lineAt(main.to).number;
  if (!main.empty && last > first && doc.line(last).from === main.to) last -= 1;
  return { first, last };
}

/** The selected lines: a selection ending at a later line's very start leaves that line out; blank lines too, with several. */
export function selectedLines(state: EditorState): { from: number; text: string }[] {
  const doc = state.doc;
  const { first, last } = selectedLineNumbers(state);
  const lines: { from: number; text: string }[] = [];
  for (let n = first; n <= last; n++) {
    const line = doc.line(n);
    lines.push({ from: line.from, text: line.text });
  }
  return lines.length > 1 ? lines.filter((line) => line.text.trim() !== "") : lines;
}

function headingLevelOf(action: BlockFormat): number {
  return action.startsWith("heading") ? Number(action.slice("heading".length)) : 0;
}

function matches(prefix: LinePrefix, action: BlockFormat): boolean {
  switch (action) {
    case "bulletList":
      return prefix.list === "bullet" && prefix.task === null;
    case "numberedList":
      return prefix.list === "numbered";
    case "taskList":
      return prefix.task !== null;
    case "quote":
      return prefix.quote.includes(">");
    case "normalText":
      return prefix.heading === 0 && prefix.list === null && !prefix.quote.includes(">");
    default:
      return prefix.heading === headingLevelOf(action);
  }
}

/** The prefixes of the selected lines. */
export function selectedPrefixes(state: EditorState): LinePrefix[] {
  return selectedLines(state).map((line) => linePrefix(line.text));
}

/** Whether every selected line has the block format. */
export function blockFormatActive(state: EditorState, action: BlockFormat, prefixes = selectedPrefixes(state)): boolean {
  return prefixes.length > 0 && prefixes.every((prefix) => matches(prefix, action));
}

/** The heading level all selected lines share (0 for none), or null when they differ. */
export function commonHeadingLevel(state: EditorState, prefixes = selectedPrefixes(state)): number | null {
  const level = prefixes[0]?.heading ?? 0;
  return prefixes.every((prefix) => prefix.heading === level) ? level : null;
}

/** What the format bar's block buttons show: the heading level all selected lines share, and which of `formats` every one has. */
export interface BlockStates {
  readonly level: number | null;
  readonly active: ReadonlySet<BlockFormat>;
}

/**
 * The block states of the selection, as `commonHeadingLevel` and `blockFormatActive` give them,
 * read in one pass over the selected lines that stops at the line after which no state can
 * change any more: the bar asks after every selection change, and a large selection mostly
 * tells at its second line.
 */
export function blockStates(state: EditorState, formats: readonly BlockFormat[]): BlockStates {
  const { first, last } = selectedLineNumbers(state);
  const skipBlank = last > first;
  const active = new Set(formats);
  let level: number | null | undefined;
  for (const lines = state.doc.iterLines(first, last + 1); !lines.next().done; ) {
    const text = lines.value;
    if (skipBlank && text.trim() === "") continue;
    const prefix = linePrefix(text);
    if (level === undefined) level = prefix.heading;
    else if (level !== prefix.heading) level = null;
    for (const format of active) if (!matches(prefix, format)) active.delete(format);
    if (level === null && active.size === 0) break;
  }
  // No line counted (a longer selection of blank lines only): no format, no heading.
  if (level === undefined) return { level: 0, active: new Set() };
  return { level, active };
}

function headingMarker(level: number): string {
  return level > 0 ? `${"#".repeat(level)} ` : "";
}

/** The list marker in its plain form: a hyphen or "1.", a space, and the box. */
function plainListMarker(prefix: LinePrefix): string {
  if (prefix.list === null) return "";
  const box = prefix.task === null ? "" : `[${prefix.task}] `;
  return `${prefix.list === "numbered" ? "1." : "-"} ${box}`;
}

function withoutFirstQuoteLevel(quote: string): string {
  return quote.replace(/^[ \t]*>[ \t]?/, "");
}

/** Sets or clears a block format on the selected lines. */
export function applyBlockFormat(state: EditorState, action: BlockFormat): TransactionSpec | null {
  const lines = selectedLines(state);
  const prefixes = lines.map((line) => linePrefix(line.text));
  const off = action !== "normalText" && prefixes.every((prefix) => matches(prefix, action));
  const changes: ChangeSpec[] = [];
  let number = 0;
  lines.forEach((line, i) => {
    const prefix = prefixes[i]!;
    const base = prefix.quote + prefix.indent;
    let next: string;
    if (action === "normalText") next = "";
    else if (action === "quote") {
      const rest = prefix.indent + headingMarker(prefix.heading) + plainListMarker(prefix);
      next = off ? withoutFirstQuoteLevel(prefix.quote) + rest : `> ${prefix.quote}${rest}`;
    } else if (off) next = base;
    else if (action === "bulletList") next = `${base}- `;
    else if (action === "numberedList") next = `${base}${(number += 1)}. `;
    else if (action === "taskList") next = `${base}- [${prefix.task ?? " "}] `;
    else next = prefix.quote + headingMarker(headingLevelOf(action));
    if (next === line.text.slice(0, prefix.length)) return;
    changes.push({ from: line.from, to: line.from + prefix.length, insert: next });
  });
  if (changes.length === 0) return null;
  const set = state.changes(changes);
  return spec(set, state.selection.map(set, 1));
}

// ---- Links ----

export interface LinkAtSelection {
  readonly from: number;
  readonly to: number;
  readonly label: string;
  readonly url: string;
}

function linkOfNode(state: EditorState, node: SyntaxNode): LinkAtSelection | null {
  const marks = node.getChildren("LinkMark");
  const url = node.getChild("URL");
  if (marks.length < 2 || !url) return null;
  const open = marks[0]!;
  const close = marks[1]!;
  if (state.sliceDoc(open.from, open.to) !== "[" || state.sliceDoc(close.from, close.to) !== "]") return null;
  return {
    from: node.from,
    to: node.to,
    label: state.sliceDoc(open.to, close.from),
    url: state.sliceDoc(url.from, url.to),
  };
}

/** The link holding the whole selection, with both bracket marks and a URL, or null. */
export function linkAtSelection(state: EditorState, from = state.selection.main.from, to = state.selection.main.to): LinkAtSelection | null {
  const tree = ensureSyntaxTree(state, state.doc.lineAt(to).to, PARSE_MS) ?? syntaxTree(state);
  for (const side of [1, -1] as const) {
    for (let node: SyntaxNode | null = tree.resolveInner(from, side); node; node = node.parent) {
      if (node.name !== "Link" || node.from > from || node.to < to) continue;
      const link = linkOfNode(state, node);
      if (link) return link;
    }
  }
  return null;
}

/** The destination as the link writes it: one line, in angle brackets where it needs them. */
export function linkDestination(address: string): string {
  const url = address.replace(/[\r\n]+/g, "").trim();
  const bracketed = url.length >= 2 && url.startsWith("<") && url.endsWith(">") && !/[<>]/.test(url.slice(1, -1));
  if (bracketed || !/[\s()<>]/.test(url)) return url;
  return `<${url.replace(/</g, "%3C").replace(/>/g, "%3E")}>`;
}

/** A label's text with the marks that would end it escaped. */
export function escapeLinkLabel(text: string): string {
  return text.replace(/[\\[\]]/g, (char) => `\\${char}`);
}

/** A label as the user reads it: backslash escapes of punctuation undone. */
export function unescapeLinkLabel(label: string): string {
  return label.replace(/\\([!-/:-@[-`{-~])/g, "$1");
}

/** The Markdown of a link. */
export function linkMarkdown(text: string, address: string): string {
  const destination = linkDestination(address);
  const label = text.trim() === "" ? destination : text;
  return `[${escapeLinkLabel(label)}](${destination})`;
}

/** Writes a link over the existing one or the selection; the caret goes after it. */
export function writeLink(state: EditorState, text: string, address: string, over: Range | null): TransactionSpec {
  const target = over ?? state.selection.main;
  const insert = linkMarkdown(text, address);
  return spec({ from: target.from, to: target.to, insert }, { anchor: target.from + insert.length });
}

/** Replaces the link by its label, which stays selected. */
export function removeLink(link: LinkAtSelection): TransactionSpec {
  return spec(
    { from: link.from, to: link.to, insert: link.label },
    EditorSelection.single(link.from, link.from + link.label.length),
  );
}

/** The transaction of a format action other than `link`. */
export function formatTransaction(state: EditorState, action: InlineFormat | BlockFormat): TransactionSpec | null {
  return isInlineFormat(action) ? toggleInlineFormat(state, action) : applyBlockFormat(state, action);
}
