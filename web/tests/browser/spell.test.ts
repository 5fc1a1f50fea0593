// Spell checking in the built page under the mock host: what the page asks the host, how its
// answers become underlines in the editor and in table cells, and the spell menu under real
// pointer input. The mock host plays the checker: each test answers the page's `spell` and
// `spellSuggest` messages itself.
import { describe, expect, it } from "vitest";
import { testPages, type MockPage } from "../harness";

const pages = testPages();
const VIEW = `window.tessaravine.docs.get("t1")`;

interface Chunk {
  readonly id: string;
  readonly text: string;
}

function spellMessages(page: MockPage): { reqId: string; chunks: Chunk[] }[] {
  return page.messages().filter((message) => message["type"] === "spell") as unknown as { reqId: string; chunks: Chunk[] }[];
}

/** Waits for the `nth` check and gives its chunks. */
async function check(page: MockPage, nth = 1): Promise<{ reqId: string; chunks: Chunk[] }> {
  return (await page.waitForMessage("spell", nth)) as unknown as { reqId: string; chunks: Chunk[] };
}

/** Answers a check as a checker that knows every word but those in `wrong`. */
async function answer(page: MockPage, request: { reqId: string; chunks: Chunk[] }, wrong: readonly string[]): Promise<void> {
  const results = request.chunks.map((chunk) => {
    const errors: { start: number; length: number }[] = [];
    for (const word of wrong) {
      for (const match of chunk.text.matchAll(new RegExp(`(?<![\\p{L}])${word}(?![\\p{L}])`, "gu"))) {
        errors.push({ start: match.index, length: word.length });
      }
    }
    return { id: chunk.id, errors };
  });
  await page.push({ type: "spellResult", reqId: request.reqId, results });
}

function underlined(page: MockPage): Promise<string[]> {
  return page.page.evaluate(() => [...document.querySelectorAll(".tv-view.is-active .cm-content .cm-spell")].map((node) => node.textContent ?? ""));
}

async function waitUnderlined(page: MockPage, words: string[]): Promise<void> {
  await expect.poll(() => underlined(page), { timeout: 10_000 }).toEqual(words);
}

async function rightClick(page: MockPage, selector: string): Promise<void> {
  const box = await page.page.locator(selector).first().boundingBox();
  if (!box) throw new Error(`${selector} is not shown`);
  await page.page.mouse.click(box.x + box.width / 2, box.y + box.height / 2, { button: "right" });
}

function menuLabels(page: MockPage): Promise<{ label: string; strong: boolean; disabled: boolean }[]> {
  return page.page.evaluate(() =>
    [...document.querySelectorAll(".tv-menu:not(.tv-submenu) > .tv-menu-item")].map((item) => ({
      label: item.querySelector(".tv-menu-label")?.textContent ?? "",
      strong: item.classList.contains("is-strong"),
      disabled: (item as HTMLButtonElement).disabled,
    })),
  );
}

