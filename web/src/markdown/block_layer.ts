// The live preview's block layer: widgets that stand for whole lines (front matter, display math,
// HTML blocks, folded callout bodies, images below the line being edited, and the tables that
// the table blocks provide). Kept in the editor state, since block widgets change the heights
// the view lays out.
//
// The walk finds the blocks that can show a widget (candidates) once per document or tree;
// a selection change only redraws the candidates that the old or the new selection touches, so
// moving the caret in a long document does not walk it again. While the tree covers only part
// of the document, the widgets past the parsed part stay as they were, mapped through the edit.
import { syntaxTree } from "@codemirror/language";
import { ChangeSet, Facet, RangeSet, StateEffect, StateField, type EditorSelection, type EditorState, type Range, type Transaction } from "@codemirror/state";
import { Decoration, EditorView, WidgetType, type DecorationSet } from "@codemirror/view";
import type { SyntaxNode, Tree } from "@lezer/common";
import { documentContext, renderHtmlFlag } from "../document/document_context";
import { isImageFileName } from "../document/media_url";
import { modelShowsSomething, type HtmlItem } from "./allowed_html";
import { parseCalloutLine } from "./callout";
import { cleanDestination } from "./link_target";
import { foldToggles, previewFocus, refreshPreview } from "./preview_state";
import { DisplayMathWidget, HiddenBlockWidget, HtmlBlockWidget, htmlBlockModel, ImageWidget, PropertiesWidget } from "./preview_widgets";
import { sizeText, splitSizeSuffix } from "./size_suffix";
import { parseWikiTarget } from "./wiki_target";

/** What the table blocks give the block layer: a widget per table, and which tables show source. */
export interface TableBlockProvider {
  /**
   * The block widget of the `index`-th table of the document, which covers the whole lines
   * `from`..`to`; null leaves the table as source text.
   */
  widget(state: EditorState, from: number, to: number, index: number): WidgetType | null;
  /** Whether the table `from`..`to` is edited as source now (no widget; its lines marked). */
  inSource(state: EditorState, from: number, to: number): boolean;
  /** A value that changes whenever a table enters or leaves source editing. */
  sourceState(state: EditorState): unknown;
}

/** The table blocks in force, or null: then every table stays source. */
export const tableBlocks = Facet.define<TableBlockProvider, TableBlockProvider | null>({
  combine: (values) => values[0] ?? null,
});

/** Whether a table is shown as its source (always, while no table blocks are in force). */
export function tableInSource(state: EditorState, from: number, to: number): boolean {
  const provider = state.facet(tableBlocks);
  return provider === null || provider.inSource(state, from, to);
}

/**
 * A block image shown below its line while its source is edited; where it stands is counted
 * from the start of its block, so that the block moves with an edit above it as one piece.
 */
interface BlockImage {
  readonly from: number;
  readonly to: number;
  readonly widget: ImageWidget;
}

/** A block that can show a widget, with what its widget needs; positions are whole lines. */
type Candidate =
  | { readonly kind: "callout"; readonly from: number; readonly to: number; readonly head: number; readonly body: number; readonly folded: boolean }
  | { readonly kind: "table"; readonly from: number; readonly to: number; readonly index: number }
  | { readonly kind: "frontmatter"; readonly from: number; readonly to: number; readonly widget: PropertiesWidget }
  | { readonly kind: "math"; readonly from: number; readonly to: number; readonly source: string }
  | { readonly kind: "html"; readonly from: number; readonly to: number; readonly widget: HtmlBlockWidget }
  // HTML in a paragraph that the selection touched when it was walked: its model is made once it
  // shows, or once the caret reaches one of its images (which show below their lines only when
  // the paragraph is no HTML block), so typing in such a paragraph does not convert it again on
  // every keystroke.
  | {
      readonly kind: "touchedHtml";
      readonly from: number;
      readonly to: number;
      readonly source: string;
      readonly mixed: boolean;
      readonly images: readonly BlockImage[];
    }
  | { readonly kind: "images"; readonly from: number; readonly to: number; readonly images: readonly BlockImage[] };

/** Candidates `start`..`end` (indices) that lie in one outermost span: groups never overlap. */
interface Group {
  readonly from: number;
  readonly to: number;
  readonly start: number;
  readonly end: number;
}

