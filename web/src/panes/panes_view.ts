// The panes on the page: the host's split tree drawn as nested flex boxes, each pane with its
// tab strip (in its own bar, or in the title bar for the panes along the top) and the body that
// holds its documents' views; divider drags resize splits, a small window collapses the panes
// into the focused one, and tab drags and file drags end in a placement.
import "./panes.css";
import { fireCall, quietCall, type ChromeContext } from "../chrome/chrome_context";
import { TabStrip } from "../chrome/tab_strip";
import type { DocumentView } from "../document/document_view";
import { buildElement } from "../dom/build_element";
import { closeMenu } from "../dom/popup_menu";
import { uiText } from "../i18n/ui_text";
import type { DropPlacement, PanesView as ShellPanes } from "../shell/slots";
import {
  dropPlacementOf,
  edgeAllowed,
  hitTest,
  minimumSize,
  paneReserve,
  resizedPair,
  rowPaneIds,
  shouldCollapse,
  type DropTarget,
  type PaneBox,
  type Rect,
  type RowReserve,
} from "./pane_geometry";
import {
  layoutShapeKey,
  paneById,
  paneOfTab,
  panesOf,
  splitById,
  topRowDividers,
  type LayoutNode,
  type Side,
  type SplitNode,
} from "./pane_tree";

export interface PanesOptions {
  readonly container: HTMLElement;
  readonly chrome: ChromeContext;
  readonly docs: () => ReadonlyMap<string, DocumentView>;
  readonly activeDocId: () => string | null;
  /** The pane focus made `tabId` the active tab. */
  readonly onFocusTab: (tabId: string) => void;
  /** The container was resized. */
  readonly onLayout: () => void;
  /** Which panes stand in the title bar changed. */
  readonly onRowChange: () => void;
  readonly rowReserve: () => RowReserve;
}

interface PaneView {
  readonly id: string;
  readonly el: HTMLElement;
  readonly bar: HTMLElement;
  readonly body: HTMLElement;
  readonly strip: TabStrip;
}

interface Resize {
  readonly split: SplitNode;
  readonly index: number;
  readonly sizes: number[];
  readonly pixels: [number, number];
  readonly minimums: [number, number];
  readonly start: number;
  readonly along: boolean;
}

const DROP_ZONE_FADE_MS = 200;
const GHOST_DX = 12;
const GHOST_DY = 10;

const rectOf = (element: Element): Rect => {
  const box = element.getBoundingClientRect();
  return { left: box.left, top: box.top, width: box.width, height: box.height };
};

const sameRect = (a: Rect | null, b: Rect | null) =>
  a !== null && b !== null && a.left === b.left && a.top === b.top && a.width === b.width && a.height === b.height;

export class PanesView implements ShellPanes {
  readonly el: HTMLElement;
  private readonly views = new Map<string, PaneView>();
  private shape = "";
  private splitEls = new Map<string, HTMLElement[]>();
  collapsed = false;
  private resizing: Resize | null = null;
  private rowBars = new Map<string, HTMLElement>();
  private barArea: HTMLElement | null = null;
  private rowDividerEls: HTMLElement[] = [];
  private rowEl: HTMLElement | null = null;
  private readonly observer: ResizeObserver;
  private dragTab: string | null = null;
  private dropTarget: DropTarget | null = null;
  private zone: HTMLElement | null = null;
  private zoneRect: Rect | null = null;
  private readonly mark: HTMLElement;
  private readonly ghost: HTMLElement;
  private cancelStrip: (() => void) | null = null;
  private readonly shown = new WeakMap<DocumentView, boolean>();
  private readonly fallbackBody: HTMLElement;

  constructor(private readonly options: PanesOptions) {
    this.el = buildElement("div", { class: "tv-panes" });
    this.fallbackBody = buildElement("div", { class: "tv-pane-body" });
    this.mark = buildElement("div", { class: "tv-drop-mark" });
    this.ghost = buildElement("div", { class: "tv-drag-ghost" });
    options.container.append(this.el);
    document.body.append(this.mark, this.ghost);
    this.observer = new ResizeObserver(() => this.containerResized());
    this.observer.observe(this.el);
  }

  private get tabs() {
    return this.options.chrome.ui.tabs;
  }

