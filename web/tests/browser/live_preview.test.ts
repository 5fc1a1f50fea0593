// The live preview in the built page under the mock host: what renders in place of the source,
// what shows its source under the caret, the widgets' presses, math, zoom, the selection layer,
// heading anchors and the view state the page reports and restores.
import { describe, expect, it } from "vitest";
import { hostMessage, openMessage, testPages, type MockHostOptions, type MockPage } from "../harness";

/** A picture the page can load without the local-file scheme: a 4 × 2 PNG. */
const PNG =
  "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAQAAAACCAYAAAB/qH1jAAAAEklEQVR4nGP4z8DwHxkzoAsAAA8hD/EEN8afAAAAAElFTkSuQmCC";

const pages = testPages();

interface Opened {
  readonly viewState?: unknown;
  readonly options?: MockHostOptions;
  readonly show?: boolean;
}

async function pageWith(text: string, opened: Opened = {}): Promise<MockPage> {
  const mock = await pages.started({
    options: opened.options ?? {},
    messages: [openMessage("t1", text, { path: "/notes/t1.md", dir: "/notes", viewState: opened.viewState ?? null })],
  });
  if (opened.show !== false) {
    await mock.push({ type: "show", docId: "t1" });
    await mock.page.waitForSelector(".tv-view.is-active .cm-content");
  }
  return mock;
}

type PageView = {
  state: {
    doc: { toString(): string; length: number; line(n: number): { from: number; to: number } };
    selection: { main: { anchor: number; head: number } };
  };
  dispatch(spec: unknown): void;
  focus(): void;
  contentDOM: HTMLElement;
  scrollDOM: HTMLElement;
  documentTop: number;
};

/** Runs `body` with the editor of t1 in the page (as source: it runs in the page). */
function inView<T, A = null>(page: MockPage, body: (view: PageView, arg: A) => T, arg?: A): Promise<T> {
  const view = "window.tessaravine.docs.get('t1').view";
  return page.page.evaluate(`(${body.toString()})(${view}, ${JSON.stringify(arg ?? null)})`) as Promise<T>;
}

/** Puts the caret at the first occurrence of `text` (plus `offset`) with the editor focused. */
async function caretAt(page: MockPage, text: string, offset = 0): Promise<void> {
  await inView(
    page,
    (view, [wanted, by]) => {
      view.focus();
      view.dispatch({ selection: { anchor: view.state.doc.toString().indexOf(wanted) + by } });
    },
    [text, offset] as const,
  );
  await focusSettled(page, true);
}

/** Waits until the editor's focus, as the preview sees it, is `focused`, and a frame passed. */
async function focusSettled(page: MockPage, focused: boolean): Promise<void> {
  await page.page.waitForFunction(
    (want) => document.querySelector(".tv-view.is-active .cm-editor")!.classList.contains("cm-focused") === want,
    focused,
  );
  await page.page.evaluate(() => new Promise((done) => requestAnimationFrame(() => done(null))));
}

async function blur(page: MockPage): Promise<void> {
  await inView(page, (view) => view.contentDOM.blur());
  await focusSettled(page, false);
}

/** The rendered lines: their text and classes. */
function lines(page: MockPage): Promise<{ text: string; cls: string }[]> {
  return page.page.evaluate(() =>
    [...document.querySelectorAll<HTMLElement>(".tv-view.is-active .cm-line")].map((line) => ({
      text: line.textContent ?? "",
      cls: line.className,
    })),
  );
}

const docText = (page: MockPage) => inView(page, (view) => view.state.doc.toString());