interface LayerValue {
  readonly tree: Tree;
  readonly candidates: readonly Candidate[];
  readonly groups: readonly Group[];
  readonly decorations: DecorationSet;
  readonly html: boolean;
  readonly tableSource: unknown;
  readonly tableStarts: readonly number[];
  /** Up to where the candidates come from a walk (past the document's end: all of it). */
  readonly walkedTo: number;
  /** The last whole tree the candidates past a partial tree come from, and the edits since. */
  readonly whole: WholeTree | null;
}

/**
 * A tree of the whole document as it was, with the edits made since (from that text to today's).
 * While the tree covers only part of the text, a block past every edit that this tree had at the
 * same place with the same type and length starts what the whole walk found then.
 */
interface WholeTree {
  readonly tree: Tree;
  readonly changes: ChangeSet;
  /** Where the last edit since ends, in today's text (-1: none). */
  readonly changedTo: number;
  /** The candidates and table starts of that text (its positions). */
  readonly candidates: readonly Candidate[];
  readonly tableStarts: readonly number[];
}

/**
 * The HTML texts an edit's or a selection's walk converts at most (each takes the better part of
 * a millisecond); the blocks from there on wait for the next transaction, which the parse of more
 * of the text or `walkBlocks` brings.
 */
const EDIT_CONVERSIONS = 4;
/**
 * What a walk of more tree (or one that `walkBlocks` asks for) converts at most. The tree of a
 * whole long document arrives at once: walked in one go, its HTML blocks alone held the page for
 * over half a second, in the middle of typing. Past the limit the walk goes on in later tasks.
 */
const STEP_CONVERSIONS = 12;

/** Walks on where a walk stopped (see `blockWalkPending`). */
export const walkBlocks = StateEffect.define<null>();

/** Blocks the walk has looked at, over all walks: the tests' view of its cost. */
export const blockLayerWork = { visited: 0 };

/** Containers the walk enters; no other node is. */
const CONTAINERS = new Set(["Document", "Blockquote", "BulletList", "OrderedList", "ListItem"]);
/** The model of an HTML text, by text: the same blocks come back on every edit. */
const modelCache = new Map<string, readonly HtmlItem[] | null>();
const MODEL_CACHE_LIMIT = 500;

function touchedRange(state: EditorState, from: number, to: number): boolean {
  if (!state.field(previewFocus, false)) return false;
  return state.selection.ranges.some((range) => range.from <= to && range.to >= from);
}

/** Whether the node starts its line (only white space before it). */
function startsLine(state: EditorState, from: number): boolean {
  const line = state.doc.lineAt(from);
  return /^\s*$/.test(state.sliceDoc(line.from, from));
}

function wholeLines(state: EditorState, from: number, to: number): { from: number; to: number } {
  return { from: state.doc.lineAt(from).from, to: state.doc.lineAt(to).to };
}

interface WalkContext {
  readonly state: EditorState;
  readonly html: boolean;
  readonly resolve: (written: string) => string | null;
  readonly folder: string | null;
  tables: number;
  /** Where each table starts, in order (also those that start no line). */
  readonly tableStarts: number[];
  readonly out: Candidate[];
  /** The candidates of the state before, when their widgets still hold (same media, same HTML setting). */
  readonly previous: readonly Candidate[] | null;
  /** The HTML widgets of `previous`, by source, gathered when first asked for. */
  previousModels: Map<string, HtmlBlockWidget[]> | null;
  /** How many HTML texts this walk converted (a cached model costs nothing). */
  conversions: number;
}

function modelKey(source: string, mixed: boolean, folder: string | null): string {
  return `${mixed ? "M" : "H"}${folder ?? ""}\u0000${source}`;
}

/**
 * The model the previous walk made for this HTML. A document holds more HTML blocks than the
 * cache keeps, and a walk over the part of the tree that came after an edit meets them all.
 */
function previousModel(source: string, mixed: boolean, cx: WalkContext): readonly HtmlItem[] | undefined {
  if (!cx.previous) return undefined;
  if (!cx.previousModels) {
    // Keyed by the sources themselves, which the widgets hold already: a key made for each of
    // them would copy every HTML block of the document on each keystroke that misses the cache.
    const bySource = new Map<string, HtmlBlockWidget[]>();
    for (const candidate of cx.previous) {
      if (candidate.kind !== "html") continue;
      const same = bySource.get(candidate.widget.source);
      if (same) same.push(candidate.widget);
      else bySource.set(candidate.widget.source, [candidate.widget]);
    }
    cx.previousModels = bySource;
  }
  const widget = cx.previousModels.get(source)?.find((widget) => widget.mixed === mixed && widget.folder === cx.folder);
  return widget?.model;
}