  private tree(): LayoutNode {
    return this.tabs.tree();
  }

  private focusedId(): string {
    return this.tabs.focusedPaneId();
  }

  // ---- Building

  private viewOf(paneId: string): PaneView {
    const known = this.views.get(paneId);
    if (known) return known;
    const body = buildElement("div", { class: "tv-pane-body" });
    const strip = new TabStrip(paneId, this, this.options.chrome);
    const bar = buildElement("div", {
      class: "tv-pane-bar",
      hidden: true,
      on: {
        keydown: (event) => {
          const key = event as KeyboardEvent;
          if (key.key !== "Escape" || key.defaultPrevented) return;
          if (key.target instanceof HTMLElement && key.target.classList.contains("tv-rename")) return;
          key.preventDefault();
          this.options.chrome.focusEditor();
        },
      },
    });
    const el = buildElement("div", { class: "tv-pane", "data-pane": paneId }, bar, body);
    el.addEventListener("pointerdown", () => this.focusPane(paneId), true);
    el.addEventListener("focusin", () => this.focusPane(paneId));
    const view: PaneView = { id: paneId, el, bar, body, strip };
    this.views.set(paneId, view);
    return view;
  }

  private buildNode(node: LayoutNode): HTMLElement {
    if (node.type === "pane") return this.viewOf(node.id).el;
    const children = node.children.map((child) => this.buildNode(child));
    const el = buildElement("div", { class: `tv-split ${node.dir === "row" ? "is-row" : "is-column"}`, "data-split": node.id });
    children.forEach((child, index) => {
      if (index > 0) el.append(this.divider(node.id, index));
      el.append(child);
    });
    this.splitEls.set(node.id, children);
    return el;
  }

  private divider(splitId: string, index: number): HTMLElement {
    return buildElement("div", {
      class: "tv-divider",
      "data-index": index,
      on: {
        pointerdown: (event) => this.startResize(event as PointerEvent, splitId, index),
        dblclick: () => this.resetSplit(splitId),
      },
    });
  }

  /** The body a document belongs in: its tab's pane's, else the focused pane's. */
  private bodyFor(docId: string, tree: LayoutNode): HTMLElement {
    const pane = paneOfTab(tree, docId) ?? paneById(tree, this.focusedId());
    return pane ? this.viewOf(pane.id).body : this.fallbackBody;
  }

  render(): void {
    const tree = this.tree();
    for (const pane of panesOf(tree)) this.viewOf(pane.id);
    const focused = document.activeElement;
    const docs = [...this.options.docs().values()];
    let changed = false;
    const snapshots = new Map<DocumentView, unknown>();
    const snapshotAll = () => {
      if (snapshots.size === 0) for (const view of docs) snapshots.set(view, view.scrollSnapshot());
    };
    const shape = layoutShapeKey(tree);
    if (shape !== this.shape) {
      snapshotAll();
      this.shape = shape;
      this.splitEls = new Map();
      for (const view of this.views.values()) {
        view.el.style.flex = "";
        view.el.style.minWidth = "";
        view.el.style.minHeight = "";
      }
      this.el.replaceChildren(this.buildNode(tree));
      changed = true;
    }
    for (const view of docs) {
      const body = this.bodyFor(view.id, tree);
      if (view.host.parentElement === body) continue;
      snapshotAll();
      body.append(view.host);
      changed = true;
    }
    if (changed) {
      for (const [view, snapshot] of snapshots) view.restoreScroll(snapshot);
      if (focused instanceof HTMLElement && focused !== document.activeElement && focused.isConnected) {
        focused.focus({ preventScroll: true });
      }
    }
    const present = new Set(panesOf(tree).map((pane) => pane.id));
    for (const [id, view] of this.views) {
      if (present.has(id)) continue;
      view.strip.dispose();
      view.el.remove();
      this.views.delete(id);
    }
    this.applySizes(tree);
    this.applyCollapse();
    this.refresh();
  }

