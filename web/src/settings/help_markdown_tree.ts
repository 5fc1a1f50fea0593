// The small Markdown renderer of long help texts (release notes from the update server, the
// licence, the third-party notices), first as a plain tree of tags and texts. Texts stay texts:
// nothing of the input ever becomes markup, an HTML block keeps only its text, and only an https
// address or one that begins with "www." becomes a link.
import type { SyntaxNode } from "@lezer/common";
import { standaloneParser } from "../markdown/dialect";

/** One element of the rendered help: a tag with texts and elements inside. */
export interface HelpElement {
  readonly tag: string;
  readonly attrs?: Readonly<Record<string, string>>;
  /** The https address a link opens. */
  readonly link?: string;
  readonly children: readonly HelpNode[];
}
export type HelpNode = HelpElement | string;

export interface HelpTreeOptions {
  /** The level of the text's first heading level (1 for a normal text); at most 6 is drawn. */
  readonly firstHeading?: number;
}

/** Texts over this many characters are drawn block by block as they scroll into view. */
export const LAZY_DRAW_CHARACTERS = 50_000;

/** The address a link opens, or null when it stays text: https, or "www." given https. */
export function clickableAddress(address: string): string | null {
  const trimmed = address.trim();
  if (/^https:\/\/\S/i.test(trimmed) && !/\s/.test(trimmed)) return trimmed;
  if (/^www\.\S/i.test(trimmed) && !/\s/.test(trimmed)) return `https://${trimmed}`;
  return null;
}

const NAMED_ENTITIES: Readonly<Record<string, string>> = {
  amp: "&",
  lt: "<",
  gt: ">",
  quot: '"',
  apos: "'",
  nbsp: "\u00a0",
  copy: "\u00a9",
};

/** An entity's character, or the entity as written when it names none of ours. */
export function decodeEntity(entity: string): string {
  const numeric = /^&#(?:x([0-9a-f]{1,6})|([0-9]{1,7}));$/i.exec(entity);
  if (numeric) {
    const code = numeric[1] !== undefined ? parseInt(numeric[1], 16) : parseInt(numeric[2]!, 10);
    if (code > 0 && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff)) return String.fromCodePoint(code);
    return entity;
  }
  const named = /^&(\w+);$/.exec(entity);
  return named && Object.hasOwn(NAMED_ENTITIES, named[1]!) ? NAMED_ENTITIES[named[1]!]! : entity;
}

const element = (tag: string, children: HelpNode[], extra: Partial<HelpElement> = {}): HelpElement => ({
  tag,
  children,
  ...extra,
});

const SKIPPED_INLINE = new Set(["HTMLTag", "Comment", "ProcessingInstruction", "LinkTitle", "LinkLabel"]);
const SKIPPED_BLOCK = new Set(["LinkReference", "CommentBlock", "ProcessingInstructionBlock", "Frontmatter"]);

class TreeBuilder {
  constructor(
    private readonly source: string,
    private readonly firstHeading: number,
  ) {}

  private text(from: number, to: number): string {
    return this.source.slice(from, to);
  }

  /** The inline content of `node` between `from` and `to`: the gaps as text, the children drawn. */
  inline(node: SyntaxNode, from = node.from, to = node.to): HelpNode[] {
    const out: HelpNode[] = [];
    let at = from;
    for (let child = node.firstChild; child; child = child.nextSibling) {
      if (child.to <= from || child.from >= to) continue;
      if (child.from > at) out.push(this.text(at, child.from));
      out.push(...this.inlineNode(child));
      at = Math.max(at, child.to);
    }
    if (at < to) out.push(this.text(at, to));
    return out;
  }

  private between(node: SyntaxNode, mark: string): HelpNode[] {
    const marks: SyntaxNode[] = [];
    for (let child = node.firstChild; child; child = child.nextSibling) if (child.name === mark) marks.push(child);
    const open = marks[0];
    const close = marks.length > 1 ? marks.at(-1)! : undefined;
    return this.inline(node, open ? open.to : node.from, close ? close.from : node.to);
  }

  private inlineNode(node: SyntaxNode): HelpNode[] {
    const name = node.name;
    if (name.endsWith("Mark") || SKIPPED_INLINE.has(name)) return [];
    switch (name) {
      case "Escape":
        return [this.text(node.from + 1, node.to)];
      case "Entity":
        return [decodeEntity(this.text(node.from, node.to))];
      case "HardBreak":
        return [element("br", [])];
      case "Emphasis":
        return [element("em", this.between(node, "EmphasisMark"))];
      case "StrongEmphasis":
        return [element("strong", this.between(node, "EmphasisMark"))];
      case "Strikethrough":
        return [element("s", this.between(node, "StrikethroughMark"))];
      case "InlineCode": {
        let code = this.text(node.from, node.to).replace(/^`+|`+$/g, "").replace(/\n/g, " ");
        if (code.length > 1 && code.startsWith(" ") && code.endsWith(" ") && code.trim() !== "") code = code.slice(1, -1);
        return [element("code", [code])];
      }
      case "Link":
      case "Image":
        return this.link(node);
      case "Autolink": {
        const url = node.getChild("URL");
        return this.address(url ? this.text(url.from, url.to) : this.text(node.from + 1, node.to - 1));
      }
      case "URL":
        return this.address(this.text(node.from, node.to));
      default:
        return this.inline(node);
    }
  }