function cachedModel(source: string, mixed: boolean, cx: WalkContext): readonly HtmlItem[] | null {
  const key = modelKey(source, mixed, cx.folder);
  let model = modelCache.get(key);
  if (model === undefined) model = previousModel(source, mixed, cx);
  if (model === undefined) {
    if (modelCache.size > MODEL_CACHE_LIMIT) modelCache.clear();
    const made = htmlBlockModel(source, mixed, { resolve: cx.resolve });
    cx.conversions++;
    model = made && modelShowsSomething(made) ? made : null;
    modelCache.set(key, model);
  }
  return model;
}

/** The widget of HTML that was touched when it was walked, made now that it shows. */
function touchedHtmlWidget(candidate: { readonly source: string; readonly mixed: boolean }, state: EditorState): HtmlBlockWidget | null {
  const cx = contextOf(state, true, null);
  const model = cachedModel(candidate.source, candidate.mixed, cx);
  return model ? new HtmlBlockWidget(candidate.source, cx.folder, candidate.mixed, model) : null;
}

function htmlCandidate(node: SyntaxNode, mixed: boolean, cx: WalkContext): Candidate | null {
  const { from, to } = wholeLines(cx.state, node.from, node.to);
  const source = cx.state.sliceDoc(node.from, node.to);
  const model = cachedModel(source, mixed, cx);
  if (!model) return null;
  return { kind: "html", from, to, widget: new HtmlBlockWidget(source, cx.folder, mixed, model) };
}

/** The images and image embeds among a paragraph's or heading's inline nodes, counted from `base`. */
function blockImages(node: SyntaxNode, cx: WalkContext, base: number): BlockImage[] {
  const images: BlockImage[] = [];
  for (let child = node.firstChild; child; child = child.nextSibling) {
    if (child.name === "Image") {
      const marks = child.getChildren("LinkMark");
      const url = child.getChild("URL");
      if (marks.length < 2) continue;
      const { alt, size } = splitSizeSuffix(cx.state.sliceDoc(marks[0]!.to, marks[1]!.from));
      const source = url ? cx.resolve(cleanDestination(cx.state.sliceDoc(url.from, url.to))) : null;
      images.push({ from: child.from - base, to: child.to - base, widget: new ImageWidget(source, alt, size, true) });
    } else if (child.name === "WikiEmbed") {
      const image = embeddedImage(cx.state.sliceDoc(child.from, child.to), cx, true);
      if (image) images.push({ from: child.from - base, to: child.to - base, widget: image });
    }
  }
  return images;
}

/** The image widget of a wiki embed whose file is a picture, or null. */
export function embeddedImage(text: string, cx: { resolve(written: string): string | null }, block: boolean): ImageWidget | null {
  const wiki = parseWikiTarget(text.slice(3, -2));
  if (!isImageFileName(wiki.file)) return null;
  const size = sizeText(wiki.display);
  const alt = size ? wiki.file : wiki.display;
  return new ImageWidget(cx.resolve(wiki.file), alt, size, block);
}

function paragraphCandidate(node: SyntaxNode, cx: WalkContext): Candidate | null {
  let tags = 0;
  let otherTags = false;
  let content = false;
  let images = false;
  for (let child = node.firstChild; child; child = child.nextSibling) {
    if (child.name === "HTMLTag") {
      tags++;
      if (!/^<br\s*\/?>$/i.test(cx.state.sliceDoc(child.from, child.to))) otherTags = true;
    } else {
      content = true;
      if (child.name === "Image" || child.name === "WikiEmbed") images = true;
    }
  }
  if (cx.html && tags > 0) {
    // Text between the tags counts as Markdown too.
    const onlyTags = !content && cx.state.sliceDoc(node.from, node.to).replace(/<[^>]*>/g, "").trim() === "";
    if (onlyTags || otherTags) {
      // Touched, it shows its source; with images, whether it is HTML decides the images below it.
      const lines = wholeLines(cx.state, node.from, node.to);
      if (touchedRange(cx.state, lines.from, lines.to)) {
        const source = cx.state.sliceDoc(node.from, node.to);
        return { kind: "touchedHtml", ...lines, source, mixed: !onlyTags, images: images ? blockImages(node, cx, lines.from) : [] };
      }
      const found = htmlCandidate(node, !onlyTags, cx);
      if (found) return found;
    }
  }
  if (!images) return null;
  const lines = wholeLines(cx.state, node.from, node.to);
  return { kind: "images", ...lines, images: blockImages(node, cx, lines.from) };
}

