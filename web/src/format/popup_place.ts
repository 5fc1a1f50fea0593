// Where a popup over the editor's selection goes: below or above the selection, kept inside the
// window; the chosen side is written to the element's `side` data attribute.
import type { EditorView } from "@codemirror/view";

/** How far a popup keeps from the window's edges. */
const EDGE = 4;

export type PopupSide = "below" | "above";

/** Places `element` (fixed) over the selection of `view`; false when the selection is not in sight. */
export function placeOverSelection(element: HTMLElement, view: EditorView, gap: number, preferred: PopupSide): boolean {
  const { from, to } = view.state.selection.main;
  const start = view.coordsAtPos(from, 1);
  const end = view.coordsAtPos(to, -1);
  if (!start || !end) return false;
  const height = element.offsetHeight;
  const width = element.offsetWidth;
  const windowHeight = window.innerHeight;
  const below = end.bottom + gap;
  const above = Math.min(start.top, end.top) - gap - height;
  const belowFits = below + height <= windowHeight - EDGE;
  const aboveFits = above >= EDGE && above >= view.scrollDOM.getBoundingClientRect().top;
  let side: PopupSide;
  if (preferred === "below") side = !belowFits && aboveFits ? "above" : "below";
  else side = !aboveFits && belowFits ? "below" : "above";
  const left = Math.max(EDGE, Math.min(start.left, window.innerWidth - EDGE - width));
  const top = Math.max(EDGE, Math.min(side === "below" ? below : above, windowHeight - EDGE - height));
  element.style.left = `${Math.round(left)}px`;
  element.style.top = `${Math.round(top)}px`;
  element.dataset["side"] = side;
  return true;
}
