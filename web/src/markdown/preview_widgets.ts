// The widgets the live preview draws in place of Markdown source. Each compares equal when its
// fields are equal, so an unchanged widget keeps its element. Texts from the document reach the
// page as text; math is KaTeX's output, the one HTML put in as HTML.
import { syntaxTree } from "@codemirror/language";
import { EditorView, WidgetType } from "@codemirror/view";
import { documentContext } from "../document/document_context";
import { followLink } from "../document/links";
import { copyToClipboard } from "../dom/clipboard";
import { uiText } from "../i18n/ui_text";
import { htmlModel, type HtmlItem } from "./allowed_html";
import { parseHtmlFragment } from "./html_fragment";
import { icon } from "./icons";
import { inlineMarkdown, setLinkData } from "./inline_markdown";
import type { LinkTarget } from "./link_target";
import { showMath } from "./math";
import { toggleFold } from "./preview_state";
import { isTagKey, parseProperties, propertyIcon } from "./properties";
import { renderHtmlModel } from "./render_html_model";
import type { ImageSize } from "./size_suffix";
import { markdownToHtml } from "./to_html";

/** What an image without a source or alt text says. */
const MISSING_IMAGE_TEXT = "Image";
/** How long the copy button shows that it copied. */
const COPIED_MS = 1_200;

/** A size given in Markdown, as CSS that follows the zoom. */
const zoomed = (px: number) => `calc(${px}px * var(--tv-zoom, 1))`;

/** Runs `action` on a left press, keeping the editor's own handling away. */
function onLeftPress(element: HTMLElement, action: (event: MouseEvent) => void): void {
  element.addEventListener("mousedown", (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    event.stopPropagation();
    action(event);
  });
}

/** Puts the caret at `pos` and focuses the editor. */
function caretTo(view: EditorView, pos: number): void {
  view.dispatch({ selection: { anchor: Math.min(pos, view.state.doc.length) }, scrollIntoView: false });
  view.focus();
}

function follow(view: EditorView, link: LinkTarget): void {
  const context = view.state.facet(documentContext);
  if (context) followLink(context, link);
}

function missingLook(element: HTMLElement, text: string): void {
  element.classList.add("cm-image-missing");
  element.replaceChildren();
  const mark = icon("image", 16);
  mark.classList.add("cm-image-missing-icon");
  element.append(mark, document.createTextNode(text));
}

/** The natural width as a zoomed width, once the picture is in. */
function zoomNatural(img: HTMLImageElement): void {
  img.classList.add("tv-zoom-img");
  const set = () => img.style.setProperty("--tv-img-w", `${img.naturalWidth}px`);
  if (img.complete && img.naturalWidth > 0) set();
  else img.addEventListener("load", set, { once: true });
}

export class ImageWidget extends WidgetType {
  constructor(
    readonly source: string | null,
    readonly alt: string,
    readonly size: ImageSize | null,
    readonly block: boolean,
  ) {
    super();
  }

  override eq(other: ImageWidget): boolean {
    return (
      other.source === this.source &&
      other.alt === this.alt &&
      other.block === this.block &&
      other.size?.width === this.size?.width &&
      other.size?.height === this.size?.height
    );
  }

  toDOM(view: EditorView): HTMLElement {
    const wrap = document.createElement(this.block ? "div" : "span");
    wrap.className = this.block ? "cm-image-block" : "cm-image-wrap";
    if (this.source === null) {
      missingLook(wrap, this.alt || MISSING_IMAGE_TEXT);
      return wrap;
    }
    const img = document.createElement("img");
    img.draggable = false;
    img.alt = this.alt;
    if (this.size) {
      img.style.width = zoomed(this.size.width);
      if (this.size.height !== null) img.style.height = zoomed(this.size.height);
    } else {
      zoomNatural(img);
    }
    img.addEventListener("load", () => view.requestMeasure());
    img.addEventListener("error", () => {
      missingLook(wrap, this.alt || this.source || MISSING_IMAGE_TEXT);
      view.requestMeasure();
    });
    img.src = this.source;
    wrap.append(img);
    if (!this.block) {
      onLeftPress(wrap, () => {
        const from = view.posAtDOM(wrap);
        let node = syntaxTree(view.state).resolveInner(from, 1);
        while (node.parent && node.name !== "Image" && node.name !== "WikiEmbed") node = node.parent;
        caretTo(view, node.name === "Image" || node.name === "WikiEmbed" ? node.to : from);
      });
    }
    return wrap;
  }

