// Markdown to HTML, node by node over the standalone parse, for "Copy as rich text" and the
// preview of HTML-bearing paragraphs. Where the dialect's rules leave a question open the output
// is CommonMark's: references resolved, entities decoded, URLs percent-encoded. Raw HTML passes
// only through the allowed model, unless the caller asks for the tags as written.
import type { SyntaxNode, Tree } from "@lezer/common";
import { InlineContext, type MarkdownConfig } from "@lezer/markdown";
import { decodeHTMLStrict } from "entities";
import { htmlModel, modelShowsSomething, NO_MEDIA, serialiseModel, type FragmentNode } from "./allowed_html";
import { standaloneParser } from "./dialect";
import { escapeHtml } from "./escape";
import { safeLinkUrl } from "./safe_url";
import { parseWikiTarget } from "./wiki_target";

export interface HtmlOptions {
  /** Raw HTML tags and blocks pass through as written (default false). */
  readonly rawTags?: boolean;
  /** Parses raw HTML as an inert fragment; the page's is an HTML template. */
  readonly parseFragment: (html: string) => readonly FragmentNode[];
}

/** ASCII punctuation, the characters a backslash escapes. */
const ESCAPABLE = /\\([!"#$%&'()*+,\-./:;<=>?@[\\\]^_`{|}~])/g;
/** A character reference as CommonMark reads one: up to seven decimal or six hex digits, or a name. */
const REFERENCE = "&(?:#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[a-zA-Z][a-zA-Z0-9]*);";
const CHARACTER_REFERENCE = new RegExp(REFERENCE, "g");
const ONE_REFERENCE = new RegExp(`^${REFERENCE}$`);
/** A br tag in any of its spellings. */
const BR_TAG = /^<br\s*\/?>$/i;

/** Decodes one character reference; an unknown name stays as written. */
function decodeReference(reference: string): string {
  if (!ONE_REFERENCE.test(reference)) return reference;
  return decodeHTMLStrict(reference);
}

/** Backslash escapes and character references of a destination, title or label, resolved. */
function unescapeString(text: string): string {
  return text
    .split(ESCAPABLE)
    .map((part, i) => (i % 2 === 1 ? part : part.replace(CHARACTER_REFERENCE, decodeReference)))
    .join("");
}

/** Characters a URL keeps as they are (beside letters, digits and valid percent escapes). */
const URL_KEEP = /[A-Za-z0-9;/?:@&=+$,\-_.!~*'()#]/;

/** Percent-encodes a URL as CommonMark does, keeping existing escapes. */
function encodeUrl(url: string): string {
  let out = "";
  for (let i = 0; i < url.length; i++) {
    const ch = url[i]!;
    if (ch === "%" && /^[0-9a-fA-F]{2}$/.test(url.slice(i + 1, i + 3))) {
      out += url.slice(i, i + 3);
      i += 2;
    } else if (URL_KEEP.test(ch)) {
      out += ch;
    } else {
      const code = url.codePointAt(i)!;
      const char = String.fromCodePoint(code);
      if (char.length === 2) i++;
      const lone = code >= 0xd800 && code <= 0xdfff;
      out += encodeURIComponent(lone ? "\uFFFD" : char);
    }
  }
  return out;
}

/** A reference label as CommonMark matches it: case-folded, inner white space collapsed. */
function normaliseLabel(label: string): string {
  return label.trim().replace(/[ \t\r\n]+/g, " ").toLowerCase().toUpperCase();
}

const isMark = (node: SyntaxNode) => node.name === "ListMark" || node.name === "QuoteMark";

const children = (node: SyntaxNode): SyntaxNode[] => {
  const list: SyntaxNode[] = [];
  for (let child = node.firstChild; child; child = child.nextSibling) list.push(child);
  return list;
};

/** The column after `ch` at `column`, with tab stops every four columns. */
function advanceColumn(column: number, ch: string): number {
  return ch === "\t" ? column + 4 - (column % 4) : column + 1;
}

/** A line with `columns` columns of leading white space removed, tabs split where needed. */
function stripColumns(line: string, startColumn: number, columns: number, whitespaceOnly: boolean): string {
  let column = startColumn;
  const goal = startColumn + columns;
  let i = 0;
  while (i < line.length && column < goal) {
    const ch = line[i]!;
    if (whitespaceOnly && ch !== " " && ch !== "\t") break;
    const next = advanceColumn(column, ch);
    i++;
    if (next > goal) return " ".repeat(next - goal) + line.slice(i);
    column = next;
  }
  return line.slice(i);
}

class Converter {
  private readonly references = new Map<string, string>();

  constructor(
    private readonly source: string,
    private readonly options: HtmlOptions,
  ) {}

  convert(top: SyntaxNode): string {
    return this.blocks(top, false);
  }

  private text(from: number, to: number): string {
    return this.source.slice(from, to);
  }

  /** Takes the document's link reference definitions (the first of a label counts). */
  collectReferences(tree: Tree): void {
    tree.iterate({
      enter: (ref) => {
        if (ref.name !== "LinkReference") return;
        const label = ref.node.getChild("LinkLabel");
        const url = ref.node.getChild("URL");
        if (!label) return false;
        const key = normaliseLabel(this.text(label.from + 1, label.to - 1));
        if (key !== "" && !this.references.has(key)) this.references.set(key, url ? this.text(url.from, url.to) : "");
        return false;
      },
    });
  }

  get definedLabels(): ReadonlySet<string> {
    return new Set(this.references.keys());
  }

  copyReferencesTo(other: Converter): void {
    for (const [key, value] of this.references) other.references.set(key, value);
  }

  // --- Blocks ----------------------------------------------------------------------------------

  private blocks(parent: SyntaxNode, tight: boolean): string {
    const out: string[] = [];
    for (const child of children(parent)) {
      const html = this.block(child, tight);
      if (html !== null) out.push(html);
    }
    return out.join("\n");
  }

  /** The HTML of a block node, or null for nodes that give none (marks, definitions). */
  private block(node: SyntaxNode, tight: boolean): string | null {
    switch (node.name) {
      case "Paragraph": {
        const inner = this.paragraphContent(node);
        if (inner.mixed !== null) return inner.mixed;
        return tight ? inner.html : `<p>${inner.html}</p>`;
      }
      case "ATXHeading1":
      case "ATXHeading2":
      case "ATXHeading3":
      case "ATXHeading4":
      case "ATXHeading5":
      case "ATXHeading6":
        return this.atxHeading(node, Number(node.name.slice(-1)));
      case "SetextHeading1":
      case "SetextHeading2":
        return this.setextHeading(node, Number(node.name.slice(-1)));
      case "HorizontalRule":
        return "<hr>";
      case "FencedCode":
      case "CodeBlock":
        return `<pre><code>${escapeHtml(this.codeContent(node))}</code></pre>`;
      case "Blockquote": {
        const inner = this.blocks(node, false);
        return `<blockquote>\n${inner}${inner ? "\n" : ""}</blockquote>`;
      }
      case "BulletList":
      case "OrderedList": {
        const tag = node.name === "BulletList" ? "ul" : "ol";
        const looseList = this.isLoose(node);
        const items = children(node).filter((child) => child.name === "ListItem");
        return `<${tag}>\n${items.map((item) => this.listItem(item, !looseList)).join("\n")}\n</${tag}>`;
      }
      case "Task":
        return this.task(node);
      case "HTMLBlock":
        return this.htmlBlock(node);
      case "Table":
        return this.table(node);
      case "MathBlock":
        return `<p>${escapeHtml(this.blockLines(node).join("\n"))}</p>`;
      default:
        // Front matter, comments, processing instructions, link definitions and marks.
        return null;
    }
  }

  private listItem(item: SyntaxNode, tight: boolean): string {
    const inner = this.blocks(item, tight);
    if (inner === "") return "<li></li>";
    const blockFirst = !tight || children(item).find((child) => !isMark(child))?.name !== "Paragraph";
    const last = children(item).filter((child) => !isMark(child)).at(-1)!;
    const blockLast = !tight || last.name !== "Paragraph";
    return `<li>${blockFirst ? "\n" : ""}${inner}${blockLast ? "\n" : ""}</li>`;
  }

  /** A list is loose when a blank line stands between its items or between blocks of one item. */
  private isLoose(list: SyntaxNode): boolean {
    const items = children(list).filter((child) => child.name === "ListItem");
    const gapHasBlank = (a: SyntaxNode, b: SyntaxNode) => this.text(a.to, b.from).split("\n").length > 2;
    for (let i = 0; i + 1 < items.length; i++) if (gapHasBlank(items[i]!, items[i + 1]!)) return true;
    for (const item of items) {
      const blocks = children(item).filter((child) => !isMark(child));
      for (let i = 0; i + 1 < blocks.length; i++) if (gapHasBlank(blocks[i]!, blocks[i + 1]!)) return true;
    }
    return false;
  }

  private task(node: SyntaxNode): string {
    const marker = node.getChild("TaskMarker")!;
    const box = /x/i.test(this.text(marker.from, marker.to)) ? "&#9745;" : "&#9744;";
    const [from, to] = this.trimmed(marker.to, node.to);
    return `<p>${box} ${this.inline(node, from, to)}</p>`;
  }

  private atxHeading(node: SyntaxNode, level: number): string {
    const marks = children(node).filter((child) => child.name === "HeaderMark");
    const from = marks[0]?.to ?? node.from;
    const to = marks.length > 1 ? marks.at(-1)!.from : node.to;
    const [start, end] = this.trimmed(from, Math.max(from, to));
    return `<h${level}>${this.inline(node, start, end)}</h${level}>`;
  }

  private setextHeading(node: SyntaxNode, level: number): string {
    const underline = node.getChild("HeaderMark")!;
    const [start, end] = this.trimmed(node.from, this.source.lastIndexOf("\n", underline.from));
    return `<h${level}>${this.inline(node, start, end)}</h${level}>`;
  }

  /** The range without leading and trailing white space. */
  private trimmed(from: number, to: number): [number, number] {
    while (from < to && /\s/.test(this.source[from]!)) from++;
    while (to > from && /\s/.test(this.source[to - 1]!)) to--;
    return [from, to];
  }

  // --- Lines of code, math and HTML blocks ------------------------------------------------------

  /** The quotes and list items (outermost first) that hold a node. */
  private containers(node: SyntaxNode): SyntaxNode[] {
    const found: SyntaxNode[] = [];
    for (let parent = node.parent; parent; parent = parent.parent) {
      if (parent.name === "Blockquote" || parent.name === "ListItem") found.unshift(parent);
    }
    return found;
  }

  private lineEnd(pos: number): number {
    const end = this.source.indexOf("\n", pos);
    return end < 0 ? this.source.length : end;
  }

  private lineStartOf(pos: number): number {
    return this.source.lastIndexOf("\n", pos - 1) + 1;
  }

  /** The columns a list item's content stands right of the base its container gives. */
  private readonly itemIndents = new Map<number, number>();

  private itemIndent(item: SyntaxNode, outer: readonly SyntaxNode[]): number {
    const known = this.itemIndents.get(item.from);
    if (known !== undefined) return known;
    const mark = item.getChild("ListMark")!;
    const lineStart = this.lineStartOf(mark.from);
    const [rest, base] = this.contentOfLine(lineStart, outer);
    // From the base: the indentation, the marker, then one to four spaces (one when more, or
    // when the line holds nothing else).
    let column = base;
    let i = 0;
    const restStart = this.lineEnd(lineStart) - rest.length;
    for (; restStart + i < mark.to; i++) column = advanceColumn(column, rest[i]!);
    const afterMark = column;
    while (i < rest.length && (rest[i] === " " || rest[i] === "\t")) column = advanceColumn(column, rest[i++]!);
    const spaces = column - afterMark;
    const content = i === rest.length || spaces > 4 || spaces === 0 ? afterMark + 1 : column;
    this.itemIndents.set(item.from, content - base);
    return content - base;
  }

  /**
   * One line with its containers' share taken off: the text right of the base column they give,
   * a tab split where a container ends inside one, and the column that text starts at.
   */
  private contentOfLine(lineStart: number, containers: readonly SyntaxNode[]): [string, number] {
    const end = this.lineEnd(lineStart);
    let rest = this.source.slice(lineStart, end);
    let column = 0;
    containers.forEach((container, index) => {
      if (container.name === "Blockquote") {
        const match = /^ {0,3}>/.exec(rest);
        if (!match) return;
        for (const ch of match[0]) column = advanceColumn(column, ch);
        rest = rest.slice(match[0].length);
        if (rest.startsWith(" ") || rest.startsWith("\t")) {
          rest = stripColumns(rest, column, 1, true);
          column += 1;
        }
        return;
      }
      const indent = this.itemIndent(container, containers.slice(0, index));
      const mark = container.getChild("ListMark")!;
      if (mark.from >= lineStart && mark.from <= end) {
        // The marker line: everything up to the content column.
        rest = stripColumns(rest, column, indent, false);
      } else {
        rest = stripColumns(rest, column, indent, true);
      }
      column += indent;
    });
    return [rest, column];
  }

  /** The lines of a block node with its containers' markup removed. */
  private blockLines(node: SyntaxNode): string[] {
    const containers = this.containers(node);
    const lines: string[] = [];
    for (let lineStart = this.lineStartOf(node.from); ; ) {
      const end = this.lineEnd(lineStart);
      let [text] = this.contentOfLine(lineStart, containers);
      if (end >= node.to) {
        text = text.slice(0, Math.max(0, text.length - (end - node.to)));
        lines.push(text);
        return lines;
      }
      lines.push(text);
      lineStart = end + 1;
    }
  }

  /** The text of a fenced or indented code block, each line ended by a line break. */
  private codeContent(node: SyntaxNode): string {
    const containers = this.containers(node);
    const fenced = node.name === "FencedCode";
    const marks = children(node).filter((child) => child.name === "CodeMark");
    const closing = fenced && marks.length > 1 ? marks.at(-1)! : null;
    const first = this.lineStartOf(node.from);
    let fenceIndent = 0;
    const lines: string[] = [];
    for (let lineStart = first; ; ) {
      const end = this.lineEnd(lineStart);
      if (closing && closing.from >= lineStart && closing.from <= end) break;
      // The empty line after the document's last line break is no line of the block.
      if (lineStart === this.source.length && lineStart > first) break;
      const [text, column] = this.contentOfLine(lineStart, containers);
      if (fenced && lineStart === first) {
        let fenceColumn = column;
        for (const ch of /^[ \t]*/.exec(text)![0]) fenceColumn = advanceColumn(fenceColumn, ch);
        fenceIndent = fenceColumn - column;
      } else {
        lines.push(stripColumns(text, column, fenced ? fenceIndent : 4, true));
      }
      if (end >= node.to) break;
      lineStart = end + 1;
    }
    if (!fenced) {
      while (lines.length > 0 && lines.at(-1)!.trim() === "") lines.pop();
    }
    return lines.map((line) => `${line}\n`).join("");
  }

  // --- Raw HTML -------------------------------------------------------------------------------

  /** Raw HTML through the allowed model: its serialisation, or null when rejected or empty. */
  private throughModel(html: string): string | null {
    const model = htmlModel(this.options.parseFragment(html), NO_MEDIA);
    return model !== null && modelShowsSomething(model) ? serialiseModel(model) : null;
  }

  private htmlBlock(node: SyntaxNode): string {
    const lines = this.blockLines(node);
    const html = lines.join("\n");
    if (this.options.rawTags) return html;
    return this.throughModel(html) ?? `<p>${escapeHtml(html)}</p>`;
  }

  /** True when the node's inline content holds an HTML tag other than br, at any depth. */
  private holdsTag(node: SyntaxNode): boolean {
    return children(node).some(
      (child) => (child.name === "HTMLTag" && !BR_TAG.test(this.text(child.from, child.to))) || this.holdsTag(child),
    );
  }

  /**
   * A paragraph's inline HTML; when it mixes Markdown with tags other than br (and raw tags are
   * off), the mixed conversion's allowed model instead, when it has one.
   */
  private paragraphContent(node: SyntaxNode): { html: string; mixed: string | null } {
    const [from, to] = this.trimmed(node.from, node.to);
    const html = this.inline(node, from, to);
    if (this.options.rawTags || !this.holdsTag(node)) return { html, mixed: null };
    const raw = new Converter(this.source, { ...this.options, rawTags: true });
    this.copyReferencesTo(raw);
    const mixed = this.throughModel(`<p>${raw.inline(node, from, to)}</p>`);
    return { html, mixed };
  }

  // --- Tables ---------------------------------------------------------------------------------

  private table(node: SyntaxNode): string {
    const header = node.getChild("TableHeader")!;
    const delimiter = children(node).find((child) => child.name === "TableDelimiter")!;
    const aligns = this.text(delimiter.from, delimiter.to)
      .replace(/^\s*\|/, "")
      .replace(/\|\s*$/, "")
      .split("|")
      .map((cell) => {
        const spec = cell.trim();
        const left = spec.startsWith(":");
        const right = spec.endsWith(":");
        return left && right ? "center" : right ? "right" : left ? "left" : null;
      });
    const columns = aligns.length;
    const row = (rowNode: SyntaxNode, tag: "th" | "td") => {
      const cells = this.rowCells(rowNode);
      const out: string[] = [];
      for (let i = 0; i < columns; i++) {
        const align = aligns[i] ? ` align="${aligns[i]}"` : "";
        const cell = cells[i];
        out.push(`<${tag}${align}>${cell ? this.cellContent(cell) : ""}</${tag}>`);
      }
      return `<tr>\n${out.join("\n")}\n</tr>`;
    };
    const rows = children(node).filter((child) => child.name === "TableRow");
    let html = `<table>\n<thead>\n${row(header, "th")}\n</thead>`;
    if (rows.length > 0) html += `\n<tbody>\n${rows.map((r) => row(r, "td")).join("\n")}\n</tbody>`;
    return `${html}\n</table>`;
  }

  /** A row's cells in order; an empty cell is null. */
  private rowCells(rowNode: SyntaxNode): (SyntaxNode | null)[] {
    const cells: (SyntaxNode | null)[] = [];
    let pending: SyntaxNode | null = null;
    let sawDelimiter = false;
    let contentBefore = false;
    for (const child of children(rowNode)) {
      if (child.name === "TableDelimiter") {
        if (sawDelimiter || contentBefore) cells.push(pending);
        pending = null;
        sawDelimiter = true;
      } else if (child.name === "TableCell") {
        pending = child;
        contentBefore = true;
      }
    }
    if (pending) cells.push(pending);
    return cells;
  }

  private cellContent(cell: SyntaxNode): string {
    const html = this.inline(cell, cell.from, cell.to, true);
    if (this.options.rawTags || !this.holdsTag(cell)) return html;
    const raw = new Converter(this.source, { ...this.options, rawTags: true });
    this.copyReferencesTo(raw);
    const mixed = this.throughModel(raw.inline(cell, cell.from, cell.to, true));
    if (mixed === null) return html;
    const single = /^<p>([\s\S]*)<\/p>$/.exec(mixed);
    return single && !single[1]!.includes("<p>") ? single[1]! : mixed;
  }

  // --- Inline ---------------------------------------------------------------------------------

  /** Plain text: escaped, each line break with the indentation after it one space. */
  private plain(from: number, to: number): string {
    return escapeHtml(this.text(from, to).replace(/[ \t]*\n[ \t]*/g, " "));
  }

  /** The inline content of a node between two positions. */
  private inline(node: SyntaxNode, from: number, to: number, inCell = false): string {
    let html = "";
    let pos = from;
    for (const child of children(node)) {
      if (child.to <= from || child.from >= to) continue;
      if (child.from > pos) html += this.plain(pos, child.from);
      html += this.inlineNode(child, inCell);
      pos = child.to;
      if (child.name === "QuoteMark" || child.name === "HardBreak") {
        while (pos < to && (this.source[pos] === " " || this.source[pos] === "\t")) pos++;
      }
    }
    if (pos < to) html += this.plain(pos, to);
    return html;
  }

  /** The inline content between a node's first and last mark of the given name. */
  private between(node: SyntaxNode, mark: string, inCell: boolean): string {
    const marks = children(node).filter((child) => child.name === mark);
    const from = marks[0]?.to ?? node.from;
    const to = marks.length > 1 ? marks.at(-1)!.from : node.to;
    return this.inline(node, from, to, inCell);
  }

  private inlineNode(node: SyntaxNode, inCell: boolean): string {
    switch (node.name) {
      case "Emphasis":
        return `<em>${this.between(node, "EmphasisMark", inCell)}</em>`;
      case "StrongEmphasis":
        return `<strong>${this.between(node, "EmphasisMark", inCell)}</strong>`;
      case "Strikethrough":
        return `<s>${this.between(node, "StrikethroughMark", inCell)}</s>`;
      case "Highlight":
        return `<mark>${this.between(node, "HighlightMark", inCell)}</mark>`;
      case "InlineCode":
        return `<code>${escapeHtml(this.codeSpan(node, inCell))}</code>`;
      case "Link":
        return this.link(node, inCell);
      case "Image":
        return escapeHtml(this.altText(node));
      case "Autolink":
        return this.autolink(node);
      case "URL":
        return this.bareUrl(node);
      case "Escape":
        return escapeHtml(this.text(node.from + 1, node.to));
      case "Entity":
        return escapeHtml(decodeReference(this.text(node.from, node.to)));
      case "HardBreak":
        return "<br>\n";
      case "HTMLTag": {
        const tag = this.text(node.from, node.to);
        if (this.options.rawTags) return tag;
        return BR_TAG.test(tag) ? "<br>" : escapeHtml(tag);
      }
      case "InlineMath":
        return escapeHtml(this.text(node.from, node.to).replace(/\n[ \t>]*/g, " "));
      case "Wikilink":
      case "WikiEmbed": {
        const marks = children(node);
        return escapeHtml(parseWikiTarget(this.text(marks[0]!.to, marks.at(-1)!.from)).display);
      }
      case "Comment":
      case "ProcessingInstruction":
      case "QuoteMark":
      case "TaskMarker":
        return "";
      default:
        return this.plain(node.from, node.to);
    }
  }

  /** A code span's text as CommonMark gives it. */
  private codeSpan(node: SyntaxNode, inCell: boolean): string {
    const marks = children(node).filter((child) => child.name === "CodeMark");
    let code = this.text(marks[0]!.to, marks.at(-1)!.from).replace(/\n[ \t>]*/g, " ");
    if (inCell) code = code.replace(/\\\|/g, "|");
    if (code.length >= 2 && code.startsWith(" ") && code.endsWith(" ") && code.trim() !== "") code = code.slice(1, -1);
    return code;
  }

  /** An image's description as plain text. */
  private altText(node: SyntaxNode): string {
    const marks = children(node).filter((child) => child.name === "LinkMark");
    const from = marks[0]!.to;
    const to = marks[1]?.from ?? node.to;
    return this.plainOf(node, from, to);
  }

  /** The text a reader sees of inline content: markup dropped, escapes and entities resolved. */
  private plainOf(node: SyntaxNode, from: number, to: number): string {
    let text = "";
    let pos = from;
    for (const child of children(node)) {
      if (child.to <= from || child.from >= to) continue;
      if (child.from > pos) text += this.text(pos, child.from).replace(/[ \t]*\n[ \t]*/g, " ");
      pos = child.to;
      switch (child.name) {
        case "Escape":
          text += this.text(child.from + 1, child.to);
          break;
        case "Entity":
          text += decodeReference(this.text(child.from, child.to));
          break;
        case "InlineCode":
          text += this.codeSpan(child, false);
          break;
        case "HardBreak":
          text += "\n";
          break;
        case "Link":
        case "Image": {
          const marks = children(child).filter((mark) => mark.name === "LinkMark");
          text += this.plainOf(child, marks[0]!.to, marks[1]?.from ?? child.to);
          break;
        }
        case "Emphasis":
        case "StrongEmphasis":
        case "Strikethrough":
        case "Highlight": {
          const marks = children(child).filter((mark) => /Mark$/.test(mark.name));
          text += this.plainOf(child, marks[0]?.to ?? child.from, marks.at(-1)?.from ?? child.to);
          break;
        }
        case "Wikilink":
        case "WikiEmbed":
        case "Autolink":
        case "URL":
        case "HTMLTag":
        case "InlineMath":
          text += this.inlineNodePlain(child);
          break;
        default:
          text += this.text(child.from, child.to);
      }
    }
    if (pos < to) text += this.text(pos, to).replace(/[ \t]*\n[ \t]*/g, " ");
    return text;
  }

  private inlineNodePlain(node: SyntaxNode): string {
    if (node.name === "Wikilink" || node.name === "WikiEmbed") {
      const marks = children(node);
      return parseWikiTarget(this.text(marks[0]!.to, marks.at(-1)!.from)).display;
    }
    if (node.name === "Autolink") {
      const url = node.getChild("URL");
      return url ? this.text(url.from, url.to) : "";
    }
    return this.text(node.from, node.to);
  }

  /** A link's destination, when it resolves: inline, or a defined reference. */
  private destination(node: SyntaxNode, labelFrom: number, labelTo: number): string | null {
    const url = node.getChild("URL");
    if (url) return unescapeString(this.text(url.from, url.to).replace(/^<([\s\S]*)>$/, "$1"));
    const marks = children(node).filter((child) => child.name === "LinkMark");
    if (marks.length > 2) return "";
    const label = node.getChild("LinkLabel");
    const key = normaliseLabel(
      label && label.to - label.from > 2 ? this.text(label.from + 1, label.to - 1) : this.text(labelFrom, labelTo),
    );
    const found = this.references.get(key);
    return found === undefined ? null : unescapeString(found.replace(/^<([\s\S]*)>$/, "$1"));
  }

  private link(node: SyntaxNode, inCell: boolean): string {
    const marks = children(node).filter((child) => child.name === "LinkMark");
    const labelFrom = marks[0]!.to;
    const labelTo = marks[1]?.from ?? node.to;
    const label = this.inline(node, labelFrom, labelTo, inCell);
    const destination = this.destination(node, labelFrom, labelTo);
    if (destination === null) {
      // An undefined reference is text: its brackets, its label and what follows them.
      return `[${label}]${this.plain(marks[1]?.to ?? node.to, node.to)}`;
    }
    const safe = safeLinkUrl(destination);
    if (!safe) return label;
    return `<a href="${escapeHtml(encodeUrl(safe.url))}">${label}</a>`;
  }

  private autolink(node: SyntaxNode): string {
    const url = node.getChild("URL");
    const text = url ? this.text(url.from, url.to) : this.text(node.from + 1, node.to - 1);
    const isMail = !/^[a-zA-Z][a-zA-Z0-9+.-]{1,31}:/.test(text) && text.includes("@");
    const safe = safeLinkUrl(isMail ? `mailto:${text}` : text);
    if (!safe) return escapeHtml(text);
    return `<a href="${escapeHtml(encodeUrl(safe.url))}">${escapeHtml(text)}</a>`;
  }

  /** A bare web address or e-mail address: "www." gets the secure web scheme, a mail address "mailto:". */
  private bareUrl(node: SyntaxNode): string {
    const text = this.text(node.from, node.to);
    let href = text;
    if (/^www\./i.test(text)) href = `https://${text}`;
    else if (!/^[a-zA-Z][a-zA-Z0-9+.-]*:/.test(text) && text.includes("@")) href = `mailto:${text}`;
    const safe = safeLinkUrl(href);
    if (!safe) return escapeHtml(text);
    return `<a href="${escapeHtml(encodeUrl(safe.url))}">${escapeHtml(text)}</a>`;
  }
}

/** The end of a link label that starts at `from` ("["), or -1 when none is there. */
function labelEnd(cx: InlineContext, from: number): number {
  for (let i = from + 1; i < cx.end && i < from + 1000; i++) {
    const code = cx.char(i);
    if (code === 92 /* "\\" */) i++;
    else if (code === 91 /* "[" */) return -1;
    else if (code === 93 /* "]" */) return i;
  }
  return -1;
}

/**
 * Lezer reads every bracketed text as a link, since it does not know the document's reference
 * definitions; CommonMark makes a reference link only of a defined label, and the brackets of
 * any other stay text, so that emphasis and links may pair across them. Before the parser's own
 * closing-bracket rule, this marks the opening bracket of an undefined reference as no link.
 */
function referenceGuard(defined: ReadonlySet<string>): MarkdownConfig {
  return {
    parseInline: [
      {
        name: "ReferenceGuard",
        before: "LinkEnd",
        parse(cx, next, pos) {
          if (next !== 93 /* "]" */) return -1;
          const index = Math.max(
            cx.findOpeningDelimiter(InlineContext.linkStart) ?? -1,
            cx.findOpeningDelimiter(InlineContext.imageStart) ?? -1,
          );
          if (index < 0) return -1;
          const opener = cx.getDelimiterAt(index)!;
          const after = cx.char(pos + 1);
          // An inline link is the link parser's to judge.
          if (after === 40 /* "(" */) return -1;
          let label = cx.slice(opener.to, pos);
          if (after === 91 /* "[" */) {
            const close = labelEnd(cx, pos + 1);
            if (close > pos + 2) label = cx.slice(pos + 2, close);
          }
          if (label.trim() === "" || defined.has(normaliseLabel(label))) return -1;
          // The parser's closing-bracket rule drops an opener whose side is cleared.
          (opener as unknown as { side: number }).side = 0;
          return -1;
        },
      },
    ],
  };
}

/** True when the tree holds a link or image without an inline destination. */
function hasReferenceLinks(tree: Tree): boolean {
  let found = false;
  tree.iterate({
    enter: (node) => {
      if (found) return false;
      if ((node.name === "Link" || node.name === "Image") && !node.node.getChild("URL")) found = true;
      return undefined;
    },
  });
  return found;
}

/** The HTML of a Markdown text. */
export function markdownToHtml(markdown: string, options: HtmlOptions): string {
  const converter = new Converter(markdown, options);
  let tree = standaloneParser.parse(markdown);
  converter.collectReferences(tree);
  if (hasReferenceLinks(tree)) tree = standaloneParser.configure(referenceGuard(converter.definedLabels)).parse(markdown);
  const html = converter.convert(tree.topNode);
  return html === "" ? "" : `${html}\n`;
}
