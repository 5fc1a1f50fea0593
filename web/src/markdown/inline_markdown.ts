// Short Markdown texts drawn inline, for front matter values and table cells: emphasis, code,
// math, links and images as the preview shows them, marks left out. Everything from the text
// reaches the page as text nodes; math is KaTeX's output.
import type { SyntaxNode } from "@lezer/common";
import { htmlModel, imageSource, modelShowsSomething, type ModelContext } from "./allowed_html";
import { standaloneParser } from "./dialect";
import { parseHtmlFragment } from "./html_fragment";
import { cleanDestination, linkTarget, type LinkTarget } from "./link_target";
import { showMath } from "./math";
import { renderHtmlModel } from "./render_html_model";
import { markdownToHtml } from "./to_html";
import { parseWikiTarget } from "./wiki_target";
import { isImageFileName } from "../document/media_url";

/** A tag other than br somewhere in the text. */
const NON_BR_TAG = /<(?!br\s*\/?>)[a-zA-Z!/]/i;
const BR_TAG = /^<br\s*\/?>$/i;

export interface InlineOptions {
  /** Resolves a local source to a URL of the local-file scheme; null when none. */
  readonly media: ModelContext;
  readonly renderHtml: boolean;
  readonly missingImageText: string;
}

export function setLinkData(element: HTMLElement, link: LinkTarget): void {
  element.dataset["linkKind"] = link.kind;
  element.dataset["linkTarget"] = link.target;
  element.title = link.target;
}

function linkSpan(text: string, link: LinkTarget, className = "cm-rendered-link"): HTMLSpanElement {
  const span = document.createElement("span");
  span.className = className;
  if (link.kind === "url") span.classList.add("cm-external-link");
  setLinkData(span, link);
  span.textContent = text;
  return span;
}

function inlineImage(url: string, alt: string): HTMLImageElement {
  const img = document.createElement("img");
  img.className = "cm-inline-image";
  img.src = url;
  img.alt = alt;
  img.draggable = false;
  return img;
}

class InlineRenderer {
  constructor(
    private readonly source: string,
    private readonly options: InlineOptions,
  ) {}

  slice(from: number, to: number): string {
    return this.source.slice(from, to);
  }

  /** The children of `node` into `parent`, text between them as text. */
  children(node: SyntaxNode, parent: Node, from = node.from, to = node.to): void {
    let pos = from;
    for (let child = node.firstChild; child; child = child.nextSibling) {
      if (child.to <= from || child.from >= to) continue;
      if (child.from > pos) parent.appendChild(document.createTextNode(this.slice(pos, child.from)));
      this.node(child, parent);
      pos = child.to;
    }
    if (pos < to) parent.appendChild(document.createTextNode(this.slice(pos, to)));
  }

  wrap(tag: string, node: SyntaxNode, parent: Node, className?: string): void {
    const element = document.createElement(tag);
    if (className) element.className = className;
    this.children(node, element);
    parent.appendChild(element);
  }

  node(node: SyntaxNode, parent: Node): void {
    const text = this.slice(node.from, node.to);
    switch (node.name) {
      case "Emphasis":
        return this.wrap("em", node, parent);
      case "StrongEmphasis":
        return this.wrap("strong", node, parent);
      case "Strikethrough":
        return this.wrap("del", node, parent);
      case "Highlight":
        return this.wrap("mark", node, parent, "cm-highlight");
      case "InlineCode": {
        const code = document.createElement("code");
        code.className = "cm-inline-code";
        code.textContent = text.replace(/^`+/, "").replace(/`+$/, "");
        parent.appendChild(code);
        return;
      }
      case "InlineMath": {
        const display = text.startsWith("$$");
        const span = document.createElement("span");
        span.className = display ? "cm-math-inline cm-math-display-inline" : "cm-math-inline";
        showMath(span, text.slice(display ? 2 : 1, display ? -2 : -1), display);
        parent.appendChild(span);
        return;
      }
      case "Escape":
        parent.appendChild(document.createTextNode(text.slice(1)));
        return;
      case "HTMLTag":
        parent.appendChild(BR_TAG.test(text) && this.options.renderHtml ? document.createElement("br") : document.createTextNode(text));
        return;
      case "Link": {
        const marks = node.getChildren("LinkMark");
        const url = node.getChild("URL");
        const label = marks.length >= 2 ? this.slice(marks[0]!.to, marks[1]!.from) : text;
        if (!url) {
          parent.appendChild(document.createTextNode(label));
          return;
        }
        const span = linkSpan("", linkTarget(this.slice(url.from, url.to)));
        if (marks.length >= 2) this.children(node, span, marks[0]!.to, marks[1]!.from);
        parent.appendChild(span);
        return;
      }
      case "Image": {
        const marks = node.getChildren("LinkMark");
        const url = node.getChild("URL");
        const alt = marks.length >= 2 ? this.slice(marks[0]!.to, marks[1]!.from) : "";
        const resolved = url ? imageSource(cleanDestination(this.slice(url.from, url.to)), this.options.media) : null;
        parent.appendChild(resolved ? inlineImage(resolved, alt) : document.createTextNode(alt));
        return;
      }
      case "Autolink":
      case "URL": {
        const address = node.name === "Autolink" ? text.slice(1, -1) : text;
        const target = /^www\./i.test(address) ? `https://${address}` : address;
        parent.appendChild(linkSpan(address, { kind: "url", target }));
        return;
      }
      case "Wikilink":
      case "WikiEmbed": {
        const wiki = parseWikiTarget(text.slice(node.name === "WikiEmbed" ? 3 : 2, -2));
        if (node.name === "WikiEmbed" && isImageFileName(wiki.file)) {
          const resolved = this.options.media.resolveMedia(wiki.file);
          if (resolved) {
            parent.appendChild(inlineImage(resolved, wiki.file));
            return;
          }
        }
        const link: LinkTarget = wiki.file !== "" ? { kind: "wiki", target: wiki.target } : { kind: "heading", target: wiki.heading };
        parent.appendChild(linkSpan(wiki.display, link, "cm-rendered-link cm-wikilink"));
        return;
      }
      default:
        if (node.name.endsWith("Mark")) return;
        this.children(node, parent);
    }
  }
}

/** A short Markdown text as a fragment of inline elements. */
export function inlineMarkdown(text: string, options: InlineOptions): DocumentFragment {
  const fragment = document.createDocumentFragment();
  if (text === "") return fragment;
  if (options.renderHtml && NON_BR_TAG.test(text)) {
    const html = markdownToHtml(text, { rawTags: true, parseFragment: parseHtmlFragment });
    const model = htmlModel(parseHtmlFragment(html), options.media);
    if (model && modelShowsSomething(model)) {
      const block = renderHtmlModel(model, { missingImageText: options.missingImageText });
      block.classList.add("is-cell");
      fragment.append(block);
      return fragment;
    }
  }
  const tree = standaloneParser.parse(text);
  const renderer = new InlineRenderer(text, options);
  let first = true;
  for (let block = tree.topNode.firstChild; block; block = block.nextSibling) {
    if (!first) fragment.append(document.createTextNode(" "));
    first = false;
    if (block.name === "Paragraph") renderer.children(block, fragment);
    else if (block.name === "HTMLBlock" && BR_TAG.test(text.slice(block.from, block.to).trim())) fragment.append(document.createElement("br"));
    else fragment.append(document.createTextNode(text.slice(block.from, block.to)));
  }
  return fragment;
}
