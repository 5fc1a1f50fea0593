// The word count bar and the line-number gutter in the built page, switched by the settings.
import { describe, expect, it } from "vitest";
import { testPages, type MockPage } from "../harness";
import { pageWith, selectWord } from "./editor_tools_page";

const pages = testPages();

const TEXT = "Hello **brave** world\n\n[a link](https://example.org/long/address)\n";

function countBar(page: MockPage) {
  return page.page.evaluate(() => {
    const bar = document.querySelector<HTMLElement>(".tv-view.is-active .tv-countbar");
    return bar ? { text: bar.textContent, title: bar.title, words: bar.dataset["words"] ?? null } : null;
  });
}

async function countShows(page: MockPage, text: string): Promise<void> {
  await page.page.waitForFunction(
    (wanted) => document.querySelector(".tv-view.is-active .tv-countbar")?.textContent === wanted,
    text,
    { timeout: 10_000 },
  );
}

/** Pushes a settings change and reads the bar in the same task, before any timer of the page runs. */
function pushAndRead(page: MockPage, message: Record<string, unknown>) {
  return page.page.evaluate(async (m) => {
    await (window as unknown as { __tvMock: { push(m: unknown): unknown } }).__tvMock.push(m);
    const bar = document.querySelector<HTMLElement>(".tv-view.is-active .tv-countbar");
    return bar ? { text: bar.textContent, shown: bar.offsetHeight > 0 } : null;
  }, message);
}

describe("the count bar", () => {
  it("counts what a reader sees, with and without a selection, after nothing at first", async () => {
    const mock = await pageWith(pages, { t1: { text: TEXT } });
    expect(await countBar(mock)).toBeNull();
    // The bar is there at once, but empty until the first total.
    expect(await pushAndRead(mock, { type: "settingsChanged", wordCount: true })).toEqual({ text: "", shown: false });
    await countShows(mock, "5 words, 23 characters");
    expect(await countBar(mock)).toEqual({
      text: "5 words, 23 characters",
      title: "23 characters with spaces, 20 without spaces\nCounts the text that you see, without the markdown marks.",
      words: "5",
    });
    await selectWord(mock.page, "brave");
    await countShows(mock, "1 of 5 words, 5 of 23 characters");
    expect((await countBar(mock))!.title).toMatch(/^5 characters with spaces, 5 without spaces/);

    await mock.push({ type: "settingsChanged", wordCount: false });
    expect(await countBar(mock)).toBeNull();
  });

  it("counts nothing of front matter, an image or math", async () => {
    const text = "---\ntitle: A B C\n---\nbody text ![an image](x.png) $x + y$\n";
    const mock = await pageWith(pages, { t1: { text } }, { wordCount: true });
    await countShows(mock, "2 words, 9 characters");
  });

  it("speaks the interface language: German numbers and plurals", async () => {
    const many = Array.from({ length: 1234 }, () => "Wort").join(" ");
    const mock = await pageWith(pages, { t1: { text: many }, t2: { text: "Wort", mode: "plain" } }, { wordCount: true });
    await countShows(mock, "1,234 words, 6,169 characters");
    await mock.push({ type: "settingsChanged", wordCount: true, language: "de" });
    await countShows(mock, "1.234 Wörter, 6.169 Zeichen");
    await mock.push({ type: "show", docId: "t2" });
    await countShows(mock, "1 Wort, 4 Zeichen");
    // Plain text counts no Markdown: the title says nothing of marks.
    expect((await countBar(mock))!.title).toBe("4 Zeichen mit Leerzeichen, 4 ohne Leerzeichen");
  });

  it.each([
    ["with idle callbacks", false],
    ["on zero timeouts", true],
  ])("counts a Markdown document longer than the editor parses by itself, %s", async (_name, noIdle) => {
    // 20,000 paragraphs of three words, past what the editor parses ahead of its view: the count
    // takes several rounds of its own parse, in stages.
    const text = "Hello **brave** world\n\n".repeat(20_000);
    const mock = await pageWith(pages, { t1: { text } });
    if (noIdle) {
      await mock.page.evaluate(() => {
        const w = window as unknown as Record<string, unknown>;
        w["requestIdleCallback"] = undefined;
        w["cancelIdleCallback"] = undefined;
      });
    }
    await mock.push({ type: "settingsChanged", wordCount: true });
    await mock.page.waitForFunction(
      () => document.querySelector(".tv-view.is-active .tv-countbar")?.textContent === "60,000 words, 340,000 characters",
      undefined,
      { timeout: 60_000 },
    );
    // A word typed at the end joins the count once the parse has followed the edit.
    await mock.page.keyboard.press("Control+End");
    await mock.page.keyboard.type("more");
    await mock.page.waitForFunction(
      () => document.querySelector(".tv-view.is-active .tv-countbar")?.textContent === "60,001 words, 340,004 characters",
      undefined,
      { timeout: 60_000 },
    );
  }, 120_000);

  it("counts without idle callbacks, on zero timeouts", async () => {
    const mock = await pageWith(pages, { t1: { text: "one two three" } });
    await mock.page.evaluate(() => {
      const w = window as unknown as Record<string, unknown>;
      w["requestIdleCallback"] = undefined;
      w["cancelIdleCallback"] = undefined;
    });
    await mock.push({ type: "settingsChanged", wordCount: true });
    await countShows(mock, "3 words, 13 characters");
    await mock.page.keyboard.press("Control+End");
    await mock.page.keyboard.type(" four");
    await countShows(mock, "4 words, 18 characters");
  });
});