function walk(parent: SyntaxNode, cx: WalkContext, until: number): void {
  for (let node = parent.firstChild; node; node = node.nextSibling) {
    if (node.from >= until) return;
    walkNode(node, cx, until);
  }
}

/** One block: its candidate, or those of the blocks it holds. */
function walkNode(node: SyntaxNode, cx: WalkContext, until: number): void {
  const state = cx.state;
  {
    blockLayerWork.visited++;
    const name = node.name;
    // Most paragraphs hold neither HTML nor pictures: a look at their text settles it.
    if (name === "Paragraph" && !/[<!]/.test(state.sliceDoc(node.from, node.to))) return;
    if (name === "Table") {
      const index = cx.tables++;
      cx.tableStarts.push(node.from);
      if (startsLine(state, node.from)) cx.out.push({ kind: "table", ...wholeLines(state, node.from, node.to), index });
      return;
    }
    if (name === "Blockquote") {
      const head = state.doc.lineAt(node.from);
      const callout = parseCalloutLine(head.text);
      const last = state.doc.lineAt(node.to);
      if (callout && callout.fold !== "" && last.number > head.number) {
        cx.out.push({ kind: "callout", from: head.from, to: last.to, head: head.from, body: head.to + 1, folded: callout.fold === "-" });
      }
      walk(node, cx, until);
      return;
    }
    if (CONTAINERS.has(name)) {
      walk(node, cx, until);
      return;
    }
    if (!startsLine(state, node.from)) return;
    if (name === "Frontmatter") {
      const source = state.sliceDoc(node.from, node.to);
      cx.out.push({ kind: "frontmatter", ...wholeLines(state, node.from, node.to), widget: new PropertiesWidget(source, cx.folder, cx.html) });
    } else if (name === "MathBlock") {
      const source = state.sliceDoc(node.from, node.to).trim().replace(/^\$\$/, "").replace(/\$\$$/, "");
      cx.out.push({ kind: "math", ...wholeLines(state, node.from, node.to), source: source.trim() });
    } else if (name === "HTMLBlock") {
      if (!cx.html) return;
      const found = htmlCandidate(node, false, cx);
      if (found) cx.out.push(found);
    } else if (name === "Paragraph") {
      const found = paragraphCandidate(node, cx);
      if (found) cx.out.push(found);
    } else if (/^ATXHeading[1-6]$/.test(name)) {
      const lines = wholeLines(state, node.from, node.to);
      const images = blockImages(node, cx, lines.from);
      if (images.length > 0) cx.out.push({ kind: "images", ...lines, images });
    }
  }
}

function contextOf(state: EditorState, html: boolean, previous: readonly Candidate[] | null): WalkContext {
  const context = state.facet(documentContext);
  const resolve = (written: string) => context?.media.resolve(written) ?? null;
  return { state, html, resolve, folder: context?.dir() ?? null, tables: 0, tableStarts: [], out: [], previous, previousModels: null, conversions: 0 };
}

/** The decorations one candidate shows in this state. */
function decorate(candidate: Candidate, state: EditorState, out: Range<Decoration>[]): void {
  const touched = touchedRange(state, candidate.from, candidate.to);
  switch (candidate.kind) {
    case "callout": {
      const collapsed = candidate.folded !== (state.field(foldToggles, false)?.includes(candidate.head) ?? false);
      if (collapsed && !touchedRange(state, candidate.body, candidate.to)) {
        out.push(Decoration.replace({ widget: new HiddenBlockWidget(), block: true }).range(candidate.body, candidate.to));
      }
      return;
    }
    case "table": {
      const provider = state.facet(tableBlocks);
      if (!provider || provider.inSource(state, candidate.from, candidate.to)) return;
      const widget = provider.widget(state, candidate.from, candidate.to, candidate.index);
      if (widget) out.push(Decoration.replace({ widget, block: true }).range(candidate.from, candidate.to));
      return;
    }
    case "frontmatter":
      if (!touched) out.push(Decoration.replace({ widget: candidate.widget, block: true }).range(candidate.from, candidate.to));
      return;
    case "math":
      if (!touched) out.push(Decoration.replace({ widget: new DisplayMathWidget(candidate.source, false), block: true }).range(candidate.from, candidate.to));
      else out.push(Decoration.widget({ widget: new DisplayMathWidget(candidate.source, true), block: true, side: 1 }).range(candidate.to));
      return;
    case "html":
      if (!touched) out.push(Decoration.replace({ widget: candidate.widget, block: true }).range(candidate.from, candidate.to));
      return;
    case "touchedHtml": {
      if (touched) {
        // An HTML block shows no images below its lines: the model decides only when one is touched.
        if (candidate.images.some((image) => imageTouched(candidate, image, state)) && !touchedHtmlWidget(candidate, state)) {
          touchedImages(candidate, state, out);
        }
        return;
      }
      const widget = touchedHtmlWidget(candidate, state);
      if (widget) out.push(Decoration.replace({ widget, block: true }).range(candidate.from, candidate.to));
      return;
    }
    case "images":
      if (touched) touchedImages(candidate, state, out);
  }
}

