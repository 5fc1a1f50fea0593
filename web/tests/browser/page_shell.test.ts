// The page shell in the built page under the mock host: its start, the dispatcher, the key
// routing, the popup menus and the edit menu, and the page's language.
import { describe, expect, it } from "vitest";
import { hostMessage, openMessage, testPages, type MockPage } from "../harness";

/** The custom title bar: the page opens its edit menu on a right click then. */
const WINDOW_STATE = { type: "windowState", maximized: false, fullscreen: false, focused: true, titleBar: "custom" };

/** A long text, so that the view scrolls. */
const LONG_TEXT = Array.from({ length: 200 }, (_, i) => `Line ${i + 1} of the notes.`).join("\n");

const pages = testPages();

/** A page that heard the host, with documents open and the first of them shown. */
function pageWith(docs: Record<string, string> = {}, extra: unknown[] = []): Promise<MockPage> {
  const ids = Object.keys(docs);
  const opens = ids.map((id) => openMessage(id, docs[id]!));
  return pages.started({ messages: [...extra, ...opens, ...(ids[0] ? [{ type: "show", docId: ids[0] }] : [])] });
}

const messagesOf = (page: MockPage, type: string) => page.messages().filter((m) => m["type"] === type);

/** Records, for every key press from now on, whether the page took it. */
async function watchKeys(page: MockPage): Promise<void> {
  await page.page.evaluate(() => {
    const seen: [string, boolean][] = [];
    (window as unknown as { __keys: typeof seen }).__keys = seen;
    // After the page's own capture listener on the window: it sees what the page decided.
    window.addEventListener("keydown", (event) => seen.push([event.key, event.defaultPrevented]), true);
  });
}

const keysSeen = (page: MockPage) =>
  page.page.evaluate(() => (window as unknown as { __keys: [string, boolean][] }).__keys);

describe("the start", () => {
  it("connects, then says ready and sends the palette, and nothing else of its own", async () => {
    const mock = await pages.open({ connect: "hold" });
    await expect.poll(() => mock.records.map((r) => r.command)).toEqual(["editor_connect"]);
    await mock.settleConnect(true);
    await mock.waitForMessage("ready");
    await new Promise((done) => setTimeout(done, 200));
    expect(mock.records.map((r) => r.message?.["type"] ?? r.command)).toEqual(["editor_connect", "ready", "palette"]);
    expect(await mock.page.evaluate(() => document.getElementById("app")?.className)).toBe("tv-app");
  });

  it("marks the platform and keeps the English texts until the settings name another language", async () => {
    const page = await pageWith();
    const root = () =>
      page.page.evaluate(() => ({ platform: document.documentElement.dataset["platform"], lang: document.documentElement.lang }));
    expect(await root()).toEqual({ platform: "linux", lang: "en" });
    await page.push({ type: "settingsChanged", language: "de" });
    expect(await root()).toEqual({ platform: "linux", lang: "de" });
  });
});

describe("the dispatcher", () => {
  it("answers a request for a document it does not have, and every request exactly once", async () => {
    const page = await pageWith({ t1: "# Notes\nSecond line" });
    await page.push({ type: "request", reqId: "r1", op: "read", docId: "t9", args: {} });
    await page.push({ type: "request", reqId: "r2", op: "read", docId: "t1", args: {} });
    await page.push({ type: "request", reqId: "r3", op: "bogus", docId: "t1" });
    await page.waitForMessage("response", 3);
    await new Promise((done) => setTimeout(done, 200));
    expect(messagesOf(page, "response")).toEqual([
      { type: "response", reqId: "r1", error: 'No document with docId "t9"' },
      {
        type: "response",
        reqId: "r2",
        result: {
          text: "# Notes\nSecond line",
          selection: { anchor: { line: 1, column: 1 }, head: { line: 1, column: 1 } },
          dirty: false,
        },
      },
      { type: "response", reqId: "r3", error: 'Unknown op "bogus".' },
    ]);
  });

  it("hands the host's settings command to the settings dialog", async () => {
    const page = await pageWith();
    await page.push({ type: "command", action: "settings" });
    await page.push({ type: "command", action: "nonsense" });
    expect(await page.page.evaluate(() => (window as unknown as { tessaravine: { settings: { toggles: number } } }).tessaravine.settings.toggles)).toBe(1);
  });

  it("shows the opened document's text in an editable view of its mode, and drops it on close", async () => {
    const page = await pageWith({ t1: "# Notes", t2: "plain words" });
    await page.push({ type: "mode", docId: "t2", mode: "plain", fileType: "txt", tooLarge: false });
    const views = () =>
      page.page.evaluate(() =>
        [...document.querySelectorAll<HTMLElement>(".tv-view")].map((view) => ({
          docId: view.dataset["docId"],
          mode: view.dataset["mode"],
          active: view.classList.contains("is-active"),
          text: view.querySelector(".cm-content")?.textContent,
          editable: view.querySelector(".cm-content")?.getAttribute("contenteditable"),
        })),
      );
    expect(await views()).toEqual([
      { docId: "t1", mode: "markdown", active: true, text: "# Notes", editable: "true" },
      { docId: "t2", mode: "plain", active: false, text: "plain words", editable: "true" },
    ]);
    await page.push({ type: "show", docId: "t2" });
    await page.push({ type: "close", docId: "t1" });
    expect(await views()).toEqual([{ docId: "t2", mode: "plain", active: true, text: "plain words", editable: "true" }]);
    expect(await page.page.evaluate(() => document.getElementById("app")?.dataset["activeMode"])).toBe("plain");
  });
});

