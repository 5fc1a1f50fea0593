// The word counter of a document view: counts the document and the selection in pieces, in
// idle time, so that a document of any size never blocks typing, and shows the result in a bar
// under the text.
import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import type { EditorState, Extension, Text } from "@codemirror/state";
import { showPanel, type EditorView, type Panel, type ViewUpdate } from "@codemirror/view";
import type { Tree } from "@lezer/common";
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
      const piece = this.count(this.pos, end, this.afterToken);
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
    if (update.docChanged) this.schedule(RECOUNT_AFTER_EDIT_MS);
    else if (update.selectionSet) this.schedule(RECOUNT_AFTER_SELECT_MS);
  }

  destroy(): void {
    this.cancel();
    this.stopLanguage();
  }

  private cancel(): void {
    this.job = null;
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
    let tree: Tree | null = null;
    this.partial = false;
    if (this.kind === "markdown" && (known === null || !state.selection.main.empty || state.selection.ranges.length > 1)) {
      tree = ensureSyntaxTree(state, state.doc.length, PARSE_BUDGET_MS);
      if (!tree) {
        tree = syntaxTree(state);
        this.partial = tree.length < state.doc.length;
      }
    }
    this.job = new CountJob(state, this.kind, known, tree, this.rows);
    this.requestSlice();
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
