// The text column's width handles: two thin bars beside the active document's column that the
// user drags to set one width for every document, the width actions, and the host's width. A
// width the user chose is reported as `contentWidth`; the host's own is taken silently.
import { EditorView } from "@codemirror/view";
import type { PageMessage } from "../bridge/host_bridge";
import { buildElement } from "../dom/build_element";
import {
  availableWidth,
  columnValue,
  DEFAULT_WIDTH,
  dragWidth,
  HANDLE_OFFSET,
  HANDLE_WIDTH,
  normalizeWidth,
  widthAfterAction,
  type ContentWidth,
  type DragStart,
  type WidthAction,
} from "./content_width_rules";
import "./layout.css";

/** The custom property that sizes the column. */
const COLUMN_PROPERTY = "--tv-column";
/** How far into the column's corner the scroll anchor is looked for, in px. */
const ANCHOR_INSET = 3;

/** What the handles need of a document view. */
export interface WidthView {
  readonly view: EditorView;
  /** The view's own element (`tv-view`). */
  readonly host: HTMLElement;
  readonly isShown: boolean;
  readonly mode: { readonly mode: string };
  scrollSnapshot(): unknown;
  restoreScroll(snapshot: unknown): void;
}

export interface ContentWidthHost {
  /** The app container, which holds the handles. */
  readonly container: HTMLElement;
  views(): readonly WidthView[];
  activeView(): WidthView | null;
  send(message: PageMessage): void;
}

/** How a view's scroll place comes back after the width changed. */
type Anchor =
  | { readonly view: WidthView; readonly pos: number; readonly top: number }
  | { readonly view: WidthView; readonly snapshot: unknown };

interface HandleBoxes {
  readonly content: DOMRect;
  readonly pane: DOMRect;
  readonly box: DOMRect;
}

interface Drag {
  readonly handle: HTMLElement;
  readonly pointerId: number;
  readonly start: DragStart;
  readonly startWidth: ContentWidth;
  readonly anchors: readonly Anchor[];
}

function zoomFactor(element: Element): number {
  const value = parseFloat(getComputedStyle(element).getPropertyValue("--tv-zoom"));
  return Number.isFinite(value) && value > 0 ? value : 1;
}

export class ContentWidthHandles {
  width: ContentWidth = DEFAULT_WIDTH;
  lastFixed = DEFAULT_WIDTH;
  readonly left: HTMLElement;
  readonly right: HTMLElement;
  private dragging: Drag | null = null;
  private readonly root: HTMLElement;
  private readonly measureKey = {};

  constructor(private readonly host: ContentWidthHost) {
    this.root = host.container.ownerDocument.documentElement;
    this.left = this.handle("left");
    this.right = this.handle("right");
    host.container.append(this.left, this.right);
    this.root.style.setProperty(COLUMN_PROPERTY, columnValue(this.width));
    new ResizeObserver(() => this.position()).observe(host.container);
  }

  get isDragging(): boolean {
    return this.dragging !== null;
  }

  // ---- The shell's names

  place(): void {
    this.position();
  }

  /** An editor's geometry changes in its own update, where reading a box would force a second
   * layout on every keystroke: the boxes are read with the editor's next measure instead. */
  placeWithLayout(): void {
    const view = this.host.activeView();
    if (!view || !view.isShown || view.mode.mode === "table") {
      this.position();
      return;
    }
    view.view.requestMeasure({ key: this.measureKey, read: () => this.measure(), write: (boxes) => this.apply(boxes) });
  }

  setContentWidth(width: number | null): void {
    this.set(width, false);
  }

  run(action: WidthAction): void {
    this.runAction(action);
  }

  // ---- Width

  /** Applies a width (null for full); `report` sends it to the host as the user's choice. */
  set(width: ContentWidth, report: boolean): void {
    const next = normalizeWidth(width);
    if (next === this.width) return;
    const anchors = this.takeAnchors(this.host.views());
    this.take(next);
    this.applyToAll(anchors);
    if (report) this.report();
  }

  runAction(action: WidthAction): void {
    this.set(widthAfterAction(action, this.width, this.lastFixed, this.available()), true);
  }

  private take(width: ContentWidth): void {
    this.width = width;
    if (width !== null) this.lastFixed = width;
  }

  private report(): void {
    this.host.send({ type: "contentWidth", width: this.width });
  }

  private applyToAll(anchors: readonly Anchor[]): void {
    this.root.style.setProperty(COLUMN_PROPERTY, columnValue(this.width));
    for (const view of this.host.views()) view.host.style.removeProperty(COLUMN_PROPERTY);
    for (const anchor of anchors) this.restore(anchor);
    this.position();
  }

  /** The widest fixed column the active view (else the first, else the container) has room for. */
  private available(): number {
    const view = this.host.activeView() ?? this.host.views()[0] ?? null;
    const width = view ? view.view.scrollDOM.clientWidth : this.host.container.clientWidth;
    return availableWidth(width, zoomFactor(this.root));
  }

  // ---- Scroll anchors: the line at the top of the window stays where it is

  private takeAnchors(views: readonly WidthView[]): Anchor[] {
    return views.map((view) => this.takeAnchor(view));
  }

  private takeAnchor(view: WidthView): Anchor {
    if (view === this.host.activeView() && view.isShown) {
      const editor = view.view;
      const scroller = editor.scrollDOM.getBoundingClientRect();
      const content = editor.contentDOM.getBoundingClientRect();
      const pos = editor.posAtCoords({ x: content.left + ANCHOR_INSET, y: scroller.top + ANCHOR_INSET });
      if (pos !== null && this.inTextLine(editor, pos)) {
        const coords = editor.coordsAtPos(pos, 1);
        if (coords) return { view, pos, top: coords.top - scroller.top };
      }
    }
    return { view, snapshot: view.scrollSnapshot() };
  }