function imageTouched(candidate: { readonly from: number }, image: BlockImage, state: EditorState): boolean {
  return touchedRange(state, candidate.from + image.from, candidate.from + image.to);
}

/** The images of a touched block that the selection touches, each below its line. */
function touchedImages(candidate: { readonly from: number; readonly images: readonly BlockImage[] }, state: EditorState, out: Range<Decoration>[]): void {
  for (const image of candidate.images) {
    if (!imageTouched(candidate, image, state)) continue;
    const to = candidate.from + image.to;
    out.push(Decoration.widget({ widget: image.widget, block: true, side: 1 }).range(state.doc.lineAt(to).to));
  }
}

/** The decorations of candidates in order; a folded callout's body hides what lies in it. */
function decorateAll(candidates: readonly Candidate[], state: EditorState): Range<Decoration>[] {
  const out: Range<Decoration>[] = [];
  let hiddenTo = -1;
  for (const candidate of candidates) {
    if (candidate.from <= hiddenTo) continue;
    const before = out.length;
    decorate(candidate, state, out);
    if (candidate.kind === "callout" && out.length > before) hiddenTo = candidate.to;
  }
  return out;
}

/** The tree and the position up to which its blocks are whole. */
function parsedPart(state: EditorState): { tree: Tree; until: number } {
  const tree = syntaxTree(state);
  if (tree.length >= state.doc.length) return { tree, until: state.doc.length + 1 };
  // The last block of a partial tree may be cut short: it counts as unparsed.
  const last = tree.topNode.lastChild;
  return { tree, until: last ? last.from : 0 };
}

function finish(
  state: EditorState,
  tree: Tree,
  candidates: readonly Candidate[],
  tableStarts: readonly number[],
  walkedTo: number,
  html: boolean,
  decorations: DecorationSet | null,
  whole: WholeTree | null,
): LayerValue {
  const provider = state.facet(tableBlocks);
  return {
    tree,
    candidates,
    groups: groupsOf(candidates),
    decorations: decorations ?? Decoration.set(decorateAll(candidates, state), true),
    html,
    tableSource: provider?.sourceState(state) ?? null,
    tableStarts,
    walkedTo,
    whole,
  };
}

/** The number of entries of the ascending `list` below `pos`. */
function countBelow(list: readonly number[], pos: number): number {
  let low = 0;
  let high = list.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (list[mid]! < pos) low = mid + 1;
    else high = mid;
  }
  return low;
}

/**
 * The candidates of the new state. After an edit (or more of the tree) only the blocks that can
 * have changed are walked: from the block before the first change to the first block past the
 * last change that the previous tree had at the same place with the same type and length, since
 * block structure from such a block on depends only on the text after it, which the edit left
 * alone. Past the parsed part of a partial tree the previous candidates stand, moved with the
 * edit; one the edit reached is dropped, except a table, which its provider makes again from its
 * new text.
 */
