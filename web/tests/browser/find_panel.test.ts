// The find and replace panel in the built page, driven with the real keys and pointer.
import { describe, expect, it } from "vitest";
import { testPages, type MockPage } from "../harness";
import { focusOf, pageWith, pointAt, selectionOf, selectWord, textOf, withEditor } from "./editor_tools_page";

const pages = testPages();

const TEXT = "cat one\ncat two\nthe end\n";

function panel(page: MockPage) {
  return page.page.evaluate(() => {
    const root = document.querySelector<HTMLElement>(".tv-view.is-active .tv-find");
    return root
      ? {
          replace: root.classList.contains("is-replace"),
          find: root.querySelector<HTMLInputElement>(".tv-find-field")!.value,
          count: root.querySelector(".tv-find-count")!.textContent,
          replaceAllTitle: root.querySelector(".tv-find-replace-all")!.getAttribute("title"),
        }
      : null;
  });
}

async function place(page: MockPage, pos: number): Promise<void> {
  await withEditor(page.page, "t1", (view, at) => view.dispatch({ selection: { anchor: at } }), pos);
}

describe("the find panel", () => {
  it("opens with the selection, keeps the old search for a two-line selection, and switches and closes by its keys", async () => {
    const mock = await pageWith(pages, { t1: { text: TEXT } });
    const page = mock.page;
    await selectWord(page, "two");
    await page.keyboard.press("Control+f");
    expect(await panel(mock)).toMatchObject({ replace: false, find: "two", count: "1 of 1" });
    expect((await focusOf(page)).className).toContain("tv-find-field");
    // The same shortcut again closes it; the editor has the focus back.
    await page.keyboard.press("Control+f");
    expect(await panel(mock)).toBeNull();
    expect((await focusOf(page)).editor).toBe(true);

    const start = await pointAt(page, "one");
    const end = await pointAt(page, "two");
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    await page.mouse.move(end.x, end.y);
    await page.mouse.up();
    await page.keyboard.press("Control+f");
    expect(await panel(mock)).toMatchObject({ find: "two" });

    // The replace shortcut switches the open panel to replace mode, its field focused.
    await page.keyboard.press("Control+h");
    expect(await panel(mock)).toMatchObject({ replace: true, replaceAllTitle: "Replace all (Ctrl+Enter)" });
    expect((await focusOf(page)).label).toBe("Replace");
    await page.keyboard.press("Escape");
    expect(await panel(mock)).toBeNull();
    // The mode asked for last comes back.
    await page.keyboard.press("Control+f");
    expect(await panel(mock)).toMatchObject({ replace: false });
  });

  it("selects the first match from the caret as the user types, wrapping to the top, and steps with Enter", async () => {
    const mock = await pageWith(pages, { t1: { text: TEXT } });
    const page = mock.page;
    await place(mock, TEXT.indexOf("two"));
    await page.keyboard.press("Control+f");
    await page.keyboard.type("cat");
    // No "cat" after the caret: the first one at the top.
    expect(await selectionOf(page)).toEqual({ from: 0, to: 3 });
    expect((await panel(mock))!.count).toBe("1 of 2");
    await page.keyboard.press("Enter");
    expect(await selectionOf(page)).toEqual({ from: 8, to: 11 });
    expect((await panel(mock))!.count).toBe("2 of 2");
    await page.keyboard.press("Shift+Enter");
    expect(await selectionOf(page)).toEqual({ from: 0, to: 3 });
    await page.keyboard.press("Backspace");
    await page.keyboard.type("x");
    expect((await panel(mock))!.count).toBe("No results");
  });

  it("shows a bad regular expression and moves nothing", async () => {
    const mock = await pageWith(pages, { t1: { text: TEXT } });
    const page = mock.page;
    await place(mock, 4);
    await page.keyboard.press("Control+f");
    await page.click(".tv-find-regexp");
    expect(await page.getAttribute(".tv-find-regexp", "aria-pressed")).toBe("true");
    expect((await focusOf(page)).className).toContain("tv-find-field");
    await page.keyboard.type("(ca");
    expect((await panel(mock))!.count).toBe("Bad pattern");
    expect(await selectionOf(page)).toEqual({ from: 4, to: 4 });
    await page.keyboard.type("t)");
    // Valid now: the first match from the caret on.
    expect((await panel(mock))!.count).toBe("2 of 2");
  });

  it("counts up to 9,999 matches", async () => {
    const mock = await pageWith(pages, { t1: { text: "x ".repeat(12_000) } });
    const page = mock.page;
    await page.keyboard.press("Control+f");
    await page.keyboard.type("x");
    expect((await panel(mock))!.count).toBe("1 of 9999");
    await place(mock, 2 * 10_500 + 1);
    expect((await panel(mock))!.count).toBe("9999 found");
  });

  it("replaces one with Enter and all with Ctrl+Enter", async () => {
    const mock = await pageWith(pages, { t1: { text: TEXT } });
    const page = mock.page;
    await page.keyboard.press("Control+h");
    expect((await focusOf(page)).className).toContain("tv-find-field");
    await page.keyboard.type("cat");
    await page.click(".tv-find-replace-field");
    await page.keyboard.type("dog");
    await page.keyboard.press("Enter");
    expect(await textOf(page)).toBe("dog one\ncat two\nthe end\n");
    expect((await panel(mock))!.count).toBe("1 of 1");
    await selectWord(page, "end");
    await page.click(".tv-find-replace-field");
    await page.keyboard.press("Control+Enter");
    expect(await textOf(page)).toBe("dog one\ndog two\nthe end\n");
    expect((await panel(mock))!.count).toBe("No results");
  });

  it("takes the edit menu's Find selection: into a closed panel, and into an open one without regular expressions", async () => {
    const mock = await pageWith(pages, { t1: { text: TEXT } }, {}, {}, { editorMenu: true });
    const page = mock.page;
    const findSelection = async (word: string) => {
      await selectWord(page, word);
      const point = await pointAt(page, word);
      await page.mouse.click(point.x, point.y, { button: "right" });
      await page.getByRole("menuitem", { name: /Find selection/ }).click();
    };
    await findSelection("cat");
    expect(await panel(mock)).toMatchObject({ find: "cat", count: "2 of 2" });
    expect(await selectionOf(page)).toEqual({ from: 8, to: 11 });
    await page.click(".tv-find-regexp");
    await findSelection("end");
    expect(await panel(mock)).toMatchObject({ find: "end", count: "1 of 1" });
    expect(await page.getAttribute(".tv-find-regexp", "aria-pressed")).toBe("false");
  });
});