  override get estimatedHeight(): number {
    return this.block ? 200 : -1;
  }
}

export class LinkWidget extends WidgetType {
  constructor(
    readonly text: string,
    readonly kind: LinkTarget["kind"],
    readonly target: string,
    readonly className: string,
  ) {
    super();
  }

  override eq(other: LinkWidget): boolean {
    return other.text === this.text && other.kind === this.kind && other.target === this.target && other.className === this.className;
  }

  toDOM(view: EditorView): HTMLElement {
    const span = document.createElement("span");
    span.className = this.className;
    setLinkData(span, { kind: this.kind, target: this.target });
    span.textContent = this.text;
    onLeftPress(span, () => follow(view, { kind: this.kind, target: this.target }));
    return span;
  }
}

export class BulletWidget extends WidgetType {
  constructor(readonly depth: number) {
    super();
  }

  override eq(other: BulletWidget): boolean {
    return other.depth === this.depth;
  }

  toDOM(): HTMLElement {
    const span = document.createElement("span");
    span.className = "cm-bullet";
    const dot = document.createElement("span");
    dot.className = `cm-bullet-dot cm-bullet-depth-${this.depth % 3}`;
    span.append(dot);
    return span;
  }
}

/** The first task box from `from` to its line's end: where the character inside it is. */
function boxInside(view: EditorView, from: number): number | null {
  const line = view.state.doc.lineAt(from);
  const rest = line.text.slice(from - line.from);
  const match = /\[[ xX]\]/.exec(rest);
  return match ? from + match.index + 1 : null;
}

export class CheckboxWidget extends WidgetType {
  constructor(
    readonly checked: boolean,
    readonly label: string,
  ) {
    super();
  }

  override eq(other: CheckboxWidget): boolean {
    return other.checked === this.checked && other.label === this.label;
  }

  toDOM(view: EditorView): HTMLElement {
    const span = document.createElement("span");
    span.className = this.checked ? "cm-task-checkbox is-checked" : "cm-task-checkbox";
    span.setAttribute("role", "checkbox");
    span.setAttribute("aria-checked", String(this.checked));
    span.setAttribute("aria-label", this.label);
    span.append(icon("check", 12));
    onLeftPress(span, () => {
      if (view.state.readOnly) return;
      const at = boxInside(view, view.posAtDOM(span));
      if (at === null) return;
      const insert = view.state.sliceDoc(at, at + 1) === " " ? "x" : " ";
      view.dispatch({ changes: { from: at, to: at + 1, insert }, userEvent: "input.toggle" });
    });
    return span;
  }
}

export class InlineMathWidget extends WidgetType {
  constructor(
    readonly source: string,
    readonly display: boolean,
  ) {
    super();
  }

  override eq(other: InlineMathWidget): boolean {
    return other.source === this.source && other.display === this.display;
  }

  toDOM(view: EditorView): HTMLElement {
    const span = document.createElement("span");
    span.className = this.display ? "cm-math-inline cm-math-display-inline" : "cm-math-inline";
    showMath(span, this.source, this.display, () => view.requestMeasure());
    onLeftPress(span, () => caretTo(view, view.posAtDOM(span) + (this.display ? 2 : 1)));
    return span;
  }
}

export class LineBreakWidget extends WidgetType {
  override eq(): boolean {
    return true;
  }

  toDOM(): HTMLElement {
    const span = document.createElement("span");
    span.className = "cm-br";
    return span;
  }
}

/** The allowed model of a block's HTML (mixed: Markdown with raw tags, converted first). */
export function htmlBlockModel(source: string, mixed: boolean, media: { resolve(written: string): string | null }): HtmlItem[] | null {
  const html = mixed ? markdownToHtml(source, { rawTags: true, parseFragment: parseHtmlFragment }) : source;
  return htmlModel(parseHtmlFragment(html), { resolveMedia: (written) => media.resolve(written) });
}

export class HtmlBlockWidget extends WidgetType {
  constructor(
    readonly source: string,
    readonly folder: string | null,
    readonly mixed: boolean,
    /** The model, made when the block was found; not part of equality. */
    readonly model: readonly HtmlItem[],
  ) {
    super();
  }