  private applySizes(tree: LayoutNode): void {
    const reserve = this.options.rowReserve();
    const extra = (paneId: string) => paneReserve(tree, paneId, reserve);
    const walk = (node: LayoutNode) => {
      if (node.type === "pane") return;
      const children = this.splitEls.get(node.id) ?? [];
      node.children.forEach((child, index) => {
        const el = children[index];
        if (!el) return;
        if (this.resizing?.split.id !== node.id) el.style.flex = `${node.sizes[index] ?? 1} 1 0px`;
        el.style.minWidth = `${minimumSize(child, true, extra)}px`;
        el.style.minHeight = `${minimumSize(child, false, extra)}px`;
        walk(child);
      });
    };
    walk(tree);
  }

  // ---- Collapse and refresh

  private applyCollapse(): void {
    const box = this.el.getBoundingClientRect();
    const collapsed = shouldCollapse(this.tree(), box.width, box.height, this.options.rowReserve());
    if (collapsed === this.collapsed) return;
    this.collapsed = collapsed;
    this.el.classList.toggle("is-collapsed", collapsed);
    this.refresh();
    this.options.onRowChange();
    quietCall(this.options.chrome, "panesCollapsed", { collapsed });
  }

  private containerResized(): void {
    this.applyCollapse();
    this.syncRow();
    this.options.onLayout();
  }

  rowPanes(): string[] {
    return rowPaneIds(this.tree(), this.collapsed, this.focusedId());
  }

  refresh(): void {
    const focusedId = this.focusedId();
    const row = new Set(this.rowPanes());
    for (const view of this.views.values()) {
      const focused = view.id === focusedId;
      view.el.classList.toggle("is-focused", focused);
      view.strip.el.classList.toggle("is-focused", focused);
      view.el.classList.toggle("is-solo", focused && this.collapsed);
      if (row.has(view.id)) {
        view.bar.hidden = true;
      } else {
        if (view.bar.firstChild !== view.strip.el) view.bar.replaceChildren(view.strip.el, this.newSheetButton(view.id));
        view.bar.hidden = false;
      }
      view.strip.render();
    }
    this.updateDocuments();
    this.syncRow();
  }

  private updateDocuments(): void {
    const tree = this.tree();
    const showing = new Set(panesOf(tree).map((pane) => pane.showing));
    const active = this.options.activeDocId();
    if (active !== null && !paneOfTab(tree, active)) {
      const focused = paneById(tree, this.focusedId());
      if (focused) showing.delete(focused.showing);
      showing.add(active);
    }
    for (const view of this.options.docs().values()) {
      const on = showing.has(view.id);
      if (this.shown.get(view) !== on) {
        this.shown.set(view, on);
        if (on) view.show();
        else view.hide();
      }
      if (on && this.isOnScreen(view.id)) this.tabs.clearChanged(view.id);
    }
  }

  isOnScreen(docId: string): boolean {
    const view = this.options.docs().get(docId);
    if (!view || this.shown.get(view) !== true) return false;
    if (!this.collapsed) return true;
    const focused = this.views.get(this.focusedId());
    return focused !== undefined && focused.body.contains(view.host);
  }

  // ---- The shell's side

  defaultPaneBody(): HTMLElement {
    const focused = this.views.get(this.focusedId());
    return focused?.body ?? this.viewOf(this.focusedId()).body;
  }

  activateTab(tabId: string): void {
    if (!this.tabs.activate(tabId)) return;
    this.options.onFocusTab(tabId);
    this.refresh();
    void this.options.chrome.ui.reportTabOrder();
  }

  strip(paneId: string): TabStrip | null {
    return this.views.get(paneId)?.strip ?? null;
  }

  focusedStrip(): TabStrip | null {
    return this.strip(this.focusedId());
  }

  barContains(element: Node | null): boolean {
    if (!element) return false;
    for (const view of this.views.values()) if (view.bar.contains(element)) return true;
    return false;
  }

  get keyboardActive(): boolean {
    for (const view of this.views.values()) if (view.strip.keyboardActive) return true;
    return false;
  }

  /** Keeps every strip's scroll place; the result puts them back. */
  keepStripScroll(): () => void {
    const places = [...this.views.values()].map((view) => [view.strip, view.strip.scrollPlace] as const);
    return () => {
      for (const [strip, place] of places) strip.scrollPlace = place;
    };
  }