describe("showing the source under the caret", () => {
  it("shows a heading's marks only while the caret is on its line, and renders every heading without focus", async () => {
    const page = await pageWith("# Title #\n\nSome *text* and [a link](other.md).\n\n## Second\n");
    await caretAt(page, "Title");
    expect((await lines(page)).map((line) => line.text)).toEqual(["# Title #", "", "Some text and a link.", "", "Second", ""]);
    await caretAt(page, "Second");
    expect((await lines(page)).slice(0, 1)).toEqual([{ text: "Title", cls: expect.stringContaining("cm-h cm-h1") }]);
    expect((await lines(page))[4]!.text).toBe("## Second");
    await blur(page);
    expect((await lines(page)).map((line) => line.text)).toEqual(["Title", "", "Some text and a link.", "", "Second", ""]);
    const link = page.page.locator(".cm-rendered-link");
    expect(await link.getAttribute("data-link-kind")).toBe("file");
    expect(await link.getAttribute("data-link-target")).toBe("other.md");
  });

  it("keeps the source of a link whose label is empty", async () => {
    const page = await pageWith("Before [](https://example.org) after\n\nend");
    await blur(page);
    expect((await lines(page))[0]!.text).toBe("Before [](https://example.org) after");
  });

  it("puts an image below its line while the caret is in its source inside a paragraph", async () => {
    const page = await pageWith(`Text ![Chart](${PNG}) more text\n\nend`);
    await blur(page);
    expect(await page.page.locator(".cm-image-wrap img").count()).toBe(1);
    expect(await page.page.locator(".cm-image-block").count()).toBe(0);
    await caretAt(page, "Chart");
    expect(await page.page.locator(".cm-image-wrap").count()).toBe(0);
    expect(await page.page.locator(".cm-image-block img").count()).toBe(1);
    expect((await lines(page))[0]!.text).toContain("![Chart]");
  });
});

