// The word counter of a document view: counts the document and the selection in pieces, in
// idle time, so that a document of any size never blocks typing, and shows the result in a bar
// under the text.
import { language, syntaxTree } from "@codemirror/language";
import type { ChangeSet, EditorState, Extension, Text } from "@codemirror/state";
import { showPanel, type EditorView, type Panel, type ViewUpdate } from "@codemirror/view";
import { Tree, TreeFragment, type Input, type Parser, type PartialParse } from "@lezer/common";
import { buildElement } from "../dom/build_element";
import { onUiLanguageChange, uiLanguage, uiPlural, uiText } from "../i18n/ui_text";
import { addCounts, countPiece, NO_COUNTS, tableText, visibleMarkdown, type Counts } from "./word_count";
import "./count.css";

export type CountKind = "markdown" | "plain" | "table";

/** The rows of a table text as the texts its cells show. */
export type RowReader = (text: string) => readonly (readonly string[])[];

/** A piece covers this many characters, extended to the end of its last line. */
export const PIECE_CHARS = 65_536;
/** A line end further than this past a piece's end is not waited for: the piece ends at white space. */
const FAR_LINE_END = PIECE_CHARS;
const RECOUNT_AFTER_EDIT_MS = 250;
const RECOUNT_AFTER_SELECT_MS = 60;
const RECOUNT_AFTER_PARTIAL_MS = 400;
const PARSE_BUDGET_MS = 30;
/** The counter's own parse goes this far at a time (to a line end). */
const STAGE_CHARS = 65_536;
const IDLE_LEFT_MS = 2;
const IDLE_SLICE_MS = 8;
const IDLE_TIMEOUT_MS = 600;
const FALLBACK_SLICE_MS = 10;

/** Where the piece from `from` ends (at most `limit`), and whether it ends inside a line. */
export function pieceEnd(doc: Text, from: number, limit: number): { end: number; midLine: boolean } {
  const nominal = from + PIECE_CHARS;
  if (nominal >= limit) return { end: limit, midLine: false };
  const lineEnd = doc.lineAt(nominal).to;
  if (lineEnd <= nominal + FAR_LINE_END) return { end: Math.min(lineEnd, limit), midLine: false };
  const ahead = doc.sliceString(nominal, Math.min(limit, nominal + FAR_LINE_END));
  const space = ahead.search(/\s/);
  let end = space < 0 ? nominal : nominal + space;
  // Never between the two halves of a character.
  const code = doc.sliceString(end, end + 1).charCodeAt(0);
  if (code >= 0xdc00 && code <= 0xdfff) end += 1;
  return { end, midLine: true };
}

/** A piece of a document's total as counted before. */
interface KeptPiece {
  readonly to: number;
  readonly midLine: boolean;
  /** Whether the piece began inside a line's token (its count depends on it). */
  readonly afterToken: boolean;
  readonly counts: Counts;
  readonly endsInToken: boolean;
  /** Counted beyond the tree's end, as raw text: it holds for every tree that ends before it too. */
  readonly raw: boolean;
}

/**
 * The pieces of one Markdown document's total, kept across the recounts that a partly parsed tree
 * brings: the counter's own parse goes on from where it stopped and carries the tree it made so
 * far, so a piece that lay wholly in the finished part of that tree counts the same in every later
 * tree, and a piece past the tree's end counts as raw text for as long as the tree has not reached
 * it. A recount then counts only the pieces that the parse reached since, instead of the whole
 * document again every time.
 */
export class KeptPieces {
  private doc: Text | null = null;
  private parser: Parser | null = null;
  private readonly pieces = new Map<number, KeptPiece>();
  /** Pieces ending at or before this are final in the tree now in use; pieces from `treeEnd` on are raw text. */
  private finalTo = 0;
  private treeEnd = 0;

  /** Sets the document and tree of the next job: other ones forget what was kept. */
  use(doc: Text, parser: Parser | null, tree: Tree, finalTo: number): void {
    if (this.doc !== doc || this.parser !== parser) this.pieces.clear();
    this.doc = doc;
    this.parser = parser;
    this.finalTo = finalTo;
    this.treeEnd = tree.length;
  }