describe("key routing", () => {
  it("takes the ctrl forms until the host says it is a Mac, and the cmd forms after", async () => {
    const mock = await pages.open();
    await mock.waitForMessage("ready");
    await mock.push(openMessage("t1", "# Notes"));
    await mock.push({ type: "show", docId: "t1" });
    await watchKeys(mock);
    await mock.page.keyboard.press("Control+f");
    await mock.push(hostMessage({ platform: "macos" }));
    for (const key of ["Meta+f", "Control+f", "Meta+Digit3"]) await mock.page.keyboard.press(key);
    await mock.waitForMessage("shortcut");
    const taken = (await keysSeen(mock)).filter(([key]) => key !== "Control" && key !== "Meta");
    expect(taken).toEqual([
      ["f", true],
      ["f", true],
      ["f", false],
      ["3", true],
    ]);
    expect(messagesOf(mock, "shortcut")).toEqual([{ type: "shortcut", key: "cmd+3" }]);
  });

  it("flushes the active view before it hands a forward chord to the host", async () => {
    const page = await pageWith({ t1: "# Notes" });
    // The view's flush sends what it holds; here it says so through the host interface itself.
    await page.page.evaluate(() => {
      type Ipc = { invoke(command: string, args: unknown): Promise<unknown> };
      const ipc = (window as unknown as { __tvIpc: Ipc }).__tvIpc;
      const debug = (window as unknown as { tessaravine: { docs: Map<string, { flush(): void }> } }).tessaravine;
      debug.docs.get("t1")!.flush = () => void ipc.invoke("editor_message", { message: { type: "flushed" } });
    });
    await watchKeys(page);
    await page.page.keyboard.press("Control+s");
    await page.waitForMessage("shortcut");
    // The spell client asks for the heading on its own schedule, so only the two messages in question count.
    const inOrder = page.messages().filter((message) => message.type === "flushed" || message.type === "shortcut");
    expect(inOrder).toEqual([{ type: "flushed" }, { type: "shortcut", key: "ctrl+s" }]);
    expect(await keysSeen(page)).toEqual([
      ["Control", false],
      ["s", true],
    ]);
  });

  it("runs editor chords in the page and routes by the host's keymap once it arrives", async () => {
    const page = await pageWith({ t1: "# Notes" });
    await watchKeys(page);
    for (const key of ["Control+f", "Control+Shift+Digit1", "Control+q", "Control+Digit3"]) await page.page.keyboard.press(key);
    await page.waitForMessage("shortcut");
    await page.push({ type: "keymap", forward: ["ctrl+j"], editor: { find: null, bold: "ctrl+q" } });
    for (const key of ["Control+f", "Control+q", "Control+s", "Control+j"]) await page.page.keyboard.press(key);
    await page.waitForMessage("shortcut", 2);
    const taken = (await keysSeen(page)).filter(([key]) => key !== "Control" && key !== "Shift");
    expect(taken).toEqual([
      ["f", true],
      ["!", true],
      ["q", false],
      ["3", true],
      // The keymap: find has no chord now, bold has ctrl+q, and only ctrl+j goes to the host.
      ["f", false],
      ["q", true],
      ["s", false],
      ["j", true],
    ]);
    expect(messagesOf(page, "shortcut")).toEqual([
      { type: "shortcut", key: "ctrl+3" },
      { type: "shortcut", key: "ctrl+j" },
    ]);
  });
});

