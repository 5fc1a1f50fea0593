// One pane's tab strip: its tabs with their marks, scrolling, rename in place with its error,
// the tab menu, the tab keys, and the press that turns into a drag for the panes to place.
import { buildElement } from "../dom/build_element";
import { showPopupMenu, takeContextMenu, type MenuItem } from "../dom/popup_menu";
import { uiText } from "../i18n/ui_text";
import type { PanesView } from "../panes/panes_view";
import type { Rect } from "../panes/pane_geometry";
import type { ListedTab, ViewMode } from "../state/tabs_state";
import { fireCall, platformOf, quietCall, type ChromeContext } from "./chrome_context";
import { renameSelection, revealLabel, scrollPlace, SPLIT_SIDES, tableItem, tabTooltip } from "./window_chrome";

export const RENAME_ERROR_MS = 4_000;
/** A press turns into a drag once the pointer moved this far. */
export const DRAG_THRESHOLD = 4;

interface Press {
  readonly tabId: string;
  readonly pointerId: number;
  readonly x: number;
  readonly y: number;
  dragging: boolean;
}

let titleIds = 0;

const SVG = "http://www.w3.org/2000/svg";

function icon(path: string): SVGSVGElement {
  const svg = document.createElementNS(SVG, "svg");
  svg.setAttribute("viewBox", "0 0 16 16");
  svg.setAttribute("width", "16");
  svg.setAttribute("height", "16");
  svg.setAttribute("aria-hidden", "true");
  const line = document.createElementNS(SVG, "path");
  line.setAttribute("d", path);
  svg.append(line);
  return svg;
}

export class TabStrip {
  readonly el: HTMLElement;
  readonly list: HTMLElement;
  private readonly left: HTMLButtonElement;
  private readonly right: HTMLButtonElement;
  private readonly errorEl: HTMLElement;
  private press: Press | null = null;
  private renaming: string | null = null;
  /** The field of the rename, kept across renders so that what is typed stays. */
  private renameInput: HTMLInputElement | null = null;
  private renameError: { tabId: string; text: string } | null = null;
  private errorTimer: ReturnType<typeof setTimeout> | null = null;
  private lastActive: string | null = null;
  private lastWidth = 0;
  private readonly resize: ResizeObserver;
  private keyNav = false;

  constructor(
    readonly paneId: string,
    private readonly panes: PanesView,
    private readonly context: ChromeContext,
  ) {
    this.left = buildElement(
      "button",
      { type: "button", class: "tv-arrow tv-arrow-left", tabindex: -1, on: { click: () => this.scrollByTab(-1) } },
      icon("M10 4l-4 4 4 4"),
    );
    this.right = buildElement(
      "button",
      { type: "button", class: "tv-arrow tv-arrow-right", tabindex: -1, on: { click: () => this.scrollByTab(1) } },
      icon("M6 4l4 4-4 4"),
    );
    this.list = buildElement("div", { class: "tv-tabs", role: "tablist" });
    this.errorEl = buildElement("div", { class: "tv-rename-error", role: "alert", hidden: true });
    this.el = buildElement("div", { class: "tv-strip", "data-pane": paneId }, this.left, this.list, this.right, this.errorEl);
    const list = this.list;
    list.addEventListener("scroll", () => {
      this.updateArrows();
      this.placeError();
    });
    list.addEventListener("wheel", (event) => this.onWheel(event), { passive: false });
    list.addEventListener("pointerdown", (event) => {
      this.keyNav = false;
      this.onPointerDown(event);
    });
    list.addEventListener("pointermove", (event) => this.onPointerMove(event));
    list.addEventListener("pointerup", (event) => this.onPointerUp(event));
    list.addEventListener("pointercancel", () => {
      if (this.press?.dragging) this.panes.cancelDrag();
      this.press = null;
    });
    list.addEventListener("auxclick", (event) => {
      const tabId = this.tabIdAt(event.target);
      if (event.button === 1 && tabId !== null) {
        event.preventDefault();
        this.closeTab(tabId);
      }
    });
    list.addEventListener("dblclick", (event) => {
      const title = event.target instanceof Element ? event.target.closest(".tv-tab-title") : null;
      const tabId = this.tabIdAt(event.target);
      if (title && tabId !== null) this.startRename(tabId);
    });
    list.addEventListener("contextmenu", (event) => {
      const tabId = this.tabIdAt(event.target);
      if (tabId === null) return;
      takeContextMenu(event);
      this.openMenu(tabId, event.clientX, event.clientY);
    });
    list.addEventListener("keydown", (event) => this.onKey(event));
    this.resize = new ResizeObserver(() => {
      this.updateArrows();
      this.placeError();
      const width = list.clientWidth;
      if (width !== this.lastWidth) {
        this.lastWidth = width;
        if (this.lastActive !== null) this.scrollIntoView(this.lastActive);
      }
    });
    this.resize.observe(list);
  }

