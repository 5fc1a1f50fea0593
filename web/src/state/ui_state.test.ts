import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { PageMessage } from "../bridge/host_bridge";
import { DEFAULT_WINDOW_STATE } from "./ui_records";
import { UiState } from "./ui_state";

const HOST = {
  type: "host",
  platform: "linux",
  version: "1.0.1",
  fileUrlBase: "tessaravinefile://localhost/",
  instance: null,
  locale: "de-DE",
  updatedFrom: null,
  privacyNoticeSeen: "",
  writeAcks: true,
};

/** A UI state with a recording sender, root element and console. */
function setup() {
  const sent: PageMessage[] = [];
  const root = new Map<string, string>();
  const log = { warn: vi.fn(), debug: vi.fn() };
  const ui = new UiState({
    send: (message) => sent.push(message),
    timers: { setTimeout: (f, ms) => setTimeout(f, ms), clearTimeout: (h) => clearTimeout(h as number) },
    root: { setAttribute: (name, value) => root.set(name, value), removeAttribute: (name) => root.delete(name) },
    log,
  });
  const topics: [string, unknown][] = [];
  ui.onUiChange((topic, value) => topics.push([topic, value]));
  return { ui, sent, root, log, topics };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("the host message", () => {
  it("keeps the host's platform and opens the shell calls", async () => {
    const { ui, sent, root, topics } = setup();
    await expect(ui.shellCall("tabOrder")).rejects.toMatchObject({ code: "no-shell" });
    ui.applyHost(HOST);
    expect(ui.host).toEqual({
      platform: "linux",
      version: "1.0.1",
      fileUrlBase: "tessaravinefile://localhost/",
      instance: null,
      locale: "de-DE",
      updatedFrom: null,
      settingsSections: null,
      editorMenu: false,
      writeAcks: true,
    });
    expect(root.get("data-platform")).toBe("linux");
    expect(topics.map(([topic]) => topic)).toEqual(["host"]);
    void ui.shellCall("tabOrder", { order: [] });
    expect(sent).toEqual([{ type: "shellCall", callId: 1, method: "tabOrder", params: { order: [] } }]);
    expect(ui.openCalls).toBe(1);
  });

  it.each([
    ["an unknown platform", { ...HOST, platform: "beos" }],
    ["no platform", { ...HOST, platform: undefined }],
    ["not an object", "host"],
  ])("ignores a host message with %s", async (_what, message) => {
    const { ui, root, topics } = setup();
    ui.applyHost(message);
    expect([ui.host, root.size, topics]).toEqual([null, 0, []]);
    await expect(ui.shellCall("tabOrder")).rejects.toMatchObject({ code: "no-shell" });
  });

  it("reads its optional fields strictly", () => {
    const { ui } = setup();
    ui.applyHost({ ...HOST, instance: "", locale: 3, settingsSections: ["a", 1], editorMenu: "yes", privacyNoticeSeen: "1" });
    expect(ui.host).toMatchObject({
      instance: null,
      locale: null,
      settingsSections: ["a"],
      editorMenu: false,
      privacyNoticeSeen: "1",
    });
  });
});

describe("the window state", () => {
  it.each<[string, Record<string, unknown>, Partial<typeof DEFAULT_WINDOW_STATE>]>([
    ["an inset over 400", { insetLeft: 900 }, { insetLeft: 400 }],
    ["a negative inset", { insetLeft: -5 }, { insetLeft: 120 }],
    ["an inset as text", { insetLeft: "7" }, { insetLeft: 120 }],
    [
      "repeated and unknown buttons",
      { buttonLayout: { side: "left", style: "yaru", buttons: ["close", "close", "help"] } },
      { buttonLayout: { side: "left", style: "yaru", buttons: ["close"] } },
    ],
    ["an invalid button layout", { buttonLayout: { side: "top", style: "yaru", buttons: [] } }, { buttonLayout: null }],
    ["an accent colour in capitals", { accentColor: "#A0b1C2" }, { accentColor: "#A0b1C2" }],
    ["an accent colour of 3 digits", { accentColor: "#abc" }, { accentColor: null }],
    [
      "an unknown title bar and double click",
      { titleBar: "none", doubleClick: "shade" },
      { titleBar: "custom", doubleClick: "maximize" },
    ],
  ])("%s", (_what, fields, expected) => {
    const { ui } = setup();
    ui.applyWindowState({ type: "windowState", insetLeft: 120 });
    ui.applyWindowState({ type: "windowState", ...fields });
    expect(ui.window).toMatchObject(expected);
  });

  it("turns the page's own title bar on and marks the root element", () => {
    const { ui, root, topics } = setup();
    expect(ui.chromeActive).toBe(false);
    ui.applyWindowState({ type: "windowState", maximized: true, focused: false, titleBar: "system" });
    expect(ui.chromeActive).toBe(true);
    expect(Object.fromEntries(root)).toEqual({ "data-title-bar": "system", "data-maximized": "", "data-unfocused": "" });
    ui.applyWindowState({ type: "windowState", maximized: false, focused: true, tiled: true });
    expect(Object.fromEntries(root)).toEqual({ "data-title-bar": "system", "data-tiled": "" });
    expect(topics.map(([topic]) => topic)).toEqual(["window", "window"]);
  });
});

describe("the tab state", () => {
  it("names a tab by its title, its path's last part, or Untitled", () => {
    const { ui } = setup();
    ui.applyTabState({
      type: "tabState",
      tabs: [
        { tabId: "t1", title: "Notes", path: "/a/b.md" },
        { tabId: "t2", title: "", path: "/home/me/list.txt", mode: "plain", dirty: "true" },
        { tabId: "t3", path: "C:\\docs\\win.md", mode: "csv" },
        { tabId: "t4" },
        { tabId: "t1", title: "again" },
        { tabId: "" },
        "t5",
      ],
      activeTabId: "t9",
    });
    expect(ui.tabs.list().map((t) => [t.tabId, t.title, t.mode, t.dirty])).toEqual([
      ["t1", "Notes", "markdown", false],
      ["t2", "list.txt", "plain", false],
      ["t3", "win.md", "markdown", false],
      ["t4", "Untitled", "markdown", false],
    ]);
  });

  it("takes an active tab named by no tab from the first tab marked active, else keeps the current one", () => {
    const { ui, topics } = setup();
    ui.applyTabState({ type: "tabState", tabs: [{ tabId: "a" }, { tabId: "b" }], activeTabId: "b" });
    const tabs = [{ tabId: "a" }, { tabId: "b" }, { tabId: "c", active: true }];
    ui.applyTabState({ type: "tabState", tabs, activeTabId: "x" });
    expect(ui.tabs.activeTabId).toBe("c");
    ui.applyTabState({ type: "tabState", tabs: [{ tabId: "a" }, { tabId: "c" }], activeTabId: null });
    expect(ui.tabs.activeTabId).toBe("c");
    expect(topics.map(([topic]) => topic)).toEqual(["tabs", "tabs", "tabs"]);
  });

  it("has no tabs after a tab state without a list", () => {
    const { ui } = setup();
    ui.applyTabState({ type: "tabState", tabs: [{ tabId: "a" }], activeTabId: "a" });
    ui.applyTabState({ type: "tabState", tabs: "a" });
    expect([ui.tabs.size, ui.tabs.activeTabId]).toEqual([0, null]);
  });

  it("reports the page's order and forgets it once answered, also when the call fails", async () => {
    const { ui, sent, log } = setup();
    ui.applyHost(HOST);
    ui.applyTabState({ type: "tabState", tabs: [{ tabId: "a" }, { tabId: "b" }], activeTabId: "a" });
    ui.tabs.move("b", 0);
    const first = ui.reportTabOrder();
    expect(sent.at(-1)).toEqual({
      type: "shellCall",
      callId: 1,
      method: "tabOrder",
      params: { order: ["b", "a"], activeTabId: "a" },
    });
    expect(ui.tabs.openReports).toBe(1);
    ui.applyShellReply({ type: "shellReply", callId: 1, error: { message: "No." } });
    await first;
    expect(log.warn).toHaveBeenCalledWith("[tessaravine] tabOrder failed", expect.objectContaining({ message: "No." }));
    expect([ui.tabs.openReports, ui.tabs.reported]).toEqual([0, null]);
  });
});

describe("settings, updates, commands and replies", () => {
  it("keeps the settings without their type and reads them again when the host message comes", () => {
    const { ui, topics } = setup();
    expect(ui.currentSettings()).toMatchObject({ zoom: 1, showLogo: null, keymap: { bold: "ctrl+b", agentHistory: null } });
    expect(ui.currentSettings()).not.toHaveProperty("language");
    const keymap = { bold: null, link: "ctrl+l" };
    ui.applySettings({ type: "settingsChanged", zoom: 1.5, language: "fr", keymap, flashSeconds: 4 });
    expect(ui.settings).toMatchObject({
      raw: { zoom: 1.5, language: "fr", keymap: { bold: null, link: "ctrl+l" }, flashSeconds: 4 },
      zoom: 1.5,
      language: "system",
      flashSeconds: 5,
      keymap: { bold: null, link: "ctrl+l", italic: "ctrl+i" },
    });
    expect(ui.settings?.raw).not.toHaveProperty("type");
    ui.applyHost(HOST);
    expect(ui.settings).toMatchObject({ zoom: 1.5 });
    expect(topics.map(([topic]) => topic)).toEqual(["settings", "host"]);
  });

  it.each([
    ["progress over 1 and no canInstall", { state: "downloading", progress: 1.7 }, { progress: 1, canInstall: true }],
    ["a negative progress", { state: "downloading", progress: -2 }, { progress: 0 }],
    ["canInstall false", { state: "idle", canInstall: false }, { canInstall: false }],
    ["unknown mode and error code", { state: "error", mode: "daily", errorCode: "disk" }, { mode: null, errorCode: null }],
  ])("reads an update state with %s", (_what, fields, expected) => {
    const { ui } = setup();
    ui.applyUpdateState({ type: "updateState", ...fields });
    expect(ui.update).toMatchObject(expected);
  });

  it("ignores an update state of an unknown state", () => {
    const { ui, topics } = setup();
    ui.applyUpdateState({ type: "updateState", state: "sleeping" });
    expect([ui.update, topics]).toEqual([null, []]);
  });

  it.each([
    ["settings", true],
    ["", false],
    [3, false],
  ])("announces the command %o: %s", (action, announced) => {
    const { ui, topics } = setup();
    ui.applyCommand({ type: "command", action });
    expect(topics).toEqual(announced ? [["command", action]] : []);
  });

  it("writes a debug line for a reply without an open call", () => {
    const { ui, log } = setup();
    ui.applyShellReply({ type: "shellReply", callId: 4, result: 1 });
    expect(log.debug).toHaveBeenCalledWith("[tessaravine] shellReply without an open call", 4);
  });
});

describe("settings calls", () => {
  /** Two updateSettings calls in flight; `answer` replies to the nth call with a zoom. */
  function twoCalls() {
    const { ui, sent } = setup();
    ui.applyHost(HOST);
    const first = ui.settingsCall("updateSettings", { zoom: 1.1 });
    const second = ui.settingsCall("updateSettings", { zoom: 1.2 });
    const answer = (nth: number, zoom: number) => {
      const call = sent.filter((message) => message.type === "shellCall")[nth - 1] as unknown as { callId: number };
      ui.applyShellReply({ type: "shellReply", callId: call.callId, result: { zoom } });
    };
    return { ui, first, second, answer };
  }

  it.each([
    ["in the order they started", [1, 2], 1.2],
    ["the later one first: the older answer is not stored", [2, 1], 1.2],
  ])("store the answers %s", async (_what, order, zoom) => {
    const { ui, first, second, answer } = twoCalls();
    for (const nth of order) answer(nth, nth === 1 ? 1.1 : 1.2);
    await expect(Promise.all([first, second])).resolves.toEqual([{ zoom: 1.1 }, { zoom: 1.2 }]);
    expect(ui.settings?.zoom).toBe(zoom);
  });

  it("keep a settings message that came while a call ran over the call's answer", async () => {
    const { ui, first, second, answer } = twoCalls();
    ui.applySettings({ type: "settingsChanged", zoom: 1.5 });
    answer(1, 1.1);
    answer(2, 1.2);
    await Promise.all([first, second]);
    expect(ui.settings?.zoom).toBe(1.5);
    const third = ui.settingsCall("getSettings");
    ui.applyShellReply({ type: "shellReply", callId: 3, result: { zoom: 1.7, mode: "dark" } });
    await third;
    expect(ui.settings).toMatchObject({ zoom: 1.7, mode: "dark" });
  });

  it("store nothing when a call fails", async () => {
    const { ui, first, second, answer } = twoCalls();
    ui.applyShellReply({ type: "shellReply", callId: 1, error: { message: "Zoom must be a number." } });
    await expect(first).rejects.toThrow("Zoom must be a number.");
    answer(2, 1.2);
    await second;
    expect(ui.settings?.zoom).toBe(1.2);
  });
});

describe("listeners", () => {
  it("run in order; one that throws is logged and stops none of the others", () => {
    const { ui, log } = setup();
    const seen: string[] = [];
    const broken = new Error("listener broke");
    ui.onUiChange(() => {
      throw broken;
    });
    const stop = ui.onUiChange((topic) => seen.push(`second ${topic}`));
    ui.onUiChange((topic) => seen.push(`third ${topic}`));
    ui.applyCommand({ type: "command", action: "find" });
    stop();
    ui.applyCommand({ type: "command", action: "find" });
    expect(seen).toEqual(["second command", "third command", "third command"]);
    expect(log.warn).toHaveBeenCalledWith("[tessaravine] window UI listener failed", broken);
  });
});
