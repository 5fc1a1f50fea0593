// The page's one UI state: what the host said about itself, its window, the tabs, the settings
// and the updater. The page's start-up owns the one instance and hands it to the parts that
// read it; they follow its changes through `onUiChange`.
import type { PageMessage } from "../bridge/host_bridge";
import { ShellClient, type ShellCallOptions, type Timers } from "../bridge/shell_client";
import { isRecord } from "../bridge/host_messages";
import { normalizeSettings, type Settings } from "./settings";
import { TabsState } from "./tabs_state";
import {
  DEFAULT_WINDOW_STATE,
  normalizeHostInfo,
  normalizeTabState,
  normalizeUpdateState,
  normalizeWindowState,
  type HostInfo,
  type UpdateState,
  type WindowState,
} from "./ui_records";

export type UiTopic = "host" | "window" | "tabs" | "settings" | "update" | "command";
export type UiListener = (topic: UiTopic, value: unknown) => void;

/** The page's root element, as far as the UI state marks it for the stylesheet. */
export interface RootElement {
  setAttribute(name: string, value: string): void;
  removeAttribute(name: string): void;
}

/** Where the UI state writes its console lines. */
export interface UiLog {
  warn(...items: unknown[]): void;
  debug(...items: unknown[]): void;
}

export interface UiStateOptions {
  /** Sends one page message to the host (`sendToHost`). */
  readonly send: (message: PageMessage) => void;
  readonly timers: Timers;
  readonly root: RootElement;
  readonly log: UiLog;
}

export class UiState {
  host: HostInfo | null = null;
  window: WindowState = DEFAULT_WINDOW_STATE;
  /** True once any window state arrived: the page draws its own title bar. */
  chromeActive = false;
  readonly tabs = new TabsState();
  settings: Settings | null = null;
  update: UpdateState | null = null;
  private rawSettings: unknown = undefined;
  /** Counts the settings messages; a call's answer that started before the last one is older. */
  private settingsMessages = 0;
  /** Numbers the settings calls in the order they started. */
  private settingsCalls = 0;
  /** The number of the last call whose answer was stored. */
  private storedCall = 0;
  private readonly listeners = new Set<UiListener>();
  private readonly shell: ShellClient;
  private readonly root: RootElement;
  private readonly log: UiLog;

  constructor(options: UiStateOptions) {
    this.shell = new ShellClient(options.send, options.timers);
    this.root = options.root;
    this.log = options.log;
  }

  /** Calls `listener` with every change from now on; the result stops that. */
  onUiChange(listener: UiListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private announce(topic: UiTopic, value: unknown): void {
    for (const listener of [...this.listeners]) {
      try {
        listener(topic, value);
      } catch (error) {
        this.log.warn("[tessaravine] window UI listener failed", error);
      }
    }
  }

  /** The settings the page goes by: the host's, else every member's default. */
  currentSettings(): Settings {
    return this.settings ?? normalizeSettings(null, this.mac);
  }

  private get mac(): boolean {
    return this.host?.platform === "macos";
  }

  shellCall(method: string, params?: Record<string, unknown>, options?: ShellCallOptions): Promise<unknown> {
    return this.shell.call(method, params, options);
  }

  get openCalls(): number {
    return this.shell.openCalls;
  }

  applyHost(message: unknown): void {
    const host = normalizeHostInfo(message);
    if (!host) return;
    this.host = host;
    this.shell.available = true;
    this.root.setAttribute("data-platform", host.platform);
    if (this.settings) this.settings = normalizeSettings(this.rawSettings, this.mac);
    this.announce("host", host);
  }

  applyWindowState(message: unknown): void {
    this.window = normalizeWindowState(message, this.window);
    this.chromeActive = true;
    const state = this.window;
    this.root.setAttribute("data-title-bar", state.titleBar);
    const marks: [string, boolean][] = [
      ["data-maximized", state.maximized],
      ["data-fullscreen", state.fullscreen],
      ["data-tiled", state.tiled],
      ["data-unfocused", !state.focused],
    ];
    for (const [name, on] of marks) {
      if (on) this.root.setAttribute(name, "");
      else this.root.removeAttribute(name);
    }
    this.announce("window", state);
  }

  applyTabState(message: unknown): void {
    this.tabs.apply(normalizeTabState(message));
    this.announce("tabs", this.tabs);
  }

  applySettings(message: unknown): void {
    this.settingsMessages += 1;
    this.storeSettings(message);
  }

  private storeSettings(value: unknown): void {
    this.rawSettings = isRecord(value) ? Object.fromEntries(Object.entries(value).filter(([key]) => key !== "type")) : value;
    this.settings = normalizeSettings(this.rawSettings, this.mac);
    this.announce("settings", this.settings);
  }

  /**
   * A shell call that answers with the whole settings object (`getSettings`, `updateSettings`,
   * `setAgentPermissions`). Calls run side by side and can answer out of order, so an answer is
   * stored only when no settings message and no answer of a later call came since it started:
   * the page never falls back to an older state. The answer is given back either way.
   */
  async settingsCall(method: string, params?: Record<string, unknown>): Promise<unknown> {
    const number = ++this.settingsCalls;
    const messagesBefore = this.settingsMessages;
    const result = await this.shellCall(method, params);
    if (this.settingsMessages === messagesBefore && number > this.storedCall) {
      this.storedCall = number;
      this.storeSettings(result);
    }
    return result;
  }

  applyUpdateState(message: unknown): void {
    const update = normalizeUpdateState(message);
    if (!update) return;
    this.update = update;
    this.announce("update", update);
  }

  applyCommand(message: unknown): void {
    const action = isRecord(message) ? message["action"] : undefined;
    if (typeof action === "string" && action !== "") this.announce("command", action);
  }

  applyShellReply(message: Readonly<Record<string, unknown>>): void {
    if (!this.shell.reply(message)) this.log.debug("[tessaravine] shellReply without an open call", message["callId"]);
  }

  /** Tells the host the page's tab order; the page's order stands until the host has answered. */
  async reportTabOrder(): Promise<void> {
    try {
      await this.shellCall("tabOrder", { ...this.tabs.orderSent() });
    } catch (error) {
      this.log.warn("[tessaravine] tabOrder failed", error);
    } finally {
      this.tabs.orderAnswered();
    }
  }
}