  newSheetButton(paneId: string): HTMLButtonElement {
    const label = uiText("ui.chrome.new_sheet");
    const button = buildElement(
      "button",
      {
        type: "button",
        class: "tv-icon-button tv-new",
        "aria-label": label,
        title: label,
        on: {
          click: () => {
            this.focusPane(paneId);
            fireCall(this.options.chrome, "new");
          },
        },
      },
      plusIcon(),
    );
    return button;
  }

  focusPane(paneId: string): void {
    if (paneId === this.focusedId() || !this.tabs.focusPane(paneId)) return;
    const active = this.tabs.activeTabId;
    if (active !== null) this.options.onFocusTab(active);
    this.refresh();
    if (this.collapsed) this.options.onRowChange();
    fireCall(this.options.chrome, "paneFocus", { paneId });
  }

  // ---- The title bar's row

  attachRow(row: HTMLElement, bars: HTMLElement, byPane: ReadonlyMap<string, HTMLElement>): void {
    this.rowEl = row;
    this.barArea = bars;
    this.rowBars = new Map(byPane);
    row.classList.toggle("is-tiled", byPane.size > 1);
    for (const el of this.rowDividerEls) el.remove();
    this.rowDividerEls = [];
    if (!this.collapsed) {
      for (const divider of topRowDividers(this.tree())) {
        const el = buildElement("div", {
          class: "tv-row-divider",
          on: {
            pointerdown: (event) => this.startResize(event as PointerEvent, divider.split.id, divider.index),
            dblclick: () => this.resetSplit(divider.split.id),
          },
        });
        (el as HTMLElement & { tvDivider?: [string, number] }).tvDivider = [divider.split.id, divider.index];
        row.append(el);
        this.rowDividerEls.push(el);
      }
    }
    this.syncRow();
    this.applySizes(this.tree());
    this.applyCollapse();
  }

  syncRow(): void {
    const row = this.rowEl;
    const area = this.barArea;
    if (!row || !area) return;
    const ids = [...this.rowBars.keys()];
    if (ids.length > 1) {
      const areaBox = area.getBoundingClientRect();
      ids.forEach((id, index) => {
        const bar = this.rowBars.get(id)!;
        const pane = this.views.get(id)?.el.getBoundingClientRect();
        const next = ids[index + 1];
        const nextLeft = next ? this.views.get(next)?.el.getBoundingClientRect().left : undefined;
        const right = nextLeft ?? areaBox.right;
        const left = Math.max(pane?.left ?? areaBox.left, areaBox.left);
        bar.style.width = `${Math.max(0, right - left)}px`;
      });
    } else {
      for (const bar of this.rowBars.values()) bar.style.width = "";
    }
    const rowBox = row.getBoundingClientRect();
    for (const el of this.rowDividerEls) {
      const [splitId, index] = (el as HTMLElement & { tvDivider?: [string, number] }).tvDivider ?? ["", 0];
      const child = this.splitEls.get(splitId)?.[index];
      const divider = child?.previousElementSibling;
      if (!divider) continue;
      el.style.left = `${divider.getBoundingClientRect().left - rowBox.left + 3}px`;
    }
  }

  // ---- Resizing splits

  private startResize(event: PointerEvent, splitId: string, index: number): void {
    if (event.button !== 0) return;
    const split = this.tabs.layout ? splitById(this.tabs.layout, splitId) : undefined;
    const children = this.splitEls.get(splitId);
    const before = children?.[index - 1];
    const after = children?.[index];
    if (!split || !before || !after) return;
    event.preventDefault();
    const handle = event.currentTarget as HTMLElement;
    handle.setPointerCapture?.(event.pointerId);
    const along = split.dir === "row";
    const size = (el: HTMLElement) => (along ? el.getBoundingClientRect().width : el.getBoundingClientRect().height);
    const tree = this.tree();
    const reserve = this.options.rowReserve();
    const extra = (paneId: string) => paneReserve(tree, paneId, reserve);
    this.resizing = {
      split,
      index,
      sizes: [...split.sizes],
      pixels: [size(before), size(after)],
      minimums: [
        minimumSize(split.children[index - 1]!, along, extra),
        minimumSize(split.children[index]!, along, extra),
      ],
      start: along ? event.clientX : event.clientY,
      along,
    };
    document.body.classList.add(along ? "tv-pane-resizing-row" : "tv-pane-resizing-column");
    const move = (next: PointerEvent) => this.moveResize(next);
    const end = () => {
      handle.removeEventListener("pointermove", move);
      handle.removeEventListener("pointerup", end);
      handle.removeEventListener("pointercancel", end);
      this.endResize();
    };
    handle.addEventListener("pointermove", move);
    handle.addEventListener("pointerup", end);
    handle.addEventListener("pointercancel", end);
  }