  private get tabs() {
    return this.context.ui.tabs;
  }

  private tabIdAt(target: EventTarget | null): string | null {
    const tab = target instanceof Element ? target.closest<HTMLElement>(".tv-tab") : null;
    return tab && this.list.contains(tab) ? (tab.dataset["tab"] ?? null) : null;
  }

  private tabEl(tabId: string): HTMLElement | null {
    for (const el of this.list.children) if ((el as HTMLElement).dataset["tab"] === tabId) return el as HTMLElement;
    return null;
  }

  // ---- Rendering

  render(): void {
    const leftLabel = uiText("ui.tabstrip.scroll_tabs_left");
    const rightLabel = uiText("ui.tabstrip.scroll_tabs_right");
    this.left.setAttribute("aria-label", leftLabel);
    this.left.title = leftLabel;
    this.right.setAttribute("aria-label", rightLabel);
    this.right.title = rightLabel;
    this.list.setAttribute("aria-label", uiText("ui.tabstrip.open_files"));
    const scroll = this.list.scrollLeft;
    const focusedTab = this.list.contains(document.activeElement) ? this.tabIdAt(document.activeElement) : null;
    const tabs = this.tabs.tabsOfPane(this.paneId);
    this.list.replaceChildren(...tabs.map((tab) => this.tabElement(tab)));
    this.list.style.setProperty("--tv-tab-min", `${Math.max(40, Math.min(96, this.list.clientWidth - 16))}px`);
    this.list.scrollLeft = scroll;
    const active = tabs.find((tab) => tab.active)?.tabId ?? null;
    if (active !== this.lastActive) {
      this.lastActive = active;
      if (active !== null) this.scrollIntoView(active);
    }
    const field = this.list.querySelector<HTMLInputElement>(".tv-rename");
    if (field) {
      if (document.activeElement !== field) field.focus();
    } else if (focusedTab !== null) {
      this.tabEl(focusedTab)?.focus({ preventScroll: true });
    }
    this.updateArrows();
    this.placeError();
  }

  private tabElement(tab: ListedTab): HTMLElement {
    const renaming = this.renaming === tab.tabId;
    const titleId = `tv-tab-title-${++titleIds}`;
    const deletedId = `${titleId}-deleted`;
    const title = renaming
      ? (this.renameInput ??= this.renameField(tab))
      : buildElement("span", { class: "tv-tab-title", id: titleId }, tab.title);
    const closeButton = buildElement(
      "button",
      {
        type: "button",
        class: "tv-close",
        tabindex: -1,
        "aria-label": uiText("ui.tabstrip.close_x", { title: tab.title }),
        title: uiText("ui.tabstrip.close"),
        on: {
          pointerdown: (event) => event.stopPropagation(),
          click: (event) => {
            event.stopPropagation();
            this.closeTab(tab.tabId);
          },
        },
      },
      icon("M4.5 4.5l7 7M11.5 4.5l-7 7"),
    );
    const classes = ["tv-tab", tab.active && "is-active", tab.dirty && "is-dirty", tab.deletedOnDisk && "is-deleted"];
    return buildElement(
      "div",
      {
        class: classes.filter(Boolean).join(" "),
        role: "tab",
        "aria-selected": tab.active ? "true" : "false",
        tabindex: tab.active ? 0 : -1,
        "data-tab": tab.tabId,
        title: renaming ? null : tabTooltip(tab),
        "aria-labelledby": renaming ? null : tab.deletedOnDisk ? `${titleId} ${deletedId}` : titleId,
      },
      tab.changed && buildElement("span", { class: "tv-changed", title: uiText("ui.tabstrip.changed_by_an_agent") }),
      title,
      tab.deletedOnDisk && buildElement("span", { class: "tv-deleted", id: deletedId }, uiText("ui.tabstrip.deleted")),
      buildElement("span", { class: "tv-slot" }, buildElement("span", { class: "tv-dirty" }), closeButton),
    );
  }

