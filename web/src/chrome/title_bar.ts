// The page's own title bar: the caption buttons, the logo, the strips of the panes along the
// top with a new-sheet button each, the regions that move the window, the settings button, the
// window's edges for resizing, the tab keys and the window menu.
import "./chrome.css";
import type { PageMessage } from "../bridge/host_bridge";
import type { HostMessage } from "../bridge/host_messages";
import { buildElement } from "../dom/build_element";
import { closeMenu, showPopupMenu, takeContextMenu, type MenuItem } from "../dom/popup_menu";
import { uiText } from "../i18n/ui_text";
import { chordFromEvent, normalizeChord, tabNumberChord } from "../keys/chords";
import type { PanesView } from "../panes/panes_view";
import type { TitleBar as ShellTitleBar } from "../shell/slots";
import { CaptionReporter, controlsElement } from "./caption_controls";
import { fireCall, platformOf, quietCall, type ChromeContext } from "./chrome_context";
import { chromeLayout, doubleClickCommand, isCustomTitleBar, logoShown, restores, tabByNumber } from "./window_chrome";

export interface TitleBarOptions {
  readonly container: HTMLElement;
  readonly chrome: ChromeContext;
  readonly panes: () => PanesView;
  readonly send: (message: PageMessage) => void;
  readonly toggleSettings: () => void;
}

const EDGES = ["n", "ne", "e", "se", "s", "sw", "w", "nw"] as const;

const SVG = "http://www.w3.org/2000/svg";

/** The gear: eight teeth around a hole, in a 16 × 16 box. */
export function gearPath(): string {
  const point = (angle: number, radius: number) => {
    const a = (angle * Math.PI) / 180;
    return `${(8 + radius * Math.cos(a)).toFixed(2)} ${(8 + radius * Math.sin(a)).toFixed(2)}`;
  };
  const points: string[] = [];
  for (let k = 0; k < 8; k += 1) {
    const angle = k * 45 - 90;
    points.push(
      point(angle - 0.3 * 45, 4.9),
      point(angle - 0.2 * 45, 6.6),
      point(angle + 0.2 * 45, 6.6),
      point(angle + 0.3 * 45, 4.9),
    );
  }
  const hole = 2.1;
  return `M${points.join("L")}Z M${8 + hole} 8a${hole} ${hole} 0 1 0 ${-2 * hole} 0a${hole} ${hole} 0 1 0 ${2 * hole} 0Z`;
}

function svgIcon(className: string, path: string, evenOdd = false): SVGSVGElement {
  const svg = document.createElementNS(SVG, "svg");
  svg.setAttribute("viewBox", "0 0 16 16");
  svg.setAttribute("width", "16");
  svg.setAttribute("height", "16");
  svg.setAttribute("aria-hidden", "true");
  svg.setAttribute("class", className);
  const line = document.createElementNS(SVG, "path");
  line.setAttribute("d", path);
  if (evenOdd) line.setAttribute("fill-rule", "evenodd");
  svg.append(line);
  return svg;
}

/** The leaf of the logo. */
const LEAF_PATH = "M3 13c0-6 4-10 10-10 0 6-4 10-10 10zM3 13l6-6";

export class TitleBar implements ShellTitleBar {
  readonly row: HTMLElement;
  readonly edges: HTMLElement;
  private leftParts: HTMLElement[] = [];
  private rightParts: HTMLElement[] = [];
  private mounted = false;
  private tabsBlocked = false;
  private readonly caption: CaptionReporter;

  constructor(private readonly options: TitleBarOptions) {
    this.row = buildElement("header", { class: "tv-chrome" });
    this.row.addEventListener("keydown", (event) => {
      if (event.key !== "Escape" || event.defaultPrevented) return;
      if (event.target instanceof HTMLElement && event.target.classList.contains("tv-rename")) return;
      event.preventDefault();
      options.chrome.focusEditor();
    });
    this.edges = buildElement(
      "div",
      { class: "tv-edges", hidden: true },
      EDGES.map((edge) =>
        buildElement("div", {
          class: `tv-edge tv-edge-${edge}`,
          "data-edge": edge,
          on: {
            pointerdown: (event) => {
              const press = event as PointerEvent;
              const primary = press.pointerType === "mouse" ? press.button === 0 : press.isPrimary;
              if (!primary) return;
              press.preventDefault();
              quietCall(options.chrome, "windowCommand", { action: "startResize", edge });
            },
          },
        }),
      ),
    );
    this.caption = new CaptionReporter(options.chrome, options.send, () => (this.mounted ? this.row : null));
  }

