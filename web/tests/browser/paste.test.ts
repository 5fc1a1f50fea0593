// Pasting into a Markdown document in the built page under the mock host: tables and formatted
// HTML become Markdown, plain text and pastes into code or a table's cell stay as they are, and
// hostile clipboard HTML runs nothing, neither in the embedded page nor in a page without a policy.
import { resolve } from "node:path";
import type { Page } from "playwright-core";
import { build, type Rollup } from "vite";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import type * as Paste from "../paste_bundle";
import { openMessage, testPages, type MockPage } from "../harness";

const WEB = resolve(import.meta.dirname, "../..");
const VIEW = `window.tessaravine.docs.get("t1")`;
const WINDOW = { type: "windowState", maximized: false, fullscreen: false, focused: true, titleBar: "custom" };

const pages = testPages();

/** The page's window with the bundled paste module. */
interface PasteWindow {
  __tvPaste: typeof Paste;
}

/** The clipboard conversions as one script that leaves its exports in `tvPaste`. */
let bundle: string;
/** A build on a loaded machine may take longer than a test's hook usually does. */
const BUNDLE_TIMEOUT_MS = 120_000;
beforeAll(async () => {
  const result = await build({
    configFile: false,
    logLevel: "silent",
    root: WEB,
    build: {
      write: false,
      minify: false,
      lib: { entry: resolve(WEB, "tests/paste_bundle.ts"), name: "tvPaste", formats: ["iife"], fileName: () => "paste.js" },
    },
  });
  bundle = ((Array.isArray(result) ? result[0] : result) as Rollup.RollupOutput).output[0].code;
}, BUNDLE_TIMEOUT_MS);

/** Bare pages the test opened, closed after it. */
const barePages: Page[] = [];
afterEach(async () => {
  for (const page of barePages.splice(0)) await page.close();
});

/** A page without any policy, where HTML that is not parsed inertly would run, with the paste module. */
async function barePage(): Promise<Page> {
  const mock = await pages.open({ host: "none" });
  const page = await mock.page.context().browser()!.newPage();
  barePages.push(page);
  await page.setContent("<!doctype html><title>no policy</title><body></body>");
  await page.evaluate(`(() => { ${bundle}; window.__tvPaste = tvPaste; })()`);
  return page;
}

interface Clipboard {
  readonly text?: string;
  readonly html?: string;
}

async function documentPage(text: string, fields: Record<string, unknown> = {}, extra: unknown[] = []): Promise<MockPage> {
  const page = await pages.started({ messages: [...extra, openMessage("t1", text, fields), { type: "show", docId: "t1" }] });
  await page.page.waitForSelector(".tv-view.is-active .cm-content");
  return page;
}

const docText = (page: MockPage) => page.page.evaluate(`${VIEW}.text`) as Promise<string>;
const caret = (page: MockPage) => page.page.evaluate(`${VIEW}.view.state.selection.main.head`) as Promise<number>;

async function select(page: MockPage, anchor: number, head = anchor): Promise<void> {
  await page.page.evaluate(`${VIEW}.view.dispatch({ selection: { anchor: ${anchor}, head: ${head} } })`);
}

/**
 * A paste event as the browser fires one for Ctrl+V, on `selector`'s element: its clipboard data
 * holds the HTML as it stands (a real clipboard would be cleaned by the browser first). Gives
 * whether the page took the event.
 */
function paste(page: MockPage, clipboard: Clipboard, selector = ".tv-view.is-active .cm-content"): Promise<boolean> {
  return page.page.evaluate(
    ([data, css]) => {
      const transfer = new DataTransfer();
      if (data.text !== undefined) transfer.setData("text/plain", data.text);
      if (data.html !== undefined) transfer.setData("text/html", data.html);
      const target = document.querySelector<HTMLElement>(css)!;
      target.focus();
      const event = new ClipboardEvent("paste", { clipboardData: transfer, bubbles: true, cancelable: true });
      target.dispatchEvent(event);
      return event.defaultPrevented;
    },
    [clipboard, selector] as const,
  );
}

