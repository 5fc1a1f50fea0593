// Editor requests in the built page under the mock host: every op answers once, with its result
// or its exact error; an agent's edit is flashed, announced, marked on its hidden tab, saved by
// the autosave, and taken back on its own from the agent bar.
import { describe, expect, it } from "vitest";
import { openMessage, tabState, testPages, type MockPage } from "../harness";

/** The version the documents here open at. */
const FRESH = { version: 0 };

const pages = testPages();

/** Two documents, the first shown. */
function twoDocuments(): Promise<MockPage> {
  return pages.started({
    messages: [
      openMessage("t1", "# Shown\n", FRESH),
      openMessage("t2", "# Intro\n\nbanana\n", FRESH),
      tabState("t1", ["t1", "t2"]),
      { type: "show", docId: "t1" },
    ],
  });
}

let requests = 0;
async function request(page: MockPage, docId: string, op: string, args?: unknown): Promise<Record<string, unknown>> {
  const reqId = `r${++requests}`;
  await page.push({ type: "request", reqId, op, docId, ...(args === undefined ? {} : { args }) });
  for (let tries = 0; tries < 200; tries++) {
    const answers = page.messages().filter((m) => m["type"] === "response" && m["reqId"] === reqId);
    if (answers.length > 0) {
      await page.page.waitForTimeout(20);
      expect(page.messages().filter((m) => m["type"] === "response" && m["reqId"] === reqId)).toHaveLength(1);
      const { type: _type, reqId: _id, ...rest } = answers[0]!;
      return rest;
    }
    await page.page.waitForTimeout(10);
  }
  throw new Error(`no response to ${reqId}`);
}

