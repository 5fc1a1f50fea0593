// The document view in the built page under the mock host: making, showing and updating views,
// view modes, the too-large notice, the recovery bar, typing and saving, and the look: the
// palette the page reports, themes, accent colours and flash marks.
import { describe, expect, it } from "vitest";
import { openMessage, testPages, type MockHostOptions, type MockPage } from "../harness";

const LONG_TEXT = Array.from({ length: 300 }, (_, i) => `Line ${i + 1} of the notes, long enough to read.`).join("\n");

/** An `open` message of the file at `path` (null: untitled) without the mode fields, which the
 * page then works out from the path, unless `extra` gives them. */
function openFile(docId: string, text: string, path: string | null, extra: Record<string, unknown> = {}) {
  const dir = path === null ? null : "/home/user";
  return openMessage(docId, text, { path, dir, mode: undefined, fileType: undefined, tooLarge: undefined, ...extra });
}

const pages = testPages();

const startedPage = (options: MockHostOptions = {}) => pages.started({ options });

/** What the page shows of each view. */
function views(page: MockPage) {
  return page.page.evaluate(() =>
    [...document.querySelectorAll<HTMLElement>(".tv-view")].map((view) => ({
      docId: view.dataset["docId"],
      mode: view.dataset["mode"],
      active: view.classList.contains("is-active"),
      inert: view.inert,
      codeFont: view.classList.contains("font-code"),
      text: [...view.querySelectorAll(".cm-line")].map((line) => line.textContent).join("\n"),
      editable: view.querySelector(".cm-content")?.getAttribute("contenteditable"),
      label: view.querySelector(".cm-content")?.getAttribute("aria-label"),
    })),
  );
}

type DebugView = {
  view: {
    state: { doc: { toString(): string; lineAt(pos: number): { number: number } }; selection: { ranges: { anchor: number; head: number }[] } };
    scrollDOM: HTMLElement;
    lineBlockAtHeight(height: number): { from: number };
    dispatch(spec: unknown): void;
  };
  mode: { mode: string; fileType: string | null; tooLarge: boolean };
  spellMode: string;
  language: unknown;
  app: Record<string, unknown>;
} & Record<"modeSlot" | "spellSlot" | "noticeSlot" | "gutterSlot" | "countSlot", { get(state: unknown): unknown }>;

/** Runs `body` with the view of `docId` in the page (as source: it runs in the page). */
function withView<T, A = undefined>(page: MockPage, docId: string, body: (view: DebugView, arg: A) => T, arg?: A): Promise<T> {
  const view = `window.tessaravine.docs.get(${JSON.stringify(docId)})`;
  return page.page.evaluate(`(${body.toString()})(${view}, ${JSON.stringify(arg ?? null)})`) as Promise<T>;
}

const messagesOf = (page: MockPage, type: string) => page.messages().filter((m) => m["type"] === type);