  // ---- Scrolling

  get scrollPlace(): number {
    return this.list.scrollLeft;
  }

  set scrollPlace(place: number) {
    this.list.scrollLeft = place;
  }

  tabRects(): Rect[] {
    return [...this.list.children].map((el) => {
      const box = el.getBoundingClientRect();
      return { left: box.left, top: box.top, width: box.width, height: box.height };
    });
  }

  private scrollIntoView(tabId: string): void {
    const el = this.tabEl(tabId);
    if (!el) return;
    const list = this.list;
    const left = el.offsetLeft - list.offsetLeft;
    list.scrollLeft = scrollPlace(list.scrollLeft, list.clientWidth, left, el.offsetWidth);
  }

  private scrollByTab(direction: 1 | -1): void {
    const list = this.list;
    const box = list.getBoundingClientRect();
    const rects = [...list.children].map((el) => el.getBoundingClientRect());
    let target: number | null = null;
    if (direction > 0) {
      const next = rects.find((r) => r.right > box.right + 0.5);
      if (next) target = list.scrollLeft + next.right - box.right;
    } else {
      const previous = rects.filter((r) => r.left < box.left - 0.5).at(-1);
      if (previous) target = list.scrollLeft + previous.left - box.left;
    }
    if (target !== null) list.scrollTo({ left: Math.max(0, target), behavior: "smooth" });
  }

  private onWheel(event: WheelEvent): void {
    const list = this.list;
    if (list.scrollWidth <= list.clientWidth + 1) return;
    event.preventDefault();
    const delta = Math.abs(event.deltaX) > Math.abs(event.deltaY) ? event.deltaX : event.deltaY;
    list.scrollLeft += delta;
  }

  private updateArrows(): void {
    const list = this.list;
    const overflowing = list.scrollWidth > list.clientWidth + 1;
    this.el.classList.toggle("is-overflowing", overflowing);
    this.left.disabled = list.scrollLeft <= 0;
    this.right.disabled = list.scrollLeft + list.clientWidth >= list.scrollWidth - 1;
  }

  // ---- Pointer

  private onPointerDown(event: PointerEvent): void {
    const tabId = this.tabIdAt(event.target);
    if (event.button !== 0 || tabId === null || tabId === this.renaming) return;
    this.press = { tabId, pointerId: event.pointerId, x: event.clientX, y: event.clientY, dragging: false };
  }

  private onPointerMove(event: PointerEvent): void {
    const press = this.press;
    if (!press || press.pointerId !== event.pointerId) return;
    if (!press.dragging) {
      if (Math.hypot(event.clientX - press.x, event.clientY - press.y) < DRAG_THRESHOLD) return;
      press.dragging = true;
      this.list.setPointerCapture?.(event.pointerId);
      this.el.classList.add("is-dragging");
      this.panes.startDrag(press.tabId, () => this.endPress());
    }
    this.panes.moveDrag(event.clientX, event.clientY);
  }

  private onPointerUp(event: PointerEvent): void {
    const press = this.press;
    if (!press || press.pointerId !== event.pointerId) return;
    if (press.dragging) {
      this.endPress();
      this.panes.endDrag();
    } else {
      this.press = null;
      this.panes.activateTab(press.tabId);
    }
  }