  private moveResize(event: PointerEvent): void {
    const r = this.resizing;
    if (!r) return;
    const at = (r.along ? event.clientX : event.clientY) - r.start;
    const i = r.index;
    const [a, b] = resizedPair(r.sizes[i - 1]!, r.sizes[i]!, r.pixels[0], r.pixels[1], r.minimums[0], r.minimums[1], at);
    r.split.sizes[i - 1] = a;
    r.split.sizes[i] = b;
    const children = this.splitEls.get(r.split.id) ?? [];
    children[i - 1]!.style.flex = `${a} 1 0px`;
    children[i]!.style.flex = `${b} 1 0px`;
    this.syncRow();
  }

  private endResize(): void {
    const r = this.resizing;
    if (!r) return;
    this.resizing = null;
    document.body.classList.remove("tv-pane-resizing-row", "tv-pane-resizing-column");
    this.sendSizes(r.split.id, [...r.split.sizes]);
  }

  private resetSplit(splitId: string): void {
    const split = this.tabs.layout ? splitById(this.tabs.layout, splitId) : undefined;
    if (!split) return;
    this.sendSizes(splitId, split.sizes.map(() => 1));
  }

  private sendSizes(splitId: string, sizes: number[]): void {
    this.tabs.setSizes(splitId, sizes);
    this.applySizes(this.tree());
    this.syncRow();
    fireCall(this.options.chrome, "paneSizes", { splitId, sizes });
  }

  // ---- Placing tabs

  canEdge(tabId: string | null, paneId: string, side: Side): boolean {
    const view = this.views.get(paneId);
    const box = view?.el.getBoundingClientRect();
    return edgeAllowed({
      tree: this.tabs.layout,
      collapsed: this.collapsed,
      tabId,
      paneId,
      side,
      paneWidth: box?.width ?? 0,
      paneHeight: box?.height ?? 0,
      reserve: paneReserve(this.tree(), paneId, this.options.rowReserve()),
    });
  }

  private sendMove(tabId: string, paneId: string, side: Side | null, index?: number): void {
    fireCall(this.options.chrome, "paneMoveTab", { tabId, paneId, side, ...(index !== undefined ? { index } : {}) });
  }

  splitTab(tabId: string, side: Side): void {
    const pane = paneOfTab(this.tree(), tabId);
    if (pane) this.sendMove(tabId, pane.id, side);
  }

  private boxes(tabId: string | null): PaneBox[] {
    const tree = this.tree();
    const ids = this.collapsed ? [this.focusedId()] : panesOf(tree).map((pane) => pane.id);
    const rowOnly = this.rowBars.size === 1;
    return ids.flatMap((id) => {
      const view = this.views.get(id);
      if (!view) return [];
      let bar: Rect | null = null;
      if (!view.bar.hidden) bar = rectOf(view.bar);
      else if (this.rowBars.has(id)) bar = rectOf(rowOnly && this.rowEl ? this.rowEl : this.rowBars.get(id)!);
      return [
        {
          paneId: id,
          bar,
          tabs: view.strip.tabRects(),
          body: rectOf(view.body),
          holdsDragged: tabId !== null && (paneById(tree, id)?.tabIds.includes(tabId) ?? false),
        },
      ];
    });
  }

  private hit(x: number, y: number, tabId: string | null): DropTarget | null {
    return hitTest(this.boxes(tabId), x, y, (paneId, side) => this.canEdge(tabId, paneId, side));
  }