describe("views of documents", () => {
  it("makes one hidden view per open and shows and focuses it on show; a second open updates it in place", async () => {
    const page = await startedPage();
    await page.push(openFile("t1", "Notes\nfirst text", "/home/user/notes.md"));
    expect(await views(page)).toEqual([
      { docId: "t1", mode: "markdown", active: false, inert: true, codeFont: false, text: "Notes\nfirst text", editable: "true", label: "notes.md" },
    ]);
    await page.push({ type: "show", docId: "t1" });
    expect((await views(page))[0]).toMatchObject({ active: true, inert: false });
    expect(await page.page.evaluate(() => document.activeElement?.classList.contains("cm-content"))).toBe(true);

    await page.page.evaluate(() => document.querySelector(".tv-view")!.setAttribute("data-marked", "yes"));
    await page.push(openFile("t1", "renamed and read again", "/home/user/data.json", { mode: "plain", fileType: "json", version: 2 }));
    expect(await views(page)).toEqual([
      { docId: "t1", mode: "plain", active: true, inert: false, codeFont: true, text: "renamed and read again", editable: "true", label: "data.json" },
    ]);
    expect(await page.page.evaluate(() => document.querySelector(".tv-view")!.getAttribute("data-marked"))).toBe("yes");
  });

  it("takes typing: reports dirty, saves the text 300 ms after typing stops, and is clean once written", async () => {
    const page = await startedPage();
    await page.push(openFile("t1", "Hello", "/home/user/hello.md"));
    await page.push({ type: "show", docId: "t1" });
    await page.page.keyboard.press("End");
    await page.page.keyboard.type(" world");
    const changed = await page.waitForMessage("changed");
    expect(changed).toEqual({ type: "changed", docId: "t1", text: "Hello world", seq: 1, version: 1 });
    expect(messagesOf(page, "dirty")).toEqual([{ type: "dirty", docId: "t1", dirty: true }]);
    await page.push({ type: "written", docId: "t1", seq: 1 });
    await page.waitForMessage("dirty", 2);
    expect(messagesOf(page, "dirty")[1]).toEqual({ type: "dirty", docId: "t1", dirty: false });
  });

  it("starts an untitled document dirty when it opened with text, clean when empty", async () => {
    const page = await startedPage();
    await page.push(openFile("t1", "kept words", null));
    await page.push(openFile("t2", "", null));
    await page.waitForMessage("dirty");
    await new Promise((done) => setTimeout(done, 100));
    expect(messagesOf(page, "dirty")).toEqual([{ type: "dirty", docId: "t1", dirty: true }]);
    expect((await views(page)).map((view) => view.label)).toEqual(["Untitled", "Untitled"]);
  });

  it("takes an outside text, and keeps its own edits where both changed the same place", async () => {
    const page = await startedPage();
    await page.push(openFile("t1", "on disk", "/home/user/a.md"));
    await page.push({ type: "external", docId: "t1", text: "changed on disk", version: 2, ackSeq: null });
    expect(await withView(page, "t1", (v) => v.view.state.doc.toString())).toBe("changed on disk");
    await withView(page, "t1", (v) => v.view.dispatch({ changes: { from: 0, insert: "my " } }));
    await page.push({ type: "external", docId: "t1", text: "changed again", version: 3, ackSeq: null });
    expect(await withView(page, "t1", (v) => v.view.state.doc.toString())).toBe("my changed on disk");
    expect(await page.page.locator(".tv-view[data-doc-id='t1'] .tv-agentbar-text").textContent()).toBe(
      "1 change from disk was not applied, because you edited the same place.",
    );
  });
});

