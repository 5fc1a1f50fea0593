// The format bar and the link popup in the built page, driven with the real pointer and keys.
import { describe, expect, it } from "vitest";
import { testPages, type MockPage } from "../harness";
import { focusOf, pageWith, pointAt, selectWord, textOf } from "./editor_tools_page";

const pages = testPages();

const TEXT = "Some notes here.\n\nHello brave world, and more words.\n";

/** The bar as it shows: hidden or not, its buttons' ids (visible ones) and pressed states. */
function bar(page: MockPage) {
  return page.page.evaluate(async () => {
    // The bar is placed in the editor's next measure.
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    const root = document.querySelector<HTMLElement>(".tv-formatbar");
    const buttons = [...(root?.querySelectorAll<HTMLButtonElement>(".tv-fb-button") ?? [])];
    return {
      shown: root !== null && !root.hidden,
      top: root?.getBoundingClientRect().top ?? 0,
      bottom: root?.getBoundingClientRect().bottom ?? 0,
      visible: buttons.filter((b) => !b.hidden).map((b) => b.dataset["fk"]!.slice("format:".length)),
      pressed: buttons.filter((b) => b.getAttribute("aria-pressed") === "true").map((b) => b.dataset["fk"]!.slice(7)),
      titles: Object.fromEntries(buttons.map((b) => [b.dataset["fk"]!.slice(7), b.title])),
      level: root?.querySelector(".tv-fb-level")?.textContent ?? null,
    };
  });
}

/** The bar once it shows: a loaded machine may place it a few frames after the selection. */
async function shownBar(page: MockPage) {
  await expect.poll(async () => (await bar(page)).shown).toBe(true);
  return bar(page);
}

async function clickButton(page: MockPage, id: string): Promise<void> {
  await page.page.click(`.tv-formatbar [data-fk="format:${id}"]`);
}