/** A browser's copy of a table of 3 columns and 4 rows: its HTML and its tab-separated text. */
const TABLE_HTML =
  "<table><thead><tr><th>Name</th><th>Kind</th><th>Note</th></tr></thead><tbody>" +
  "<tr><td>Tea</td><td>drink</td><td>hot</td></tr><tr><td>Cake</td><td>food</td><td>a|b</td></tr>" +
  "<tr><td>Salt</td><td>spice</td><td>one<br>two</td></tr></tbody></table>";
const TABLE_TEXT = "Name\tKind\tNote\nTea\tdrink\thot\nCake\tfood\ta|b\nSalt\tspice\t\"one\ntwo\"\n";
const PIPE_TABLE = [
  "| Name | Kind  | Note       |",
  "| ---- | ----- | ---------- |",
  "| Tea  | drink | hot        |",
  "| Cake | food  | a\\|b       |",
  "| Salt | spice | one<br>two |",
].join("\n");
/** The pipe table of a spreadsheet's range a, b over 1, 2. */
const SMALL_TABLE = "| a   | b   |\n| --- | --- |\n| 1   | 2   |";

describe("pasting into a Markdown document", () => {
  it("pastes HTML of plain paragraphs as its plain text", async () => {
    const page = await documentPage("");
    expect(await paste(page, { text: "One line\n\nAnother", html: "<p>One line</p><p>Another</p>" })).toBe(true);
    expect(await docText(page)).toBe("One line\n\nAnother");
  });

  it("turns a word processor's bold and italic spans into asterisks, the spaces outside", async () => {
    const page = await documentPage("Start: ");
    await select(page, 7);
    const html =
      '<meta charset="utf-8"><b style="font-weight:normal;" id="docs-internal-guid-x"><span style="font-weight:700">Bold </span>' +
      '<span style="font-weight:400">and</span><span style="font-style:italic"> italic</span></b>';
    expect(await paste(page, { text: "Bold and italic", html })).toBe(true);
    expect(await docText(page)).toBe("Start: **Bold** and *italic*");
  });

  it("makes a copied table of 3 columns and 4 rows a pipe table after a blank line, the caret after it", async () => {
    const page = await documentPage("Intro text\nafter");
    await select(page, 5);
    expect(await paste(page, { text: TABLE_TEXT, html: TABLE_HTML })).toBe(true);
    expect(await docText(page)).toBe(`Intro\n\n${PIPE_TABLE}\n\n text\nafter`);
    // The caret went to the table's end, which the table widget shows as the end of its last cell.
    expect(await caret(page)).toBe(`Intro\n\n${PIPE_TABLE}`.length - " |".length);
  });

  it.each<[string, string, number, string]>([
    ["on an empty last line under text: a line break before", "Above\n", 6, `Above\n\n${SMALL_TABLE}`],
    ["on an empty line between text: a line break before and after", "Above\n\nBelow", 6, `Above\n\n${SMALL_TABLE}\n\nBelow`],
    ["at the start of a text line: a blank line after", "Line", 0, `${SMALL_TABLE}\n\nLine`],
    ["at the end of a text line: a blank line before", "Line", 4, `Line\n\n${SMALL_TABLE}`],
    ["in an empty document: nothing around it", "", 0, SMALL_TABLE],
  ])("places a spreadsheet's range %s", async (_name, text, at, expected) => {
    const page = await documentPage(text);
    await select(page, at);
    expect(await paste(page, { text: "a\tb\n1\t2" })).toBe(true);
    expect(await docText(page)).toBe(expected);
  });

  it("pastes a spreadsheet's single cell as text", async () => {
    const page = await documentPage("");
    expect(await paste(page, { text: "42\n", html: "<table><tr><td>42</td></tr></table>" })).toBe(true);
    expect(await docText(page)).toBe("42");
  });

  it("makes a table with a merged cell lines of its cells", async () => {
    const page = await documentPage("");
    const html = '<table><tr><th colspan="2">Prices</th></tr><tr><td>Tea</td><td>3</td></tr><tr><td>Cake</td><td>4</td></tr></table>';
    expect(await paste(page, { text: "Prices\nTea\t3\nCake\t4", html })).toBe(true);
    expect(await docText(page)).toBe("Prices\nTea 3\nCake 4");
  });

  it("keeps a javascript link's label only, and escapes a paragraph's number", async () => {
    const page = await documentPage("");
    const html = '<p><a href="javascript:alert(1)">label</a> and <a href="https://example.org/">site</a></p><p>1. Not a list</p>';
    expect(await paste(page, { text: "label and site\n1. Not a list", html })).toBe(true);
    expect(await docText(page)).toBe("label and [site](https://example.org/)\n\n1\\. Not a list");
  });

  it("makes no table and no Markdown inside a code block", async () => {
    const text = "```\ncode\n```";
    const page = await documentPage(text);
    await select(page, 8);
    await paste(page, { text: "a\tb\n1\t2", html: "<table><tr><td>a</td><td>b</td></tr><tr><td>1</td><td>2</td></tr></table>" });
    expect(await docText(page)).toBe("```\ncodea\tb\n1\t2\n```");
    await paste(page, { text: "*x*", html: "<b>*x*</b>" });
    expect(await docText(page)).toBe("```\ncodea\tb\n1\t2*x*\n```");
  });

  it("makes no table and no Markdown inside a table's cell", async () => {
    const page = await documentPage("| h1 | h2 |\n| --- | --- |\n| a | b |\n");
    await page.page.locator('.tv-view.is-active .cm-table [data-row="1"][data-col="0"]').click();
    await page.page.waitForSelector(".tv-view.is-active .cm-table .is-editing .cm-content");
    const cell = ".tv-view.is-active .cm-table .is-editing .cm-content";
    await paste(page, { text: "<b>x</b>", html: "<p><b>bold</b></p>" }, cell);
    await expect.poll(() => docText(page)).not.toBe("| h1 | h2 |\n| --- | --- |\n| a | b |\n");
    const text = await docText(page);
    expect(text).not.toContain("**");
    expect(text.match(/---/g)).toHaveLength(2);
  });

  it("leaves a plain text document's paste to the editor", async () => {
    const page = await documentPage("", { path: "/home/user/t1.txt", fileType: "txt", mode: "plain" });
    expect(await paste(page, { text: "a\tb\n1\t2", html: "<b>bold</b>" })).toBe(true);
    expect(await docText(page)).toBe("a\tb\n1\t2");
  });
});

