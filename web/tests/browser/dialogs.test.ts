// The in-page dialogs in the built page under the mock host: the host's questions one at a
// time with their answers, the button order per platform, the keys while a dialog shows, the
// close check and the recovery questions.
import { describe, expect, it } from "vitest";
import { hostMessage, openMessage, tabState, testPages, type MockHostOptions, type MockPage } from "../harness";

/** The page's debug global, as far as these tests read it. */
type Debug = {
  docs: Map<string, { text: string; view: { dispatch(spec: unknown): void } }>;
  active: string | null;
};
const debugOf = () => (window as unknown as { tessaravine: Debug }).tessaravine;

const unsavedClose = (dialogId: unknown, name = "a.md") => ({ type: "dialog", dialogId, kind: "unsavedClose", name });

const pages = testPages();

async function startedPage(host: Record<string, unknown> | null = hostMessage(), options: MockHostOptions = {}): Promise<MockPage> {
  const page = await pages.open(options);
  await page.waitForMessage("ready");
  if (host) await page.push(host);
  return page;
}

/** The dialog that shows: its title, text, buttons left to right and the focused one. */
function shown(page: MockPage) {
  return page.page.evaluate(() => {
    const backdrop = document.querySelector<HTMLElement>(".tv-dialog-backdrop");
    const dialog = backdrop?.querySelector<HTMLElement>(".tv-dialog");
    if (!backdrop || backdrop.hidden || !dialog) return null;
    const focused = document.activeElement as HTMLElement | null;
    return {
      title: dialog.querySelector(".tv-dialog-title")?.textContent,
      text: dialog.querySelector(".tv-dialog-text")?.textContent,
      role: dialog.getAttribute("role"),
      level: [...dialog.classList].find((name) => name.startsWith("tv-dialog-") && name !== "tv-dialog"),
      buttons: [...dialog.querySelectorAll<HTMLElement>(".tv-dialog-button")].map((b) => b.textContent),
      focused: focused?.matches(".tv-dialog-button") ? focused.textContent : null,
    };
  });
}

const results = (page: MockPage) => page.messages().filter((m) => m["type"] === "dialogResult");
const shellCalls = (page: MockPage, method: string) =>
  page.messages().filter((m) => m["type"] === "shellCall" && m["method"] === method);

/** Clicks the shown dialog's button of `choice`. */
async function press(page: MockPage, choice: string): Promise<void> {
  await page.page.locator(`.tv-dialog-button[data-choice="${choice}"]`).click();
}

