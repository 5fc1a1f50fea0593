// A view state read from and put back into an editor view: the selection by line and column,
// and the scroll position as the top line and the pixels of it hidden above the top edge.
import { EditorSelection } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { restoreTarget, type CapturedView, type RestoreTarget, type ViewPosition } from "./view_state";

function positionAt(view: EditorView, pos: number): ViewPosition {
  const line = view.state.doc.lineAt(pos);
  return { line: line.number, column: pos - line.from + 1 };
}

/** The view's state; null while it is not laid out (a hidden view knows no scroll position). */
export function captureView(view: EditorView): CapturedView | null {
  if (view.scrollDOM.clientHeight === 0) return null;
  const main = view.state.selection.main;
  const distance = view.scrollDOM.getBoundingClientRect().top - view.documentTop;
  let topLine = 1;
  let topOffset = 0;
  if (distance > 0) {
    const block = view.lineBlockAtHeight(distance);
    topLine = view.state.doc.lineAt(block.from).number;
    topOffset = Math.max(0, Math.round(distance - block.top));
  }
  return { anchor: positionAt(view, main.anchor), head: positionAt(view, main.head), topLine, topOffset };
}

/**
 * Scrolls so that the top line starts `topOffset` px above the top edge; line 1 at 0 shows the
 * top padding too. The editor's own scroll snapshot, aimed at the line, puts the line's top there
 * (a scroll into view places its text, half the leading lower); an editor whose snapshot has
 * another shape gets a scroll into view with a negative margin.
 */
function scrollTo(view: EditorView, target: RestoreTarget): void {
  const line = view.state.doc.line(target.topLine);
  const veryTop = target.topLine === 1 && target.topOffset === 0;
  const snapshot = view.scrollSnapshot();
  const value = snapshot.value as unknown as Record<string, unknown>;
  if (value["isSnapshot"] === true && "range" in value && "yMargin" in value) {
    // A snapshot's margin counts from the first line's top, below the top padding.
    value["range"] = EditorSelection.cursor(line.from);
    value["yMargin"] = veryTop ? 0 : -(target.topOffset + view.documentPadding.top);
    value["xMargin"] = 0;
    view.dispatch({ effects: snapshot });
    return;
  }
  const yMargin = veryTop ? view.documentPadding.top : -target.topOffset;
  view.dispatch({ effects: EditorView.scrollIntoView(line.from, { y: "start", yMargin }) });
}

/**
 * Puts a stored state back: the selection at once, the scroll position once the view is laid
 * out (views are made hidden). Gives a function that drops a scroll still waiting.
 */
export function restoreView(view: EditorView, stored: unknown): () => void {
  const target = restoreTarget(stored, view.state.doc);
  if (!target) return () => {};
  view.dispatch({ selection: { anchor: target.anchor, head: target.head } });
  if (view.scrollDOM.clientHeight > 0) {
    scrollTo(view, target);
    return () => {};
  }
  const doc = view.state.doc;
  const observer = new ResizeObserver(() => {
    if (view.scrollDOM.clientHeight === 0) return;
    observer.disconnect();
    // The first layout after showing is measured in this frame; scroll on top of it. Focusing a
    // view that was hidden may have put the browser's caret at the start meanwhile: the stored
    // selection goes in again, unless the text changed.
    requestAnimationFrame(() => {
      if (view.state.doc === doc) view.dispatch({ selection: { anchor: target.anchor, head: target.head } });
      scrollTo(view, target);
    });
  });
  observer.observe(view.scrollDOM);
  return () => observer.disconnect();
}