  /** Whether `pos` is a character of a text line (not a widget's place). */
  private inTextLine(editor: EditorView, pos: number): boolean {
    const { node } = editor.domAtPos(pos);
    const element = node.nodeType === Node.ELEMENT_NODE ? (node as Element) : node.parentElement;
    const line = element?.closest(".cm-line");
    return !!line && editor.contentDOM.contains(line) && !element!.closest(".cm-widgetBuffer, [contenteditable=false]");
  }

  private restore(anchor: Anchor): void {
    if ("pos" in anchor) {
      const editor = anchor.view.view;
      if (anchor.pos > editor.state.doc.length) return;
      editor.dispatch({ effects: EditorView.scrollIntoView(anchor.pos, { y: "start", yMargin: anchor.top }) });
    } else {
      anchor.view.restoreScroll(anchor.snapshot);
    }
  }

  // ---- Handles

  private handle(side: "left" | "right"): HTMLElement {
    const element = buildElement("div", {
      class: `tv-width-handle is-${side}`,
      "aria-hidden": "true",
      hidden: true,
      on: {
        pointerdown: (event) => this.press(event as PointerEvent, side),
        dblclick: (event) => {
          event.preventDefault();
          this.set(DEFAULT_WIDTH, true);
        },
        wheel: (event) => this.wheel(event as WheelEvent),
      },
    });
    element.style.width = `${HANDLE_WIDTH}px`;
    return element;
  }

  /** Places the handles beside the active view's column, each only where its pane shows it. */
  position(): void {
    this.apply(this.measure());
  }

  /** The boxes the handles are placed by; null where no handle shows. */
  private measure(): HandleBoxes | null {
    const view = this.host.activeView();
    if (!view || !view.isShown || view.mode.mode === "table") return null;
    return {
      content: view.view.contentDOM.getBoundingClientRect(),
      pane: (view.host.closest<HTMLElement>(".tv-pane-body") ?? this.host.container).getBoundingClientRect(),
      box: this.host.container.getBoundingClientRect(),
    };
  }

  private apply(boxes: HandleBoxes | null): void {
    if (!boxes) {
      this.left.hidden = true;
      this.right.hidden = true;
      return;
    }
    const { content, pane, box } = boxes;
    const place = (handle: HTMLElement, x: number) => {
      const inside = content.width > 0 && x >= pane.left && x + HANDLE_WIDTH <= pane.right;
      handle.hidden = !inside;
      if (!inside) return;
      handle.style.left = `${x - box.left}px`;
      handle.style.top = `${pane.top - box.top}px`;
      handle.style.height = `${pane.height}px`;
    };
    place(this.left, content.left - HANDLE_OFFSET - HANDLE_WIDTH / 2);
    place(this.right, content.right + HANDLE_OFFSET - HANDLE_WIDTH / 2);
  }

  private wheel(event: WheelEvent): void {
    // Ctrl and the wheel zoom: the page's own handler takes that.
    if (event.ctrlKey) return;
    const view = this.host.activeView();
    if (!view) return;
    event.preventDefault();
    view.view.scrollDOM.scrollBy(event.deltaX, event.deltaY);
  }

  // ---- Dragging

  private press(event: PointerEvent, side: "left" | "right"): void {
    const view = this.host.activeView();
    if (event.button !== 0 || !view || this.dragging) return;
    event.preventDefault();
    const handle = event.currentTarget as HTMLElement;
    handle.setPointerCapture(event.pointerId);
    const anchors = this.takeAnchors(this.host.views());
    const content = view.view.contentDOM.getBoundingClientRect();
    const grab = side === "left" ? content.left - event.clientX : event.clientX - content.right;
    this.dragging = {
      handle,
      pointerId: event.pointerId,
      start: { side, middle: (content.left + content.right) / 2, grab },
      startWidth: this.width,
      anchors,
    };
    handle.ownerDocument.body.classList.add("tv-resizing");
    handle.classList.add("is-dragging");
    const move = (next: PointerEvent) => this.move(next);
    const end = () => {
      handle.removeEventListener("pointermove", move);
      handle.removeEventListener("pointerup", end);
      handle.removeEventListener("pointercancel", end);
      handle.removeEventListener("lostpointercapture", end);
      this.release();
    };
    handle.addEventListener("pointermove", move);
    handle.addEventListener("pointerup", end);
    handle.addEventListener("pointercancel", end);
    handle.addEventListener("lostpointercapture", end);
  }

  private move(event: PointerEvent): void {
    const drag = this.dragging;
    const view = this.host.activeView();
    if (!drag || event.pointerId !== drag.pointerId || !view) return;
    const next = dragWidth(drag.start, event.clientX, zoomFactor(this.root), this.available());
    if (next === this.width) return;
    this.take(next);
    // Only the view in sight follows the pointer; the others take the width on release.
    view.host.style.setProperty(COLUMN_PROPERTY, columnValue(next));
    const anchor = drag.anchors.find((candidate) => candidate.view === view);
    if (anchor) this.restore(anchor);
    this.position();
  }

  private release(): void {
    const drag = this.dragging;
    if (!drag) return;
    this.dragging = null;
    drag.handle.ownerDocument.body.classList.remove("tv-resizing");
    drag.handle.classList.remove("is-dragging");
    if (drag.handle.hasPointerCapture(drag.pointerId)) drag.handle.releasePointerCapture(drag.pointerId);
    if (this.width === drag.startWidth) {
      this.position();
      return;
    }
    this.applyToAll(drag.anchors);
    this.report();
  }
}