describe("host dialogs", () => {
  it("show one at a time, each answer carrying its own id", async () => {
    const page = await startedPage();
    await page.push(unsavedClose("d1", "a.md"));
    await page.push(unsavedClose("d2", "b.md"));
    expect((await shown(page))?.text).toBe("Do you want to save a.md?");
    await press(page, "discard");
    await page.waitForMessage("dialogResult");
    expect((await shown(page))?.text).toBe("Do you want to save b.md?");
    await press(page, "save");
    await page.waitForMessage("dialogResult", 2);
    expect(results(page)).toEqual([
      { type: "dialogResult", dialogId: "d1", choice: "discard" },
      { type: "dialogResult", dialogId: "d2", choice: "save" },
    ]);
    expect(await shown(page)).toBeNull();
  });

  it.each([
    ["linux", ["Cancel", "Don't save", "Save"]],
    ["windows", ["Save", "Don't save", "Cancel"]],
    [null, ["Save", "Don't save", "Cancel"]],
  ])("on %s show the buttons in the platform's order, the primary one focused", async (platform, buttons) => {
    const page = await startedPage(platform === null ? null : hostMessage({ platform }));
    await page.push(unsavedClose("d1"));
    expect(await shown(page)).toEqual({
      title: "Save changes?",
      text: "Do you want to save a.md?",
      role: "alertdialog",
      level: "tv-dialog-question",
      buttons,
      focused: "Save",
    });
  });

  it("answer one the page cannot show cancel at once, and one without a usable id not at all", async () => {
    const page = await startedPage();
    await page.push({ type: "dialog", dialogId: 7, kind: "unsavedClose", name: "  " });
    await page.push({ type: "dialog", dialogId: { id: 1 }, kind: "unsavedClose", name: "a.md" });
    await page.push({ type: "dialog", dialogId: "d9", kind: "message", text: "Shown" });
    await page.waitForMessage("dialogResult");
    expect(results(page)).toEqual([{ type: "dialogResult", dialogId: 7, choice: "cancel" }]);
    expect(await shown(page)).toMatchObject({ title: "Tessaravine", text: "Shown", role: "alertdialog", buttons: ["OK"] });
    const warnings = page.console.filter((line) => line.text.includes("a dialog that the page cannot show"));
    expect(warnings).toHaveLength(2);
    await page.page.keyboard.press("Escape");
    await page.waitForMessage("dialogResult", 2);
    expect(results(page)[1]).toEqual({ type: "dialogResult", dialogId: "d9", choice: "ok" });
  });

  it("keep the keys: Escape cancels, Tab and the arrows wrap, typing reaches no document", async () => {
    const page = await startedPage();
    await page.push(openMessage("t1", "text"));
    await page.push({ type: "show", docId: "t1" });
    await page.push(unsavedClose("d1"));
    const focused = () => page.page.evaluate(() => document.activeElement?.textContent ?? null);
    expect(await focused()).toBe("Save");
    const steps: [string, string][] = [
      ["Tab", "Cancel"],
      ["Tab", "Don't save"],
      ["Shift+Tab", "Cancel"],
      ["Shift+Tab", "Save"],
      ["ArrowRight", "Cancel"],
      ["ArrowLeft", "Save"],
      ["ArrowLeft", "Don't save"],
    ];
    for (const [key, expected] of steps) {
      await page.page.keyboard.press(key);
      expect(await focused(), key).toBe(expected);
    }
    await page.page.keyboard.type("xyz");
    await page.page.keyboard.press("Control+s");
    expect(await page.page.evaluate(`(${debugOf})().docs.get("t1").text`)).toBe("text");
    expect(page.messages().filter((m) => m["type"] === "shortcut")).toEqual([]);
    await page.page.keyboard.press("Escape");
    await page.waitForMessage("dialogResult");
    expect(results(page)).toEqual([{ type: "dialogResult", dialogId: "d1", choice: "cancel" }]);
    expect(await page.page.evaluate(() => [...document.body.children].filter((e) => (e as HTMLElement).inert).length)).toBe(0);
  });
});

