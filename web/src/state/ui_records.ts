// What the host says about itself, its window, the tabs and the updater, reduced to values the
// page can use as they stand. Fields that fail their check are ignored one by one, except
// where the whole message has nothing usable (an unknown platform, an unknown update state).
import { isRecord, own } from "../bridge/host_messages";
import { uiText } from "../i18n/ui_text";
import { normalizeLayout } from "../panes/pane_tree";
import { VIEW_MODES, type TabRecord, type TabStateUpdate, type ViewMode } from "./tabs_state";

export const PLATFORMS = ["windows", "macos", "linux"] as const;
export type Platform = (typeof PLATFORMS)[number];

export const CAPTION_BUTTONS = ["minimize", "maximize", "close"] as const;
export type CaptionButton = (typeof CAPTION_BUTTONS)[number];

export const BUTTON_STYLES = ["windows", "yaru", "breeze", "neutral"] as const;
export type ButtonStyle = (typeof BUTTON_STYLES)[number];

export const DOUBLE_CLICK_ACTIONS = ["maximize", "minimize", "menu", "none"] as const;
export type DoubleClickAction = (typeof DOUBLE_CLICK_ACTIONS)[number];

export const UPDATE_MODES = ["manual", "notify", "automatic"] as const;
export type UpdateMode = (typeof UPDATE_MODES)[number];

export const UPDATE_STATES = ["idle", "checking", "upToDate", "available", "downloading", "ready", "error"] as const;
export type UpdateStateName = (typeof UPDATE_STATES)[number];

export const UPDATE_ERROR_CODES = ["unreachable", "noUpdate", "badSignature", "failed"] as const;
export type UpdateErrorCode = (typeof UPDATE_ERROR_CODES)[number];

/** The widest left inset the page leaves for the system's window controls, in pixels. */
export const MAX_INSET_LEFT = 400;

function oneOf<T extends string>(list: readonly T[], value: unknown): value is T {
  return (list as readonly unknown[]).includes(value);
}

const textOrNull = (value: unknown): string | null => (typeof value === "string" ? value : null);
const nonEmptyOrNull = (value: unknown): string | null => (typeof value === "string" && value !== "" ? value : null);

export interface HostInfo {
  readonly platform: Platform;
  readonly version: string | null;
  readonly fileUrlBase: string | null;
  readonly instance: string | null;
  readonly locale: string | null;
  readonly updatedFrom: string | null;
  readonly settingsSections: string[] | null;
  readonly editorMenu: boolean;
  readonly writeAcks: boolean;
  readonly privacyNoticeSeen?: string;
}

/** The `host` message as the page keeps it, or null to ignore it. */
export function normalizeHostInfo(message: unknown): HostInfo | null {
  if (!isRecord(message)) return null;
  const platform = own(message, "platform");
  if (!oneOf(PLATFORMS, platform)) return null;
  const sections = own(message, "settingsSections");
  const seen = own(message, "privacyNoticeSeen");
  return {
    platform,
    version: textOrNull(own(message, "version")),
    fileUrlBase: textOrNull(own(message, "fileUrlBase")),
    instance: nonEmptyOrNull(own(message, "instance")),
    locale: nonEmptyOrNull(own(message, "locale")),
    updatedFrom: nonEmptyOrNull(own(message, "updatedFrom")),
    settingsSections: Array.isArray(sections) ? sections.filter((s): s is string => typeof s === "string") : null,
    editorMenu: own(message, "editorMenu") === true,
    writeAcks: own(message, "writeAcks") === true,
    ...(typeof seen === "string" && seen !== "" ? { privacyNoticeSeen: seen } : {}),
  };
}

export interface ButtonLayout {
  readonly side: "left" | "right";
  readonly style: ButtonStyle;
  readonly buttons: readonly CaptionButton[];
}

export interface WindowState {
  readonly maximized: boolean;
  readonly fullscreen: boolean;
  readonly focused: boolean;
  readonly tiled: boolean;
  readonly titleBar: "custom" | "system";
  readonly insetLeft: number;
  readonly buttonLayout: ButtonLayout | null;
  readonly doubleClick: DoubleClickAction;
  readonly accentColor: string | null;
  readonly edgeResize: boolean;
}

export const DEFAULT_WINDOW_STATE: WindowState = {
  maximized: false,
  fullscreen: false,
  focused: true,
  tiled: false,
  titleBar: "custom",
  insetLeft: 0,
  buttonLayout: null,
  doubleClick: "maximize",
  accentColor: null,
  edgeResize: false,
};

const ACCENT_COLOR = /^#[0-9a-f]{6}$/i;

/** A button layout, null for none, or undefined when it is not a valid one. */
export function normalizeButtonLayout(value: unknown): ButtonLayout | null | undefined {
  if (value === null) return null;
  if (!isRecord(value)) return undefined;
  const side = own(value, "side");
  const style = own(value, "style");
  const buttons = own(value, "buttons");
  if ((side !== "left" && side !== "right") || !oneOf(BUTTON_STYLES, style) || !Array.isArray(buttons)) {
    return undefined;
  }
  const kept = [...new Set(buttons.filter((b): b is CaptionButton => oneOf(CAPTION_BUTTONS, b)))];
  return { side, style, buttons: kept };
}