/** The open menus' boxes, the focused item's label and the menus' enabled labels. */
function menuState(page: MockPage) {
  return page.page.evaluate(() => {
    const box = (el: Element) => {
      const r = el.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    };
    const menus = [...document.querySelectorAll(".tv-menu")];
    return {
      menus: menus.map(box),
      names: menus.map((menu) => menu.getAttribute("aria-label")),
      focused: document.activeElement?.closest(".tv-menu") ? document.activeElement.querySelector(".tv-menu-label")?.textContent : null,
      window: { width: window.innerWidth, height: window.innerHeight },
    };
  });
}

/** The labels of the first menu's items and whether each is enabled. */
function menuItems(page: MockPage, index = 0) {
  return page.page.evaluate(
    (n) =>
      [...document.querySelectorAll(".tv-menu")[n]!.querySelectorAll<HTMLButtonElement>(".tv-menu-item")].map((b) => [
        b.querySelector(".tv-menu-label")!.textContent,
        !b.disabled,
        b.querySelector(".tv-menu-hint")?.textContent ?? "",
      ]),
    index,
  );
}

/** Puts a read-only state with `text` into the view of t1, its first `selected` characters selected. */
function makeReadOnly(page: MockPage, text: string, selected = 0) {
  return page.page.evaluate(
    ([doc, head]) => {
      type State = { readOnly: { of(value: boolean): unknown }; create(config: unknown): unknown };
      type Docs = Map<string, { view: { state: { constructor: State }; setState(state: unknown): void } }>;
      const view = (window as unknown as { tessaravine: { docs: Docs } }).tessaravine.docs.get("t1")!.view;
      const State = view.state.constructor;
      view.setState(State.create({ doc, selection: { anchor: 0, head }, extensions: [State.readOnly.of(true)] }));
    },
    [text, selected] as const,
  );
}

describe("popup menus", () => {
  it("stay 4 px inside the window at each corner, opening above and left of the pointer at the bottom right", async () => {
    // The host's own title bar, so that the document reaches the window's corners.
    const page = await pageWith({ t1: LONG_TEXT }, [hostMessage({ editorMenu: true })]);
    const { width, height } = (await menuState(page)).window;
    for (const [x, y] of [
      [1, 1],
      [width - 2, 1],
      [1, height - 2],
      [width - 2, height - 2],
    ] as const) {
      await page.page.mouse.click(x, y, { button: "right" });
      const state = await menuState(page);
      expect(state.menus).toHaveLength(1);
      const menu = state.menus[0]!;
      expect(menu.left).toBeGreaterThanOrEqual(4);
      expect(menu.top).toBeGreaterThanOrEqual(4);
      expect(menu.right).toBeLessThanOrEqual(width - 4);
      expect(menu.bottom).toBeLessThanOrEqual(height - 4);
      if (x > 1 && y > 1) {
        expect(menu.right).toBeLessThanOrEqual(x);
        expect(menu.bottom).toBeLessThanOrEqual(y);
      }
      await page.page.keyboard.press("Escape");
      expect((await menuState(page)).menus).toHaveLength(0);
    }
  });

  it("opens a submenu to the left at the right edge, and moves with the keys over enabled items only", async () => {
    const page = await pageWith({ t1: LONG_TEXT }, [WINDOW_STATE]);
    await makeReadOnly(page, LONG_TEXT);
    const { width } = (await menuState(page)).window;
    await page.page.mouse.click(width - 2, 40, { button: "right" });
    // A read-only view with nothing selected: Format, Insert, Select all and the agent history are
    // what is enabled.
    expect((await menuState(page)).focused).toBe("Format");
    const moves: (string | null | undefined)[] = [];
    for (const key of ["ArrowDown", "ArrowDown", "ArrowDown", "ArrowUp", "End", "Home", "ArrowUp"]) {
      await page.page.keyboard.press(key);
      moves.push((await menuState(page)).focused);
    }
    expect(moves).toEqual(["Insert", "Select all", "Agent history", "Select all", "Agent history", "Format", "Agent history"]);
    await page.page.keyboard.press("Home");
    await page.page.keyboard.press("ArrowRight");
    const open = await menuState(page);
    expect(open.names).toEqual(["Edit", "Format"]);
    expect(open.menus[1]!.right).toBeLessThanOrEqual(open.menus[0]!.left);
    // Every formatting item runs its formatting command.
    expect((await menuItems(page, 1)).every(([, enabled]) => enabled)).toBe(true);
    await page.page.keyboard.press("Escape");
    expect((await menuState(page)).names).toEqual(["Edit"]);
    expect((await menuState(page)).focused).toBe("Format");
    await page.page.keyboard.press("Tab");
    expect((await menuState(page)).menus).toHaveLength(0);
  });

  it("stays open when its view scrolls 39 px and closes at 40 px", async () => {
    const page = await pageWith({ t1: LONG_TEXT }, [WINDOW_STATE]);
    const scrollTo = (top: number) =>
      page.page.evaluate(async (value) => {
        document.querySelector(".tv-view.is-active .cm-scroller")!.scrollTop = value;
        await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      }, top);
    await page.page.mouse.click(200, 200, { button: "right" });
    await scrollTo(39);
    expect((await menuState(page)).menus).toHaveLength(1);
    await scrollTo(40);
    expect((await menuState(page)).menus).toHaveLength(0);
  });

  it("closes when a dialog comes, or on a press outside it", async () => {
    const page = await pageWith({ t1: LONG_TEXT }, [WINDOW_STATE]);
    await page.page.mouse.click(200, 200, { button: "right" });
    expect((await menuState(page)).menus).toHaveLength(1);
    await page.push({ type: "dialog", dialogId: "d1", kind: "message", title: "Note", text: "Saved." });
    expect((await menuState(page)).menus).toHaveLength(0);
    await page.page.mouse.click(200, 200, { button: "right" });
    await page.page.mouse.click(900, 500);
    expect((await menuState(page)).menus).toHaveLength(0);
  });

  it("does not open without the page's own title bar or the host's editor menu", async () => {
    const page = await pageWith({ t1: LONG_TEXT });
    await page.page.mouse.click(200, 200, { button: "right" });
    expect((await menuState(page)).menus).toHaveLength(0);
  });
});