  /** The kept count of the piece [from, to], if it holds for the tree now in use. */
  get(from: number, to: number, afterToken: boolean): KeptPiece | null {
    const piece = this.pieces.get(from);
    if (!piece || piece.to !== to || piece.afterToken !== afterToken) return null;
    if (piece.raw && from < this.treeEnd) return null;
    return piece;
  }

  /** Keeps a piece just counted where a later tree counts it the same. */
  keep(from: number, piece: KeptPiece): void {
    if (piece.raw ? from >= this.treeEnd : piece.to <= this.finalTo) this.pieces.set(from, piece);
  }

  /** Whether a piece from `from` counts as raw text in the tree now in use. */
  rawFrom(from: number): boolean {
    return from >= this.treeEnd;
  }
}

/** Where the part of a partly parsed tree ends that a longer parse of the same text keeps as it is: before its last top-level block up to `reached`. */
export function finishedPart(tree: Tree, reached: number): number {
  let node = tree.topNode.lastChild;
  while (node && node.from >= reached) node = node.prevSibling;
  return node ? node.from : 0;
}

/** One count of a state: the document's total (unless known), then the selection. */
export class CountJob {
  total: Counts | null;
  /** The selection's sum, null without a non-empty range; undefined until counted. */
  selection: Counts | null | undefined = undefined;
  /** The pieces counted so far (the test's view of the work done). */
  pieces = 0;
  private pos = 0;
  private sum: Counts = NO_COUNTS;
  private afterToken = false;
  private range = 0;
  private rangePos = -1;
  private selectionSum: Counts = NO_COUNTS;
  private readonly ranges: readonly { from: number; to: number }[];

  constructor(
    readonly state: EditorState,
    private readonly kind: CountKind,
    knownTotal: Counts | null,
    private readonly tree: Tree | null,
    private readonly rows: RowReader | null,
    /** The total's pieces counted before, for a Markdown job over the tree `kept` was set to. */
    private readonly kept: KeptPieces | null = null,
  ) {
    this.total = knownTotal;
    this.ranges = kind === "table" ? [] : state.selection.ranges.filter((range) => !range.empty);
  }

  get done(): boolean {
    return this.total !== null && this.selection !== undefined;
  }

  private count(from: number, to: number, afterToken: boolean): { counts: Counts; endsInToken: boolean } {
    this.pieces += 1;
    const doc = this.state.doc;
    const read = (a: number, b: number) => doc.sliceString(a, b);
    const text = this.kind === "markdown" && this.tree ? visibleMarkdown(read, this.tree, from, to) : read(from, to);
    return countPiece(text, afterToken);
  }

  /** Counts one piece. */
  step(): void {
    const doc = this.state.doc;
    if (this.total === null) {
      if (this.kind === "table") {
        this.pieces += 1;
        this.total = countPiece(tableText(this.rows?.(doc.toString()) ?? [])).counts;
        return;
      }
      const { end, midLine } = pieceEnd(doc, this.pos, doc.length);
      let piece: { counts: Counts; endsInToken: boolean } | null = this.kept?.get(this.pos, end, this.afterToken) ?? null;
      if (!piece) {
        piece = this.count(this.pos, end, this.afterToken);
        const raw = this.kept?.rawFrom(this.pos) ?? false;
        this.kept?.keep(this.pos, { to: end, midLine, afterToken: this.afterToken, ...piece, raw });
      }
      this.sum = addCounts(this.sum, piece.counts);
      this.afterToken = midLine && piece.endsInToken;
      this.pos = end;
      if (this.pos >= doc.length) this.total = this.sum;
      return;
    }
    if (this.selection !== undefined) return;
    const range = this.ranges[this.range];
    if (!range) {
      this.selection = this.ranges.length ? this.selectionSum : null;
      return;
    }
    if (this.rangePos < 0) {
      this.rangePos = range.from;
      this.afterToken = false;
    }
    const { end, midLine } = pieceEnd(doc, this.rangePos, range.to);
    const piece = this.count(this.rangePos, end, this.afterToken);
    this.selectionSum = addCounts(this.selectionSum, piece.counts);
    this.afterToken = midLine && piece.endsInToken;
    this.rangePos = end;
    if (end >= range.to) {
      this.range += 1;
      this.rangePos = -1;
      if (this.range >= this.ranges.length) this.selection = this.selectionSum;
    }
  }
}

