// The text column's width as numbers: what the width actions and a handle's drag make of it.
// The width is in CSS pixels at zoom 1; null is the full width of the window.

/** The width at start and after a double click on a handle. */
export const DEFAULT_WIDTH = 750;
/** The narrowest column. */
export const MIN_WIDTH = 400;
/** The step of the narrower and wider actions. */
export const WIDTH_STEP = 50;
/** A handle's width in px. */
export const HANDLE_WIDTH = 8;
/** How far a handle's centre stands outside the column's edge, in px. */
export const HANDLE_OFFSET = 48;
/** The room the column keeps beside it at full width: min(56 px, 10 %) on each side, at most 112 px. */
export const COLUMN_MARGINS = 112;
/** The full-width column. */
export const FULL_COLUMN = "calc(100% - 2 * min(56px, 10%))";

/** A width, or null for full width. */
export type ContentWidth = number | null;

export type WidthAction = "widthNarrower" | "widthWider" | "widthFull";

/** The value of `--tv-column` for a width. */
export function columnValue(width: ContentWidth): string {
  return width === null ? FULL_COLUMN : `min(calc(${width}px * var(--tv-zoom, 1)), ${FULL_COLUMN})`;
}

/** The widest fixed column in a scroller of `clientWidth` px at `zoom`. */
export function availableWidth(clientWidth: number, zoom: number): number {
  return Math.max(MIN_WIDTH, (clientWidth - COLUMN_MARGINS) / zoom);
}

/** A width as `set` takes it: rounded and at least the minimum. */
export function normalizeWidth(width: ContentWidth): ContentWidth {
  return width === null ? null : Math.max(MIN_WIDTH, Math.round(width));
}

/** The width after an action; `available` as `availableWidth` gives it. */
export function widthAfterAction(action: WidthAction, width: ContentWidth, lastFixed: number, available: number): ContentWidth {
  const shown = Math.min(width ?? available, available);
  switch (action) {
    case "widthFull":
      return width === null ? lastFixed : null;
    case "widthNarrower":
      return Math.max(MIN_WIDTH, (Math.ceil(shown / WIDTH_STEP) - 1) * WIDTH_STEP);
    case "widthWider": {
      if (width === null) return null;
      const wider = (Math.floor(shown / WIDTH_STEP) + 1) * WIDTH_STEP;
      return wider >= available ? null : wider;
    }
  }
}

/** Where a drag started: which handle, the column's middle and how far from its edge it was taken (px). */
export interface DragStart {
  readonly side: "left" | "right";
  readonly middle: number;
  readonly grab: number;
}

/** The width a handle dragged to `x` (px, in the page) gives: the column stays centred. */
export function dragWidth(start: DragStart, x: number, zoom: number, available: number): ContentWidth {
  const span = start.side === "left" ? 2 * (start.middle - (x + start.grab)) : 2 * (x - start.grab - start.middle);
  const width = span / zoom;
  return width >= available ? null : Math.max(MIN_WIDTH, Math.round(width));
}