describe("the close check", () => {
  it("keeps the tab open and shows it on Escape, and a second close adds to its conflict count", async () => {
    const page = await startedPage(hostMessage(), { shell: { closeTab: { result: { ok: true } } } });
    await page.push(openMessage("t1", "one\n"));
    await page.push(openMessage("t2", "two\n"));
    await page.push({ type: "show", docId: "t1" });
    // A change of the user's own and one from disk in the same line: a conflict.
    await page.push(tabState("t1", ["t1", "t2"]));
    await page.page.evaluate(`(${debugOf})().docs.get("t1").view.dispatch({ changes: { from: 0, to: 3, insert: "ONE" } })`);
    await page.push(tabState("t2", ["t1", "t2"]));
    await page.push({ type: "show", docId: "t2" });
    await page.push({ type: "external", docId: "t1", text: "uno\n", version: 2, ackSeq: null, reason: "close" });
    const dialog = await shown(page);
    expect(dialog).toMatchObject({ title: "t1.md changed on disk", buttons: ["Close anyway", "Keep open"], focused: "Keep open" });
    const conflict = () => page.page.evaluate(() => document.querySelector(".tv-closecheck-conflict")?.textContent ?? null);
    expect(await conflict()).toBe("1 change from disk was not applied, because you edited the same place.");
    expect(await page.page.evaluate(() => document.querySelector(".tv-closecheck .tv-dialog-diff-entry")?.getAttribute("aria-label"))).toMatch(
      /^The changes at /,
    );

    await page.push({ type: "external", docId: "t1", text: "eins\n", version: 3, ackSeq: null, reason: "close" });
    expect(await conflict()).toBe("2 changes from disk were not applied, because you edited the same places.");
    expect(await page.page.evaluate(() => document.querySelectorAll(".tv-dialog").length)).toBe(1);

    await page.page.keyboard.press("Escape");
    expect(await shown(page)).toBeNull();
    expect(await page.page.evaluate(`(${debugOf})().active`)).toBe("t1");
    expect(shellCalls(page, "closeTab")).toEqual([]);
  });

  it("closes the tab when told to close anyway", async () => {
    const page = await startedPage(hostMessage(), { shell: { closeTab: { result: { ok: true } } } });
    await page.push(openMessage("t1", "one\n"));
    await page.push({ type: "show", docId: "t1" });
    await page.push({ type: "external", docId: "t1", text: "uno\n", version: 2, ackSeq: null, reason: "close" });
    expect(await page.page.evaluate(() => document.querySelector(".tv-closecheck-conflict"))).toBeNull();
    await press(page, "close");
    await page.waitForMessage("shellCall");
    expect(shellCalls(page, "closeTab").map((m) => m["params"])).toEqual([{ tabId: "t1" }]);
  });
});

describe("the recovery questions", () => {
  async function recoveringPage(): Promise<MockPage> {
    const page = await startedPage(hostMessage(), { shell: { recoveryAction: { result: { ok: true } } } });
    await page.push(openMessage("t1", "disk text\n", { recovery: { text: "kept text\n", cause: "writeFailed" } }));
    await page.push({ type: "show", docId: "t1" });
    return page;
  }

  it("open the kept edits in a new tab with recoveryAction", async () => {
    const page = await recoveringPage();
    await page.page.locator('[data-fk="recovery:openSeparately"]').click();
    await page.waitForMessage("shellCall");
    expect(shellCalls(page, "recoveryAction").map((m) => m["params"])).toEqual([{ tabId: "t1", action: "openSeparately" }]);
  });

  it("show the difference, and a discard asked from it comes before a question already waiting", async () => {
    const page = await recoveringPage();
    await page.page.locator('[data-fk="recovery:showDifference"]').click();
    expect(await shown(page)).toMatchObject({
      title: "Unsaved edits to t1.md",
      text: "The file could not be saved when you closed the app, so your last edits are not in it.",
      role: "dialog",
      buttons: ["Discard", "Open in a new tab", "Close"],
      focused: "Close",
    });
    expect(
      await page.page.evaluate(() => [...document.querySelectorAll(".tv-dialog-diff-lines > div")].map((line) => line.textContent)),
    ).toEqual(["- disk text", "+ kept text"]);
    await page.push(unsavedClose("d1"));
    await press(page, "discard");
    expect(await shown(page)).toMatchObject({ title: "Discard your unsaved edits to t1.md?", buttons: ["Discard", "Cancel"] });
    await press(page, "discard");
    await page.waitForMessage("shellCall");
    expect(shellCalls(page, "recoveryAction").map((m) => m["params"])).toEqual([{ tabId: "t1", action: "discard" }]);
    expect((await shown(page))?.title).toBe("Save changes?");
  });

  it("are withdrawn when the recovery ends", async () => {
    const page = await recoveringPage();
    await page.page.locator('[data-fk="recovery:discard"]').click();
    expect((await shown(page))?.title).toBe("Discard your unsaved edits to t1.md?");
    await page.push({ type: "recoveryDone", docId: "t1" });
    expect(await shown(page)).toBeNull();
    expect(shellCalls(page, "recoveryAction")).toEqual([]);
  });
});
