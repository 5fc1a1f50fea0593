// The view state a document view reports to the host and gets back in `open`: caret, selection,
// scroll position, remembered table sizes and the document's own render-HTML choice. Pure: the
// editor's measurements, the timers and the sender come in from the view.
import type { Timers } from "../bridge/shell_client";
import type { PageMessage } from "../bridge/host_bridge";

export interface ViewPosition {
  /** From 1. */
  readonly line: number;
  /** From 1, in UTF-16 code units. */
  readonly column: number;
}

/** What capture gives: where the selection and the scrolled area stand. */
export interface CapturedView {
  readonly anchor: ViewPosition;
  readonly head: ViewPosition;
  readonly topLine: number;
  readonly topOffset: number;
}

/** A stored state, checked against the document: offsets and the top line to restore. */
export interface RestoreTarget {
  readonly anchor: number;
  readonly head: number;
  readonly topLine: number;
  readonly topOffset: number;
}

/** The lines of a document, as the check needs them (CodeMirror's `Text` has this shape). */
export interface DocLines {
  readonly length: number;
  readonly lines: number;
  line(n: number): { readonly from: number; readonly length: number };
  lineAt(pos: number): { readonly number: number };
}

/** The most pixels of the top line that a state may hide. */
export const MAX_TOP_OFFSET = 100_000;
/** How long after the last selection change or scroll the state is reported. */
export const REPORT_DELAY_MS = 1_000;

const isFinite = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

function positionOf(raw: unknown, doc: DocLines): number | null {
  if (typeof raw !== "object" || raw === null) return null;
  const fields = raw as Record<string, unknown>;
  if (!isFinite(fields["line"])) return null;
  const lineNumber = Math.trunc(fields["line"]);
  if (lineNumber > doc.lines) return doc.length;
  const line = doc.line(Math.max(1, lineNumber));
  const column = isFinite(fields["column"]) ? Math.trunc(fields["column"]) : 1;
  return line.from + Math.min(Math.max(column, 1), line.length + 1) - 1;
}

/** The restore a stored state asks for; null when it is no object. */
export function restoreTarget(raw: unknown, doc: DocLines): RestoreTarget | null {
  if (typeof raw !== "object" || raw === null || Array.isArray(raw)) return null;
  const state = raw as Record<string, unknown>;
  const headPos = positionOf(state["head"], doc);
  const anchor = positionOf(state["anchor"], doc) ?? headPos ?? 0;
  const head = headPos ?? anchor;
  const top = state["topLine"];
  const topLine = isFinite(top) ? Math.min(Math.max(Math.trunc(top), 1), doc.lines) : headPos === null ? 1 : doc.lineAt(headPos).number;
  const offset = state["topOffset"];
  const topOffset = isFinite(offset) ? Math.min(Math.max(offset, 0), MAX_TOP_OFFSET) : 0;
  return { anchor, head, topLine, topOffset };
}

/** What a reporter reads from its view. */
export interface ViewStateSource {
  readonly docId: string;
  /** The view's state now; null when it cannot be read (a hidden view), and nothing is sent. */
  capture(): CapturedView | null;
  /** The table sizes of the tables present, or null when there are none. */
  tables(): Readonly<Record<string, unknown>> | null;
  /** The document's own render-HTML choice, or null when it follows the settings. */
  renderHtml(): boolean | null;
}

/** Sends a view's state after quiet periods, and never the same state twice in a row. */
export class ViewStateReporter {
  private timer: unknown = null;
  private lastSent: string | null = null;

  constructor(
    private readonly source: ViewStateSource,
    private readonly sendMessage: (message: PageMessage) => void,
    private readonly timers: Timers,
  ) {}

  /** Restarts the timer: 0 ms when `immediately`, else the report delay. */
  schedule(immediately = false): void {
    this.stop();
    this.timer = this.timers.setTimeout(() => {
      this.timer = null;
      this.send();
    }, immediately ? 0 : REPORT_DELAY_MS);
  }

  stop(): void {
    if (this.timer !== null) this.timers.clearTimeout(this.timer);
    this.timer = null;
  }

  send(): void {
    const captured = this.source.capture();
    if (captured === null) return;
    const state: Record<string, unknown> = { ...captured };
    const tables = this.source.tables();
    if (tables !== null && Object.keys(tables).length > 0) state["tables"] = tables;
    const own = this.source.renderHtml();
    if (own !== null) state["renderHtml"] = own;
    const text = JSON.stringify(state);
    if (text === this.lastSent) return;
    this.lastSent = text;
    this.sendMessage({ type: "viewState", docId: this.source.docId, state });
  }
}