  private address(address: string): HelpNode[] {
    const target = clickableAddress(address);
    return target === null ? [address] : [element("a", [address], { link: target })];
  }

  private link(node: SyntaxNode): HelpNode[] {
    const marks: SyntaxNode[] = [];
    for (let child = node.firstChild; child; child = child.nextSibling) if (child.name === "LinkMark") marks.push(child);
    const open = marks[0];
    const close = marks.find((mark) => this.text(mark.from, mark.to) === "]");
    const content = open && close ? this.inline(node, open.to, close.from) : this.inline(node);
    if (node.name === "Image") return content;
    const url = node.getChild("URL");
    const target = url ? clickableAddress(this.text(url.from, url.to)) : null;
    return target === null ? content : [element("a", content, { link: target })];
  }

  blocks(parent: SyntaxNode): HelpElement[] {
    const out: HelpElement[] = [];
    for (let child = parent.firstChild; child; child = child.nextSibling) {
      const block = this.block(child);
      if (block) out.push(block);
    }
    return out;
  }

  private heading(node: SyntaxNode, level: number): HelpElement {
    const drawn = Math.min(6, Math.max(1, this.firstHeading - 1 + level));
    const content = this.inline(node);
    // The space after the marks and any closing marks belong to the syntax.
    const first = content[0];
    if (typeof first === "string") content[0] = first.trimStart();
    const last = content.at(-1);
    if (typeof last === "string") content[content.length - 1] = last.trimEnd();
    return element(`h${drawn}`, content);
  }

  block(node: SyntaxNode): HelpElement | null {
    const name = node.name;
    if (SKIPPED_BLOCK.has(name) || name.endsWith("Mark")) return null;
    const heading = /^(?:ATX|Setext)Heading([1-6])$/.exec(name);
    if (heading) return this.heading(node, Number(heading[1]));
    switch (name) {
      case "Paragraph":
        return element("p", this.inline(node));
      case "BulletList":
        return element("ul", this.blocks(node));
      case "OrderedList": {
        const mark = node.firstChild?.getChild("ListMark");
        const start = mark ? parseInt(this.text(mark.from, mark.to), 10) : 1;
        return element("ol", this.blocks(node), Number.isFinite(start) && start !== 1 ? { attrs: { start: String(start) } } : {});
      }
      case "ListItem":
        return element("li", this.blocks(node));
      case "Task": {
        const marker = node.getChild("TaskMarker");
        const checked = marker !== null && /x/i.test(this.text(marker.from, marker.to));
        const box = element("input", [], { attrs: { type: "checkbox", disabled: "", ...(checked && { checked: "" }) } });
        const content = this.inline(node, marker ? marker.to : node.from);
        return element("p", [box, ...content], { attrs: { class: "tv-help-task" } });
      }
      case "Blockquote":
        return element("blockquote", this.blocks(node));
      case "FencedCode": {
        const code = node.getChild("CodeText");
        return element("pre", [element("code", [code ? this.text(code.from, code.to) : ""])]);
      }
      case "CodeBlock": {
        const lineStart = this.source.lastIndexOf("\n", node.from - 1) + 1;
        const lines = this.text(lineStart, node.to).split("\n").map((line) => line.replace(/^(?: {1,4}|\t)/, ""));
        return element("pre", [element("code", [lines.join("\n")])]);
      }
      case "HorizontalRule":
        return element("hr", []);
      case "Table":
        return this.table(node);
      case "HTMLBlock": {
        const text = this.text(node.from, node.to).replace(/<[^>]*>/g, "").trim();
        return text === "" ? null : element("p", [text]);
      }
      default: {
        const text = this.text(node.from, node.to).trim();
        return text === "" ? null : element("p", [text]);
      }
    }
  }

  private table(node: SyntaxNode): HelpElement {
    const row = (line: SyntaxNode, cell: string) =>
      element("tr", line.getChildren("TableCell").map((child) => element(cell, this.inline(child))));
    const header = node.getChild("TableHeader");
    const body = node.getChildren("TableRow");
    return element("table", [
      ...(header ? [element("thead", [row(header, "th")])] : []),
      ...(body.length > 0 ? [element("tbody", body.map((line) => row(line, "td")))] : []),
    ]);
  }
}

/** The estimated height in em of a top-level block of a long text before it is drawn. */
export function estimatedBlockHeight(block: HelpElement, text: string): number {
  const code = block.tag === "pre" ? (block.children[0] as HelpElement | undefined)?.children[0] : undefined;
  const lines = typeof code === "string" ? code.split("\n").length : Math.max(1, Math.ceil(text.length / 90));
  return lines * 1.45 + 1;
}

/** The help text's top-level blocks, each with its source text (for its estimated height). */
export function helpMarkdownTree(text: string, options: HelpTreeOptions = {}): { block: HelpElement; source: string }[] {
  const builder = new TreeBuilder(text, options.firstHeading ?? 1);
  const out: { block: HelpElement; source: string }[] = [];
  for (let child = standaloneParser.parse(text).topNode.firstChild; child; child = child.nextSibling) {
    const block = builder.block(child);
    if (block) out.push({ block, source: text.slice(child.from, child.to) });
  }
  return out;
}