describe("preview widgets", () => {
  it("sizes an image by its size suffix, scaled by the zoom, with the alt text before the suffix", async () => {
    const page = await pageWith(`![A cat|300x200](${PNG})\n\nend`);
    await blur(page);
    const size = () =>
      page.page.evaluate(() => {
        const img = document.querySelector<HTMLImageElement>(".cm-image-wrap img")!;
        return { alt: img.alt, width: img.getBoundingClientRect().width, height: img.getBoundingClientRect().height };
      });
    expect(await size()).toEqual({ alt: "A cat", width: 300, height: 200 });
    await page.push({ type: "settings", zoom: 1.5 });
    expect(await page.page.evaluate(() => document.documentElement.style.getPropertyValue("--tv-zoom"))).toBe("1.5");
    expect(await size()).toEqual({ alt: "A cat", width: 450, height: 300 });
  });

  it("folds a callout written FAQ with the fold mark '-' as a question labelled Faq, and unfolds it on a press", async () => {
    const page = await pageWith("> [!FAQ]-\n> The hidden answer.\n> More of it.\n\nAfter.");
    await blur(page);
    const callout = () =>
      page.page.evaluate(() => ({
        first: document.querySelector(".cm-callout-first")?.className ?? "",
        label: document.querySelector(".cm-callout-default-title")?.textContent ?? null,
        body: document.querySelector(".tv-view.is-active .cm-content")!.textContent!.includes("hidden answer"),
        fold: document.querySelector(".cm-callout-fold")?.getAttribute("title") ?? null,
      }));
    expect(await callout()).toEqual({
      first: expect.stringMatching(/cm-callout cm-callout-question cm-callout-first cm-callout-last/),
      label: "Faq",
      body: false,
      fold: "Expand",
    });
    await page.page.locator(".cm-callout-fold").click();
    expect(await callout()).toMatchObject({ body: true, fold: "Collapse" });
  });

  it("never makes a line break widget of a br in a table cell, but does in a paragraph", async () => {
    const page = await pageWith("| a | b |\n| - | - |\n| one<br>two | x |\n\nline<br>break\n");
    // Shown as a table, the cell's br is the cell's own; shown as source, it stays text.
    await page.page.waitForSelector(".tv-view.is-active .cm-table");
    expect(await page.page.locator(".cm-br").count()).toBe(1);
    const cell = (await page.page.locator('.tv-view.is-active .cm-table [data-row="1"][data-col="0"]').boundingBox())!;
    await page.page.mouse.click(cell.x + 5, cell.y + 5, { button: "right" });
    await page.page.getByRole("menuitem", { name: "Edit as Markdown" }).click();
    await page.page.waitForSelector(".tv-view.is-active .cm-table", { state: "detached" });
    await blur(page);
    const rendered = await lines(page);
    expect(rendered[2]).toEqual({ text: "| one<br>two | x |", cls: expect.stringContaining("cm-table-source") });
    expect(await page.page.locator(".cm-br").count()).toBe(1);
    expect(rendered[4]!.text).toBe("linebreak");
  });

  it("draws allowed HTML blocks and paragraphs mixing Markdown with tags, and leaves them as source with HTML off", async () => {
    const page = await pageWith(
      `<p align="center"><img src="${PNG}" width="120" alt="dot"></p>\n\n**Bold** and <kbd>Ctrl</kbd> keys\n\n<div>not allowed</div>\n\n<p><img src="missing.png" alt="gone"></p>\n\nend`,
    );
    await blur(page);
    const blocks = () =>
      page.page.evaluate(() =>
        [...document.querySelectorAll(".tv-view.is-active .cm-html-block")].map((block) => ({
          html: block.innerHTML.replace(/ src="[^"]*"/g, "").replace(/ style="[^"]*"/g, "").replace(/ draggable="false"/g, "").trim(),
          missing: block.querySelector(".cm-image-missing")?.textContent ?? null,
        })),
      );
    await page.page.waitForSelector(".cm-html-block .cm-image-missing");
    expect(await blocks()).toEqual([
      { html: '<p class="is-center"><span class="cm-html-image"><img alt="dot" width="120"></span></p>', missing: null },
      { html: "<p><strong>Bold</strong> and <kbd>Ctrl</kbd> keys</p>", missing: null },
      { html: '<p><span class="cm-html-image cm-image-missing">gone</span></p>', missing: "gone" },
    ]);
    expect(await page.page.locator(".cm-html-block img").evaluate((img) => img.getBoundingClientRect().width)).toBe(120);
    expect((await lines(page)).some((line) => line.text === "<div>not allowed</div>")).toBe(true);
    await page.page.evaluate(() => (window as unknown as { tessaravine: { docs: Map<string, { setRenderHtml(v: boolean): void }> } }).tessaravine.docs.get("t1")!.setRenderHtml(false));
    expect(await blocks()).toEqual([]);
    expect((await lines(page)).map((line) => line.text)).toContain("**Bold** and <kbd>Ctrl</kbd> keys".replace(/\*\*/g, ""));
  });

  it("shows a paragraph mixing Markdown with tags as source while it is typed in, and what was typed in its HTML block after", async () => {
    const page = await pageWith("intro\n\n**Bold** and <kbd>Ctrl</kbd> keys\n\nend");
    const blocks = () => page.page.locator(".tv-view.is-active .cm-html-block").evaluateAll((all) => all.map((block) => block.innerHTML.trim()));
    await page.page.waitForSelector(".tv-view.is-active .cm-html-block");
    await caretAt(page, " keys", 5);
    await page.page.keyboard.type(" now");
    expect(await docText(page)).toBe("intro\n\n**Bold** and <kbd>Ctrl</kbd> keys now\n\nend");
    expect(await blocks()).toEqual([]);
    expect((await lines(page)).some((line) => line.text.endsWith(" and <kbd>Ctrl</kbd> keys now"))).toBe(true);
    await caretAt(page, "intro");
    expect(await blocks()).toEqual(["<p><strong>Bold</strong> and <kbd>Ctrl</kbd> keys now</p>"]);
  });

  it("draws every paragraph mixing Markdown with tags that one paste brings, more than one keystroke converts", async () => {
    const page = await pageWith("intro\n\nend");
    const pasted = Array.from({ length: 12 }, (_, n) => `**Bold ${n}** and <kbd>K${n}</kbd>\n\n`).join("");
    await inView(page, (view, text) => view.dispatch({ changes: { from: 7, insert: text }, userEvent: "input.paste" }), pasted);
    await blur(page);
    await page.page.waitForFunction(() => document.querySelectorAll(".tv-view.is-active .cm-html-block").length === 12);
    const blocks = await page.page.locator(".tv-view.is-active .cm-html-block").evaluateAll((all) => all.map((block) => block.textContent?.trim()));
    expect(blocks).toEqual(Array.from({ length: 12 }, (_, n) => `Bold ${n} and K${n}`));
  });

  it("toggles a task's box on a press: X unchecks, a space checks, as a toggle edit", async () => {
    const page = await pageWith("- [X] done thing\n- [ ] open thing\n\nend");
    await blur(page);
    const boxes = page.page.locator(".cm-task-checkbox");
    expect(await boxes.evaluateAll((all) => all.map((box) => [box.getAttribute("aria-checked"), box.getAttribute("aria-label")]))).toEqual([
      ["true", "done thing"],
      ["false", "open thing"],
    ]);
    await boxes.nth(0).click();
    expect(await docText(page)).toBe("- [ ] done thing\n- [ ] open thing\n\nend");
    await blur(page);
    await page.page.locator(".cm-task-checkbox").nth(1).click();
    expect(await docText(page)).toBe("- [ ] done thing\n- [x] open thing\n\nend");
    expect(await page.page.locator(".cm-task-done").textContent()).toBe("open thing");
  });

  it("renders the same formula inline and as a block separately, and a bad one in the error style", async () => {
    const page = await pageWith("Inline $a^2$ here.\n\n$$\na^2\n$$\n\nBad $\\frac{1$ end\n");
    await blur(page);
    // KaTeX loads with the first formula shown.
    await page.page.waitForSelector(".cm-math-block .katex-display");
    expect(await page.page.locator(".cm-math-inline .katex").count()).toBe(1);
    expect(await page.page.locator(".cm-math-block .katex-display").count()).toBe(1);
    const error = page.page.locator(".cm-math-inline .katex-error");
    expect(await error.textContent()).toBe("\\frac{1");
    expect(await error.evaluate((element) => getComputedStyle(element).fontFamily)).not.toBe("");
    // A touched math block keeps its source with a preview below it.
    await caretAt(page, "a^2\n$$");
    expect(await page.page.locator(".cm-math-block.cm-math-preview").count()).toBe(1);
    expect((await lines(page)).filter((line) => line.cls.includes("cm-math-source-line")).map((line) => line.text)).toEqual(["$$", "a^2", "$$"]);
  });

  it("shows front matter as properties: tag pills without '#', a value over two lines as raw text", async () => {
    const page = await pageWith("---\ntags: [\"#trip\", '#sea']\nsummary: one line\n  goes on\ndraft: true\nempty:\n---\nBody.");
    await blur(page);
    const properties = await page.page.evaluate(() =>
      [...document.querySelectorAll(".cm-property")].map((row) => ({
        key: row.querySelector(".cm-property-key")!.textContent,
        value: row.querySelector(".cm-property-value")!.textContent,
        cls: row.querySelector(".cm-property-value")!.className,
        pills: [...row.querySelectorAll(".cm-tag-pill")].map((pill) => pill.textContent),
      })),
    );
    expect(properties).toEqual([
      { key: "tags", value: "tripsea", cls: "cm-property-value", pills: ["trip", "sea"] },
      { key: "summary", value: "one line goes on", cls: "cm-property-value is-raw", pills: [] },
      { key: "draft", value: "", cls: "cm-property-value", pills: [] },
      { key: "empty", value: "Empty", cls: "cm-property-value is-empty", pills: [] },
    ]);
    expect(await page.page.locator(".cm-properties").evaluate((box) => box.firstElementChild!.textContent)).toBe("Properties");
    // A press on a row puts the caret at its value.
    await page.page.locator(".cm-property").nth(1).click();
    const caret = await inView(page, (view) => view.state.selection.main.head);
    expect((await docText(page)).slice(caret, caret + 8)).toBe("one line");
  });

  it("puts the document's texts into the page as text, and KaTeX's output without a script link", async () => {
    const page = await pageWith(
      [
        "---",
        "title: <img src=x onerror=window.hit=1>",
        "---",
        `![<b onclick=window.hit=2>alt</b>](missing.png)`,
        "",
        "$\\href{javascript:window.hit=3}{click}$ and [label](javascript:window.hit=4)",
        "",
        "```<script>window.hit=5</script>",
        "code",
        "```",
      ].join("\n"),
    );
    await blur(page);
    await page.page.locator(".cm-math-inline").click();
    await page.page.mouse.click(5, 5);
    expect(await page.page.evaluate(() => (window as unknown as { hit?: number }).hit ?? null)).toBe(null);
    expect(await page.page.locator(".cm-math-inline a, .cm-content script, .cm-content b").count()).toBe(0);
    expect(await page.page.locator(".cm-code-lang").textContent()).toBe("<script>window.hit=5</script>");
  });

  it("copies a code block's code from its label and shows that it did", async () => {
    const page = await pageWith("```js\nlet a = 1;\nlet b = 2;\n```\n\nafter", { options: { shell: {} } });
    await page.page.context().grantPermissions(["clipboard-read", "clipboard-write"]);
    await blur(page);
    expect(await page.page.locator(".cm-code-lang").textContent()).toBe("js");
    await page.page.locator(".cm-code-copy").click();
    await page.page.waitForSelector(".cm-code-label.is-done");
    expect(await page.page.evaluate(() => navigator.clipboard.readText())).toBe("let a = 1;\nlet b = 2;");
  });

  it("draws the selection in its own layer below the text, the caret staying the editor's", async () => {
    const page = await pageWith("First line of text\n\n$$\nx\n$$\n\nLast line\n");
    await inView(page, (view) => {
      view.focus();
      view.dispatch({ selection: { anchor: 0, head: view.state.doc.length } });
    });
    await blur(page);
    const drawn = await page.page.evaluate(() => ({
      own: document.querySelectorAll(".tv-selectionLayer .tv-selection").length,
      editors: getComputedStyle(document.querySelector(".cm-selectionLayer")!).display,
      math: (() => {
        const block = document.querySelector(".cm-math-block")!.getBoundingClientRect();
        return [...document.querySelectorAll(".tv-selection")].some((rect) => {
          const box = rect.getBoundingClientRect();
          return Math.abs(box.top - block.top) < 2 && box.height >= block.height - 1;
        });
      })(),
    }));
    expect(drawn.own).toBeGreaterThanOrEqual(3);
    expect(drawn.editors).toBe("none");
    expect(drawn.math).toBe(true);
    expect(await page.page.locator(".cm-cursorLayer").count()).toBe(1);
  });
});