  private endPress(): void {
    const press = this.press;
    this.press = null;
    this.el.classList.remove("is-dragging");
    if (press && this.list.hasPointerCapture?.(press.pointerId)) this.list.releasePointerCapture(press.pointerId);
  }

  // ---- Keys

  private onKey(event: KeyboardEvent): void {
    if (event.target instanceof HTMLElement && event.target.classList.contains("tv-rename")) return;
    const tabId = this.tabIdAt(event.target);
    if (tabId === null) return;
    const ids = this.tabs.tabsOfPane(this.paneId).map((tab) => tab.tabId);
    const at = ids.indexOf(tabId);
    let next: string | undefined;
    switch (event.key) {
      case "ArrowRight":
        next = ids[Math.min(ids.length - 1, at + 1)];
        break;
      case "ArrowLeft":
        next = ids[Math.max(0, at - 1)];
        break;
      case "Home":
        next = ids[0];
        break;
      case "End":
        next = ids.at(-1);
        break;
      case "F2":
        event.preventDefault();
        this.startRename(tabId);
        return;
      case "ContextMenu":
        this.menuFromKey(event, tabId);
        return;
      default:
        if (event.key === "F10" && event.shiftKey) this.menuFromKey(event, tabId);
        return;
    }
    event.preventDefault();
    if (next === undefined || next === tabId) return;
    this.keyNav = true;
    this.panes.activateTab(next);
    this.tabEl(next)?.focus();
  }

  private menuFromKey(event: KeyboardEvent, tabId: string): void {
    event.preventDefault();
    event.stopPropagation();
    const box = this.tabEl(tabId)?.getBoundingClientRect();
    if (box) this.openMenu(tabId, box.left + 8, box.bottom);
  }

  focusActive(): boolean {
    const tabs = this.tabs.tabsOfPane(this.paneId);
    const tab = tabs.find((candidate) => candidate.active) ?? tabs[0];
    const el = tab ? this.tabEl(tab.tabId) : null;
    if (!el) return false;
    el.focus();
    return document.activeElement === el;
  }

  get keyboardActive(): boolean {
    return this.keyNav && this.list.contains(document.activeElement);
  }

  // ---- Closing

  private closeTab(tabId: string): void {
    fireCall(this.context, "closeTab", { tabId });
  }

  // ---- Rename

  private renameField(tab: ListedTab): HTMLInputElement {
    const field = buildElement("input", {
      class: "tv-rename",
      value: tab.title,
      "aria-label": uiText("ui.tabstrip.new_name_for_x", { title: tab.title }),
      spellcheck: "false",
    });
    field.addEventListener("keydown", (event) => {
      event.stopPropagation();
      if (event.key === "Enter") {
        event.preventDefault();
        this.commitRename(tab.tabId, field.value);
      } else if (event.key === "Escape") {
        event.preventDefault();
        this.renaming = null;
        this.renameInput = null;
        this.render();
        this.tabEl(tab.tabId)?.focus();
      }
    });
    field.addEventListener("keyup", (event) => event.stopPropagation());
    // A render that moves the strip takes the field out for a moment: only a real leave commits.
    field.addEventListener("blur", () => {
      if (field.isConnected) this.commitRename(tab.tabId, field.value);
    });
    field.addEventListener("pointerdown", (event) => event.stopPropagation());
    field.addEventListener("dblclick", (event) => event.stopPropagation());
    return field;
  }

  startRename(tabId: string): void {
    const tab = this.tabs.get(tabId);
    if (!tab?.path) return;
    this.renaming = tabId;
    this.renameInput = null;
    this.render();
    const field = this.list.querySelector<HTMLInputElement>(".tv-rename");
    if (!field) return;
    field.focus();
    const { start, end } = renameSelection(field.value);
    field.setSelectionRange(start, end);
  }

  private commitRename(tabId: string, value: string): void {
    if (this.renaming !== tabId) return;
    this.renaming = null;
    this.renameInput = null;
    const tab = this.tabs.get(tabId);
    const name = value.trim();
    const unchanged = name === "" || name === tab?.title;
    this.render();
    if (unchanged) return;
    this.context.ui.shellCall("rename", { tabId, name }).then(
      () => this.showRenameError(null),
      (error: unknown) => {
        const text = error instanceof Error ? error.message : String(error);
        this.showRenameError({ tabId, text });
      },
    );
  }