describe("the edit menu's pastes", () => {
  it("Paste as plain text turns clipboard HTML without text into its text", async () => {
    const page = await pages.started({
      options: { shell: { clipboardRead: { result: { text: "", html: "<p>one</p><table><tr><td>a</td><td>b</td></tr></table><script>x</script>" } } } },
      messages: [WINDOW, openMessage("t1", ""), { type: "show", docId: "t1" }],
    });
    await page.page.waitForSelector(".tv-view.is-active .cm-content");
    await page.page.locator(".tv-view.is-active .cm-content").click();
    await page.page.keyboard.press("Control+Shift+V");
    await expect.poll(() => docText(page)).toBe("one\na\tb");
  });

  it("Paste makes the host clipboard's table a pipe table", async () => {
    const page = await pages.started({
      options: { shell: { clipboardRead: { result: { text: "a\tb\n1\t2", html: null } } } },
      messages: [WINDOW, openMessage("t1", "Text"), { type: "show", docId: "t1" }],
    });
    await page.page.waitForSelector(".tv-view.is-active .cm-content");
    await page.page.locator(".tv-view.is-active .cm-line").first().click({ button: "right" });
    await page.page.locator(".tv-menu [role=menuitem]", { hasText: /^Paste/ }).first().click();
    await expect.poll(() => docText(page)).toBe(`${SMALL_TABLE}\n\nText`);
  });
});

/** HTML whose every part would run script if it were parsed into a live document. */
const HOSTILE_HTML = `<p><b>bold</b><script>(window.__ran ??= []).push("script")</script>
<img src="tessaravine-missing:x" onerror="(window.__ran ??= []).push('onerror')" alt="pic">
<iframe srcdoc="<script>parent.__ran = ['iframe']</script>"></iframe>
<iframe src="javascript:parent.__ran=['iframe-src']"></iframe>
<svg onload="(window.__ran ??= []).push('svg')"></svg></p>
<table><tr><td>a</td><td>b</td></tr><tr><td><img src=y onerror="(window.__ran ??= []).push('cell')">c</td><td>d</td></tr></table>`;

