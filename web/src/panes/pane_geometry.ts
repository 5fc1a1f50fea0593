// The panes' geometry that needs no page: minimum sizes, when the panes collapse into one, which
// edges may take a split, and where a dragged tab or file lands over given rectangles.
import { canPlaceInLayout, panesOf, topRowPanes, type LayoutNode, type Side } from "./pane_tree";

export const MIN_PANE_WIDTH = 170;
export const MIN_PANE_HEIGHT = 110;
/** Below this container width the panes always collapse. */
export const COLLAPSE_WIDTH = 720;
/** The share of a pane body's width or height along its edges that splits rather than joins. */
export const EDGE_BAND = 0.25;
export const SPLIT_ACROSS_WIDTH = 340;
export const SPLIT_DOWN_HEIGHT = 220;

export interface Rect {
  readonly left: number;
  readonly top: number;
  readonly width: number;
  readonly height: number;
}

/** The widths the title bar keeps left and right of its strips. */
export interface RowReserve {
  readonly left: number;
  readonly right: number;
}

export const NO_RESERVE: RowReserve = { left: 0, right: 0 };

/** The panes whose strips stand in the title bar. */
export function rowPaneIds(tree: LayoutNode, collapsed: boolean, focusedId: string): string[] {
  return collapsed ? [focusedId] : topRowPanes(tree).map((pane) => pane.id);
}

/** The extra width a pane needs for the title bar's parts beside its strip. */
export function paneReserve(tree: LayoutNode, paneId: string, reserve: RowReserve): number {
  const row = topRowPanes(tree);
  let extra = 0;
  if (row[0]?.id === paneId) extra += reserve.left;
  if (row.at(-1)?.id === paneId) extra += reserve.right;
  return extra;
}

/** The smallest width (`across`) or height the subtree can have. */
export function minimumSize(node: LayoutNode, across: boolean, reserve: (paneId: string) => number): number {
  if (node.type === "pane") return across ? MIN_PANE_WIDTH + reserve(node.id) : MIN_PANE_HEIGHT;
  const sizes = node.children.map((child) => minimumSize(child, across, reserve));
  const along = (node.dir === "row") === across;
  return along ? sizes.reduce((a, b) => a + b, 0) : Math.max(0, ...sizes);
}

/** Whether the panes show as one: too narrow a window, or too small for their minimums. */
export function shouldCollapse(tree: LayoutNode, width: number, height: number, reserve: RowReserve): boolean {
  const count = panesOf(tree).length;
  if (count <= 1 || width <= 0) return false;
  const extra = (paneId: string) => paneReserve(tree, paneId, reserve);
  const dividers = count - 1;
  return (
    width < COLLAPSE_WIDTH ||
    width < minimumSize(tree, true, extra) + dividers ||
    height < minimumSize(tree, false, extra) + dividers
  );
}

/** What a pane offers a split: its size, with the title bar's reserve for it. */
export interface EdgeQuery {
  readonly tree: LayoutNode | null;
  readonly collapsed: boolean;
  /** The dragged tab, or null for a file from outside. */
  readonly tabId: string | null;
  readonly paneId: string;
  readonly side: Side;
  readonly paneWidth: number;
  readonly paneHeight: number;
  readonly reserve: number;
}

export function edgeAllowed(query: EdgeQuery): boolean {
  const { tree } = query;
  if (!tree || query.collapsed) return false;
  if (!canPlaceInLayout(tree, query.tabId, query.paneId, query.side)) return false;
  if (query.side === "left" || query.side === "right") return query.paneWidth >= SPLIT_ACROSS_WIDTH + query.reserve;
  return query.paneHeight >= SPLIT_DOWN_HEIGHT;
}

/** A pane as the hit test sees it. */
export interface PaneBox {
  readonly paneId: string;
  /** Its tab bar (in the pane or the title bar), or null when it shows none. */
  readonly bar: Rect | null;
  /** Its tabs' rectangles, in order. */
  readonly tabs: readonly Rect[];
  readonly body: Rect;
  /** Whether the dragged tab is one of its own. */
  readonly holdsDragged: boolean;
}

export type DropTarget =
  | { readonly kind: "bar"; readonly paneId: string; readonly index: number; readonly markX: number; readonly rect: Rect }
  | { readonly kind: "join"; readonly paneId: string; readonly rect: Rect }
  | { readonly kind: "split"; readonly paneId: string; readonly side: Side; readonly rect: Rect };

const inside = (rect: Rect, x: number, y: number) =>
  x >= rect.left && x < rect.left + rect.width && y >= rect.top && y < rect.top + rect.height;

/** The half of `rect` on `side`. */
export function halfOn(rect: Rect, side: Side): Rect {
  const w = rect.width / 2;
  const h = rect.height / 2;
  switch (side) {
    case "left":
      return { ...rect, width: w };
    case "right":
      return { ...rect, left: rect.left + w, width: w };
    case "top":
      return { ...rect, height: h };
    case "bottom":
      return { ...rect, top: rect.top + h, height: h };
  }
}

/** Where a drop at (x, y) lands: bars first, then bodies. */
export function hitTest(
  panes: readonly PaneBox[],
  x: number,
  y: number,
  canEdge: (paneId: string, side: Side) => boolean,
): DropTarget | null {
  for (const pane of panes) {
    const bar = pane.bar;
    if (!bar || !inside(bar, x, y)) continue;
    const index = pane.tabs.filter((tab) => tab.left + tab.width / 2 < x).length;
    const at = pane.tabs[index];
    const last = pane.tabs.at(-1);
    const markX = at ? at.left : last ? last.left + last.width : bar.left + 8;
    return { kind: "bar", paneId: pane.paneId, index, markX, rect: bar };
  }
  for (const pane of panes) {
    const body = pane.body;
    if (!inside(body, x, y) || body.width <= 0 || body.height <= 0) continue;
    const s = (x - body.left) / body.width;
    const c = (y - body.top) / body.height;
    const distances: [Side, number][] = [
      ["left", s],
      ["right", 1 - s],
      ["top", c],
      ["bottom", 1 - c],
    ];
    const nearest = distances.reduce((best, next) => (next[1] < best[1] ? next : best));
    if (nearest[1] > EDGE_BAND) {
      return pane.holdsDragged ? null : { kind: "join", paneId: pane.paneId, rect: body };
    }
    const side = nearest[0];
    return canEdge(pane.paneId, side) ? { kind: "split", paneId: pane.paneId, side, rect: halfOn(body, side) } : null;
  }
  return null;
}

/** The placement a file drop answers with. */
export function dropPlacementOf(target: DropTarget | null): { paneId: string | null; side: Side | null; index?: number } {
  if (!target) return { paneId: null, side: null };
  if (target.kind === "split") return { paneId: target.paneId, side: target.side };
  if (target.kind === "bar") return { paneId: target.paneId, side: null, index: target.index };
  return { paneId: target.paneId, side: null };
}

/** The two sizes beside a divider after dragging it by `pixels`, kept above both minimums. */
export function resizedPair(
  before: number,
  after: number,
  pixelsBefore: number,
  pixelsAfter: number,
  minPixelsBefore: number,
  minPixelsAfter: number,
  pixels: number,
): [number, number] {
  const ratio = (before + after) / Math.max(1, pixelsBefore + pixelsAfter);
  const low = minPixelsBefore * ratio - before;
  const high = after - minPixelsAfter * ratio;
  const delta = Math.min(Math.max(pixels * ratio, low), Math.max(low, high));
  return [before + delta, after - delta];
}