  private showTarget(target: DropTarget | null): void {
    this.dropTarget = target;
    if (target?.kind === "bar") {
      const style = this.mark.style;
      style.left = `${target.markX - 1}px`;
      style.top = `${target.rect.top + 6}px`;
      style.height = `${Math.max(0, target.rect.height - 8)}px`;
      this.mark.classList.add("is-on");
    } else {
      this.mark.classList.remove("is-on");
    }
    const rect = target && target.kind !== "bar" ? target.rect : null;
    if (rect && sameRect(rect, this.zoneRect)) return;
    this.retireZone();
    if (!rect) return;
    const zone = buildElement("div", { class: "tv-drop-zone" });
    Object.assign(zone.style, {
      left: `${rect.left}px`,
      top: `${rect.top}px`,
      width: `${rect.width}px`,
      height: `${rect.height}px`,
    });
    document.body.append(zone);
    void zone.offsetWidth;
    zone.classList.add("is-on");
    this.zone = zone;
    this.zoneRect = rect;
  }

  private retireZone(): void {
    const zone = this.zone;
    this.zone = null;
    this.zoneRect = null;
    if (!zone) return;
    zone.classList.remove("is-on");
    setTimeout(() => zone.remove(), DROP_ZONE_FADE_MS);
  }

  private hideTarget(): void {
    this.showTarget(null);
  }

  private readonly onDragKey = (event: KeyboardEvent) => {
    if (event.key !== "Escape") return;
    event.preventDefault();
    event.stopPropagation();
    this.cancelDrag();
  };

  startDrag(tabId: string, cancel: () => void): void {
    closeMenu(false);
    this.dragTab = tabId;
    this.cancelStrip = cancel;
    this.ghost.textContent = this.tabs.get(tabId)?.title ?? "";
    document.body.classList.add("tv-tab-dragging");
    window.addEventListener("keydown", this.onDragKey, true);
  }

  moveDrag(x: number, y: number): void {
    if (this.dragTab === null) return;
    this.ghost.style.left = `${x + GHOST_DX}px`;
    this.ghost.style.top = `${y + GHOST_DY}px`;
    this.ghost.classList.add("is-on");
    this.showTarget(this.hit(x, y, this.dragTab));
  }

  private clearDrag(): void {
    this.dragTab = null;
    this.cancelStrip = null;
    this.ghost.classList.remove("is-on");
    document.body.classList.remove("tv-tab-dragging");
    window.removeEventListener("keydown", this.onDragKey, true);
    this.hideTarget();
  }

  cancelDrag(): void {
    const cancel = this.cancelStrip;
    this.clearDrag();
    cancel?.();
  }

  endDrag(): boolean {
    const tabId = this.dragTab;
    const target = this.dropTarget;
    this.clearDrag();
    if (tabId === null || !target) return false;
    if (target.kind === "split") {
      this.sendMove(tabId, target.paneId, target.side);
    } else if (this.tabs.hasLayout()) {
      this.sendMove(tabId, target.paneId, null, target.kind === "bar" ? target.index : undefined);
    } else {
      if (target.kind === "bar") {
        const from = this.tabs.order.indexOf(tabId);
        this.tabs.move(tabId, target.index > from ? target.index - 1 : target.index);
      }
      this.tabs.activate(tabId);
      this.options.onFocusTab(tabId);
      this.refresh();
      void this.options.chrome.ui.reportTabOrder();
    }
    return true;
  }

  get dragging(): boolean {
    return this.dragTab !== null;
  }

  // ---- Files dragged in from outside

  showDropTarget(x: number, y: number): void {
    this.showTarget(this.hit(x, y, null));
  }

  hideDropTarget(): void {
    this.hideTarget();
  }

  dropPlacement(x: number, y: number): DropPlacement {
    this.hideTarget();
    if (!Number.isFinite(x) || !Number.isFinite(y)) return { paneId: null, side: null };
    return dropPlacementOf(this.hit(x, y, null));
  }
}

const SVG = "http://www.w3.org/2000/svg";

/** A 16 × 16 plus. */
export function plusIcon(): SVGSVGElement {
  const svg = document.createElementNS(SVG, "svg");
  svg.setAttribute("viewBox", "0 0 16 16");
  svg.setAttribute("width", "16");
  svg.setAttribute("height", "16");
  svg.setAttribute("aria-hidden", "true");
  const path = document.createElementNS(SVG, "path");
  path.setAttribute("d", "M8 3.5v9M3.5 8h9");
  svg.append(path);
  return svg;
}