describe("what the page asks", () => {
  it("sends masked lines: code and digits never, two equal lines once, addresses as spaces", async () => {
    const text = ["I recieve it", "`only code here`", "12 + 3 = 15.", "I recieve it", "see <https://exmaple.org> now"].join("\n");
    const page = await pages.withDocument(text);
    const request = await check(page);
    expect(request.reqId).toMatch(/^r\d+$/);
    expect(request.chunks.map((chunk) => chunk.text)).toEqual(["I recieve it", "see                       now"]);
    expect(request.chunks.map((chunk) => chunk.id)).toEqual(["c1", "c2"]);
    await answer(page, request, ["recieve"]);
    // One answer marks both lines.
    await waitUnderlined(page, ["recieve", "recieve"]);
  });

  it("in a plain-text file masks a web address by pattern and keeps the word's offset", async () => {
    const page = await pages.withDocument("https://example.org/x wrod here", { path: "/home/user/t1.txt", fileType: "txt", mode: "plain" });
    const request = await check(page);
    expect(request.chunks.map((chunk) => chunk.text)).toEqual([`${" ".repeat(21)} wrod here`]);
    await answer(page, request, ["wrod"]);
    await waitUnderlined(page, ["wrod"]);
  });

  it("sends a long line in pieces cut at white space, each within 10,000 units", async () => {
    const line = Array.from({ length: 40_000 }, (_, i) => `w${i}x`).join(" ");
    const page = await pages.withDocument(line, { path: "/home/user/t1.txt", fileType: "txt", mode: "plain" });
    const request = await check(page);
    expect(request.chunks.length).toBeGreaterThan(1);
    for (const chunk of request.chunks) {
      expect(chunk.text.length).toBeLessThanOrEqual(10_000);
      expect(line.includes(chunk.text)).toBe(true);
    }
    // Only the pieces near what shows are asked, never the whole line.
    expect(request.chunks.reduce((sum, chunk) => sum + chunk.text.length, 0)).toBeLessThan(line.length);
    // An error in a piece is placed at the piece's own offset in the line.
    const second = request.chunks[1]!;
    const word = second.text.split(" ")[1]!;
    await page.push({
      type: "spellResult",
      reqId: request.reqId,
      results: [{ id: second.id, errors: [{ start: second.text.indexOf(word), length: word.length }] }],
    });
    // The piece lies below the first screen: bring it into view.
    const at = line.indexOf(second.text) + second.text.indexOf(word);
    await page.page.evaluate(`${VIEW}.view.dispatch({ selection: { anchor: ${at} }, scrollIntoView: true })`);
    await waitUnderlined(page, [word]);
  });

  it("drops an error of length 0 or past the text", async () => {
    const page = await pages.withDocument("teh recieve");
    const request = await check(page);
    await page.push({
      type: "spellResult",
      reqId: request.reqId,
      results: [{ id: request.chunks[0]!.id, errors: [{ start: 0, length: 0 }, { start: 4, length: 7 }, { start: 8, length: 9 }] }],
    });
    await waitUnderlined(page, ["recieve"]);
  });

  it("after spell checking is switched off and on, forgets every answer and ignores a late one", async () => {
    const page = await pages.withDocument("I recieve it");
    const first = await check(page);
    await answer(page, first, ["recieve"]);
    await waitUnderlined(page, ["recieve"]);
    await page.push({ type: "settings", spellcheck: false });
    await waitUnderlined(page, []);
    await page.push({ type: "settings", spellcheck: true });
    const second = await check(page, 2);
    expect(second.chunks.map((chunk) => chunk.text)).toEqual(["I recieve it"]);
    // The answer to the first request, arriving again now, is not taken.
    await answer(page, first, ["recieve"]);
    // The answer is handled in the message's own task: a later look sees what it did.
    expect(await underlined(page)).toEqual([]);
    await answer(page, second, ["recieve"]);
    await waitUnderlined(page, ["recieve"]);
  });

  it("keeps its spell ids apart from the host's request ids", async () => {
    const page = await pages.withDocument("I recieve it");
    const request = await check(page);
    expect(request.reqId).toBe("r1");
    // A host request with the same id is the host's own: it is answered and leaves the check alone.
    await page.push({ type: "request", docId: "t1", reqId: "r1", op: "read", args: {} });
    const response = await page.waitForMessage("response");
    expect(response["reqId"]).toBe("r1");
    await answer(page, request, ["recieve"]);
    await waitUnderlined(page, ["recieve"]);
  });
});

