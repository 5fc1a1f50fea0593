// Document zoom: one number for the page, and the Ctrl+wheel gesture that asks the host for a
// step. Pure: the root element and the event times come in from the caller.

/** The smallest and largest zoom. */
export const ZOOM_MIN = 0.5;
export const ZOOM_MAX = 2;

/** The zoom a value gives: null when it is no number in range; else rounded to one decimal. */
export function zoomValue(value: unknown): number | null {
  if (typeof value !== "number" || !Number.isFinite(value) || value < ZOOM_MIN || value > ZOOM_MAX) return null;
  return Math.round(value * 10) / 10;
}

/** Where the zoom is published: the root element's style. */
export interface ZoomTarget {
  setProperty(name: string, value: string): void;
}

/** The page's zoom, 1 at start, published as `--tv-zoom`. */
export class PageZoom {
  private current = 1;

  constructor(private readonly target: ZoomTarget) {}

  get value(): number {
    return this.current;
  }

  /** Takes a zoom from the host; whether it changed. */
  set(value: unknown): boolean {
    const next = zoomValue(value);
    if (next === null || next === this.current) return false;
    this.current = next;
    this.target.setProperty("--tv-zoom", String(next));
    return true;
  }
}

/** The wheel's line and page units in pixels. */
const LINE_PX = 40;
const PAGE_PX = 400;

/** Adds up Ctrl+wheel turns into zoom steps: a threshold, a gap between steps, an idle reset. */
export class WheelZoom {
  readonly threshold = 50;
  readonly gapMs = 90;
  readonly idleMs = 250;
  acc = 0;
  lastEvent = -Infinity;
  lastStep = -Infinity;

  /** +1 (zoom in, the wheel turned up), -1, or 0 for no step yet. */
  feed(deltaY: number, deltaMode: number, timeStamp: number): number {
    const amount = deltaMode === 1 ? deltaY * LINE_PX : deltaMode === 2 ? deltaY * PAGE_PX : deltaY;
    if (amount === 0 || !Number.isFinite(amount)) return 0;
    if (timeStamp - this.lastEvent > this.idleMs || Math.sign(amount) !== Math.sign(this.acc)) this.acc = 0;
    this.lastEvent = timeStamp;
    this.acc += amount;
    if (Math.abs(this.acc) < this.threshold || timeStamp - this.lastStep < this.gapMs) return 0;
    const step = this.acc < 0 ? 1 : -1;
    this.acc = 0;
    this.lastStep = timeStamp;
    return step;
  }
}
