// Pipe tables as blocks of the Markdown live preview in the built page under the mock host, with
// real pointer and key input: cell writes in the pipe dialect, leaving and entering a table with
// the keys, editing a table as Markdown, and the paragraph typed below a table.
import { describe, expect, it } from "vitest";
import { testPages, type MockPage } from "../harness";

const pages = testPages();

async function markdownPage(text: string): Promise<MockPage> {
  const mock = await pages.started({
    messages: [
      { type: "open", docId: "t1", text, path: "/home/user/notes.md", dir: "/home/user", viewState: null, version: 1 },
      { type: "show", docId: "t1" },
    ],
  });
  await mock.page.waitForSelector(".tv-view.is-active .cm-table");
  return mock;
}

const VIEW = `window.tessaravine.docs.get("t1")`;

const docText = (page: MockPage) => page.page.evaluate(`${VIEW}.text`) as Promise<string>;
const mainCaret = (page: MockPage) => page.page.evaluate(`${VIEW}.view.state.selection.main.head`) as Promise<number>;
const mainFocused = (page: MockPage) => page.page.evaluate(`${VIEW}.view.hasFocus`) as Promise<boolean>;
const cellSelector = (row: number, col: number) => `.tv-view.is-active .cm-table [data-row="${row}"][data-col="${col}"]`;

async function waitForText(page: MockPage, expected: string): Promise<void> {
  for (let tries = 0; tries < 100; tries++) {
    if ((await docText(page)) === expected) return;
    await page.page.waitForTimeout(20);
  }
  expect(await docText(page)).toBe(expected);
}

async function clickCell(page: MockPage, row: number, col: number): Promise<void> {
  const box = (await page.page.locator(cellSelector(row, col)).boundingBox())!;
  await page.page.mouse.click(box.x + box.width - 6, box.y + box.height / 2);
  await page.page.waitForSelector(`${cellSelector(row, col)}.is-editing`);
}

function openCell(page: MockPage): Promise<{ row: number; col: number; focused: boolean } | null> {
  return page.page.evaluate(() => {
    const cell = document.querySelector<HTMLElement>(".tv-view.is-active .cm-table .is-editing");
    if (!cell) return null;
    const content = cell.querySelector(".cm-content")!;
    return { row: Number(cell.dataset["row"]), col: Number(cell.dataset["col"]), focused: content.contains(document.activeElement) };
  });
}

describe("cell writes in a pipe table", () => {
  it("escapes a typed pipe in the source and shows it bare", async () => {
    const page = await markdownPage("| a | b |\n|---|---|\n| 1 | 2 |\n");
    await clickCell(page, 1, 0);
    await page.page.keyboard.type("|x");
    await waitForText(page, "| a | b |\n|---|---|\n| 1\\|x | 2 |\n");
    await page.page.keyboard.press("Escape");
    expect(await page.page.locator(cellSelector(1, 0)).textContent()).toBe("1|x");
  });

  it("appends the cells a short row lacks", async () => {
    const page = await markdownPage("| a | b | c |\n|---|---|---|\n| 1 |\n");
    await clickCell(page, 1, 2);
    await page.page.keyboard.type("z");
    await waitForText(page, "| a | b | c |\n|---|---|---|\n| 1 |  | z |\n");
  });

  it("deletes an empty last row on Enter and puts the caret below the table", async () => {
    const page = await markdownPage("| a |\n|---|\n| 1 |\n|   |\n\nafter\n");
    await clickCell(page, 2, 0);
    await page.page.keyboard.press("Enter");
    await waitForText(page, "| a   |\n| --- |\n| 1   |\n\nafter\n");
    expect(await openCell(page)).toBeNull();
    expect(await mainFocused(page)).toBe(true);
    expect(await mainCaret(page)).toBe("| a   |\n| --- |\n| 1   |\n\n".length);
  });

  it("enters the header cell under the caret with ArrowDown from the line above", async () => {
    const page = await markdownPage("text above the table\n| a | b |\n|---|---|\n| 1 | 2 |\n");
    const line = (await page.page.locator(".tv-view.is-active .cm-line").first().boundingBox())!;
    const second = (await page.page.locator(cellSelector(0, 1)).boundingBox())!;
    await page.page.mouse.click(Math.min(second.x + 10, line.x + line.width - 2), line.y + line.height / 2);
    await page.page.keyboard.press("ArrowDown");
    expect(await openCell(page)).toMatchObject({ row: 0, col: 1, focused: true });
  });

  it("shows the table as source for Edit as Markdown until the caret leaves it", async () => {
    const page = await markdownPage("| a | b |\n|---|---|\n| 1 | 2 |\n\nafter\n");
    const cell = (await page.page.locator(cellSelector(1, 1)).boundingBox())!;
    await page.page.mouse.click(cell.x + 5, cell.y + 5, { button: "right" });
    await page.page.getByRole("menuitem", { name: "Edit as Markdown" }).click();
    await page.page.waitForSelector(".tv-view.is-active .cm-table", { state: "detached" });
    expect(await page.page.locator(".tv-view.is-active .cm-table-source").count()).toBe(3);
    expect(await mainCaret(page)).toBe("| a | b |\n|---|---|\n| 1 | 2".length);
    await page.page.keyboard.press("Control+End");
    await page.page.waitForSelector(".tv-view.is-active .cm-table");
  });
});

describe("static cells", () => {
  it("render inline Markdown safely and follow a link", async () => {
    const page = await markdownPage('| a |\n|---|\n| [site](https://example.org) **b** <img src=x onerror="window.__ran=1"> |\n');
    const cell = page.page.locator(cellSelector(1, 0));
    expect(await cell.locator("strong").textContent()).toBe("b");
    expect(await page.page.evaluate(() => ({ handlers: document.querySelectorAll(".cm-table [onerror]").length, ran: "__ran" in window }))).toEqual({
      handlers: 0,
      ran: false,
    });
    await cell.locator("[data-link-target]").click();
    expect(await page.waitForMessage("openLink")).toEqual({ type: "openLink", docId: "t1", kind: "url", target: "https://example.org" });
  });
});

describe("the line below a table", () => {
  it.each([
    ["x", "| a |\n|---|\n| 1 |\n\nx"],
    ["| 2 |", "| a |\n|---|\n| 1 |\n| 2 |"],
  ])("typing %j there", async (typed, expected) => {
    const page = await markdownPage("| a |\n|---|\n| 1 |\n");
    await page.page.evaluate(`${VIEW}.view.focus()`);
    await page.page.keyboard.press("Control+End");
    await page.page.keyboard.insertText(typed);
    await waitForText(page, expected);
  });
});