/** `current` with every valid field of a `windowState` message taken over. */
export function normalizeWindowState(message: unknown, current: WindowState): WindowState {
  if (!isRecord(message)) return current;
  const next: { -readonly [K in keyof WindowState]: WindowState[K] } = { ...current };
  for (const key of ["maximized", "fullscreen", "focused", "tiled", "edgeResize"] as const) {
    const value = own(message, key);
    if (typeof value === "boolean") next[key] = value;
  }
  const titleBar = own(message, "titleBar");
  if (titleBar === "custom" || titleBar === "system") next.titleBar = titleBar;
  const inset = own(message, "insetLeft");
  if (typeof inset === "number" && Number.isFinite(inset) && inset >= 0) {
    next.insetLeft = Math.min(inset, MAX_INSET_LEFT);
  }
  const layout = normalizeButtonLayout(own(message, "buttonLayout"));
  if (layout !== undefined) next.buttonLayout = layout;
  const doubleClick = own(message, "doubleClick");
  if (oneOf(DOUBLE_CLICK_ACTIONS, doubleClick)) next.doubleClick = doubleClick;
  const accent = own(message, "accentColor");
  if (accent === null || (typeof accent === "string" && ACCENT_COLOR.test(accent))) next.accentColor = accent;
  return next;
}

/** The last part of a path, split at either kind of slash. */
function lastComponent(path: string): string {
  return path.split(/[/\\]/).at(-1) ?? "";
}

function normalizeTab(value: unknown): TabRecord | null {
  if (!isRecord(value)) return null;
  const tabId = own(value, "tabId");
  if (typeof tabId !== "string" || tabId === "") return null;
  const path = textOrNull(own(value, "path"));
  const title = nonEmptyOrNull(own(value, "title")) ?? (path !== null ? nonEmptyOrNull(lastComponent(path)) : null);
  const mode = own(value, "mode");
  return {
    tabId,
    path,
    title: title ?? uiText("ui.state.untitled"),
    dirty: own(value, "dirty") === true,
    active: own(value, "active") === true,
    deletedOnDisk: own(value, "deletedOnDisk") === true,
    mode: oneOf<ViewMode>(VIEW_MODES, mode) ? mode : "markdown",
    tooLarge: own(value, "tooLarge") === true,
  };
}

/** A `tabState` message as `TabsState` takes it. */
export function normalizeTabState(message: unknown): TabStateUpdate {
  const listed = isRecord(message) ? own(message, "tabs") : undefined;
  if (!isRecord(message) || !Array.isArray(listed)) return { tabs: [], activeTabId: null };
  const tabs: TabRecord[] = [];
  const ids = new Set<string>();
  for (const value of listed) {
    const tab = normalizeTab(value);
    if (!tab || ids.has(tab.tabId)) continue;
    ids.add(tab.tabId);
    tabs.push(tab);
  }
  const named = own(message, "activeTabId");
  const activeTabId =
    typeof named === "string" && ids.has(named) ? named : (tabs.find((tab) => tab.active)?.tabId ?? null);
  const layout = normalizeLayout(own(message, "layout"));
  return layout ? { tabs, activeTabId, layout } : { tabs, activeTabId };
}

export interface UpdateState {
  readonly mode: UpdateMode | null;
  readonly state: UpdateStateName;
  readonly current: string | null;
  readonly version: string | null;
  readonly notes: string | null;
  readonly notesDe: string | null;
  readonly error: string | null;
  readonly lastCheck: string | null;
  readonly downloadUrl: string | null;
  readonly progress: number | null;
  readonly errorCode: UpdateErrorCode | null;
  readonly canInstall: boolean;
}

/** The `updateState` message as the page keeps it, or null to ignore it. */
export function normalizeUpdateState(message: unknown): UpdateState | null {
  if (!isRecord(message)) return null;
  const state = own(message, "state");
  if (!oneOf(UPDATE_STATES, state)) return null;
  const mode = own(message, "mode");
  const progress = own(message, "progress");
  const errorCode = own(message, "errorCode");
  return {
    mode: oneOf(UPDATE_MODES, mode) ? mode : null,
    state,
    current: textOrNull(own(message, "current")),
    version: textOrNull(own(message, "version")),
    notes: textOrNull(own(message, "notes")),
    notesDe: textOrNull(own(message, "notesDe")),
    error: textOrNull(own(message, "error")),
    lastCheck: textOrNull(own(message, "lastCheck")),
    downloadUrl: textOrNull(own(message, "downloadUrl")),
    progress: typeof progress === "number" && Number.isFinite(progress) ? Math.min(1, Math.max(0, progress)) : null,
    errorCode: oneOf(UPDATE_ERROR_CODES, errorCode) ? errorCode : null,
    canInstall: own(message, "canInstall") !== false,
  };
}