describe("view modes", () => {
  async function scrolledView(page: MockPage, mode: string, fileType: string) {
    await page.push(openFile("t1", LONG_TEXT, `/home/user/notes.${fileType}`, { mode, fileType }));
    await page.push({ type: "show", docId: "t1" });
    await withView(page, "t1", (v) => {
      v.view.dispatch({ selection: { anchor: 2000, head: 2040 } });
      v.view.scrollDOM.scrollTop = 1200;
    });
    await page.page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  }

  const position = (page: MockPage) =>
    withView(page, "t1", (v) => ({
      scrollTop: v.view.scrollDOM.scrollTop,
      topLine: v.view.state.doc.lineAt(v.view.lineBlockAtHeight(v.view.scrollDOM.scrollTop).from).number,
      selection: v.view.state.selection.ranges.map((r) => [r.anchor, r.head]),
      mode: v.mode,
    }));

  it("changes nothing, not even the scroll, for a mode message that repeats the mode", async () => {
    const page = await startedPage();
    await scrolledView(page, "markdown", "md");
    const before = await position(page);
    // A reconfigure would put new extension values into the view's compartments.
    await withView(page, "t1", (v) => {
      const slots = [v.modeSlot, v.spellSlot, v.noticeSlot, v.gutterSlot, v.countSlot];
      (window as unknown as { __slots: unknown[] }).__slots = slots.map((slot) => slot.get(v.view.state));
    });
    await page.push({ type: "mode", docId: "t1", mode: "markdown", fileType: "md", tooLarge: false });
    expect(await position(page)).toEqual(before);
    const kept = await withView(page, "t1", (v) => {
      const slots = [v.modeSlot, v.spellSlot, v.noticeSlot, v.gutterSlot, v.countSlot];
      const before = (window as unknown as { __slots: unknown[] }).__slots;
      return slots.every((slot, i) => slot.get(v.view.state) === before[i]);
    });
    expect(kept).toBe(true);
  });

  it("keeps the caret, the selection and the top line from markdown to plain", async () => {
    const page = await startedPage();
    await scrolledView(page, "markdown", "md");
    const before = await position(page);
    await page.push({ type: "mode", docId: "t1", mode: "plain", fileType: "md", tooLarge: false });
    await page.page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    const after = await position(page);
    expect(after.mode).toEqual({ mode: "plain", fileType: "md", tooLarge: false });
    expect(after.selection).toEqual(before.selection);
    expect(after.topLine).toBe(before.topLine);
    expect(await page.page.evaluate(() => document.getElementById("app")!.dataset["activeMode"])).toBe("plain");
  });

  it("checks the words of a .txt file and leaves a .json file unchecked, coloured as JSON", async () => {
    const page = await startedPage();
    await page.push(openFile("t1", "some words", "/home/user/a.txt", { mode: "plain", fileType: "txt" }));
    await page.push(openFile("t2", '{"name": "value", "n": 12}', "/home/user/b.json", { mode: "plain", fileType: "json" }));
    await page.push({ type: "show", docId: "t2" });
    expect(await withView(page, "t1", (v) => v.spellMode)).toBe("words");
    expect(await withView(page, "t2", (v) => v.spellMode)).toBe("off");
    await expect.poll(() => withView(page, "t2", (v) => v.language !== null)).toBe(true);
    const colours = await page.page.evaluate(() => {
      const spans = [...document.querySelectorAll(".tv-view.is-active .cm-line span")];
      const colourOf = (text: string) => getComputedStyle(spans.find((span) => span.textContent === text)!).color;
      const probe = document.createElement("span");
      document.body.append(probe);
      const variable = (name: string) => {
        probe.style.color = `var(${name})`;
        return getComputedStyle(probe).color;
      };
      return {
        property: [colourOf('"name"'), variable("--code-property")],
        string: [colourOf('"value"'), variable("--code-string")],
        number: [colourOf("12"), variable("--code-number")],
      };
    });
    for (const [shown, expected] of Object.values(colours)) expect(shown).toBe(expected);
  });

  it.each([
    [350_001, "plain", true],
    [350_000, "table", false],
  ])("opens a CSV text of %i characters as %s, with the notice: %s", async (length, mode, notice) => {
    const page = await startedPage();
    const row = "a,b,c\n";
    const text = row.repeat(Math.floor(length / row.length)) + "x".repeat(length % row.length);
    await page.push(openFile("t1", text, "/home/user/big.csv"));
    await page.push({ type: "show", docId: "t1" });
    expect(await withView(page, "t1", (v) => v.mode)).toEqual({ mode, fileType: "csv", tooLarge: notice });
    const shown = await page.page.evaluate(() => {
      const element = document.querySelector(".tv-view .tv-notice");
      return element ? { text: element.textContent, role: element.getAttribute("role") } : null;
    });
    expect(shown).toEqual(
      notice ? { text: "This file is too large for the table view. It shows as plain text.", role: "status" } : null,
    );
  });
});