describe("zoom", () => {
  it("sends one zoom step for Ctrl and the wheel over a document, and ignores a zoom out of range", async () => {
    const page = await pageWith("Some text\n");
    const box = (await page.page.locator(".cm-content").boundingBox())!;
    await page.page.mouse.move(box.x + 20, box.y + 20);
    await page.page.keyboard.down("Control");
    await page.page.mouse.wheel(0, -120);
    await page.page.keyboard.up("Control");
    expect(await page.waitForMessage("zoom")).toEqual({ type: "zoom", step: 1 });
    await page.push({ type: "settings", zoom: 2.04 });
    expect(await page.page.evaluate(() => document.documentElement.style.getPropertyValue("--tv-zoom"))).toBe("");
    await page.push({ type: "settings", zoom: 1.26 });
    expect(await page.page.evaluate(() => document.documentElement.style.getPropertyValue("--tv-zoom"))).toBe("1.3");
    expect(await page.page.locator(".cm-scroller").evaluate((s) => getComputedStyle(s).fontSize)).toBe("20.8px");
  });
});

describe("local media", () => {
  it("resolves images again when the host's file URL base changes", async () => {
    const page = await pageWith("![pic](images/a.png)\n\nend");
    await page.page.route("https://media.test/**", (route) =>
      route.fulfill({ status: 200, contentType: "image/png", body: Buffer.from(PNG.split(",")[1]!, "base64") }),
    );
    await blur(page);
    // The scheme of the program is unknown to this browser: the picture shows as missing.
    await page.page.waitForSelector(".cm-image-wrap.cm-image-missing");
    expect(await page.page.locator(".cm-image-wrap").textContent()).toBe("pic");
    await page.push(hostMessage({ fileUrlBase: "https://media.test/" }));
    const img = page.page.locator(".cm-image-wrap img");
    await img.waitFor();
    expect(await img.getAttribute("src")).toMatch(/^https:\/\/media\.test\/.*a\.png$/);
    await expect.poll(() => img.evaluate((e) => (e as HTMLImageElement).naturalWidth)).toBe(4);
  });
});