describe("the line-number gutter", () => {
  it("numbers the lines while the setting is on", async () => {
    const mock = await pageWith(pages, { t1: { text: "a\nb\nc" } });
    const numbers = () =>
      mock!.page.evaluate(() =>
        [...document.querySelectorAll(".tv-view.is-active .cm-lineNumbers .cm-gutterElement")]
          .map((element) => element.textContent)
          .filter((text) => text !== ""),
      );
    expect(await numbers()).toEqual([]);
    await mock.push({ type: "settingsChanged", lineNumbers: true });
    await mock.page.waitForSelector(".tv-view.is-active .cm-lineNumbers");
    expect(await numbers()).toEqual(expect.arrayContaining(["1", "2", "3"]));
    await mock.push({ type: "settingsChanged", lineNumbers: false });
    expect(await mock.page.locator(".tv-view.is-active .cm-lineNumbers").count()).toBe(0);
  });

  it("has no gutter in table mode, where the bar counts the cells' texts", async () => {
    const mock = await pageWith(pages, { t1: { text: 'a,b\n"x y",z\n', mode: "table" }, t2: { text: "a\nb" } }, { lineNumbers: true, wordCount: true });
    // The raw text would be three words ("a,b", the quoted cell and "z" run together).
    await countShows(mock, "5 words, 8 characters");
    expect(await mock.page.locator(".tv-view.is-active .cm-lineNumbers").count()).toBe(0);
    await mock.push({ type: "show", docId: "t2" });
    await mock.page.waitForSelector(".tv-view.is-active .cm-lineNumbers");
  });

  it("numbers a block widget's line by the first line it stands for", async () => {
    const mock = await pageWith(pages, { t1: { text: "intro\n\n$$\na + b\n$$\n\nafter" } }, { lineNumbers: true });
    await mock.page.waitForSelector(".tv-view.is-active .cm-lineNumbers");
    // The display math is drawn as one block for lines 3 to 5, away from the caret.
    await mock.page.waitForSelector(".tv-view.is-active .cm-math-block");
    const numbers = await mock.page.evaluate(() =>
      [...document.querySelectorAll<HTMLElement>(".tv-view.is-active .cm-lineNumbers .cm-gutterElement")]
        .filter((element) => element.style.visibility !== "hidden")
        .map((element) => element.textContent),
    );
    expect(numbers).toEqual(["1", "2", "3", "6", "7"]);
  });
});

