// The title bar's decisions that need no page: which caption buttons stand on which side in
// which look, whether the logo shows, what a double click on the bar does, which tab a tab key
// picks, the texts of a tab's tooltip and menu items, where a dragged tab goes in a strip and
// how far a strip scrolls to show a tab.
import { uiText } from "../i18n/ui_text";
import type { ListedTab, TabRecord } from "../state/tabs_state";
import type { ButtonStyle, CaptionButton, Platform, WindowState } from "../state/ui_records";

/** The caption buttons the page draws: none when `side` is null. */
export interface ChromeLayout {
  readonly side: "left" | "right" | null;
  readonly buttons: readonly CaptionButton[];
  readonly style: ButtonStyle;
}

const ALL_BUTTONS: readonly CaptionButton[] = ["minimize", "maximize", "close"];

/** Whether the page draws the title bar itself. */
export function isCustomTitleBar(window: WindowState): boolean {
  return window.titleBar !== "system";
}

export function chromeLayout(platform: Platform, window: WindowState): ChromeLayout {
  // The Mac keeps its own window buttons; a system title bar brings its own.
  if (platform === "macos" || !isCustomTitleBar(window)) return { side: null, buttons: [], style: "windows" };
  if (platform === "windows") return { side: "right", buttons: ALL_BUTTONS, style: "windows" };
  return window.buttonLayout ?? { side: "right", buttons: ALL_BUTTONS, style: "neutral" };
}

export function logoShown(
  showLogo: boolean | null,
  platform: Platform,
  style: ButtonStyle | null,
  titleBar: "custom" | "system",
): boolean {
  if (platform === "macos") return false;
  if (platform === "linux" && titleBar === "system") return false;
  if (showLogo !== null) return showLogo;
  return platform === "windows" || style !== "yaru";
}

export type DoubleClickCommand = "maximize" | "restore" | "minimize" | "showMenu";

export function doubleClickCommand(window: WindowState): DoubleClickCommand | null {
  switch (window.doubleClick) {
    case "maximize":
      return window.maximized ? "restore" : "maximize";
    case "minimize":
      return "minimize";
    case "menu":
      return "showMenu";
    default:
      return null;
  }
}

/** Whether the window fills the screen, so that its maximize button restores. */
export function restores(window: WindowState): boolean {
  return window.maximized || window.fullscreen;
}

/** The tab that the primary modifier and digit `n` pick: 9 is the last, 1–8 the n-th. */
export function tabByNumber(tabIds: readonly string[], n: number): string | null {
  if (tabIds.length === 0 || !Number.isInteger(n) || n < 1 || n > 9) return null;
  if (n === 9) return tabIds.at(-1) ?? null;
  return tabIds[n - 1] ?? null;
}

const MODE_LABELS = {
  markdown: "ui.chromemodel.markdown_view",
  plain: "ui.chromemodel.plain_text_view",
  table: "ui.chromemodel.table_view",
} as const;

export function tabTooltip(tab: TabRecord): string {
  const lines = [tab.path ?? tab.title, uiText(MODE_LABELS[tab.mode])];
  if (tab.tooLarge) lines.push(uiText("ui.chromemodel.too_large_for_the_table"));
  if (tab.deletedOnDisk) lines.push(uiText("ui.chromemodel.deleted_on_disk"));
  return lines.join("\n");
}

export function revealLabel(platform: Platform | null): string {
  if (platform === "windows") return uiText("ui.chromemodel.reveal_in_explorer");
  if (platform === "macos") return uiText("ui.chromemodel.show_in_finder");
  return uiText("ui.chromemodel.show_in_folder");
}

const TABLE_TYPES = new Set(["csv", "tsv"]);

/** The file type a path names: its extension in lower case, or null. */
export function fileTypeOfPath(path: string | null): string | null {
  if (path === null) return null;
  const name = path.split(/[/\\]/).at(-1) ?? "";
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : null;
}

/** The tab menu's table item: only table files can show as a table. */
export function tableItem(tab: Pick<ListedTab, "path" | "tooLarge">): { enabled: boolean; label: string } {
  const type = fileTypeOfPath(tab.path);
  if (type !== null && TABLE_TYPES.has(type)) {
    if (tab.tooLarge) return { enabled: false, label: uiText("ui.chromemodel.table_file_too_large") };
    return { enabled: true, label: uiText("ui.chromemodel.table") };
  }
  return { enabled: false, label: uiText("ui.chromemodel.table") };
}

export const SPLIT_SIDES = [
  ["right", "ui.tabstrip.split_right"],
  ["left", "ui.tabstrip.split_left"],
  ["top", "ui.tabstrip.split_up"],
  ["bottom", "ui.tabstrip.split_down"],
] as const;

/** Where a tab dropped at `x` goes: after every tab whose centre lies left of it. */
export function insertionIndex(centres: readonly number[], x: number): number {
  return centres.filter((centre) => centre < x).length;
}

/** The scroll that shows a tab at `left` of `width` in a list scrolled to `scroll` showing `visible`. */
export function scrollPlace(scroll: number, visible: number, left: number, width: number): number {
  if (left < scroll) return Math.max(0, left);
  if (left + width > scroll + visible) return left + width - visible;
  return scroll;
}

/** The selection of a rename: the name up to its last dot, or all of it without one. */
export function renameSelection(name: string): { start: number; end: number } {
  const dot = name.lastIndexOf(".");
  return { start: 0, end: dot > 0 ? dot : name.length };
}
