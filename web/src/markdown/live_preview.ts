// The live preview's inline layer: over the rendered part of the document, markup hidden, line
// classes for headings, code, quotes, lists and callouts, and inline widgets (images, links,
// math, checkboxes, bullets, line breaks). Whatever the selection touches shows its source.
import { syntaxTree } from "@codemirror/language";
import type { EditorState, Range } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin, type DecorationSet, type ViewUpdate } from "@codemirror/view";
import type { SyntaxNode } from "@lezer/common";
import { documentContext, renderHtmlFlag } from "../document/document_context";
import { embeddedImage, tableBlocks, tableInSource } from "./block_layer";
import { parseCalloutLine } from "./callout";
import { calloutType } from "./callout_types";
import { cleanDestination, linkTarget } from "./link_target";
import { foldToggles, previewFocus, refreshPreview } from "./preview_state";
import {
  BulletWidget,
  CalloutFoldWidget,
  CalloutHeadWidget,
  CheckboxWidget,
  CodeLabelWidget,
  ImageWidget,
  InlineMathWidget,
  LineBreakWidget,
  LinkWidget,
} from "./preview_widgets";
import { splitSizeSuffix } from "./size_suffix";
import { parseWikiTarget } from "./wiki_target";

const hidden = Decoration.replace({});
const lineClass = (cls: string) => Decoration.line({ class: cls });
const mark = (cls: string) => Decoration.mark({ class: cls });