describe("editor requests", () => {
  it("answer with results and exact errors, and an unknown document by its id", async () => {
    const page = await twoDocuments();
    expect(await request(page, "t2", "replace", { oldText: "a", newText: "o" })).toEqual({
      error: "oldText was found 3 times. Set replaceAll to true, or add more context to oldText.",
    });
    expect(await request(page, "t2", "scrollTo", { heading: "## Intro" })).toEqual({ result: { line: 1 } });
    expect(await request(page, "t2", "outline")).toEqual({ result: { headings: [{ level: 1, text: "Intro", line: 1 }] } });
    expect(await request(page, "t2", "insert", { text: "x", at: { line: 5 } })).toEqual({
      error: "at.line must be an integer from 1 to 4.",
    });
    expect(await request(page, "t2", "constructor")).toEqual({ error: 'Unknown op "constructor".' });
    expect(await request(page, "t9", "read")).toEqual({ error: 'No document with docId "t9"' });
  });

  it("flash, announce and mark a hidden tab's agent edit, which the autosave sends and the bar takes back", async () => {
    const page = await twoDocuments();
    expect(await request(page, "t2", "replace", { oldText: "a", newText: "o", replaceAll: true })).toEqual({
      result: { replacements: 3 },
    });
    expect(
      await page.page.evaluate(() => {
        const view = (window as unknown as { tessaravine: { docs: Map<string, { text: string; view: { dom: Element } }> } })
          .tessaravine.docs.get("t2")!;
        return { text: view.text, flashes: view.view.dom.querySelectorAll(".cm-flash").length };
      }),
    ).toEqual({ text: "# Intro\n\nbonono\n", flashes: 3 });
    await expect.poll(() => page.page.locator(".tv-announce").textContent()).toBe("An agent changed t2.md");
    expect(
      await page.page.evaluate(
        () =>
          (window as unknown as { tessaravine: { ui: { tabs: { list(): { tabId: string; changed: boolean }[] } } } }).tessaravine.ui.tabs
            .list()
            .map((tab) => [tab.tabId, tab.changed]),
      ),
    ).toEqual([
      ["t1", false],
      ["t2", true],
    ]);
    const changed = await page.waitForMessage("changed");
    expect(changed).toMatchObject({ docId: "t2", text: "# Intro\n\nbonono\n", seq: 1 });

    await page.push({ type: "show", docId: "t2" });
    await page.page.locator('.tv-view[data-doc-id="t2"] [data-fk="agentbar:undo"]').click();
    expect(await request(page, "t2", "read")).toMatchObject({ result: { text: "# Intro\n\nbanana\n" } });
    expect(await page.page.locator('.tv-view[data-doc-id="t2"] .tv-agentbar-text').textContent()).toMatch(
      /^Took back the agent change from \d\d:\d\d [AP]M\.$/,
    );
    expect(await page.waitForMessage("changed", 2)).toMatchObject({ docId: "t2", text: "# Intro\n\nbanana\n", seq: 2 });
  });

  it("takes an agent change back and does it again with the keys, and says when there is none", async () => {
    const page = await twoDocuments();
    await request(page, "t1", "insert", { text: "agent ", at: "end" });
    const text = () => request(page, "t1", "read").then((answer) => (answer["result"] as { text: string }).text);
    const note = page.page.locator('.tv-view[data-doc-id="t1"] .tv-agentbar-text');
    await page.page.locator('.tv-view[data-doc-id="t1"] .cm-content').click();
    await page.page.keyboard.press("Control+Alt+z");
    expect(await text()).toBe("# Shown\n");
    await page.page.keyboard.press("Control+Alt+Shift+z");
    expect(await text()).toBe("# Shown\nagent ");
    expect(await note.textContent()).toMatch(/^Did the agent change from \d\d:\d\d [AP]M again\.$/);
    await page.page.keyboard.press("Control+Alt+Shift+z");
    expect(await note.textContent()).toBe("No agent change to redo in this tab.");
  });

  it("opens the history from the bar, holds the page's keys while open, and gives the focus back", async () => {
    const page = await twoDocuments();
    await request(page, "t1", "insert", { text: "agent\n", at: "end" });
    await page.page.locator('.tv-view[data-doc-id="t1"] [data-fk="agentbar:history"]').click();
    const dialog = page.page.locator(".tv-history");
    expect(await dialog.getAttribute("role")).toBe("dialog");
    expect(await page.page.locator(".tv-history h2").textContent()).toBe("History of t1.md");
    expect(await page.page.locator(".tv-history-help").textContent()).toContain("Ctrl+Z takes a restore back.");
    // The outside undo key waits while the dialog is open.
    await page.page.keyboard.press("Control+Alt+z");
    expect(await request(page, "t1", "read")).toMatchObject({ result: { text: "# Shown\nagent\n" } });
    await page.page.keyboard.press("Escape");
    expect(await dialog.count()).toBe(0);
    expect(await page.page.evaluate(() => document.activeElement?.classList.contains("cm-content"))).toBe(true);
  });

  it("after 2 conflicts with the disk, 'Use the disk version' gives the disk text exactly", async () => {
    const page = await twoDocuments();
    await page.push(openMessage("t3", "alpha one\n\nmiddle\n\nomega one\n", FRESH));
    await page.push({ type: "show", docId: "t3" });
    await page.page.evaluate(() => {
      const view = (window as unknown as { tessaravine: { docs: Map<string, { view: import("@codemirror/view").EditorView }> } })
        .tessaravine.docs.get("t3")!.view;
      view.dispatch({ changes: { from: 6, to: 9, insert: "MINE" }, userEvent: "input.type" });
      const last = view.state.doc.toString().lastIndexOf("one");
      view.dispatch({ changes: { from: last, to: last + 3, insert: "MINE" }, userEvent: "input.type" });
    });
    const disk = "alpha DISK\n\nmiddle plus\n\nomega DISK\n";
    await page.push({ type: "external", docId: "t3", text: disk, version: 1, ackSeq: null });
    const bar = page.page.locator('.tv-view[data-doc-id="t3"] .tv-agentbar');
    await expect.poll(() => bar.locator(".tv-agentbar-text").textContent()).toBe(
      "2 changes from disk were not applied, because you edited the same places.",
    );
    await bar.locator('[data-fk="agentbar:disk"]').click();
    expect(await request(page, "t3", "read")).toMatchObject({ result: { text: disk, dirty: false } });
    await expect.poll(() => bar.isHidden()).toBe(true);
  });
});
