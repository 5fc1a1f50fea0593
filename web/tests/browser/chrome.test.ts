// The title bar, the tab strips and the panes in the built page under the mock host, at fixed
// window sizes: every shell call they make is checked with its exact parameters.
import { describe, expect, it } from "vitest";
import { hostMessage, openMessage, testPages, type MockHostOptions, type MockPage } from "../harness";

const WINDOW = {
  type: "windowState",
  maximized: false,
  fullscreen: false,
  focused: true,
  tiled: false,
  titleBar: "custom",
  insetLeft: 0,
  buttonLayout: { side: "right", buttons: ["minimize", "maximize", "close"], style: "neutral" },
  doubleClick: "maximize",
  accentColor: null,
  edgeResize: true,
};

interface TabSpec {
  readonly id: string;
  readonly title?: string;
  readonly path?: string | null;
  readonly dirty?: boolean;
  readonly deletedOnDisk?: boolean;
}

const tabRecord = (tab: TabSpec, active: string) => {
  const title = tab.title ?? `${tab.id}.md`;
  return {
    tabId: tab.id,
    path: tab.path === undefined ? `/home/user/${title}` : tab.path,
    title,
    dirty: tab.dirty ?? false,
    active: tab.id === active,
    deletedOnDisk: tab.deletedOnDisk ?? false,
    mode: "markdown",
    tooLarge: false,
  };
};

const paneNode = (id: string, tabIds: string[], showing = tabIds[0]) => ({ type: "pane", id, tabIds, showing });
const rowSplit = (id: string, children: unknown[]) => ({ type: "split", id, dir: "row", sizes: children.map(() => 1), children });

function tabState(tabs: (TabSpec | string)[], active: string, layout?: unknown) {
  const specs = tabs.map((tab) => (typeof tab === "string" ? { id: tab } : tab));
  return {
    type: "tabState",
    tabs: specs.map((tab) => tabRecord(tab, active)),
    activeTabId: active,
    ...(layout ? { layout } : {}),
  };
}

const pages = testPages();

interface Setup {
  readonly tabs: (TabSpec | string)[];
  readonly active?: string;
  readonly layout?: unknown;
  readonly window?: Record<string, unknown>;
  readonly size?: { width: number; height: number };
  readonly options?: MockHostOptions;
}

/** A page at a fixed size that heard the host, its window and its tabs, each with a view. */
function pageWith(setup: Setup): Promise<MockPage> {
  const ids = setup.tabs.map((tab) => (typeof tab === "string" ? tab : tab.id));
  const active = setup.active ?? ids[0]!;
  return pages.started({
    ...(setup.options ? { options: setup.options } : {}),
    size: setup.size ?? { width: 1200, height: 800 },
    messages: [
      { ...WINDOW, ...setup.window },
      ...ids.map((id) => openMessage(id, `# ${id}`)),
      tabState(setup.tabs, active, setup.layout),
      { type: "show", docId: active },
    ],
  });
}

/** The shell calls the page made, as {method, params}, leaving out the start's own. */
const calls = (page: MockPage, ...methods: string[]) =>
  page
    .messages()
    .filter((m) => m["type"] === "shellCall" && (methods.length === 0 || methods.includes(m["method"] as string)))
    .map((m) => ({ method: m["method"], params: m["params"] }));

const settle = () => new Promise((done) => setTimeout(done, 150));

/** The title bar's tabs: title, active and data attribute. */
const rowTabs = (page: MockPage) =>
  page.page.evaluate(() =>
    [...document.querySelectorAll<HTMLElement>(".tv-chrome .tv-tab")].map((tab) => ({
      tab: tab.dataset["tab"],
      title: tab.querySelector(".tv-tab-title")?.textContent,
      active: tab.classList.contains("is-active") && tab.getAttribute("aria-selected") === "true",
    })),
  );