describe("the spell menu", () => {
  async function markedPage(text: string, wrong: string[]): Promise<MockPage> {
    const page = await pages.withDocument(text);
    await answer(page, await check(page), wrong);
    await waitUnderlined(
      page,
      text.split(/[^\p{L}]+/u).filter((word) => wrong.includes(word)),
    );
    return page;
  }

  it("offers the first three suggestions, and a chosen one replaces the word", async () => {
    const page = await markedPage("I recieve it", ["recieve"]);
    await rightClick(page, ".cm-content .cm-spell");
    const ask = await page.waitForMessage("spellSuggest");
    expect(ask["word"]).toBe("recieve");
    expect(ask["reqId"]).toMatch(/^s\d+$/);
    await page.push({ type: "spellSuggestResult", reqId: ask["reqId"], suggestions: ["receive", "relieve", "receiver", "deceive"] });
    await page.page.waitForSelector(".tv-menu");
    const labels = await menuLabels(page);
    expect(labels.slice(0, 4)).toEqual([
      { label: "receive", strong: true, disabled: false },
      { label: "relieve", strong: true, disabled: false },
      { label: "receiver", strong: true, disabled: false },
      { label: "Spelling", strong: false, disabled: false },
    ]);
    await page.page.locator(".tv-menu-item", { hasText: /^receive$/ }).first().click();
    await expect.poll(() => page.page.evaluate(`${VIEW}.text`)).toBe("I receive it");
    const caret = await page.page.evaluate(`${VIEW}.view.state.selection.main.head`);
    expect(caret).toBe("I receive".length);
  });

  it("shows the disabled 'No suggestions' when the host stays silent for 2 s", async () => {
    const page = await markedPage("I recieve it", ["recieve"]);
    await rightClick(page, ".cm-content .cm-spell");
    await page.waitForMessage("spellSuggest");
    await page.page.waitForSelector(".tv-menu", { timeout: 10_000 });
    const labels = await menuLabels(page);
    expect(labels[0]).toEqual({ label: "No suggestions", strong: false, disabled: true });
  });

  it("shows no menu when the word changed before the suggestions came", async () => {
    const page = await markedPage("I recieve it", ["recieve"]);
    await rightClick(page, ".cm-content .cm-spell");
    const ask = await page.waitForMessage("spellSuggest");
    // The word is selected: typing replaces it.
    await page.page.keyboard.type("get");
    await expect.poll(() => page.page.evaluate(`${VIEW}.text`)).toBe("I get it");
    await page.push({ type: "spellSuggestResult", reqId: ask["reqId"], suggestions: ["receive"] });
    expect(await page.page.locator(".tv-menu").count()).toBe(0);
  });

  it("Ignore hides the word everywhere at once, and it stays unmarked after the host's spellChanged", async () => {
    const page = await markedPage("teh one\nand teh other", ["teh"]);
    await rightClick(page, ".cm-content .cm-spell");
    const ask = await page.waitForMessage("spellSuggest");
    await page.push({ type: "spellSuggestResult", reqId: ask["reqId"], suggestions: ["the"] });
    await page.page.locator(".tv-menu-item", { hasText: "Spelling" }).hover();
    await page.page.locator(".tv-menu-item", { hasText: "Ignore" }).click();
    await waitUnderlined(page, []);
    expect((await page.waitForMessage("spellIgnore"))["word"]).toBe("teh");
    await page.push({ type: "spellChanged" });
    // The page asks again; the host no longer reports the word.
    const again = await check(page, 2);
    expect(again.chunks.map((chunk) => chunk.text)).toEqual(["teh one", "and teh other"]);
    await answer(page, again, []);
    expect(await underlined(page)).toEqual([]);
  });

  it("Add to dictionary sends the word to the host", async () => {
    const page = await markedPage("Wohnug hier", ["Wohnug"]);
    await rightClick(page, ".cm-content .cm-spell");
    const ask = await page.waitForMessage("spellSuggest");
    await page.push({ type: "spellSuggestResult", reqId: ask["reqId"], suggestions: [] });
    await page.page.locator(".tv-menu-item", { hasText: "Spelling" }).hover();
    await page.page.locator(".tv-menu-item", { hasText: "Add to dictionary" }).click();
    expect((await page.waitForMessage("spellAdd"))["word"]).toBe("Wohnug");
    await waitUnderlined(page, []);
  });
});

describe("table cells", () => {
  const TABLE = "Intro\n\n| Name | Note |\n| --- | --- |\n| Anna | recieve it |\n";

  async function tablePage(): Promise<MockPage> {
    const page = await pages.withDocument(TABLE);
    await page.page.waitForSelector(".tv-view.is-active .cm-table");
    let nth = 1;
    let request = await check(page, nth);
    // The table's lines may come in a later check once the tree reaches them.
    while (!request.chunks.some((chunk) => chunk.text.includes("recieve"))) {
      await answer(page, request, ["recieve"]);
      request = await check(page, ++nth);
    }
    await answer(page, request, ["recieve"]);
    await expect
      .poll(() => page.page.evaluate(() => [...document.querySelectorAll(".cm-table .cm-spell")].map((node) => node.textContent)), { timeout: 10_000 })
      .toEqual(["recieve"]);
    return page;
  }

  it("marks the misspelt word in a static cell, and its menu replaces it in the source", async () => {
    const page = await tablePage();
    await rightClick(page, ".cm-table .cm-spell");
    const ask = await page.waitForMessage("spellSuggest");
    expect(ask["word"]).toBe("recieve");
    await page.push({ type: "spellSuggestResult", reqId: ask["reqId"], suggestions: ["receive"] });
    await page.page.waitForSelector(".tv-menu");
    await page.page.locator(".tv-menu-item", { hasText: /^receive$/ }).first().click();
    await expect.poll(() => page.page.evaluate(`${VIEW}.text`)).toBe(TABLE.replace("recieve", "receive"));
  });

  it("checks an open Markdown cell's editor with the same cache", async () => {
    const page = await tablePage();
    let nth = spellMessages(page).length + 1;
    await page.page.locator('.cm-table [data-row="1"][data-col="1"]').click();
    await page.page.waitForSelector(".cm-table .is-editing .cm-content");
    let request = await check(page, nth);
    while (!request.chunks.some((chunk) => chunk.text === "recieve it")) request = await check(page, ++nth);
    await answer(page, request, ["recieve"]);
    await expect
      .poll(() => page.page.evaluate(() => [...document.querySelectorAll(".cm-table .is-editing .cm-spell")].map((node) => node.textContent)), { timeout: 10_000 })
      .toEqual(["recieve"]);
  });
});