/** A document as the parser reads it: a line at a time. */
class DocInput implements Input {
  readonly lineChunks = true;

  constructor(private readonly doc: Text) {}

  get length(): number {
    return this.doc.length;
  }

  chunk(from: number): string {
    const line = this.doc.lineAt(from);
    return from < line.to ? this.doc.sliceString(from, line.to) : "\n";
  }

  read(from: number, to: number): string {
    return this.doc.sliceString(from, to);
  }
}

/**
 * The counter's own parse of a Markdown document, apart from the editor's. The editor parses what
 * it shows; were the count to have it parse the whole document, the editor would take up that
 * whole tree again on every later edit, and its views rebuild from it. This parse keeps its own
 * tree and fragments, carries them through the edits it is told of, and goes on where it stopped.
 */
export class CountParse {
  private doc: Text | null = null;
  /** The tree of `doc` as far as `treeLen`. */
  private tree: Tree = Tree.empty;
  private treeLen = 0;
  private fragments: readonly TreeFragment[] = [];
  private parse: PartialParse | null = null;
  private parser: Parser | null = null;
  /** The edits from `doc` to the document last seen. */
  private changes: ChangeSet | null = null;

  edited(changes: ChangeSet): void {
    if (this.doc) this.changes = this.changes ? this.changes.compose(changes) : changes;
  }

  /** Parses the state's document for about `ms`: its whole tree once done, else null. */
  work(state: EditorState, ms: number): Tree | null {
    this.follow(state);
    const doc = state.doc;
    const parser = state.facet(language)?.parser;
    if (!parser) return null;
    const start = performance.now();
    for (;;) {
      if (this.treeLen >= doc.length && this.tree !== Tree.empty) return this.tree;
      if (!this.parse) {
        // In stages, each to a line end: a parse that is stopped gives its tree only as far as
        // it was told to stop beforehand.
        const stop = this.treeLen + STAGE_CHARS >= doc.length ? null : doc.lineAt(this.treeLen + STAGE_CHARS).to;
        this.parse = parser.startParse(new DocInput(doc), this.fragments, [{ from: 0, to: doc.length }]);
        if (stop !== null && stop < doc.length) this.parse.stopAt(stop);
      }
      const done = this.parse.advance();
      if (done) {
        const stopped = this.parse.stoppedAt;
        this.tree = done;
        this.treeLen = stopped ?? doc.length;
        this.fragments = TreeFragment.addTree(done, this.fragments, stopped !== null);
        this.parse = null;
        continue;
      }
      if (performance.now() - start >= ms) return null;
    }
  }

  /** The tree as far as the parse's finished stages reach (`reached`: a stopped tree may run on past it). */
  partial(state: EditorState): Tree {
    this.follow(state);
    return this.tree;
  }

  /** How far the tree holds for the document last seen. */
  get reached(): number {
    return this.treeLen;
  }

  /** Moves the tree so far to the state's document, as fragments for the next parse. */
  private follow(state: EditorState): void {
    const parser = state.facet(language)?.parser ?? null;
    if (this.doc === state.doc && this.parser === parser) return;
    const changes = this.changes;
    // Another parser (the language set anew) reads nothing of the old one's trees.
    const same = this.parser === parser;
    this.parser = parser;
    if (same && this.doc && changes && changes.length === this.doc.length && changes.newLength === state.doc.length) {
      const ranges: { fromA: number; toA: number; fromB: number; toB: number }[] = [];
      changes.iterChangedRanges((fromA, toA, fromB, toB) => ranges.push({ fromA, toA, fromB, toB }));
      this.fragments = TreeFragment.applyChanges(this.fragments, ranges);
    } else {
      this.fragments = [];
    }
    this.doc = state.doc;
    this.changes = null;
    this.tree = Tree.empty;
    this.treeLen = 0;
    this.parse = null;
  }
}