describe("the recovery bar", () => {
  it.each([
    ["changedOnDisk", "The file changed just before you closed the app, so your last edits were not saved."],
    ["writeFailed", "The file could not be saved when you closed the app, so your last edits are not in it."],
    ["fileDeleted", "The file was missing when you closed the app, so your last edits were not saved."],
    [null, "Your last edits to the file were not saved when you closed the app."],
    ["somethingElse", "Your last edits to the file were not saved when you closed the app."],
  ])("for cause %s says %j, and its buttons run their actions", async (cause, text) => {
    const page = await startedPage();
    await page.push(openFile("t1", "disk text", "/home/user/a.md", { recovery: { text: "kept text", cause } }));
    await page.push({ type: "show", docId: "t1" });
    const bar = () =>
      page.page.evaluate(() => {
        const element = document.querySelector(".tv-view .tv-recoverybar");
        if (!element) return null;
        return {
          role: element.getAttribute("role"),
          label: element.getAttribute("aria-label"),
          text: element.querySelector(".tv-agentbar-text")?.textContent,
          buttons: [...element.querySelectorAll(".tv-agentbar-button")].map((b) => [b.getAttribute("data-fk"), b.textContent]),
        };
      });
    expect(await bar()).toEqual({
      role: "group",
      label: text,
      text,
      buttons: [
        ["recovery:showDifference", "Show the difference"],
        ["recovery:openSeparately", "Open in a new tab"],
        ["recovery:discard", "Discard"],
      ],
    });
    await withView(page, "t1", (v) => {
      const actions: string[] = [];
      (window as unknown as { __actions: string[] }).__actions = actions;
      v.app["recoveryAction"] = (_view: unknown, action: string) => actions.push(action);
    });
    for (const action of ["showDifference", "openSeparately", "discard"]) {
      await page.page.locator(`[data-fk="recovery:${action}"]`).click();
    }
    expect(await page.page.evaluate(() => (window as unknown as { __actions: string[] }).__actions)).toEqual([
      "showDifference",
      "openSeparately",
      "discard",
    ]);
    await page.push({ type: "recoveryDone", docId: "t1" });
    expect(await bar()).toBeNull();
  });
});

/** The palette's colours as the tables of the look give them. */
const CHROME = {
  blatt: { light: "#ffffff #f0f0f1 #f7f7f8 #222222 #5c5c5c #e6e6e8 #458e4d", dark: "#1e1e1e #161616 #1a1a1a #dcddde #a8a8a8 #333335 #4a9351" },
  papier: { light: "#faf6ee #efe8da #f5efe4 #2d2822 #6b6257 #e7dfd0 #a35f22", dark: "#23201b #1b1915 #1f1c18 #e4dccd #aca291 #39332b #d49a5c" },
  moos: { light: "#f7f9f8 #e8edeb #f0f3f1 #1e2423 #56605e #dbe2df #2e8259", dark: "#1b1f1e #151918 #181c1b #d7dedb #9ba6a2 #2f3634 #5bbf8c" },
  tinte: { light: "#f6f8fc #e6ebf4 #eef1f8 #141a26 #445069 #d6deeb #2550c0", dark: "#151922 #0f121a #12161e #e6ebf5 #a7b1c5 #29303e #6f9bff" },
};
const ACCENTS = [
  ["violet", "#7340d8", "#b49cff"],
  ["blue", "#1f5fc4", "#7cadff"],
  ["teal", "#0a6e71", "#4ec9c3"],
  ["green", "#287233", "#78c97f"],
  ["amber", "#8a5a00", "#eab54a"],
  ["orange", "#ad4a0d", "#f99a5c"],
  ["red", "#c42d2d", "#ff7d77"],
  ["pink", "#b82d6f", "#f38bbf"],
  ["gray", "#5d6470", "#a5abb3"],
] as const;

/** The palette message the tables give. */
function expectedPalette() {
  const keys = ["surface", "strip", "stripHover", "text", "textMuted", "border", "accent"];
  const colours = (values: string) => Object.fromEntries(values.split(" ").map((value, i) => [keys[i], value]));
  const label = (name: string) => name[0]!.toUpperCase() + name.slice(1);
  return {
    type: "palette",
    themes: Object.entries(CHROME).map(([name, modes]) => ({ name, label: label(name), light: colours(modes.light), dark: colours(modes.dark) })),
    colors: ACCENTS.map(([name, light, dark]) => ({ name, label: label(name), light, dark })),
  };
}