  private get ui() {
    return this.options.chrome.ui;
  }

  get active(): boolean {
    return this.ui.chromeActive;
  }

  contains(element: Node | null): boolean {
    return element !== null && (this.row.contains(element) || this.options.panes().barContains(element));
  }

  frameElements(): HTMLElement[] {
    return this.mounted && this.active ? [this.row, this.edges] : [];
  }

  frameBottom(): number {
    return this.mounted && this.active ? this.row.getBoundingClientRect().bottom : 0;
  }

  blockTabs(on: boolean): void {
    this.tabsBlocked = on;
    const bars = this.row.querySelector(".tv-bars");
    for (const bar of bars?.children ?? []) {
      for (const child of bar.children) if (!child.classList.contains("tv-drag")) (child as HTMLElement).inert = on;
    }
    const cog = this.row.querySelector<HTMLElement>(".tv-cog");
    if (cog) cog.inert = on;
  }

  rowReserve(): { left: number; right: number } {
    const sum = (parts: HTMLElement[]) => parts.reduce((total, el) => total + el.getBoundingClientRect().width, 0);
    return { left: sum(this.leftParts), right: sum(this.rightParts) };
  }

  get keyboardActive(): boolean {
    return this.options.panes().keyboardActive;
  }

  focusStrip(): void {
    if (!this.active) return;
    const panes = this.options.panes();
    if (panes.focusedStrip()?.focusActive()) return;
    this.row.querySelector<HTMLElement>(".tv-new")?.focus();
  }

  private mount(): void {
    if (this.mounted) return;
    this.mounted = true;
    const container = this.options.container;
    (container.parentElement ?? document.body).classList.add("tv-has-chrome");
    container.before(this.row);
    this.caption.observe(this.row);
    document.body.append(this.edges);
  }

  render(): void {
    if (!this.active) return;
    this.mount();
    const ui = this.ui;
    const state = ui.window;
    const platform = platformOf(ui);
    const custom = isCustomTitleBar(state);
    const layout = chromeLayout(platform, state);
    const settings = ui.currentSettings();
    const logo = logoShown(settings.showLogo, platform, layout.side === null ? null : layout.style, state.titleBar);
    const updateWaits = ["available", "downloading", "ready"].includes(ui.update?.state ?? "");
    const panes = this.options.panes();

    const active = document.activeElement;
    const focus =
      active instanceof HTMLElement && this.row.contains(active)
        ? active.classList.contains("tv-tab")
          ? "tab"
          : active.classList.contains("tv-new")
            ? "new"
            : active.classList.contains("tv-cog")
              ? "cog"
              : null
        : null;

    const root = document.documentElement;
    if (state.accentColor) root.style.setProperty("--tv-accent", state.accentColor);
    else root.style.removeProperty("--tv-accent");

    const controls = controlsElement(layout, state, this.options.chrome);
    const left: HTMLElement[] = [];
    if (platform === "macos" && custom && state.insetLeft > 0) {
      const inset = buildElement("div", { class: "tv-inset" });
      inset.style.width = `${state.insetLeft}px`;
      left.push(inset);
    }
    if (controls && layout.side === "left") left.push(controls);
    if (logo) {
      const leaf = buildElement("div", { class: "tv-leaf", title: "Tessaravine" }, svgIcon("tv-leaf-icon", LEAF_PATH));
      this.dragBehaviour(leaf, custom);
      left.push(leaf);
    }
    const settingsLabel = uiText(updateWaits ? "ui.chrome.settings_an_update_is_available" : "ui.chrome.settings");
    const cog = buildElement(
      "button",
      {
        type: "button",
        class: "tv-icon-button tv-cog",
        "aria-label": settingsLabel,
        title: uiText("ui.chrome.settings"),
        on: { click: () => this.options.toggleSettings() },
      },
      svgIcon("tv-cog-icon", gearPath(), true),
      updateWaits && buildElement("span", { class: "tv-cog-dot" }),
    );
    const right: HTMLElement[] = [cog];
    if (controls && layout.side === "right") right.push(controls);
    this.leftParts = left;
    this.rightParts = right;

    const restoreScroll = panes.keepStripScroll();
    const bars = new Map<string, HTMLElement>();
    for (const paneId of panes.rowPanes()) {
      const strip = panes.strip(paneId);
      if (!strip) continue;
      const drag = buildElement("div", { class: "tv-drag", "data-drag": custom ? "true" : "false" });
      this.dragBehaviour(drag, custom);
      bars.set(paneId, buildElement("div", { class: "tv-bar", "data-pane": paneId }, strip.el, panes.newSheetButton(paneId), drag));
    }
    const barsEl = buildElement("div", { class: "tv-bars" }, [...bars.values()]);
    this.row.replaceChildren(...left, barsEl, ...right);
    restoreScroll();
    if (this.tabsBlocked) this.blockTabs(true);
    panes.attachRow(this.row, barsEl, bars);
    panes.refresh();
    if (focus === "tab") panes.focusedStrip()?.focusActive();
    else if (focus === "new") this.row.querySelector<HTMLElement>(".tv-new")?.focus();
    else if (focus === "cog") cog.focus();

    const showEdges =
      platform === "linux" && custom && state.edgeResize && !state.maximized && !state.fullscreen && !state.tiled;
    this.edges.hidden = !showEdges;
    this.caption.report();
  }