  override eq(other: HtmlBlockWidget): boolean {
    return other.source === this.source && other.folder === this.folder && other.mixed === this.mixed;
  }

  toDOM(view: EditorView): HTMLElement {
    const block = renderHtmlModel(this.model, { missingImageText: MISSING_IMAGE_TEXT });
    for (const img of Array.from(block.querySelectorAll("img"))) {
      img.draggable = false;
      const width = img.getAttribute("width");
      const height = img.getAttribute("height");
      if (width !== null) img.style.width = zoomed(Number(width));
      if (height !== null) img.style.height = zoomed(Number(height));
      if (width === null && height === null) zoomNatural(img);
      img.addEventListener("load", () => view.requestMeasure());
      img.addEventListener("error", () => {
        const holder = img.parentElement;
        const text = img.alt || img.getAttribute("src") || MISSING_IMAGE_TEXT;
        img.remove();
        if (holder && !holder.querySelector("img")) {
          holder.classList.add("cm-image-missing");
          holder.textContent = text;
        }
        view.requestMeasure();
      });
    }
    onLeftPress(block, (event) => {
      const linked = event.target instanceof Element ? event.target.closest<HTMLElement>("[data-link-target]") : null;
      const target = linked?.dataset["linkTarget"];
      if (linked && target) {
        follow(view, { kind: (linked.dataset["linkKind"] as LinkTarget["kind"]) ?? "url", target });
        return;
      }
      caretTo(view, view.posAtDOM(block) + 1);
    });
    return block;
  }

  override get estimatedHeight(): number {
    return 120;
  }
}

export class DisplayMathWidget extends WidgetType {
  constructor(
    readonly source: string,
    readonly preview: boolean,
  ) {
    super();
  }

  override eq(other: DisplayMathWidget): boolean {
    return other.source === this.source && other.preview === this.preview;
  }

  toDOM(view: EditorView): HTMLElement {
    const div = document.createElement("div");
    div.className = this.preview ? "cm-math-block cm-math-preview" : "cm-math-block";
    showMath(div, this.source, true, () => view.requestMeasure());
    if (!this.preview) onLeftPress(div, () => caretTo(view, view.posAtDOM(div) + 2));
    return div;
  }

  override get estimatedHeight(): number {
    return 60;
  }
}

export class CalloutHeadWidget extends WidgetType {
  constructor(
    readonly iconName: string,
    readonly label: string | null,
  ) {
    super();
  }

  override eq(other: CalloutHeadWidget): boolean {
    return other.iconName === this.iconName && other.label === this.label;
  }

  toDOM(): HTMLElement {
    const span = document.createElement("span");
    span.className = "cm-callout-head";
    span.append(icon(this.iconName, 16));
    if (this.label !== null) {
      const title = document.createElement("span");
      title.className = "cm-callout-title cm-callout-default-title";
      title.textContent = this.label;
      span.append(title);
    }
    return span;
  }
}

export class CalloutFoldWidget extends WidgetType {
  constructor(
    readonly start: number,
    readonly collapsed: boolean,
  ) {
    super();
  }

  override eq(other: CalloutFoldWidget): boolean {
    return other.collapsed === this.collapsed;
  }

  toDOM(view: EditorView): HTMLElement {
    const span = document.createElement("span");
    span.className = this.collapsed ? "cm-callout-fold is-collapsed" : "cm-callout-fold";
    span.setAttribute("role", "button");
    span.title = uiText(this.collapsed ? "editor.widgets.expand" : "editor.widgets.collapse");
    span.append(icon("chevron", 16));
    // The element may outlive its first place: the line is read when pressed.
    onLeftPress(span, () => view.dispatch({ effects: toggleFold.of(view.state.doc.lineAt(view.posAtDOM(span)).from) }));
    return span;
  }
}