interface IdleDeadline {
  timeRemaining(): number;
}

type IdleWindow = Window & {
  requestIdleCallback?(callback: (deadline: IdleDeadline) => void, options?: { timeout: number }): number;
  cancelIdleCallback?(handle: number): void;
};

function numberText(value: number): string {
  return new Intl.NumberFormat(uiLanguage()).format(value);
}

/** Counts and shows one view's words and characters. */
export class WordCounter {
  readonly dom: HTMLElement;
  private total: Counts | null = null;
  private totalDoc: Text | null = null;
  private selection: Counts | null = null;
  private job: CountJob | null = null;
  /** The state a job waits to be made for while its Markdown tree is parsed, in the slices. */
  private pending: { readonly state: EditorState; readonly known: Counts | null; spent: number } | null = null;
  private readonly parse = new CountParse();
  private readonly kept = new KeptPieces();
  private partial = false;
  private timer: number | null = null;
  private idle: { kind: "idle" | "timeout"; handle: number } | null = null;
  private readonly stopLanguage: () => void;

  constructor(
    private readonly view: EditorView,
    private readonly kind: CountKind,
    private readonly rows: RowReader | null,
  ) {
    this.dom = buildElement("div", { class: "tv-countbar", role: "status", "aria-label": uiText("ui.countbar.word_count") });
    this.stopLanguage = onUiLanguageChange(() => {
      this.dom.setAttribute("aria-label", uiText("ui.countbar.word_count"));
      this.render();
    });
    this.schedule(0);
  }

  update(update: ViewUpdate): void {
    if (update.docChanged) this.parse.edited(update.changes);
    if (update.docChanged) this.schedule(RECOUNT_AFTER_EDIT_MS);
    else if (update.selectionSet) this.schedule(RECOUNT_AFTER_SELECT_MS);
  }

  destroy(): void {
    this.cancel();
    this.stopLanguage();
  }

  private cancel(): void {
    this.job = null;
    this.pending = null;
    if (this.timer !== null) window.clearTimeout(this.timer);
    this.timer = null;
    const w = window as IdleWindow;
    if (this.idle?.kind === "idle") w.cancelIdleCallback?.(this.idle.handle);
    else if (this.idle) window.clearTimeout(this.idle.handle);
    this.idle = null;
  }

  /** Any new schedule cancels the running job. */
  private schedule(delay: number): void {
    this.cancel();
    this.timer = window.setTimeout(() => {
      this.timer = null;
      this.start();
    }, delay);
  }

  private start(): void {
    const state = this.view.state;
    const known = this.totalDoc === state.doc ? this.total : null;
    this.partial = false;
    if (this.kind === "markdown" && (known === null || !state.selection.main.empty || state.selection.ranges.length > 1)) {
      // The editor's tree serves where it holds the whole document; else the counter's own parse
      // makes one in the idle slices, within its budget.
      const tree = syntaxTree(state);
      if (tree.length >= state.doc.length) this.job = new CountJob(state, this.kind, known, tree, this.rows);
      else this.pending = { state, known, spent: 0 };
    } else {
      this.job = new CountJob(state, this.kind, known, null, this.rows);
    }
    this.requestSlice();
  }