describe("the format bar", () => {
  it("shows over a Markdown selection, formats it, and never shows in plain text", async () => {
    const mock = await pageWith(pages, { t1: { text: TEXT }, t2: { text: TEXT, mode: "plain" } });
    const page = mock;
    expect((await bar(page)).shown).toBe(false);
    await selectWord(page.page, "brave");
    const shown = await shownBar(page);
    expect(shown.shown).toBe(true);
    expect(shown.titles["bold"]).toBe("Bold, Ctrl+B");
    const word = await pointAt(page.page, "brave");
    // Above the selection, with its gap.
    expect(shown.bottom).toBeLessThan(word.y);

    await clickButton(page, "bold");
    expect(await textOf(page.page)).toBe(TEXT.replace("brave", "**brave**"));
    expect((await bar(page)).pressed).toContain("bold");
    expect((await focusOf(page.page)).editor).toBe(true);

    // Text style: the heading menu sets the line's level, which the button then shows.
    await clickButton(page, "heading");
    await page.page.getByRole("menuitemradio", { name: /Heading 2/ }).click();
    expect(await textOf(page.page)).toBe(TEXT.replace("Hello brave", "## Hello **brave**"));
    expect(await bar(page)).toMatchObject({ shown: true, level: "H2" });
    expect((await bar(page)).pressed).toContain("heading");

    // A press in the editor hides the bar until the button comes up.
    const other = await pointAt(page.page, "notes");
    await page.page.mouse.move(other.x, other.y);
    await page.page.mouse.down();
    expect((await bar(page)).shown).toBe(false);
    await page.page.mouse.move(other.x + 30, other.y);
    await page.page.mouse.up();
    await page.page.waitForFunction(() => !document.querySelector<HTMLElement>(".tv-formatbar")!.hidden);

    await page.push({ type: "show", docId: "t2" });
    await selectWord(page.page, "brave", "t2");
    expect((await bar(page)).shown).toBe(false);
    await page.page.keyboard.press("Control+b");
    expect(await textOf(page.page, "t2")).toBe(TEXT);
  });

  it("stays away when the settings switch it off", async () => {
    const mock = await pageWith(pages, { t1: { text: TEXT } }, { formatToolbar: false });
    await selectWord(mock.page, "brave");
    expect((await bar(mock)).shown).toBe(false);
    await mock.push({ type: "settingsChanged", formatToolbar: true });
    await selectWord(mock.page, "world");
    expect((await shownBar(mock)).shown).toBe(true);
  });

  it("folds what does not fit into More, whose menu runs the hidden buttons", async () => {
    const mock = await pageWith(pages, { t1: { text: TEXT } });
    const page = mock;
    await page.page.setViewportSize({ width: 260, height: 500 });
    await selectWord(page.page, "brave");
    // As below: the bar fits itself to the narrower page a few frames later on a loaded machine.
    await expect.poll(async () => (await bar(page)).visible.at(-1), { timeout: 10_000 }).toBe("more");
    const narrow = await bar(page);
    expect(narrow.visible).not.toContain("quote");
    const width = await page.page.evaluate(() => document.querySelector(".tv-formatbar")!.getBoundingClientRect().width);
    expect(width).toBeLessThanOrEqual(260 - 8);
    await clickButton(page, "more");
    const items = await page.page.locator(".tv-menu [role^='menuitem']").allTextContents();
    expect(items.some((item) => item.startsWith("Quote"))).toBe(true);
    await page.page.getByRole("menuitem", { name: /Quote/ }).click();
    expect(await textOf(page.page)).toBe(TEXT.replace("Hello", "> Hello"));

    await page.page.setViewportSize({ width: 1000, height: 700 });
    await selectWord(page.page, "world");
    // The bar fits itself to the wider page at its next measure, a few frames on a loaded machine.
    await expect.poll(async () => (await bar(page)).visible, { timeout: 10_000 }).not.toContain("more");
  });

  it("moves with its selection when the text above it wraps anew, the selection unchanged", async () => {
    const long = `${"A long first paragraph that wraps onto more lines as the window narrows. ".repeat(6)}\n\n`;
    const mock = await pageWith(pages, { t1: { text: long + TEXT } });
    const page = mock;
    await selectWord(page.page, "brave");
    const before = await shownBar(page);
    const wordBefore = await pointAt(page.page, "brave");
    expect(before.bottom).toBeLessThan(wordBefore.y);
    await page.page.setViewportSize({ width: 520, height: 700 });
    await expect.poll(async () => (await pointAt(page.page, "brave")).y, { timeout: 10_000 }).toBeGreaterThan(wordBefore.y + 20);
    // Above the word where it went, with its gap, not where it was.
    await expect
      .poll(
        async () => {
          const [shown, word] = [await bar(page), await pointAt(page.page, "brave")];
          return shown.shown && shown.bottom < word.y && shown.bottom > word.y - 40;
        },
        { timeout: 10_000 },
      )
      .toBe(true);
    await page.page.setViewportSize({ width: 1000, height: 700 });
  });

  it("takes the focus with Alt+F10 and moves with the arrows, Home and End; Escape goes back", async () => {
    const mock = await pageWith(pages, { t1: { text: TEXT } });
    const page = mock.page;
    await selectWord(page, "brave");
    expect((await shownBar(mock)).shown).toBe(true);
    await page.keyboard.press("Alt+F10");
    const label = async () => (await focusOf(page)).label;
    expect(await label()).toBe("Bold");
    await page.keyboard.press("ArrowLeft");
    expect(await label()).toBe("Quote");
    await page.keyboard.press("ArrowRight");
    expect(await label()).toBe("Bold");
    await page.keyboard.press("ArrowRight");
    expect(await label()).toBe("Italic");
    await page.keyboard.press("End");
    expect(await label()).toBe("Quote");
    for (let i = 0; i < 4; i++) await page.keyboard.press("ArrowLeft");
    expect(await label()).toBe("Text style");
    // Down opens the heading menu; Escape brings the focus back to its button.
    await page.keyboard.press("ArrowDown");
    await page.waitForSelector(".tv-menu [role=menuitemradio]");
    expect(await page.locator(".tv-menu [role=menuitemradio]").count()).toBe(7);
    await page.keyboard.press("Escape");
    expect(await label()).toBe("Text style");
    await page.keyboard.press("Home");
    expect(await label()).toBe("Bold");
    await page.keyboard.press("Escape");
    expect((await bar(mock)).shown).toBe(false);
    expect((await focusOf(page)).editor).toBe(true);

    // A button pressed with Enter formats, and the editor has the focus again.
    await selectWord(page, "brave");
    expect((await shownBar(mock)).shown).toBe(true);
    await page.keyboard.press("Alt+F10");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("Enter");
    expect(await textOf(page)).toBe(TEXT.replace("brave", "*brave*"));
    expect((await focusOf(page)).editor).toBe(true);
  });
});