function build(state: EditorState, previous: LayerValue | null, tr: Transaction | null): LayerValue {
  const html = state.facet(renderHtmlFlag);
  const { tree, until } = parsedPart(state);
  const top = tree.topNode;
  const provider = state.facet(tableBlocks);
  const oldTop = previous?.tree.topNode ?? null;
  const reusable =
    previous !== null &&
    tr !== null &&
    oldTop !== null &&
    previous.tree === syntaxTree(tr.startState) &&
    previous.html === html &&
    previous.tableSource === (provider?.sourceState(state) ?? null) &&
    !tr.effects.some((effect) => effect.is(refreshPreview)) &&
    // Front matter is read from far below its first line: when it came or went, all goes again.
    (top.firstChild?.name === "Frontmatter") === (oldTop.firstChild?.name === "Frontmatter");
  const changes = tr?.changes ?? null;
  let fromB = 0;
  let toB = state.doc.length;
  if (reusable && tr!.docChanged) {
    fromB = Infinity;
    toB = -1;
    tr!.changes.iterChangedRanges((_fromA, _toA, from, to) => {
      fromB = Math.min(fromB, from);
      toB = Math.max(toB, to);
    });
    // Past the walked part the candidates are those of an older text, kept until a walk gets
    // there: an edit beyond it walks from there.
    fromB = Math.min(fromB, previous!.walkedTo);
  } else if (reusable) {
    // More of the tree, same text: what was walked stands.
    if (previous!.walkedTo > state.doc.length) {
      const whole = until > state.doc.length ? { tree, changes: ChangeSet.empty(state.doc.length), changedTo: -1, candidates: previous!.candidates, tableStarts: previous!.tableStarts } : previous!.whole;
      return { ...previous!, tree, whole };
    }
    fromB = toB = previous!.walkedTo;
  }
  const delta = tr ? state.doc.length - tr.startState.doc.length : 0;
  const around = reusable ? (top.childBefore(fromB) ?? top.firstChild) : top.firstChild;
  let first = reusable ? (around?.prevSibling ?? around) : top.firstChild;
  // A block may end on the line where the next begins ("$$$"): its candidate covers that line.
  while (reusable && first?.prevSibling && state.doc.lineAt(first.prevSibling.to).to >= state.doc.lineAt(first.from).from) first = first.prevSibling;
  const start = reusable && first ? state.doc.lineAt(first.from).from : 0;
  const oldStarts = reusable ? previous!.tableStarts : [];
  const tablesBefore = countBelow(oldStarts, start);
  const cx = contextOf(state, html, reusable ? previous!.candidates : null);
  cx.tables = tablesBefore;
  const whole = until > state.doc.length ? null : wholeTreeSince(reusable ? previous! : null, tr);
  const wholeDelta = whole ? state.doc.length - whole.changes.length : 0;
  // The previous candidates after a block that the previous tree had too stand only when that
  // walk went all the way; past the end of a shorter walk they wait for one.
  const previousComplete = reusable && previous!.walkedTo > tr!.startState.doc.length;
  // A walk that stopped short still stands from a block it walked on up to where it stopped,
  // while this tree reaches no further: past that its candidates are those it kept, as now.
  const previousWalked = reusable && !previousComplete && until <= previous!.walkedTo + delta ? previous!.walkedTo : -1;
  const oldParsed = reusable ? (previous!.tree.length >= tr!.startState.doc.length ? Infinity : previous!.tree.length) : 0;
  const budget = !reusable ? Infinity : tr!.docChanged || tr!.selection ? EDIT_CONVERSIONS : STEP_CONVERSIONS;
  // Where the walk stopped for its budget, short of the parsed part's end.
  let stopped: number | null = null;
  let resync: number | null = null;
  // Whether the blocks from `resync` on are those of the whole tree, past the previous tree's end.
  let resyncedWhole = false;
  // Whether the blocks from `resync` on are those of a walk that stopped short.
  let resyncedShort = false;
  for (let node = first; node; node = node.nextSibling) {
    if (node.from >= until) break;
    // Candidates start at the start of their block's line, which may lie before the block.
    const lineStart = reusable ? state.doc.lineAt(node.from).from : 0;
    if (reusable && lineStart > toB) {
      const old = previousComplete || previousWalked >= 0 ? oldTop!.childAfter(node.from - delta) : null;
      if (old && old.from === node.from - delta && old.to === node.to - delta && old.to < oldParsed && old.name === node.name) {
        if (previousComplete || old.to < previousWalked) {
          resync = lineStart;
          resyncedShort = !previousComplete;
          break;
        }
      }
      if (whole && lineStart > whole.changedTo) {
        const then = whole.tree.topNode.childAfter(node.from - wholeDelta);
        if (then && then.from === node.from - wholeDelta && then.to === node.to - wholeDelta && then.name === node.name) {
          resync = lineStart;
          resyncedWhole = true;
          break;
        }
      }
    }
    if (cx.conversions >= budget) {
      stopped = state.doc.lineAt(node.from).from;
      break;
    }
    walkNode(node, cx, until);
  }
  // Up to where this walk's candidates stand; those after it come from before.
  const walkEnd = stopped ?? until;
  // The groups that end before the walked part are kept whole; of the first one that reaches
  // into it, what ends before it. No later group starts before it.
  const oldGroups = reusable ? previous!.groups : [];
  const reaching = firstEndingAfter(oldGroups, start);
  const candidates: Candidate[] = reusable ? previous!.candidates.slice(0, oldGroups[reaching]?.start ?? previous!.candidates.length) : [];
  // Where the last candidate kept from before the walked part ends.
  let keptTo = reaching > 0 ? oldGroups[reaching - 1]!.to : -1;
  const group = oldGroups[reaching];
  for (let i = group?.start ?? 0; group && i < group.end; i++) {
    const old = previous!.candidates[i]!;
    if (old.to >= start) continue;
    candidates.push(old);
    keptTo = Math.max(keptTo, old.to);
  }
  const keptCount = candidates.length;
  candidates.push(...cx.out);
  let tableStarts = [...oldStarts.slice(0, tablesBefore), ...cx.tableStarts];
  let walkedTo = walkEnd;
  let complete = until > state.doc.length && stopped === null;
  // Whether a table kept from before is numbered anew (its widget carries the number).
  let renumbered = false;
  if (resync !== null) {
    // The rest comes from the previous walk, or from the walk of the whole tree.
    const shift = resyncedWhole ? wholeDelta : delta;
    const source = resyncedWhole ? whole! : previous!;
    const oldResync = resync - shift;
    const oldAfter = countBelow(source.tableStarts, oldResync);
    tableStarts = [...tableStarts, ...source.tableStarts.slice(oldAfter).map((pos) => pos + shift)];
    for (const old of source.candidates) {
      if (old.from < oldResync) continue;
      const moved = { ...old, from: old.from + shift, to: old.to + shift } as Candidate;
      if (old.kind === "callout") Object.assign(moved, { head: old.head + shift, body: old.body + shift });
      if (old.kind === "table") {
        const index = countBelow(tableStarts, moved.from);
        if (index !== old.index) renumbered = true;
        Object.assign(moved, { index });
      }
      candidates.push(moved);
    }
    complete = !resyncedShort;
    walkedTo = resyncedShort ? previousWalked + delta : state.doc.length + 1;
  } else if (previous && changes && !complete) {
    for (const old of previous.candidates) {
      const from = changes.mapPos(old.from, 1);
      if (from < walkEnd) continue;
      const to = changes.mapPos(old.to, -1);
      let hit = false;
      changes.iterChangedRanges((a, b) => {
        if (a <= old.to && b >= old.from) hit = true;
      });
      if (hit && old.kind !== "table") continue;
      candidates.push({ ...old, from, to, ...(old.kind === "callout" ? { head: changes.mapPos(old.head), body: changes.mapPos(old.body) } : {}) } as Candidate);
    }
    // The tables past the parsed part stay counted, so that a later walk numbers them on.
    for (const pos of oldStarts) {
      const moved = changes.mapPos(pos, 1);
      if (moved >= walkEnd) tableStarts.push(moved);
    }
  }
  // The blocks outside the walked part kept their text, so their decorations stand, moved with
  // the edit: drawing all of them again would cost every keystroke the whole document, in the
  // layer and in the view, which compares the new set with the old. A table's widget carries its
  // number, so tables numbered anew draw everything again.
  let decorations: DecorationSet | null = null;
  if (reusable && !resyncedWhole && (resync !== null ? !renumbered : complete)) {
    // Decorations of blocks an edit removed may have moved into the gap before the walked part.
    const end = resync ?? Infinity;
    decorations = previous!.decorations.map(tr!.changes).update({
      filterFrom: keptTo + 1,
      filterTo: Math.min(end, state.doc.length),
      filter: (from) => from <= keptTo || from >= end,
      add: decorateAll(cx.out, state),
      sort: true,
    });
  } else if (reusable && resync === null && !complete) {
    // While the tree covers part of the text, the blocks before the walked part keep theirs too:
    // only the walked blocks and those past the tree draw again, not every block of the document.
    decorations = previous!.decorations.map(tr!.changes).update({
      filterFrom: keptTo + 1,
      filterTo: state.doc.length,
      filter: (from) => from <= keptTo,
      add: decorateAll(candidates.slice(keptCount), state),
      sort: true,
    });
  }
  const wholeNow =
    until > state.doc.length && walkedTo > state.doc.length
      ? { tree, changes: ChangeSet.empty(state.doc.length), changedTo: -1, candidates, tableStarts }
      : whole;
  return finish(state, tree, candidates, tableStarts, walkedTo, html, decorations, wholeNow);
}