/** The code of a fenced block: the lines after the opening fence, up to a closing fence. */
function codeOf(view: EditorView, openLineEnd: number): string {
  const doc = view.state.doc;
  let node = syntaxTree(view.state).resolveInner(openLineEnd, -1);
  while (node.parent && node.name !== "FencedCode") node = node.parent;
  if (node.name !== "FencedCode") return "";
  const first = doc.lineAt(node.from).number + 1;
  const last = doc.lineAt(node.to);
  const closed = last.number >= first && /^\s*(`{3,}|~{3,})\s*$/.test(last.text);
  const end = closed ? last.number - 1 : last.number;
  if (end < first) return "";
  return doc.sliceString(doc.line(first).from, doc.line(end).to);
}

export class CodeLabelWidget extends WidgetType {
  constructor(readonly language: string) {
    super();
  }

  override eq(other: CodeLabelWidget): boolean {
    return other.language === this.language;
  }

  toDOM(view: EditorView): HTMLElement {
    const span = document.createElement("span");
    span.className = "cm-code-label";
    const lang = document.createElement("span");
    lang.className = "cm-code-lang";
    lang.textContent = this.language;
    const copy = icon("copy", 14);
    copy.classList.add("cm-code-copy");
    copy.setAttribute("role", "button");
    copy.setAttribute("aria-hidden", "false");
    const title = document.createElementNS("http://www.w3.org/2000/svg", "title");
    title.textContent = uiText("editor.widgets.copy");
    copy.prepend(title);
    span.append(lang, copy);
    onLeftPress(span, () => {
      const code = codeOf(view, view.state.doc.lineAt(view.posAtDOM(span)).to);
      void copyToClipboard(code)
        .then(() => {
          span.classList.add("is-done");
          setTimeout(() => span.classList.remove("is-done"), COPIED_MS);
        })
        .catch((error: unknown) => console.warn("[tessaravine] copy failed", error));
    });
    return span;
  }
}

export class HiddenBlockWidget extends WidgetType {
  override eq(): boolean {
    return true;
  }

  toDOM(): HTMLElement {
    const div = document.createElement("div");
    div.className = "cm-hidden-block";
    return div;
  }

  override get estimatedHeight(): number {
    return 0;
  }
}

export class PropertiesWidget extends WidgetType {
  constructor(
    readonly source: string,
    readonly folder: string | null,
    readonly renderHtml: boolean,
  ) {
    super();
  }

  override eq(other: PropertiesWidget): boolean {
    return other.source === this.source && other.folder === this.folder && other.renderHtml === this.renderHtml;
  }

  toDOM(view: EditorView): HTMLElement {
    const context = view.state.facet(documentContext);
    const media = { resolveMedia: (written: string) => context?.media.resolve(written) ?? null };
    const inline = (text: string) => inlineMarkdown(text, { media, renderHtml: this.renderHtml, missingImageText: MISSING_IMAGE_TEXT });
    const box = document.createElement("div");
    box.className = "cm-properties";
    const heading = document.createElement("div");
    heading.className = "cm-properties-heading";
    heading.textContent = uiText("editor.widgets.properties");
    box.append(heading);
    for (const property of parseProperties(this.source)) {
      const row = document.createElement("div");
      row.className = "cm-property";
      row.dataset["offset"] = String(property.offset);
      const key = document.createElement("div");
      key.className = "cm-property-key";
      key.append(icon(propertyIcon(property), 14), document.createTextNode(property.key));
      const value = document.createElement("div");
      value.className = "cm-property-value";
      const shown = property.value;
      if (shown.kind === "boolean") {
        const box = document.createElement("input");
        box.type = "checkbox";
        box.checked = shown.value;
        box.disabled = true;
        value.append(box);
      } else if (shown.kind === "list" && shown.items.length > 0) {
        const tags = isTagKey(property.key);
        for (const item of shown.items) {
          const pill = document.createElement("span");
          pill.className = tags ? "cm-property-pill cm-tag-pill" : "cm-property-pill";
          if (tags) pill.textContent = item.replace(/^#/, "");
          else pill.append(inline(item));
          value.append(pill);
        }
      } else if (shown.kind === "text" && shown.text !== "") {
        if (shown.raw) {
          value.classList.add("is-raw");
          value.textContent = shown.text;
        } else {
          value.append(inline(shown.text));
        }
      } else {
        value.classList.add("is-empty");
        value.textContent = uiText("editor.widgets.empty");
      }
      row.append(key, value);
      box.append(row);
    }
    onLeftPress(box, (event) => {
      const row = event.target instanceof Element ? event.target.closest<HTMLElement>(".cm-property") : null;
      const offset = row ? Number(row.dataset["offset"]) : 4;
      caretTo(view, view.posAtDOM(box) + offset);
    });
    return box;
  }

  override get estimatedHeight(): number {
    return 40 + 30 * this.source.split("\n").length;
  }
}