function popup(page: MockPage) {
  return page.page.evaluate(() => {
    const root = document.querySelector<HTMLElement>(".tv-linkpop");
    return root
      ? {
          url: root.querySelector(".tv-pop-url")?.textContent ?? null,
          form: root.querySelector("form") !== null,
          address: root.querySelector<HTMLInputElement>(".tv-linkpop-address")?.value ?? null,
          text: root.querySelector<HTMLInputElement>(".tv-linkpop-text")?.value ?? null,
        }
      : null;
  });
}

describe("the link popup", () => {
  it("writes a link from its form with Enter, shows a link's row, and closes with Escape", async () => {
    const mock = await pageWith(pages, { t1: { text: TEXT } });
    const page = mock.page;
    await selectWord(page, "brave");
    await page.keyboard.press("Control+k");
    expect(await popup(mock)).toEqual({ url: null, form: true, address: "", text: "brave" });
    expect((await focusOf(page)).label).toBe("Link address");
    // Apply with a blank address keeps the form.
    await page.keyboard.press("Enter");
    expect(await popup(mock)).not.toBeNull();
    await page.keyboard.type("my notes.md");
    await page.keyboard.press("Enter");
    expect(await popup(mock)).toBeNull();
    expect(await textOf(page)).toBe(TEXT.replace("brave", "[brave](<my notes.md>)"));
    expect((await focusOf(page)).editor).toBe(true);

    // A caret in the link: the row with the address, Open focused; Tab cycles inside.
    const inLink = await pointAt(page, "brave");
    await page.mouse.click(inLink.x, inLink.y);
    await page.keyboard.press("Control+k");
    expect(await popup(mock)).toMatchObject({ url: "<my notes.md>", form: false });
    expect((await focusOf(page)).className).toContain("tv-pop-button");
    await page.keyboard.press("Shift+Tab");
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe("Remove");
    await page.keyboard.press("Escape");
    expect(await popup(mock)).toBeNull();
    expect((await focusOf(page)).editor).toBe(true);

    // Edit opens the form with the link's text; Remove puts the label back.
    await page.keyboard.press("Control+k");
    await page.getByRole("button", { name: "Edit" }).click();
    expect(await popup(mock)).toMatchObject({ form: true, text: "brave", address: "<my notes.md>" });
    await page.keyboard.press("Escape");
    await page.keyboard.press("Control+k");
    await page.getByRole("button", { name: "Remove" }).click();
    expect(await textOf(page)).toBe(TEXT);
  });

  it("closes on a press outside and leaves the focus where the press put it", async () => {
    const mock = await pageWith(pages, { t1: { text: TEXT } });
    const page = mock.page;
    await page.keyboard.press("Control+f");
    await selectWord(page, "world");
    await page.keyboard.press("Control+k");
    expect(await popup(mock)).not.toBeNull();
    await page.click(".tv-find-field");
    expect(await popup(mock)).toBeNull();
    expect((await focusOf(page)).className).toContain("tv-find-field");
  });

});
