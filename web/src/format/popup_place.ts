// Where a popup over the editor's selection goes: below or above the selection, kept inside the
// window; the chosen side is written to the element's `side` data attribute.
import type { EditorView } from "@codemirror/view";

/** How far a popup keeps from the window's edges. */
const EDGE = 4;

export type PopupSide = "below" | "above";

export interface SelectionBox {
  readonly start: { readonly left: number; readonly top: number };
  readonly end: { readonly top: number; readonly bottom: number };
  /** The top of the editor's scroll area. */
  readonly scrollTop: number;
}

/** Where the selection of `view` is on the screen (layout is read: not during an update); null when out of sight. */
export function selectionBox(view: EditorView): SelectionBox | null {
  const { from, to } = view.state.selection.main;
  const start = view.coordsAtPos(from, 1);
  const end = view.coordsAtPos(to, -1);
  if (!start || !end) return null;
  return { start, end, scrollTop: view.scrollDOM.getBoundingClientRect().top };
}

/** Places `element` (fixed) over the selection of `view`; false when the selection is not in sight. */
export function placeOverSelection(element: HTMLElement, view: EditorView, gap: number, preferred: PopupSide): boolean {
  const box = selectionBox(view);
  if (!box) return false;
  placeAt(element, box, gap, preferred);
  return true;
}

/** Places `element` (fixed) by the selection's box; `size` saves reading the element's own. */
export function placeAt(
  element: HTMLElement,
  box: SelectionBox,
  gap: number,
  preferred: PopupSide,
  size: { readonly width: number; readonly height: number } = { width: element.offsetWidth, height: element.offsetHeight },
): void {
  const { start, end } = box;
  const { height, width } = size;
  const windowHeight = window.innerHeight;
  const below = end.bottom + gap;
  const above = Math.min(start.top, end.top) - gap - height;
  const belowFits = below + height <= windowHeight - EDGE;
  const aboveFits = above >= EDGE && above >= box.scrollTop;
  let side: PopupSide;
  if (preferred === "below") side = !belowFits && aboveFits ? "above" : "below";
  else side = !aboveFits && belowFits ? "below" : "above";
  const left = Math.max(EDGE, Math.min(start.left, window.innerWidth - EDGE - width));
  const top = Math.max(EDGE, Math.min(side === "below" ? below : above, windowHeight - EDGE - height));
  element.style.left = `${Math.round(left)}px`;
  element.style.top = `${Math.round(top)}px`;
  element.dataset["side"] = side;
}