  private showRenameError(error: { tabId: string; text: string } | null): void {
    if (this.errorTimer !== null) clearTimeout(this.errorTimer);
    this.errorTimer = null;
    this.renameError = error;
    if (error) {
      this.errorTimer = setTimeout(() => this.showRenameError(null), RENAME_ERROR_MS);
    }
    this.placeError();
  }

  private placeError(): void {
    const error = this.renameError;
    const el = this.errorEl;
    const tab = error ? this.tabEl(error.tabId) : null;
    if (!error || !tab) {
      el.hidden = true;
      el.textContent = "";
      return;
    }
    el.textContent = error.text;
    const list = this.list.getBoundingClientRect();
    const box = tab.getBoundingClientRect();
    if (box.right <= list.left || box.left >= list.right) {
      el.hidden = true;
      return;
    }
    el.hidden = false;
    const strip = this.el.getBoundingClientRect();
    const width = el.getBoundingClientRect().width;
    const left = Math.max(0, Math.min(box.left - strip.left, strip.width - width));
    el.style.left = `${left}px`;
  }

  // ---- The tab menu

  openMenu(tabId: string, x: number, y: number): void {
    const tab = this.tabs.list().find((candidate) => candidate.tabId === tabId);
    if (!tab) return;
    const context = this.context;
    const hasPath = tab.path !== null;
    const mode = (next: ViewMode, label: string, enabled = true) => ({
      label,
      radio: true,
      checked: tab.mode === next,
      disabled: !enabled,
      action: () => fireCall(context, "setViewMode", { tabId, mode: next }),
    });
    const table = tableItem(tab);
    const items: MenuItem[] = [
      { label: uiText("ui.tabstrip.rename"), disabled: !hasPath, action: () => this.startRename(tabId) },
      "separator",
      { header: uiText("ui.tabstrip.view_as") },
      mode("markdown", uiText("ui.tabstrip.markdown")),
      mode("plain", uiText("ui.tabstrip.plain_text")),
      mode("table", table.label, table.enabled),
    ];
    const renderHtml = context.renderHtml;
    if (renderHtml) {
      items.push({
        label: uiText("ui.tabstrip.render_html"),
        checked: tab.mode === "markdown" && renderHtml.get(tabId) === true,
        disabled: tab.mode !== "markdown",
        action: () => renderHtml.toggle(tabId),
      });
    }
    items.push("separator");
    if (this.tabs.hasLayout()) {
      for (const [side, key] of SPLIT_SIDES) {
        items.push({
          label: uiText(key),
          disabled: !this.panes.canEdge(tabId, this.paneId, side),
          action: () => this.panes.splitTab(tabId, side),
        });
      }
      items.push("separator");
    }
    items.push(
      {
        label: revealLabel(platformOf(context.ui)),
        disabled: !hasPath,
        action: () => quietCall(context, "revealInFolder", { tabId }),
      },
      {
        label: uiText("ui.tabstrip.copy_path"),
        disabled: !hasPath,
        action: () => void context.copyText(tab.path ?? "").catch(() => {}),
      },
      "separator",
      ...context.editMenu.agentItems(tabId),
      "separator",
      { label: uiText("ui.tabstrip.close"), action: () => this.closeTab(tabId) },
      {
        label: uiText("ui.tabstrip.close_other_tabs"),
        disabled: this.tabs.size < 2,
        action: () => quietCall(context, "closeOtherTabs", { tabId }),
      },
      context.editMenu.reopenClosedTabItem(),
    );
    showPopupMenu(items, x, y, { label: tab.title, returnFocus: this.tabEl(tabId) });
  }

  dispose(): void {
    this.resize.disconnect();
    if (this.press?.dragging) this.panes.cancelDrag();
    this.press = null;
    if (this.errorTimer !== null) clearTimeout(this.errorTimer);
    this.errorTimer = null;
  }
}