describe("the edit menu", () => {
  it("offers copy and select all in a read-only view, with cut, paste, undo and redo disabled", async () => {
    const page = await pageWith({ t1: "Some words here" }, [WINDOW_STATE]);
    await makeReadOnly(page, "Some words here", 4);
    await page.page.mouse.click(200, 60, { button: "right" });
    expect(await menuItems(page)).toEqual([
      ["Undo", false, "Ctrl+Z"],
      ["Redo", false, "Ctrl+Y"],
      ["Cut", false, "Ctrl+X"],
      ["Copy", true, "Ctrl+C"],
      ["Paste", false, "Ctrl+V"],
      ["Paste as plain text", false, "Ctrl+Shift+V"],
      ["Copy as rich text", true, ""],
      ["Find selection", true, "Ctrl+F"],
      ["Format", true, ""],
      ["Insert", true, ""],
      ["Select all", true, "Ctrl+A"],
      ["Undo agent change", false, "Ctrl+Alt+Z"],
      ["Redo agent change", false, "Ctrl+Alt+Shift+Z"],
      ["Agent history", true, ""],
    ]);
  });

  it("offers cut and paste in a document's view, and undo once it was edited", async () => {
    const page = await pageWith({ t1: "Some words here" }, [WINDOW_STATE]);
    await page.page.evaluate(() => {
      type Docs = Map<string, { view: { dispatch(spec: unknown): void } }>;
      const docs = (window as unknown as { tessaravine: { docs: Docs } }).tessaravine.docs;
      docs.get("t1")!.view.dispatch({ selection: { anchor: 0, head: 4 } });
    });
    const enabled = async () => {
      await page.page.mouse.click(200, 60, { button: "right" });
      const items = (await menuItems(page)).slice(0, 6).map(([label, on]) => [label, on]);
      await page.page.keyboard.press("Escape");
      return items;
    };
    expect(await enabled()).toEqual([
      ["Undo", false],
      ["Redo", false],
      ["Cut", true],
      ["Copy", true],
      ["Paste", true],
      ["Paste as plain text", true],
    ]);
    await page.page.keyboard.type("Many");
    expect((await enabled()).slice(0, 2)).toEqual([
      ["Undo", true],
      ["Redo", false],
    ]);
  });

  it("speaks German once the settings say so", async () => {
    const page = await pageWith({ t1: "Wörter" }, [WINDOW_STATE, { type: "settingsChanged", language: "de" }]);
    await page.page.mouse.click(200, 60, { button: "right" });
    const labels = (await menuItems(page)).map(([label, , hint]) => [label, hint]);
    expect(labels.slice(0, 2)).toEqual([
      ["Rückgängig", "Strg+Z"],
      ["Wiederholen", "Strg+Y"],
    ]);
    expect((await menuState(page)).names).toEqual(["Bearbeiten"]);
  });

  describe("Insert", () => {
    /** An editable Markdown view beside the read-only ones, made with the page's own editor. */
    async function editableView(page: MockPage, doc: string, cursor: number): Promise<void> {
      await page.page.evaluate(
        ([text, head]) => {
          type Docs = Map<string, { host: HTMLElement; hide(): void; view: { constructor: new (config: unknown) => unknown } }>;
          const docs = (window as unknown as { tessaravine: { docs: Docs } }).tessaravine.docs;
          const shown = docs.get("t1")!;
          shown.hide();
          const host = document.createElement("div");
          host.className = "tv-view is-active";
          host.dataset["mode"] = "markdown";
          shown.host.after(host);
          const EditorView = shown.view.constructor;
          const view = new EditorView({ doc: text, parent: host }) as {
            dispatch(spec: unknown): void;
            focus(): void;
            state: { doc: { toString(): string }; selection: { main: { head: number } } };
          };
          view.dispatch({ selection: { anchor: head } });
          (window as unknown as { __edited: typeof view }).__edited = view;
        },
        [doc, cursor] as const,
      );
    }

    const edited = (page: MockPage) =>
      page.page.evaluate(() => {
        const view = (window as unknown as { __edited: { state: { doc: { toString(): string }; selection: { main: { head: number } } } } }).__edited;
        return { text: view.state.doc.toString(), cursor: view.state.selection.main.head };
      });

    const TABLE = "|  |  |\n| --- | --- |\n|  |  |";
    it.each([
      ["a table on a blank first line, with no line break before it", "", 0, "Table", `${TABLE}\n`, 2],
      ["a table after a line of text, two line breaks first", "Intro", 3, "Table", `Intro\n\n${TABLE}\n`, 9],
      ["a rule on a blank line under text", "Intro\n", 6, "Horizontal rule", "Intro\n\n---\n", 10],
      ["a rule on a blank line under a blank line", "Intro\n\n", 7, "Horizontal rule", "Intro\n\n---\n", 10],
      ["a code block in place of a line of spaces", "   ", 1, "Code block", "```\n\n```\n", 4],
    ])("%s", async (_what, doc, cursor, item, text, after) => {
      const page = await pageWith({ t1: "# Notes" }, [WINDOW_STATE]);
      await editableView(page, doc, cursor);
      await page.page.mouse.click(300, 60, { button: "right" });
      await page.page.locator(".tv-menu-item[data-submenu='Insert']").click();
      await page.page.locator(".tv-submenu .tv-menu-item", { hasText: item }).click();
      expect(await edited(page)).toEqual({ text, cursor: after });
      expect((await menuState(page)).menus).toHaveLength(0);
    });

    it("is reached with the keys: into the submenu, over its link item, and back out", async () => {
      const page = await pageWith({ t1: "# Notes" }, [WINDOW_STATE]);
      await editableView(page, "", 0);
      await page.page.mouse.click(300, 60, { button: "right" });
      // An editable view with nothing to undo: Paste comes first.
      expect((await menuState(page)).focused).toBe("Paste");
      while ((await menuState(page)).focused !== "Insert") await page.page.keyboard.press("ArrowDown");
      await page.page.keyboard.press("ArrowRight");
      expect((await menuState(page)).focused).toBe("Table");
      await page.page.keyboard.press("ArrowDown");
      expect((await menuState(page)).focused).toBe("Link…");
      await page.page.keyboard.press("ArrowDown");
      expect((await menuState(page)).focused).toBe("Horizontal rule");
      await page.page.keyboard.press("ArrowDown");
      await page.page.keyboard.press("ArrowDown");
      expect((await menuState(page)).focused).toBe("Table");
      await page.page.keyboard.press("ArrowLeft");
      expect(await menuState(page)).toMatchObject({ names: ["Edit"], focused: "Insert" });
      await page.page.keyboard.press("ArrowRight");
      await page.page.keyboard.press("ArrowUp");
      await page.page.keyboard.press("Enter");
      expect(await edited(page)).toEqual({ text: "```\n\n```\n", cursor: 4 });
    });
  });
});