describe("heading anchors", () => {
  it("follows a link to '#' and a slug to the heading with that anchor", async () => {
    const filler = Array.from({ length: 80 }, (_, i) => `Line ${i}.`).join("\n\n");
    const page = await pageWith(`[jump](#intro-1)\n\n# Intro\n\n${filler}\n\n# Intro\n\nSecond intro.\n`);
    await blur(page);
    await page.page.locator(".cm-rendered-link").click();
    await expect
      .poll(() =>
        page.page.evaluate(() => {
          const scroller = document.querySelector(".tv-view.is-active .cm-scroller")!.getBoundingClientRect();
          const second = [...document.querySelectorAll(".cm-line")].find((line) => line.textContent === "Second intro.");
          if (!second) return false;
          const box = second.getBoundingClientRect();
          return box.top >= scroller.top && box.bottom <= scroller.bottom;
        }),
      )
      .toBe(true);
  });
});

describe("view state", () => {
  const LONG = Array.from({ length: 400 }, (_, i) => `Line ${i + 1} of the notes.`).join("\n");
  const viewStates = (page: MockPage) => page.messages().filter((m) => m["type"] === "viewState");
  /** Scrolls the view and waits until its scroll event came (the view's own listener runs first). */
  const scrollTo = (page: MockPage, top: number) =>
    page.page.evaluate(
      (px) =>
        new Promise<void>((done) => {
          const scroller = document.querySelector<HTMLElement>(".tv-view.is-active .cm-scroller")!;
          scroller.addEventListener("scroll", () => done(), { once: true });
          scroller.scrollTop = px;
        }),
      top,
    );

  it("sends one view state 1,000 ms after scrolling stops, and none for a state equal to the last", async () => {
    const page = await pageWith(LONG, { options: { clock: true } });
    await page.page.clock.runFor(2_000);
    const before = viewStates(page).length;
    for (const top of [200, 400, 600]) {
      await scrollTo(page, top);
      await page.page.clock.runFor(300);
    }
    await page.page.clock.runFor(600);
    expect(viewStates(page)).toHaveLength(before);
    await page.page.clock.runFor(200);
    expect(viewStates(page)).toHaveLength(before + 1);
    const state = viewStates(page).at(-1)!["state"] as Record<string, unknown>;
    expect(state).toMatchObject({ anchor: { line: 1, column: 1 }, head: { line: 1, column: 1 } });
    expect(state["topLine"]).toBeGreaterThan(10);
    // Away and back: the same state is not sent again.
    await scrollTo(page, 100);
    await page.page.clock.runFor(100);
    await scrollTo(page, 600);
    await page.page.clock.runFor(1_500);
    expect(viewStates(page)).toHaveLength(before + 1);
  });

  it("sends a view state at once when a table's sizes change", async () => {
    const page = await pageWith("| a | b |\n| - | - |\n| 1 | 2 |\n", { options: { clock: true } });
    await page.page.clock.runFor(2_000);
    const before = viewStates(page).length;
    await page.page.evaluate(() => {
      type Doc = { sizes: { set(key: string, sizes: unknown): void }; tableKeys(): string[]; context: { sizesChanged(): void } };
      const view = (window as unknown as { tessaravine: { docs: Map<string, Doc> } }).tessaravine.docs.get("t1")!;
      view.sizes.set(view.tableKeys()[0]!, { w: [150, null], h: [] });
      // What the table widget calls once the user resized a column.
      view.context.sizesChanged();
    });
    await page.page.clock.runFor(1);
    expect(viewStates(page)).toHaveLength(before + 1);
    expect((viewStates(page).at(-1)!["state"] as Record<string, unknown>)["tables"]).toEqual({ "0|| a | b |": { w: [150, null], h: [] } });
  });

  it("restores the caret and the top line, and line 1 at offset 0 with the top padding showing", async () => {
    const page = await pageWith(LONG, { viewState: { anchor: { line: 120, column: 3 }, head: { line: 120, column: 6 }, topLine: 100, topOffset: 5 } });
    await expect
      .poll(() =>
        page.page.evaluate(() => {
          const scroller = document.querySelector(".tv-view.is-active .cm-scroller")!.getBoundingClientRect();
          const line = [...document.querySelectorAll(".cm-line")].find((l) => l.textContent === "Line 100 of the notes.");
          return line ? Math.round(scroller.top - line.getBoundingClientRect().top) : null;
        }),
      )
      .toBe(5);
    expect(await inView(page, (view) => [view.state.selection.main.anchor, view.state.selection.main.head])).toEqual(
      await inView(page, (view) => [view.state.doc.line(120).from + 2, view.state.doc.line(120).from + 5]),
    );
    await page.close();
    const top = await pageWith(LONG, { viewState: { head: { line: 300, column: 1 }, topLine: 1, topOffset: 0 } });
    await top.page.waitForFunction(() => document.querySelector(".tv-view.is-active .cm-line") !== null);
    await new Promise((done) => setTimeout(done, 200));
    expect(await inView(top, (view) => view.scrollDOM.scrollTop)).toBe(0);
    expect(await inView(top, (view) => Math.round(view.documentTop - view.scrollDOM.getBoundingClientRect().top))).toBe(36);
  });
});