/**
 * The whole tree of an earlier text with this edit added to those since, while the previous
 * candidates stand (a rebuild that reuses nothing carries candidates made for other settings).
 */
function wholeTreeSince(previous: LayerValue | null, tr: Transaction | null): WholeTree | null {
  const before = previous?.whole;
  if (!before || !tr) return null;
  if (!tr.docChanged) return before;
  let changedTo = -1;
  tr.changes.iterChangedRanges((_fromA, _toA, _fromB, to) => {
    changedTo = Math.max(changedTo, to);
  });
  const moved = before.changedTo < 0 ? -1 : tr.changes.mapPos(before.changedTo, 1);
  return { ...before, changes: before.changes.compose(tr.changes), changedTo: Math.max(moved, changedTo) };
}

/** The candidates cut into groups of a callout with all it holds, or one candidate alone. */
function groupsOf(candidates: readonly Candidate[]): Group[] {
  const groups: Group[] = [];
  for (let i = 0; i < candidates.length; ) {
    const first = candidates[i]!;
    let end = i + 1;
    let to = first.to;
    while (end < candidates.length && candidates[end]!.from <= to) to = Math.max(to, candidates[end++]!.to);
    groups.push({ from: first.from, to, start: i, end });
    i = end;
  }
  return groups;
}