  private dragBehaviour(element: HTMLElement, custom: boolean): void {
    if (custom) {
      // The mouse's press counts the clicks (a pointer press says 0), so a double click's second
      // press can be told apart.
      element.addEventListener("mousedown", (event) => this.onDragPress(event));
      element.addEventListener("dblclick", () => this.onDoubleClick());
    }
    element.addEventListener("contextmenu", (event) => {
      takeContextMenu(event);
      this.windowMenu(event.clientX, event.clientY);
    });
  }

  private onDragPress(event: MouseEvent): void {
    if (event.button !== 0 || event.detail > 1) return;
    closeMenu(false);
    quietCall(this.options.chrome, "windowCommand", { action: "startDrag" });
  }

  private windowCommand(action: string): void {
    fireCall(this.options.chrome, "windowCommand", { action }, action === "close" ? { timeoutMs: 0 } : undefined);
  }

  private onDoubleClick(): void {
    const command = doubleClickCommand(this.ui.window);
    if (command === null) return;
    if (command === "showMenu") {
      const box = this.row.getBoundingClientRect();
      this.windowMenu(Math.round(box.left + 8), Math.round(box.bottom));
      return;
    }
    this.windowCommand(command);
  }

  private windowMenu(x: number, y: number): void {
    const chrome = this.options.chrome;
    const state = this.ui.window;
    const mac = platformOf(this.ui) === "macos";
    const items: MenuItem[] = [
      {
        label: uiText("ui.chrome.new_sheet"),
        hint: chrome.editMenu.chordHint("newTab"),
        action: () => fireCall(chrome, "new"),
      },
      chrome.editMenu.reopenClosedTabItem(),
    ];
    if (isCustomTitleBar(state)) {
      const filled = restores(state);
      items.push(
        "separator",
        {
          label: uiText("ui.chrome.minimize"),
          disabled: state.fullscreen,
          action: () => this.windowCommand("minimize"),
        },
        {
          label: uiText(mac ? "ui.chrome.zoom" : filled ? "ui.chrome.restore" : "ui.chrome.maximize"),
          action: () => this.windowCommand(filled ? "restore" : "maximize"),
        },
        {
          label: uiText("ui.chrome.close_window"),
          hint: platformOf(this.ui) === "windows" ? "Alt+F4" : null,
          action: () => this.windowCommand("close"),
        },
      );
    }
    showPopupMenu(items, x, y, { label: uiText("ui.menu.window"), returnFocus: null });
  }

  handleKey(event: KeyboardEvent): boolean {
    if (!this.active || event.isComposing) return false;
    const tabs = this.ui.tabs;
    const mac = platformOf(this.ui) === "macos";
    let picked: string | null = null;
    let handled = false;
    const number = tabNumberChord(event, mac);
    if (number !== null) {
      handled = true;
      picked = tabByNumber(tabs.list().map((tab) => tab.tabId), Number(number.at(-1)));
    } else {
      const chord = chordFromEvent(event, mac);
      const keymap = this.ui.currentSettings().keymap;
      const matches = (command: string) => {
        const stored = keymap[command];
        return chord !== null && typeof stored === "string" && normalizeChord(stored) === chord;
      };
      if (matches("nextTab")) {
        handled = true;
        picked = tabs.neighbor(1);
      } else if (matches("previousTab")) {
        handled = true;
        picked = tabs.neighbor(-1);
      } else if (matches("settings")) {
        handled = true;
        this.options.toggleSettings();
      }
    }
    if (!handled) return false;
    event.preventDefault();
    event.stopPropagation();
    if (picked !== null) this.options.panes().activateTab(picked);
    return true;
  }

  captionHover(message: HostMessage): void {
    this.caption.captionHover(message);
  }
}