/** Waits until an image that fails to load, started now, reports its error: the hostile HTML's image had as long. */
async function afterAFailedImage(page: Page): Promise<void> {
  await page.evaluate(
    () =>
      new Promise<void>((done) => {
        const image = new Image();
        image.addEventListener("error", () => done(), { once: true });
        image.src = "tessaravine-missing:control";
      }),
  );
  await page.evaluate(() => new Promise((done) => setTimeout(done, 100)));
}

const ran = (page: Page) => page.evaluate(() => (window as unknown as { __ran?: string[] }).__ran ?? null);

describe("hostile clipboard HTML", () => {
  it("pastes as Markdown in the embedded page and runs nothing", async () => {
    const page = await documentPage("");
    expect(await paste(page, { text: "bold pic a b c d", html: HOSTILE_HTML })).toBe(true);
    expect(await docText(page)).toBe("**bold** pic\n\n| a | b |\n| --- | --- |\n| c | d |");
    await afterAFailedImage(page.page);
    expect(await ran(page.page)).toBeNull();
  });

  it("converts it in a page without a policy without running any of it, while the same HTML in a live element runs", async () => {
    const bare = await barePage();
    const before = await bare.evaluate(() => document.body.innerHTML);
    const results = await bare.evaluate((html) => {
      const paste = (window as unknown as PasteWindow).__tvPaste;
      return [paste.clipboardHtmlToMarkdown(html), paste.clipboardHtmlToText(html), paste.tableToPaste("", html)];
    }, HOSTILE_HTML);
    expect(results[0]).toBe("**bold** pic\n\n| a | b |\n| --- | --- |\n| c | d |");
    expect(results[1]).toBe("bold\n\na\tb\nc\td");
    expect(results[2]).toBeNull();
    await afterAFailedImage(bare);
    expect(await ran(bare)).toBeNull();
    expect(await bare.evaluate(() => document.body.innerHTML)).toBe(before);
    // The control: the same HTML in a live element of this page does run.
    await bare.evaluate((html) => {
      document.body.innerHTML = html;
    }, HOSTILE_HTML);
    await afterAFailedImage(bare);
    expect(await ran(bare)).not.toBeNull();
  });
});

describe("what pastes as a table", () => {
  it.each<[string, string, string | null, string[][] | null]>([
    ["even tab-separated rows", "a\tb\n1\t2\n", null, [["a", "b"], ["1", "2"]]],
    ["a single tab-separated row", "a\tb", null, null],
    ["tab-separated rows of uneven width", "a\tb\n1\t2\t3", null, null],
    ["tab-separated rows whose first cells are all empty", "\ta\n\tb", null, null],
    ["comma-separated rows of one width", "a,b\n1,2", null, [["a", "b"], ["1", "2"]]],
    ["an HTML table", "", "<table><tr><td>a</td><td>b</td></tr><tr><td>1</td></tr></table>", [["a", "b"], ["1", ""]]],
    ["an HTML table whose first row is one cell", "", '<table><tr><td colspan="2">a</td></tr><tr><td>1</td><td>2</td></tr></table>', null],
    ["an HTML table inside text", "", "<p>Prices:</p><table><tr><td>a</td><td>b</td></tr><tr><td>1</td><td>2</td></tr></table>", null],
    ["a spreadsheet's rows with HTML that is only the table", "a\tb\n1\t2", "<table><tr><td>a</td><td>b</td></tr><tr><td>1</td><td>2</td></tr></table>", [["a", "b"], ["1", "2"]]],
  ])("%s", async (_name, text, html, expected) => {
    const bare = await barePage();
    const grid = await bare.evaluate(([t, h]) => (window as unknown as PasteWindow).__tvPaste.tableToPaste(t, h), [text, html] as const);
    expect(grid).toEqual(expected);
  });
});