/** A task's label is cut to this many characters. */
const TASK_LABEL_CHARS = 120;
/** Nodes whose URL child is no bare address of its own. */
const URL_HOLDERS = new Set(["Link", "Image", "Autolink", "LinkReference"]);
const DELIMITERS: Readonly<Record<string, string>> = {
  Emphasis: "EmphasisMark",
  StrongEmphasis: "EmphasisMark",
  Strikethrough: "StrikethroughMark",
  Highlight: "HighlightMark",
};
const BR_TAG = /^<br\s*\/?>$/i;
const CLOSING_FENCE = /^\s*(`{3,}|~{3,})\s*$/;

class Builder {
  readonly out: Range<Decoration>[] = [];
  readonly focus: boolean;
  readonly html: boolean;

  constructor(readonly state: EditorState) {
    this.focus = state.field(previewFocus, false) ?? false;
    this.html = state.facet(renderHtmlFlag);
  }

  touched(from: number, to: number): boolean {
    return this.focus && this.state.selection.ranges.some((range) => range.from <= to && range.to >= from);
  }

  touchedLines(from: number, to: number): boolean {
    const doc = this.state.doc;
    return this.touched(doc.lineAt(from).from, doc.lineAt(to).to);
  }

  add(from: number, to: number, decoration: Decoration): void {
    if (from > to) return;
    // A plugin's decorations may not replace line breaks.
    if (decoration.point && from < to && this.state.doc.lineAt(from).number !== this.state.doc.lineAt(to).number) return;
    this.out.push(decoration.range(from, to));
  }

  hide(from: number, to: number): void {
    if (from < to) this.add(from, to, hidden);
  }

  /** A class on every line from..to within the rendered range. */
  lines(from: number, to: number, cls: string | ((n: number, first: boolean, last: boolean) => string), range: { from: number; to: number }): void {
    const doc = this.state.doc;
    const first = doc.lineAt(from).number;
    const last = doc.lineAt(to).number;
    const start = Math.max(first, doc.lineAt(Math.max(range.from, from)).number);
    const end = Math.min(last, doc.lineAt(Math.min(range.to, to)).number);
    for (let n = start; n <= end; n++) {
      const name = typeof cls === "string" ? cls : cls(n, n === first, n === last);
      if (name !== "") this.out.push(lineClass(name).range(doc.line(n).from));
    }
  }

  slice(node: { from: number; to: number }): string {
    return this.state.sliceDoc(node.from, node.to);
  }
}

/** Spaces and tabs from `pos` on (forward) or before it. */
function spacesAfter(state: EditorState, pos: number, limit: number): number {
  let end = pos;
  while (end < limit && /[ \t]/.test(state.sliceDoc(end, end + 1))) end++;
  return end;
}

function spacesBefore(state: EditorState, pos: number, limit: number): number {
  let start = pos;
  while (start > limit && /[ \t]/.test(state.sliceDoc(start - 1, start))) start--;
  return start;
}

function atxHeading(b: Builder, node: SyntaxNode, level: number): void {
  const line = b.state.doc.lineAt(node.from);
  b.out.push(lineClass(`cm-h cm-h${level}`).range(line.from));
  if (b.touchedLines(node.from, node.to)) return;
  const marks = node.getChildren("HeaderMark");
  const open = marks[0];
  if (open && open.from === node.from) b.hide(open.from, spacesAfter(b.state, open.to, node.to));
  const close = marks.length > 1 ? marks.at(-1)! : null;
  if (close && close !== open) b.hide(spacesBefore(b.state, close.from, open ? open.to : node.from), close.to);
}

function setextHeading(b: Builder, node: SyntaxNode, level: number, range: { from: number; to: number }): void {
  const doc = b.state.doc;
  const underline = doc.lineAt(node.to);
  if (underline.from > node.from) b.lines(node.from, underline.from - 1, `cm-h cm-h${level}`, range);
  const touched = b.touchedLines(node.from, node.to);
  b.out.push(lineClass(touched ? "cm-setext-mark" : "cm-setext-mark cm-setext-mark-hidden").range(underline.from));
  const mark = node.getChild("HeaderMark");
  if (!touched && mark) b.hide(mark.from, mark.to);
}

function link(b: Builder, node: SyntaxNode): void {
  const marks = node.getChildren("LinkMark");
  const url = node.getChild("URL");
  if (!url || marks.length < 2) return;
  const labelFrom = marks[0]!.to;
  const labelTo = marks[1]!.from;
  if (!b.touched(node.from, node.to) && labelTo > labelFrom) {
    const target = linkTarget(b.slice(url));
    b.hide(node.from, labelFrom);
    b.hide(labelTo, node.to);
    const cls = target.kind === "url" ? "cm-rendered-link cm-external-link" : "cm-rendered-link";
    b.add(
      labelFrom,
      labelTo,
      Decoration.mark({ class: cls, attributes: { "data-link-kind": target.kind, "data-link-target": target.target, title: target.target } }),
    );
  } else {
    if (labelTo > labelFrom) b.add(labelFrom, labelTo, mark("cm-link-label"));
    b.add(url.from, url.to, mark("cm-link-url"));
  }
}

function externalMark(target: string): Decoration {
  return Decoration.mark({
    class: "cm-rendered-link cm-external-link",
    attributes: { "data-link-kind": "url", "data-link-target": target, title: target },
  });
}

function image(b: Builder, node: SyntaxNode, resolve: (written: string) => string | null): void {
  const url = node.getChild("URL");
  if (b.touched(node.from, node.to)) {
    if (url) b.add(url.from, url.to, mark("cm-link-url"));
    return;
  }
  const marks = node.getChildren("LinkMark");
  if (marks.length < 2) return;
  const { alt, size } = splitSizeSuffix(b.state.sliceDoc(marks[0]!.to, marks[1]!.from));
  const source = url ? resolve(cleanDestination(b.slice(url))) : null;
  b.add(node.from, node.to, Decoration.replace({ widget: new ImageWidget(source, alt, size, false) }));
}

function wikilink(b: Builder, node: SyntaxNode, resolve: (written: string) => string | null): void {
  if (b.touched(node.from, node.to)) {
    b.add(node.from, node.to, mark("cm-wikilink-source"));
    return;
  }
  const text = b.slice(node);
  const embed = node.name === "WikiEmbed";
  if (embed) {
    const picture = embeddedImage(text, { resolve }, false);
    if (picture) {
      b.add(node.from, node.to, Decoration.replace({ widget: picture }));
      return;
    }
  }
  const wiki = parseWikiTarget(text.slice(embed ? 3 : 2, -2));
  const kind = wiki.file !== "" ? "wiki" : "heading";
  const cls = embed ? "cm-rendered-link cm-wikilink cm-wiki-embed" : "cm-rendered-link cm-wikilink";
  b.add(node.from, node.to, Decoration.replace({ widget: new LinkWidget(wiki.display, kind, kind === "wiki" ? wiki.target : wiki.heading, cls) }));
}

function fencedCode(b: Builder, node: SyntaxNode, range: { from: number; to: number }): void {
  const doc = b.state.doc;
  const touched = b.touched(node.from, node.to);
  const open = doc.lineAt(node.from);
  const last = doc.lineAt(node.to);
  const closing = last.number > open.number && CLOSING_FENCE.test(last.text) ? last : null;
  const fence = touched ? "cm-codeblock-fence" : "cm-codeblock-fence-hidden";
  b.lines(node.from, node.to, (n, first, end) => {
    let cls = "cm-codeblock";
    if (first) cls += " cm-codeblock-begin";
    if (end) cls += " cm-codeblock-end";
    if (first || (closing && n === closing.number)) cls += ` ${fence}`;
    return cls;
  }, range);
  if (touched) return;
  const info = node.getChild("CodeInfo");
  b.add(open.from, open.to, Decoration.replace({ widget: new CodeLabelWidget(info ? b.slice(info) : "") }));
  if (closing) b.hide(closing.from, closing.to);
}

function callout(b: Builder, node: SyntaxNode, range: { from: number; to: number }): boolean {
  const doc = b.state.doc;
  const head = doc.lineAt(node.from);
  const line = parseCalloutLine(head.text);
  if (!line) return false;
  const type = calloutType(line.type);
  const last = doc.lineAt(node.to);
  const foldable = line.fold !== "";
  const toggled = (b.state.field(foldToggles, false) ?? []).includes(head.from);
  const collapsed = foldable && (line.fold === "-") !== toggled;
  const style = `--callout-color: var(${type.color})`;
  b.lines(node.from, node.to, (_n, first, end) => {
    let cls = `cm-callout cm-callout-${type.type}`;
    if (first) cls += " cm-callout-first";
    if (end ? !collapsed || first : first && collapsed) cls += " cm-callout-last";
    return cls;
  }, range);
  // The colour goes on as a line attribute, once per line like the classes.
  const start = Math.max(head.number, doc.lineAt(Math.max(range.from, node.from)).number);
  const end = Math.min(last.number, doc.lineAt(Math.min(range.to, node.to)).number);
  for (let n = start; n <= end; n++) b.out.push(Decoration.line({ attributes: { style } }).range(doc.line(n).from));
  const titleFrom = head.to - line.title.length;
  if (b.touchedLines(head.from, head.to)) {
    b.add(head.from, head.to, mark("cm-callout-title-source"));
  } else {
    b.add(node.from, titleFrom, Decoration.replace({ widget: new CalloutHeadWidget(type.icon, line.title === "" ? type.label : null) }));
    if (titleFrom < head.to) b.add(titleFrom, head.to, mark("cm-callout-title"));
  }
  if (foldable) b.out.push(Decoration.widget({ widget: new CalloutFoldWidget(head.from, collapsed), side: 1 }).range(head.to));
  return true;
}

/** The nesting and kind of a list item. */
function listItem(b: Builder, node: SyntaxNode, range: { from: number; to: number }): void {
  const doc = b.state.doc;
  let lists = 0;
  for (let up = node.parent; up; up = up.parent) if (up.name === "BulletList" || up.name === "OrderedList") lists++;
  const depth = Math.min(Math.max(lists - 1, 0), 6);
  const list = node.parent;
  const mark = node.getChild("ListMark");
  if (!mark) return;
  const task = node.getChild("Task");
  const taskMarker = task?.getChild("TaskMarker") ?? null;
  const kind = taskMarker ? "task" : list?.name === "OrderedList" ? "number" : "bullet";
  let classes = `cm-list-depth-${depth} cm-list-kind-${kind}`;
  if (list?.name === "OrderedList") {
    let digits = 1;
    for (let item = list.firstChild; item; item = item.nextSibling) {
      const itemMark = item.getChild("ListMark");
      if (itemMark) digits = Math.max(digits, b.slice(itemMark).replace(/\D/g, "").length);
    }
    if (digits > 1) classes += ` cm-list-wide cm-list-digits-${Math.min(digits, 9)}`;
  }
  const first = doc.lineAt(node.from);
  if (first.to >= range.from && first.from <= range.to) {
    b.out.push(lineClass(`cm-list-line ${classes}`).range(first.from));
    if (/^\s*$/.test(doc.sliceString(first.from, mark.from))) b.hide(first.from, mark.from);
    const prefixEnd = taskMarker ? taskMarker.to : mark.to;
    const space = doc.sliceString(prefixEnd, prefixEnd + 1) === " " ? 1 : 0;
    b.add(mark.from, prefixEnd + space, Decoration.mark({ class: "cm-list-prefix", inclusiveStart: true }));
  }
  // Further lines of the item, outside nested lists.
  const nested: { from: number; to: number }[] = [];
  for (let child = node.firstChild; child; child = child.nextSibling) {
    if (child.name === "BulletList" || child.name === "OrderedList") nested.push({ from: child.from, to: child.to });
  }
  const last = doc.lineAt(node.to).number;
  const from = Math.max(first.number + 1, doc.lineAt(Math.max(range.from, node.from)).number);
  const to = Math.min(last, doc.lineAt(Math.min(range.to, node.to)).number);
  for (let n = from; n <= to; n++) {
    const line = doc.line(n);
    if (line.text.trim() === "" || nested.some((span) => line.from >= span.from && line.from <= span.to)) continue;
    b.out.push(lineClass(`cm-list-cont ${classes}`).range(line.from));
    b.hide(line.from, line.from + (line.text.length - line.text.trimStart().length));
  }
}

function listMark(b: Builder, node: SyntaxNode): void {
  const item = node.parent;
  if (!item) return;
  const list = item.parent;
  const task = item.getChild("Task");
  const taskMarker = task?.getChild("TaskMarker") ?? null;
  if (taskMarker) {
    const markerText = b.slice(taskMarker);
    const checked = /x/i.test(markerText);
    if (!b.touched(node.from, taskMarker.to)) {
      const line = b.state.doc.lineAt(taskMarker.to);
      const label = b.state.sliceDoc(taskMarker.to, line.to).trim().slice(0, TASK_LABEL_CHARS);
      b.add(node.from, taskMarker.to, Decoration.replace({ widget: new CheckboxWidget(checked, label) }));
    }
    if (checked) {
      const end = b.state.doc.lineAt(taskMarker.to).to;
      const from = spacesAfter(b.state, taskMarker.to, end);
      if (from < end) b.add(from, Math.min(end, task!.to), mark("cm-task-done"));
    }
    return;
  }
  if (list?.name === "OrderedList") {
    b.add(node.from, node.to, mark("cm-list-number"));
    return;
  }
  if (b.touched(node.from, node.to)) {
    b.add(node.from, node.to, mark("cm-list-mark"));
    return;
  }
  let lists = 0;
  for (let up = item.parent; up; up = up.parent) if (up.name === "BulletList" || up.name === "OrderedList") lists++;
  b.add(node.from, node.to, Decoration.replace({ widget: new BulletWidget(Math.min(Math.max(lists - 1, 0), 6)) }));
}

/** The start of the callout head line the position is on, when it is one and untouched. */
function onUntouchedCalloutHead(b: Builder, pos: number): boolean {
  const line = b.state.doc.lineAt(pos);
  return parseCalloutLine(line.text) !== null && !b.touchedLines(line.from, line.to) && isFirstQuoteLine(b, pos);
}

function isFirstQuoteLine(b: Builder, pos: number): boolean {
  let node: SyntaxNode | null = syntaxTree(b.state).resolveInner(pos, 1);
  let outer: SyntaxNode | null = null;
  for (; node; node = node.parent) if (node.name === "Blockquote") outer = node;
  return outer !== null && b.state.doc.lineAt(outer.from).number === b.state.doc.lineAt(pos).number;
}

function buildInline(view: EditorView): DecorationSet {
  const state = view.state;
  const b = new Builder(state);
  const context = state.facet(documentContext);
  const resolve = (written: string) => context?.media.resolve(written) ?? null;
  const visible = view.visibleRanges;
  if (visible.length === 0) return Decoration.none;
  const range = { from: visible[0]!.from, to: visible.at(-1)!.to };
  const tree = syntaxTree(state);
  let quoteDepth = 0;
  tree.iterate({
    from: range.from,
    to: range.to,
    enter: (ref) => {
      const node = ref.node;
      const name = ref.name;
      switch (name) {
        case "Table":
          if (tableInSource(state, node.from, node.to)) b.lines(node.from, node.to, "cm-table-source", range);
          return false;
        case "MathBlock":
          if (b.touched(node.from, node.to)) b.lines(node.from, node.to, "cm-math-source-line", range);
          return false;
        case "Frontmatter":
          if (b.touched(node.from, node.to)) {
            b.lines(node.from, node.to, (_n, first, last) => `cm-frontmatter-source${first ? " cm-frontmatter-first" : ""}${last ? " cm-frontmatter-last" : ""}`, range);
          }
          return false;
        case "HTMLBlock":
        case "CommentBlock":
          return false;
        case "SetextHeading1":
        case "SetextHeading2":
          setextHeading(b, node, Number(name.at(-1)), range);
          return true;
        case "Emphasis":
        case "StrongEmphasis":
        case "Strikethrough":
        case "Highlight": {
          if (name === "Highlight") b.add(node.from, node.to, mark("cm-highlight"));
          if (!b.touched(node.from, node.to)) for (const delimiter of node.getChildren(DELIMITERS[name]!)) b.hide(delimiter.from, delimiter.to);
          return true;
        }
        case "InlineCode":
          b.add(node.from, node.to, mark("cm-inline-code"));
          if (!b.touched(node.from, node.to)) for (const delimiter of node.getChildren("CodeMark")) b.hide(delimiter.from, delimiter.to);
          return false;
        case "Escape":
          if (!b.touched(node.from, node.to)) b.hide(node.from, node.from + 1);
          return false;
        case "Link":
          link(b, node);
          return true;
        case "Image":
          image(b, node, resolve);
          return false;
        case "Autolink": {
          if (b.touched(node.from, node.to)) {
            b.add(node.from, node.to, mark("cm-autolink-source"));
            return false;
          }
          const url = node.getChild("URL");
          b.hide(node.from, node.from + 1);
          b.hide(node.to - 1, node.to);
          if (url) b.add(url.from, url.to, externalMark(b.slice(url)));
          return false;
        }
        case "URL": {
          if (node.parent && URL_HOLDERS.has(node.parent.name)) return false;
          if (b.touched(node.from, node.to)) {
            b.add(node.from, node.to, mark("cm-link-label"));
            return false;
          }
          const text = b.slice(node);
          b.add(node.from, node.to, externalMark(/^www\./i.test(text) ? `https://${text}` : text));
          return false;
        }
        case "Wikilink":
        case "WikiEmbed":
          wikilink(b, node, resolve);
          return false;
        case "InlineMath": {
          if (b.touched(node.from, node.to)) {
            b.add(node.from, node.to, mark("cm-math-source"));
            return false;
          }
          const text = b.slice(node);
          const display = text.startsWith("$$");
          const size = display ? 2 : 1;
          b.add(node.from, node.to, Decoration.replace({ widget: new InlineMathWidget(text.slice(size, -size), display) }));
          return false;
        }
        case "HorizontalRule": {
          const line = state.doc.lineAt(node.from);
          if (!b.touchedLines(node.from, node.to)) {
            b.out.push(lineClass("cm-hr-line").range(line.from));
            b.hide(node.from, node.to);
          }
          return false;
        }
        case "FencedCode":
          fencedCode(b, node, range);
          return false;
        case "CodeBlock":
          b.lines(node.from, node.to, "cm-codeblock cm-indented-code", range);
          return false;
        case "Blockquote": {
          quoteDepth++;
          if (quoteDepth === 1 && !callout(b, node, range)) b.lines(node.from, node.to, "cm-quote", range);
          return true;
        }
        case "QuoteMark": {
          if (onUntouchedCalloutHead(b, node.from)) return false;
          if (b.touchedLines(node.from, node.to)) b.add(node.from, node.to, mark("cm-quote-mark"));
          else b.hide(node.from, state.sliceDoc(node.to, node.to + 1) === " " ? node.to + 1 : node.to);
          return false;
        }
        case "ListItem":
          listItem(b, node, range);
          return true;
        case "ListMark":
          listMark(b, node);
          return false;
        case "HTMLTag": {
          const text = b.slice(node);
          if (b.html && BR_TAG.test(text) && !b.touchedLines(node.from, node.to)) {
            b.add(node.from, node.to, Decoration.replace({ widget: new LineBreakWidget() }));
          } else {
            b.add(node.from, node.to, mark("cm-html"));
          }
          return false;
        }
        case "Comment":
          b.add(node.from, node.to, mark("cm-html"));
          return false;
        default: {
          const atx = /^ATXHeading([1-6])$/.exec(name);
          if (atx) atxHeading(b, node, Number(atx[1]));
          return true;
        }
      }
    },
    leave: (ref) => {
      if (ref.name === "Blockquote") quoteDepth--;
    },
  });
  return Decoration.set(b.out, true);
}

/** What makes the inline layer draw again. */
function needsRebuild(update: ViewUpdate): boolean {
  if (update.docChanged || update.viewportChanged || update.selectionSet || update.focusChanged) return true;
  const before = update.startState;
  const now = update.state;
  if (syntaxTree(before) !== syntaxTree(now)) return true;
  if (before.field(previewFocus, false) !== now.field(previewFocus, false)) return true;
  if (before.field(foldToggles, false) !== now.field(foldToggles, false)) return true;
  if (before.facet(renderHtmlFlag) !== now.facet(renderHtmlFlag)) return true;
  const provider = now.facet(tableBlocks);
  if (provider && provider.sourceState(before) !== provider.sourceState(now)) return true;
  return update.transactions.some((tr) => tr.effects.some((effect) => effect.is(refreshPreview)));
}

export const inlineLayer = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;

    constructor(view: EditorView) {
      this.decorations = buildInline(view);
    }

    update(update: ViewUpdate): void {
      if (needsRebuild(update)) this.decorations = buildInline(update.view);
    }
  },
  { decorations: (plugin) => plugin.decorations },
);
