// The editor's own parse scheduling. CodeMirror parses ahead of the viewport in an idle-time
// pseudo-thread, but where the web view has no idle callbacks (WebKitGTK) it runs 100 ms slices
// half a second apart, and a key that arrives meanwhile waits for the slice. It also stops 100,000
// characters past the viewport, so after a jump to the end of a long document every key's own
// update parses for up to 20 ms until the tree reaches the new viewport. This plugin parses in
// short slices that yield between them, in steps whose trees the parse keeps when a key
// interrupts a step: to the end of a document of moderate length (then a key anywhere costs an
// incremental parse only). A longer one's whole tree would hold too much memory (about 36 bytes
// per character of text): there the plugin parses only to a viewport that lies beyond
// CodeMirror's reach ahead of the tree (after a jump), and leaves the rest to CodeMirror, so a
// large document opens as it did.
import { ensureSyntaxTree, syntaxTree, syntaxTreeAvailable } from "@codemirror/language";
import { ViewPlugin, type EditorView, type ViewUpdate } from "@codemirror/view";

/** Documents up to this length are parsed to their end in the background. */
export const WHOLE_PARSE_LIMIT = 2 * 1024 * 1024;
/** How far ahead of its tree CodeMirror parses on its own: a viewport within it is left to it. */
export const PARSE_AHEAD = 100_000;
/**
 * Characters per step. A step ends in a complete tree that later parses reuse, at a line end (a
 * block cut inside a line is parsed again whole by the next step); a key that interrupts a step
 * loses at most that step's work.
 */
export const STEP = 32_768;
/** Longest slice of parsing per task without idle callbacks, in ms. */
export const SLICE_MS = 6;
/** What an idle callback leaves to the page's other work, in ms. */
const IDLE_LEFT_MS = 2;
/** The latest an idle callback may come, in ms. */
const IDLE_TIMEOUT_MS = 200;

interface IdleDeadline {
  timeRemaining(): number;
}

type IdleWindow = typeof globalThis & {
  requestIdleCallback?(callback: (deadline: IdleDeadline) => void, options?: { timeout: number }): number;
  cancelIdleCallback?(handle: number): void;
};

/** Runs `run` in a task of its own, idle time where the web view knows it; a cancel function. */
function requestSlice(run: (budgetMs: number) => void): () => void {
  const w = globalThis as IdleWindow;
  if (typeof w.requestIdleCallback === "function" && typeof w.cancelIdleCallback === "function") {
    const handle = w.requestIdleCallback((deadline) => run(Math.max(1, deadline.timeRemaining() - IDLE_LEFT_MS)), {
      timeout: IDLE_TIMEOUT_MS,
    });
    return () => w.cancelIdleCallback!(handle);
  }
  // A message, unlike a chained zero timeout, is not held back by the timer clamp; the input
  // and the frames of the page still run between two slices.
  const channel = new MessageChannel();
  let cancelled = false;
  channel.port1.onmessage = () => {
    channel.port1.close();
    if (!cancelled) run(SLICE_MS);
  };
  channel.port2.postMessage(null);
  return () => {
    cancelled = true;
    channel.port1.close();
  };
}

/** Where the background parse of `view`'s document ends; null when it has nothing to do. */
export function parseTarget(view: EditorView): number | null {
  const length = view.state.doc.length;
  if (length <= WHOLE_PARSE_LIMIT) return length;
  const to = view.viewport.to;
  return syntaxTreeAvailable(view.state, Math.max(0, to - PARSE_AHEAD)) ? null : to;
}

class BackgroundParse {
  /** The end of the last step known to be parsed (a step's trees are kept by the parse). */
  private reached = 0;
  private cancel: (() => void) | null = null;

  constructor(private readonly view: EditorView) {
    this.schedule();
  }

  update(update: ViewUpdate): void {
    if (update.docChanged) this.reached = 0;
    if (update.docChanged || update.viewportChanged || syntaxTree(update.state) !== syntaxTree(update.startState)) {
      this.schedule();
    }
  }

  destroy(): void {
    this.cancel?.();
    this.cancel = null;
  }

  private schedule(): void {
    if (this.cancel) return;
    this.cancel = requestSlice((budget) => {
      this.cancel = null;
      this.slice(budget);
    });
  }

  private slice(budgetMs: number): void {
    const view = this.view;
    const doc = view.state.doc;
    const target = parseTarget(view);
    if (target === null) return;
    const end = Date.now() + budgetMs;
    let done = false;
    for (;;) {
      const upto = Math.min(target, doc.lineAt(Math.min(doc.length, this.reached + STEP)).to);
      const left = end - Date.now();
      // Done steps answer at once; an unfinished one keeps its parse for the next slice.
      if (!ensureSyntaxTree(view.state, upto, Math.max(0, left))) break;
      this.reached = upto;
      if (upto >= target) {
        done = true;
        break;
      }
      if (Date.now() >= end) break;
    }
    this.publish(done, target);
    if (!done) this.schedule();
  }

  /**
   * Hands the parsed tree to the editor once it covers the viewport or the target: every layer
   * that reads the tree rebuilds on a new one, so the steps in between stay unpublished.
   */
  private publish(done: boolean, target: number): void {
    const view = this.view;
    const shown = syntaxTree(view.state);
    const needed = Math.min(target, view.viewport.to);
    if (!done && (this.reached < needed || shown.length >= needed)) return;
    const tree = ensureSyntaxTree(view.state, this.reached, 0);
    if (tree && tree !== shown) view.dispatch({});
  }
}

/** The background parse of the editor's Markdown. */
export const backgroundParse = ViewPlugin.fromClass(BackgroundParse);