describe("the look", () => {
  it("sends the palette of the stylesheet right after ready", async () => {
    const page = await startedPage();
    const palette = await page.waitForMessage("palette");
    const types = page.messages().map((m) => m["type"]);
    expect(types.indexOf("palette")).toBe(types.indexOf("ready") + 1);
    expect(palette).toEqual(expectedPalette());
  });

  const rootLook = (page: MockPage) =>
    page.page.evaluate(() => {
      const root = document.documentElement;
      const style = getComputedStyle(root);
      return {
        theme: root.dataset["theme"],
        name: root.dataset["themeName"],
        bg: style.getPropertyValue("--bg").trim(),
      };
    });

  it.each([
    [{ mode: "dark", name: "moos" }, { theme: "dark", name: "moos", bg: "#1b1f1e" }],
    [{ mode: "dark", name: "nonsense" }, { theme: "dark", name: "blatt", bg: "#1e1e1e" }],
    [{ mode: "light", name: "tinte" }, { theme: "light", name: "tinte", bg: "#f6f8fc" }],
  ])("shows theme %o as %o", async (message, look) => {
    const page = await startedPage();
    await page.push({ type: "theme", ...message });
    expect(await rootLook(page)).toEqual(look);
  });

  it("keeps the theme's name when a theme message names none", async () => {
    const page = await startedPage();
    await page.push({ type: "theme", mode: "light", name: "papier" });
    await page.push({ type: "theme", mode: "dark" });
    expect(await rootLook(page)).toEqual({ theme: "dark", name: "papier", bg: "#23201b" });
  });

  it("gives links the chosen accent and leaves bold with an unknown one at the theme's colour", async () => {
    const page = await startedPage();
    await page.push({ type: "theme", mode: "light", name: "blatt" });
    const colours = () =>
      page.page.evaluate(() => {
        const style = getComputedStyle(document.documentElement);
        return ["--link", "--bold", "--flash"].map((name) => style.getPropertyValue(name).trim());
      });
    const themeColours = await colours();
    await page.push({ type: "settings", colors: { links: "violet", bold: "purple", flash: "teal" } });
    expect(await colours()).toEqual(["#7340d8", themeColours[1], "#00b4aa38"]);
    await page.push({ type: "settings", colors: { links: null } });
    expect(await colours()).toEqual(themeColours);
  });

  /** Flashes an insertion in view t1 and gives the number of flash marks then and after `ms`. */
  async function flashMarksOver(page: MockPage, ms: number): Promise<[number, number]> {
    await withView(page, "t1", (v) => {
      const flashes = v.app["flashes"] as { flash(changes: unknown, doc: unknown): { id: number; effects: unknown[] }; end(view: unknown, id: number): void };
      const view = v.view as unknown as { state: { update(spec: unknown): { changes: unknown; newDoc: unknown } }; dispatch(spec: unknown): void };
      const change = { from: 0, insert: "new " };
      const trial = view.state.update({ changes: change });
      const flash = flashes.flash(trial.changes, trial.newDoc);
      view.dispatch({ changes: change, effects: flash.effects });
      flashes.end(view, flash.id);
    });
    const count = () => page.page.evaluate(() => document.querySelectorAll(".tv-view .cm-flash").length);
    const first = await count();
    await page.page.clock.runFor(ms);
    return [first, await count()];
  }

  it("keeps the flash length for flashSeconds 4, and flashes nothing for 0", async () => {
    const page = await startedPage({ clock: true });
    await page.push(openFile("t1", "text", "/home/user/a.md"));
    await page.push({ type: "show", docId: "t1" });
    const duration = () => page.page.evaluate(() => document.documentElement.style.getPropertyValue("--tv-flash-duration"));
    expect(await duration()).toBe("5s");
    await page.push({ type: "settings", flashSeconds: 2 });
    await page.push({ type: "settings", flashSeconds: 4 });
    expect(await duration()).toBe("2s");
    expect(await flashMarksOver(page, 2_099)).toEqual([1, 1]);
    await page.page.clock.runFor(1);
    expect(await page.page.evaluate(() => document.querySelectorAll(".cm-flash").length)).toBe(0);
    await page.push({ type: "settings", flashSeconds: 0 });
    expect(await duration()).toBe("0s");
    expect(await flashMarksOver(page, 10)).toEqual([0, 0]);
  });
});