async function centreOf(page: MockPage, selector: string): Promise<{ x: number; y: number }> {
  const box = await page.page.locator(selector).first().boundingBox();
  if (!box) throw new Error(`${selector} is not on screen`);
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

describe("the title bar", () => {
  it("shows the tabs in order with the active one marked, and names taken as text", async () => {
    const odd = "<img src=x onerror=alert(1)>.md";
    const page = await pageWith({ tabs: ["a", { id: "b", title: odd }, "c"], active: "b" });
    expect(await rowTabs(page)).toEqual([
      { tab: "a", title: "a.md", active: false },
      { tab: "b", title: odd, active: true },
      { tab: "c", title: "c.md", active: false },
    ]);
    expect(await page.page.locator(".tv-chrome img").count()).toBe(0);
    expect(await page.page.locator('[data-tab="b"]').getAttribute("title")).toBe(`/home/user/${odd}\nMarkdown view`);
  });

  it("marks a deleted file's tab and a dirty one", async () => {
    const page = await pageWith({ tabs: ["a", { id: "b", deletedOnDisk: true, dirty: true }] });
    const b = page.page.locator('[data-tab="b"]');
    expect(await b.getAttribute("class")).toBe("tv-tab is-dirty is-deleted");
    expect(await b.locator(".tv-deleted").textContent()).toBe("Deleted");
    expect((await b.getAttribute("title"))?.split("\n")).toEqual(["/home/user/b.md", "Markdown view", "Deleted on disk"]);
  });

  it("draws the host's buttons: one close button on the left in its look, without the logo", async () => {
    const page = await pageWith({ tabs: ["a"], window: { buttonLayout: { side: "left", buttons: ["close"], style: "yaru" } } });
    const row = await page.page.evaluate(() =>
      [...document.querySelector(".tv-chrome")!.children].map((child) => child.className),
    );
    expect(row).toEqual(["tv-controls tv-controls-yaru tv-controls-left", "tv-bars", "tv-icon-button tv-cog"]);
    expect(await page.page.locator(".tv-control").count()).toBe(1);
    await page.push({ type: "settingsChanged", showLogo: true });
    expect(await page.page.locator(".tv-chrome > .tv-leaf").count()).toBe(1);
  });

  it("labels a maximized window's maximize button restore, and its buttons send their commands", async () => {
    const page = await pageWith({ tabs: ["a"], window: { maximized: true } });
    const maximize = page.page.locator(".tv-control-maximize");
    expect(await maximize.getAttribute("aria-label")).toBe("Restore");
    await maximize.click();
    await page.page.locator(".tv-control-minimize").click();
    await page.page.locator(".tv-control-close").click();
    await settle();
    expect(calls(page, "windowCommand")).toEqual([
      { method: "windowCommand", params: { action: "restore" } },
      { method: "windowCommand", params: { action: "minimize" } },
      { method: "windowCommand", params: { action: "close" } },
    ]);
    expect(page.console.filter((line) => line.text.startsWith("[tessaravine] windowCommand failed"))).toHaveLength(3);
  });

  it("double-clicking the drag region follows the host's double-click action", async () => {
    const page = await pageWith({ tabs: ["a"], window: { maximized: true } });
    await page.page.locator(".tv-drag").dblclick();
    await page.push({ ...WINDOW, maximized: false, doubleClick: "minimize" });
    await page.page.locator(".tv-drag").dblclick();
    await page.push({ ...WINDOW, doubleClick: "none" });
    await page.page.locator(".tv-drag").dblclick();
    await settle();
    // Each first press moves the window; the second of a double click does not.
    expect(calls(page, "windowCommand").map((call) => call.params)).toEqual([
      { action: "startDrag" },
      { action: "restore" },
      { action: "startDrag" },
      { action: "minimize" },
      { action: "startDrag" },
    ]);
  });

  it("shows the window edges only while neither maximized, full screen nor tiled", async () => {
    const page = await pageWith({ tabs: ["a"] });
    const shown = () => page.page.evaluate(() => !document.querySelector<HTMLElement>(".tv-edges")!.hidden);
    expect(await shown()).toBe(true);
    await page.page.mouse.move(600, 2);
    await page.page.mouse.down();
    await page.page.mouse.up();
    for (const change of [{ maximized: true }, { tiled: true }, { fullscreen: true }, { edgeResize: false }]) {
      await page.push({ ...WINDOW, ...change });
      expect(await shown()).toBe(false);
    }
    await page.push(WINDOW);
    expect(await shown()).toBe(true);
    expect(calls(page, "windowCommand")).toEqual([{ method: "windowCommand", params: { action: "startResize", edge: "n" } }]);
    await page.push(hostMessage({ platform: "macos" }));
    expect(await shown()).toBe(false);
    // Neither platform reports where a maximize button is.
    expect(page.messages().filter((m) => m["type"] === "captionRect")).toEqual([]);
  });

  it("offers the window menu on the drag region", async () => {
    const page = await pageWith({ tabs: ["a"] });
    await page.page.locator(".tv-drag").click({ button: "right" });
    const items = await page.page.locator(".tv-menu .tv-menu-label").allTextContents();
    expect(items).toEqual(["New sheet", "Reopen closed tab", "Minimize", "Maximize", "Close window"]);
    await page.page.locator(".tv-menu-item", { hasText: "New sheet" }).click();
    await settle();
    // A right press does not move the window.
    expect(calls(page, "new", "windowCommand")).toEqual([{ method: "new", params: {} }]);
  });
});

describe("tab keys", () => {
  it("picks the tab by number (9 the last), the next and previous tab, and reports the order", async () => {
    const page = await pageWith({ tabs: ["a", "b", "c"] });
    await page.page.keyboard.press("Control+9");
    expect((await rowTabs(page)).find((tab) => tab.active)?.tab).toBe("c");
    await page.page.keyboard.press("Control+5");
    await page.page.keyboard.press("Control+Tab");
    expect((await rowTabs(page)).find((tab) => tab.active)?.tab).toBe("a");
    await page.page.keyboard.press("Control+Shift+Tab");
    await settle();
    expect((await rowTabs(page)).find((tab) => tab.active)?.tab).toBe("c");
    expect(calls(page, "tabOrder")).toEqual([
      { method: "tabOrder", params: { order: ["a", "b", "c"], activeTabId: "c" } },
      { method: "tabOrder", params: { order: ["a", "b", "c"], activeTabId: "a" } },
      { method: "tabOrder", params: { order: ["a", "b", "c"], activeTabId: "c" } },
    ]);
    expect(page.messages().filter((m) => m["type"] === "shortcut")).toEqual([]);
  });

  it("moves along the strip with the arrows, Home and End, and opens the tab menu with Shift+F10", async () => {
    const page = await pageWith({ tabs: ["a", "b", "c"] });
    await page.page.locator('[data-tab="a"]').focus();
    await page.page.keyboard.press("ArrowRight");
    expect(await page.page.evaluate(() => (document.activeElement as HTMLElement).dataset["tab"])).toBe("b");
    await page.page.keyboard.press("End");
    await page.page.keyboard.press("ArrowRight");
    expect(await page.page.evaluate(() => (document.activeElement as HTMLElement).dataset["tab"])).toBe("c");
    await page.page.keyboard.press("Home");
    expect((await rowTabs(page)).find((tab) => tab.active)?.tab).toBe("a");
    await page.page.keyboard.press("Shift+F10");
    expect(await page.page.locator(".tv-menu").getAttribute("aria-label")).toBe("a.md");
    const labels = await page.page.locator(".tv-menu .tv-menu-label").allTextContents();
    expect(labels).toEqual([
      "Rename",
      "Markdown",
      "Plain text",
      "Table",
      "Render HTML",
      "Show in folder",
      "Copy path",
      "Undo agent change",
      "Redo agent change",
      "Agent history",
      "Close",
      "Close other tabs",
      "Reopen closed tab",
    ]);
    await page.page.locator(".tv-menu-item", { hasText: "Plain text" }).click();
    await settle();
    expect(calls(page, "setViewMode")).toEqual([{ method: "setViewMode", params: { tabId: "a", mode: "plain" } }]);
  });
});

describe("the tab menu's view items", () => {
  it("ticks the view mode and Render HTML, which toggles the view's own choice", async () => {
    const page = await pageWith({ tabs: ["a"] });
    const item = (label: string) => page.page.locator(".tv-menu .tv-menu-item", { hasText: label });
    await page.page.locator('[data-tab="a"]').click({ button: "right" });
    expect(await item("Markdown").getAttribute("aria-checked")).toBe("true");
    expect(await item("Render HTML").getAttribute("aria-checked")).toBe("true");
    expect(await item("Table").isDisabled()).toBe(true);
    await item("Render HTML").click();
    expect(await page.page.evaluate(() => (window as unknown as { tessaravine: { docs: Map<string, { renderHtml: boolean }> } }).tessaravine.docs.get("a")!.renderHtml)).toBe(false);
    await page.page.locator('[data-tab="a"]').click({ button: "right" });
    expect(await item("Render HTML").getAttribute("aria-checked")).toBe("false");
  });
});

describe("rename in place", () => {
  it("sends one rename for Enter then blur and shows its error under the tab for 4 s", async () => {
    const page = await pageWith({
      tabs: [{ id: "a", title: "report.final.md" }, "b"],
      options: { clock: true, shell: { rename: { error: { message: "A file named b.md already exists." } } } },
    });
    await page.page.locator('[data-tab="a"]').focus();
    await page.page.keyboard.press("F2");
    const field = page.page.locator(".tv-rename");
    expect(await field.evaluate((el: HTMLInputElement) => el.value.slice(el.selectionStart!, el.selectionEnd!))).toBe("report.final");
    await page.page.keyboard.type("b");
    await page.page.keyboard.press("Enter");
    await page.page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await page.page.clock.runFor(10);
    const error = page.page.locator(".tv-rename-error");
    await expect.poll(() => error.textContent()).toBe("A file named b.md already exists.");
    expect(await error.isVisible()).toBe(true);
    expect(calls(page, "rename")).toEqual([{ method: "rename", params: { tabId: "a", name: "b.md" } }]);
    await page.page.clock.runFor(3_900);
    expect(await error.isVisible()).toBe(true);
    await page.page.clock.runFor(200);
    expect(await error.isVisible()).toBe(false);
  });

  it("sends nothing for the unchanged name, and offers no rename for a tab without a path", async () => {
    const page = await pageWith({ tabs: ["a", { id: "u", title: "Untitled", path: null }] });
    await page.page.locator('[data-tab="a"] .tv-tab-title').dblclick();
    await page.page.keyboard.press("Enter");
    await page.page.locator('[data-tab="u"] .tv-tab-title').dblclick();
    expect(await page.page.locator(".tv-rename").count()).toBe(0);
    await page.page.locator('[data-tab="u"]').click({ button: "right" });
    const disabled = await page.page.locator(".tv-menu .tv-menu-item:disabled .tv-menu-label").allTextContents();
    expect(disabled).toEqual(expect.arrayContaining(["Rename", "Show in folder", "Copy path"]));
    await settle();
    expect(calls(page, "rename")).toEqual([]);
  });
});

describe("dragging tabs", () => {
  const twoPanes = rowSplit("s1", [paneNode("p1", ["a", "b"]), paneNode("p2", ["c", "d"])]);

  it("a press that moves 3 px activates the tab; 4 px starts a drag", async () => {
    const page = await pageWith({ tabs: ["a", "b", "c"] });
    const b = await centreOf(page, '[data-tab="b"]');
    await page.page.mouse.move(b.x, b.y);
    await page.page.mouse.down();
    await page.page.mouse.move(b.x + 3, b.y);
    await page.page.mouse.up();
    expect((await rowTabs(page)).find((tab) => tab.active)?.tab).toBe("b");
    await page.page.mouse.move(b.x, b.y);
    await page.page.mouse.down();
    await page.page.mouse.move(b.x + 4, b.y);
    expect(await page.page.evaluate(() => document.body.classList.contains("tv-tab-dragging"))).toBe(true);
    await page.page.keyboard.press("Escape");
    await page.page.mouse.up();
    expect(await page.page.evaluate(() => document.body.classList.contains("tv-tab-dragging"))).toBe(false);
  });

  it("without a layout, the first of A, B, C dropped after C gives B, C, A", async () => {
    const page = await pageWith({ tabs: ["a", "b", "c"] });
    const a = await centreOf(page, '[data-tab="a"]');
    const c = await page.page.locator('[data-tab="c"]').boundingBox();
    await page.page.mouse.move(a.x, a.y);
    await page.page.mouse.down();
    await page.page.mouse.move(a.x + 20, a.y, { steps: 2 });
    await page.page.mouse.move(c!.x + c!.width - 4, a.y, { steps: 4 });
    await page.page.mouse.up();
    await settle();
    expect((await rowTabs(page)).map((tab) => tab.tab)).toEqual(["b", "c", "a"]);
    expect(calls(page, "tabOrder")).toEqual([{ method: "tabOrder", params: { order: ["b", "c", "a"], activeTabId: "a" } }]);
  });

  it("moves a tab into another pane's bar at an index, and onto a side of a pane", async () => {
    const page = await pageWith({ tabs: ["a", "b", "c", "d"], layout: twoPanes });
    const a = await centreOf(page, '[data-tab="a"]');
    const d = await page.page.locator('[data-tab="d"]').boundingBox();
    await page.page.mouse.move(a.x, a.y);
    await page.page.mouse.down();
    await page.page.mouse.move(a.x + 30, a.y, { steps: 3 });
    await page.page.mouse.move(d!.x + 5, d!.y + d!.height / 2, { steps: 5 });
    expect(await page.page.evaluate(() => document.querySelector(".tv-drop-mark")!.classList.contains("is-on"))).toBe(true);
    await page.page.mouse.up();
    const body = await page.page.locator('.tv-pane[data-pane="p2"] .tv-pane-body').boundingBox();
    await page.page.mouse.move(a.x, a.y);
    await page.page.mouse.down();
    await page.page.mouse.move(a.x + 30, a.y, { steps: 3 });
    await page.page.mouse.move(body!.x + body!.width - 10, body!.y + body!.height / 2, { steps: 5 });
    expect(await page.page.locator(".tv-drop-zone.is-on").count()).toBe(1);
    await page.page.mouse.up();
    await settle();
    expect(calls(page, "paneMoveTab")).toEqual([
      { method: "paneMoveTab", params: { tabId: "a", paneId: "p2", side: null, index: 1 } },
      { method: "paneMoveTab", params: { tabId: "a", paneId: "p2", side: "right" } },
    ]);
    expect(page.console.filter((line) => line.text.startsWith("[tessaravine] paneMoveTab failed"))).toHaveLength(2);
  });

  it("Escape cancels a drag and nothing is sent", async () => {
    const page = await pageWith({ tabs: ["a", "b", "c", "d"], layout: twoPanes });
    const a = await centreOf(page, '[data-tab="a"]');
    const body = await page.page.locator('.tv-pane[data-pane="p2"] .tv-pane-body').boundingBox();
    await page.page.mouse.move(a.x, a.y);
    await page.page.mouse.down();
    await page.page.mouse.move(body!.x + body!.width / 2, body!.y + body!.height / 2, { steps: 6 });
    expect(await page.page.locator(".tv-drop-zone.is-on").count()).toBe(1);
    await page.page.keyboard.press("Escape");
    await page.page.mouse.up();
    await settle();
    expect(calls(page, "paneMoveTab", "tabOrder", "paneFocus")).toEqual([]);
    expect(await page.page.evaluate(() => document.body.classList.contains("tv-tab-dragging"))).toBe(false);
    // The zone fades out, then goes.
    expect(await page.page.locator(".tv-drop-zone.is-on").count()).toBe(0);
    await expect.poll(() => page.page.locator(".tv-drop-zone").count()).toBe(0);
  });

  it("dropping a tab on its own pane's centre does nothing", async () => {
    const page = await pageWith({ tabs: ["a", "b", "c", "d"], layout: twoPanes });
    const a = await centreOf(page, '[data-tab="a"]');
    const body = await page.page.locator('.tv-pane[data-pane="p1"] .tv-pane-body').boundingBox();
    await page.page.mouse.move(a.x, a.y);
    await page.page.mouse.down();
    await page.page.mouse.move(body!.x + body!.width / 2, body!.y + body!.height / 2, { steps: 6 });
    await page.page.mouse.up();
    await settle();
    expect(calls(page, "paneMoveTab", "tabOrder")).toEqual([]);
  });
});

describe("the panes", () => {
  const twoPanes = rowSplit("s1", [paneNode("p1", ["a"]), paneNode("p2", ["b"])]);

  it("puts each tab's view in its pane's body, showing each pane's tab", async () => {
    const page = await pageWith({ tabs: ["a", "x", "b"], layout: rowSplit("s1", [paneNode("p1", ["a", "x"]), paneNode("p2", ["b"])]) });
    const placed = await page.page.evaluate(() =>
      [...document.querySelectorAll<HTMLElement>(".tv-view")].map((view) => [
        view.dataset["docId"],
        view.closest<HTMLElement>(".tv-pane")?.dataset["pane"],
        view.classList.contains("is-active"),
      ]),
    );
    expect(placed).toEqual([
      ["a", "p1", true],
      ["x", "p1", false],
      ["b", "p2", true],
    ]);
  });

  it("sends the sizes after a divider drag and all ones after a double click", async () => {
    const page = await pageWith({ tabs: ["a", "b"], layout: twoPanes });
    const divider = await centreOf(page, ".tv-split > .tv-divider");
    await page.page.mouse.move(divider.x, divider.y);
    await page.page.mouse.down();
    await page.page.mouse.move(divider.x + 120, divider.y, { steps: 4 });
    await page.page.mouse.up();
    await page.page.mouse.dblclick(divider.x + 120, divider.y);
    await settle();
    const sent = calls(page, "paneSizes");
    expect(sent.map((call) => (call.params as { splitId: string }).splitId)).toEqual(["s1", "s1", "s1", "s1"]);
    const [first] = sent.map((call) => (call.params as { sizes: number[] }).sizes);
    expect(first![0]).toBeCloseTo(1.2, 1);
    expect(first![1]).toBeCloseTo(0.8, 1);
    expect(sent.at(-1)).toEqual({ method: "paneSizes", params: { splitId: "s1", sizes: [1, 1] } });
  });

  it("collapses at 700 px and reports it, and a click in another pane focuses it", async () => {
    const page = await pageWith({ tabs: ["a", "b"], layout: twoPanes, size: { width: 700, height: 600 } });
    expect(await page.page.locator(".tv-panes.is-collapsed").count()).toBe(1);
    expect((await rowTabs(page)).map((tab) => tab.tab)).toEqual(["a"]);
    await page.page.setViewportSize({ width: 1200, height: 800 });
    await expect.poll(() => page.page.locator(".tv-panes.is-collapsed").count()).toBe(0);
    expect((await rowTabs(page)).map((tab) => tab.tab)).toEqual(["a", "b"]);
    await page.page.locator('.tv-pane[data-pane="p2"] .tv-pane-body').click();
    await settle();
    expect(calls(page, "panesCollapsed", "paneFocus")).toEqual([
      { method: "panesCollapsed", params: { collapsed: true } },
      { method: "panesCollapsed", params: { collapsed: false } },
      { method: "paneFocus", params: { paneId: "p2" } },
    ]);
  });

  it("answers a file drop with the place under the pointer, or none outside every pane", async () => {
    const page = await pageWith({ tabs: ["a", "b"], layout: twoPanes });
    const body = await page.page.locator('.tv-pane[data-pane="p2"] .tv-pane-body').boundingBox();
    const tab = await centreOf(page, '[data-tab="a"]');
    const drop = async (dropId: string, x: number | null, y: number | null) => {
      await page.push({ type: "fileDrag", phase: "over", x, y });
      await page.push({ type: "fileDrag", phase: "drop", dropId, x, y });
    };
    await drop("d1", body!.x + body!.width / 2, body!.y + body!.height / 2);
    await drop("d2", body!.x + 5, body!.y + body!.height / 2);
    await drop("d3", tab.x + 20, tab.y);
    await drop("d4", -50, -50);
    await drop("d5", null, null);
    await settle();
    expect(calls(page, "fileDropPlace")).toEqual([
      { method: "fileDropPlace", params: { dropId: "d1", paneId: "p2", side: null } },
      { method: "fileDropPlace", params: { dropId: "d2", paneId: "p2", side: "left" } },
      { method: "fileDropPlace", params: { dropId: "d3", paneId: "p1", side: null, index: 1 } },
      { method: "fileDropPlace", params: { dropId: "d4", paneId: null, side: null } },
      { method: "fileDropPlace", params: { dropId: "d5", paneId: null, side: null } },
    ]);
  });

  it("offers no left or right split with three panes across", async () => {
    const three = rowSplit("s1", [paneNode("p1", ["a", "x"]), paneNode("p2", ["b"]), paneNode("p3", ["c"])]);
    const page = await pageWith({ tabs: ["a", "x", "b", "c"], layout: three, size: { width: 1600, height: 900 } });
    await page.page.locator('[data-tab="a"]').click({ button: "right" });
    const state = await page.page.evaluate(() =>
      [...document.querySelectorAll<HTMLButtonElement>(".tv-menu .tv-menu-item")]
        .filter((item) => item.textContent?.startsWith("Split"))
        .map((item) => [item.textContent, item.disabled]),
    );
    expect(state).toEqual([
      ["Split right", true],
      ["Split left", true],
      ["Split up", false],
      ["Split down", false],
    ]);
  });
});

describe("closing tabs and the caption rectangle", () => {
  it("closes a tab from its close button and with the middle button", async () => {
    const page = await pageWith({ tabs: ["a", "b"] });
    await page.page.locator('[data-tab="a"] .tv-close').click();
    await page.page.locator('[data-tab="b"]').click({ button: "middle" });
    await settle();
    expect(calls(page, "closeTab", "tabOrder")).toEqual([
      { method: "closeTab", params: { tabId: "a" } },
      { method: "closeTab", params: { tabId: "b" } },
    ]);
    expect(page.console.filter((line) => line.text.startsWith("[tessaravine] closeTab failed"))).toHaveLength(2);
  });

  it("takes a tab number with no tab for it", async () => {
    const page = await pageWith({ tabs: ["a", "b", "c"] });
    await page.page.evaluate(() => {
      const seen: [string, boolean][] = [];
      (window as unknown as { __keys: typeof seen }).__keys = seen;
      window.addEventListener("keydown", (event) => seen.push([event.key, event.defaultPrevented]), true);
    });
    await page.page.keyboard.press("Control+5");
    const seen = await page.page.evaluate(() => (window as unknown as { __keys: [string, boolean][] }).__keys);
    expect(seen.filter(([key]) => key === "5")).toEqual([["5", true]]);
    expect((await rowTabs(page)).find((tab) => tab.active)?.tab).toBe("a");
  });

  it("reports the maximize button's rectangle on Windows once, and again only when it moves", async () => {
    const page = await pageWith({ tabs: ["a"] });
    await page.push(hostMessage({ platform: "windows" }));
    await page.push({ ...WINDOW, focused: false });
    await page.page.setViewportSize({ width: 1000, height: 800 });
    await expect.poll(() => page.messages().filter((m) => m["type"] === "captionRect").length).toBe(2);
    await page.push({ ...WINDOW, focused: true });
    await settle();
    const rects = page.messages().filter((m) => m["type"] === "captionRect");
    expect(rects.map((m) => (m["rect"] as { x: number }).x)).toEqual([1200 - 92, 1000 - 92]);
    expect(rects[0]).toEqual({ type: "captionRect", button: "maximize", rect: { x: 1108, y: 0, width: 46, height: 40 } });
    await page.push({ type: "captionHover", button: "close", hover: true });
    expect(await page.page.locator(".tv-control-maximize.is-hover").count()).toBe(0);
    await page.push({ type: "captionHover", hover: true, pressed: true });
    expect(await page.page.locator(".tv-control-maximize.is-hover.is-pressed").count()).toBe(1);
  });
});

describe("an overflowing strip", () => {
  it("shows its arrows, keeps the active tab in view and scrolls by a tab", async () => {
    const ids = Array.from({ length: 14 }, (_, i) => `t${i + 1}`);
    const page = await pageWith({ tabs: ids, active: "t14", size: { width: 900, height: 600 } });
    const strip = page.page.locator(".tv-chrome .tv-strip");
    const state = () =>
      page.page.evaluate(() => {
        const list = document.querySelector<HTMLElement>(".tv-chrome .tv-tabs")!;
        const box = list.getBoundingClientRect();
        const last = list.lastElementChild!.getBoundingClientRect();
        return {
          scroll: list.scrollLeft,
          lastInView: last.right <= box.right + 1 && last.left >= box.left - 1,
          left: document.querySelector<HTMLButtonElement>(".tv-chrome .tv-arrow-left")!.disabled,
          right: document.querySelector<HTMLButtonElement>(".tv-chrome .tv-arrow-right")!.disabled,
        };
      });
    expect(await strip.getAttribute("class")).toContain("is-overflowing");
    const start = await state();
    expect(start).toMatchObject({ lastInView: true, left: false, right: true });
    await page.page.locator(".tv-chrome .tv-arrow-left").click();
    await expect.poll(async () => (await state()).scroll).toBeLessThan(start.scroll);
    // The arrows follow the scroll event, which a loaded machine delivers a little later.
    await expect.poll(async () => (await state()).right).toBe(false);
  });
});