/** The first group whose end lies at or after `pos`. */
function firstEndingAfter(groups: readonly Group[], pos: number): number {
  let low = 0;
  let high = groups.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (groups[mid]!.to < pos) low = mid + 1;
    else high = mid;
  }
  return low;
}

/** Redraws the groups of candidates that `ranges` reach; the rest keep their decorations. */
function redraw(value: LayerValue, state: EditorState, ranges: readonly { from: number; to: number }[]): LayerValue {
  const reached = new Set<Group>();
  for (const range of ranges) {
    for (let i = firstEndingAfter(value.groups, range.from); i < value.groups.length; i++) {
      const group = value.groups[i]!;
      if (group.from > range.to) break;
      reached.add(group);
    }
  }
  if (reached.size === 0) return value;
  let decorations = value.decorations;
  for (const group of reached) {
    decorations = decorations.update({
      filter: (from, to) => from > group.to || to < group.from,
      filterFrom: group.from,
      filterTo: group.to,
      add: decorateAll(value.candidates.slice(group.start, group.end), state),
      sort: true,
    });
  }
  return { ...value, decorations };
}

function selectionRanges(state: EditorState, selection: EditorSelection = state.selection): { from: number; to: number }[] {
  return selection.ranges.map((range) => ({ from: state.doc.lineAt(range.from).from, to: state.doc.lineAt(range.to).to }));
}

export const blockLayer = StateField.define<LayerValue>({
  create: (state) => build(state, null, null),
  update(value, tr) {
    const state = tr.state;
    const provider = state.facet(tableBlocks);
    const rebuild =
      tr.docChanged ||
      syntaxTree(state) !== value.tree ||
      state.facet(renderHtmlFlag) !== value.html ||
      (provider?.sourceState(state) ?? null) !== value.tableSource ||
      tr.effects.some((effect) => effect.is(refreshPreview) || effect.is(walkBlocks));
    // The blocks that a rebuild did not walk keep their decorations, which may still have to
    // follow a selection that the same transaction moved.
    if (rebuild) value = build(state, value, tr);
    const focusChanged = state.field(previewFocus, false) !== tr.startState.field(previewFocus, false);
    const foldsBefore = tr.startState.field(foldToggles, false) ?? [];
    const foldsNow = state.field(foldToggles, false) ?? [];
    if (!tr.selection && !focusChanged && foldsBefore === foldsNow) return value;
    // The old selection in the new text: the blocks it touched may have kept their decorations.
    const ranges = [...selectionRanges(state, tr.startState.selection.map(tr.changes)), ...selectionRanges(state)];
    for (const pos of foldsNow === foldsBefore ? [] : symmetricDifference(foldsBefore, foldsNow)) {
      ranges.push({ from: pos, to: pos });
    }
    return redraw(value, state, ranges);
  },
  provide: (field) => EditorView.decorations.from(field, (value) => value.decorations),
});

function symmetricDifference(a: readonly number[], b: readonly number[]): number[] {
  return [...a.filter((pos) => !b.includes(pos)), ...b.filter((pos) => !a.includes(pos))];
}

/** Whether a walk stopped short of the parsed part, so that `walkBlocks` has blocks to walk. */
export function blockWalkPending(state: EditorState): boolean {
  const value = state.field(blockLayer, false);
  return value !== undefined && value.walkedTo < parsedPart(state).until;
}

/** The block widgets in force (for the tests and the table blocks' own checks). */
export function blockDecorations(state: EditorState): DecorationSet {
  return state.field(blockLayer, false)?.decorations ?? RangeSet.empty;
}