  /** Parses for the pending job within the slice; makes the job once the tree is whole or the budget spent. */
  private parseSlice(deadline: IdleDeadline | null): void {
    const pending = this.pending!;
    const started = performance.now();
    const room = Math.min(
      deadline ? IDLE_SLICE_MS : FALLBACK_SLICE_MS,
      PARSE_BUDGET_MS - pending.spent,
      deadline ? Math.max(1, deadline.timeRemaining() - IDLE_LEFT_MS) : Infinity,
    );
    let tree = this.parse.work(pending.state, room);
    pending.spent += performance.now() - started;
    if (!tree && pending.spent < PARSE_BUDGET_MS) return;
    let kept: KeptPieces | null = null;
    if (!tree) {
      tree = this.parse.partial(pending.state);
      // Without a parser of its own (never for a Markdown view) the editor's tree is what there is.
      if (tree.length === 0) {
        tree = syntaxTree(pending.state);
        this.partial = tree.length < pending.state.doc.length;
      } else {
        this.partial = this.parse.reached < pending.state.doc.length;
        kept = this.kept;
        kept.use(pending.state.doc, pending.state.facet(language)?.parser ?? null, tree, finishedPart(tree, this.parse.reached));
      }
    }
    this.pending = null;
    this.job = new CountJob(pending.state, this.kind, pending.known, tree, this.rows, kept);
  }

  private requestSlice(): void {
    const w = window as IdleWindow;
    if (typeof w.requestIdleCallback === "function") {
      const handle = w.requestIdleCallback((deadline) => this.slice(deadline), { timeout: IDLE_TIMEOUT_MS });
      this.idle = { kind: "idle", handle };
    } else {
      // Without idle callbacks (WebKitGTK): a zero timeout and a fixed budget.
      this.idle = { kind: "timeout", handle: window.setTimeout(() => this.slice(null), 0) };
    }
  }

  private slice(deadline: IdleDeadline | null): void {
    this.idle = null;
    const waiting = this.pending;
    if (waiting) {
      if (this.view.state !== waiting.state) {
        this.schedule(RECOUNT_AFTER_SELECT_MS);
        return;
      }
      // A slice of parsing is this slice's step; the counting starts in the next one.
      this.parseSlice(deadline);
      this.requestSlice();
      return;
    }
    const job = this.job;
    if (!job) return;
    if (this.view.state !== job.state) {
      this.schedule(RECOUNT_AFTER_SELECT_MS);
      return;
    }
    const started = performance.now();
    const budget = deadline ? IDLE_SLICE_MS : FALLBACK_SLICE_MS;
    do job.step();
    while (
      !job.done &&
      performance.now() - started < budget &&
      (deadline === null || deadline.timeRemaining() > IDLE_LEFT_MS)
    );
    if (!job.done) {
      this.requestSlice();
      return;
    }
    this.job = null;
    this.total = job.total;
    this.totalDoc = job.state.doc;
    this.selection = job.selection ?? null;
    this.render();
    if (this.partial) {
      this.totalDoc = null;
      this.schedule(RECOUNT_AFTER_PARTIAL_MS);
    }
  }

  private render(): void {
    const total = this.total;
    if (total === null) return;
    const selection = this.selection;
    let text: string;
    if (selection) {
      text = [
        uiPlural("ui.countbar.words_of", total.words, { selected: numberText(selection.words), count: numberText(total.words) }),
        uiPlural("ui.countbar.characters_of", total.chars, { selected: numberText(selection.chars), count: numberText(total.chars) }),
      ].join(", ");
    } else {
      text = [
        uiPlural("ui.countbar.words", total.words, { count: numberText(total.words) }),
        uiPlural("ui.countbar.characters", total.chars, { count: numberText(total.chars) }),
      ].join(", ");
    }
    const shown = selection ?? total;
    let title = uiText("ui.countbar.characters_with_and_without", {
      with: numberText(shown.chars),
      without: numberText(shown.charsNoSpaces),
    });
    if (this.kind === "markdown") title += `\n${uiText("ui.countbar.markdown_counts_the_text")}`;
    this.dom.textContent = text;
    this.dom.title = title;
    this.dom.dataset["words"] = String(total.words);
  }
}

/** The count bar under the text of a view of that kind. */
export function countBar(kind: CountKind, rows: RowReader | null = null): Extension {
  return showPanel.of((view): Panel => {
    const counter = new WordCounter(view, kind, rows);
    return { dom: counter.dom, top: false, update: (update) => counter.update(update), destroy: () => counter.destroy() };
  });
}
