// Tabular clipboard data with its HTML read by the browser: the tables module, bundled from its
// sources, runs inside the embedded page (under the program's policy) and in a page without any
// policy, where HTML that is not parsed inertly would run its handlers.
import { resolve } from "node:path";
import type { Page } from "playwright-core";
import { build, type Rollup } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type * as Tables from "../../src/tables";
import { startHarness, type Harness, type MockPage } from "../harness";

const WEB = resolve(import.meta.dirname, "../..");

/** The page's window with the bundled module and the markers that the hostile HTML would set. */
interface TablesWindow {
  __tvTables: typeof Tables;
  __ran?: string[];
  __control?: boolean;
}

/** The tables module as one script that leaves its exports in `tvTables`. */
async function bundleTables(): Promise<string> {
  const result = await build({
    configFile: false,
    logLevel: "silent",
    root: WEB,
    build: {
      write: false,
      minify: false,
      lib: {
        entry: resolve(WEB, "src/tables/index.ts"),
        name: "tvTables",
        formats: ["iife"],
        fileName: () => "tables.js",
      },
    },
  });
  const output = (Array.isArray(result) ? result[0] : result) as Rollup.RollupOutput;
  return output.output[0].code;
}

let harness: Harness;
let bundle: string;
let embedded: MockPage;
let bare: Page;

async function install(page: Page): Promise<void> {
  await page.evaluate(`(() => { ${bundle}; window.__tvTables = tvTables; })()`);
}

beforeAll(async () => {
  [harness, bundle] = await Promise.all([startHarness(), bundleTables()]);
  embedded = await harness.open();
  await install(embedded.page);
  bare = await harness.browser.newPage();
  await bare.setContent("<!doctype html><title>no policy</title><body></body>");
  await install(bare);
});
afterAll(async () => {
  await bare?.close();
  await embedded?.close();
  await harness?.close();
});

function clipboardGrid(page: Page, text: string, html: string | null) {
  return page.evaluate(([t, h]) => {
    const tables = (window as unknown as TablesWindow).__tvTables;
    return tables.tabularClipboardData(t, h, tables.readHtmlTables);
  }, [text, html] as const);
}

function clipboardFits(page: Page, text: string, html: string | null) {
  return page.evaluate(([t, h]) => {
    const tables = (window as unknown as TablesWindow).__tvTables;
    return tables.clipboardFitsTable(t, h, tables.readHtmlTables);
  }, [text, html] as const);
}

/** What a spreadsheet puts on the clipboard: a style sheet, comments and one table. */
const SPREADSHEET_HTML = `<meta charset="utf-8"><style type="text/css"><!--td {border: 1px solid #ccc;}--></style>
<!--StartFragment--><table cellspacing="0"><colgroup><col width="100"></colgroup>
<tbody><tr><th>Name</th><th>Note</th></tr>
<tr><td>Anna</td><td>first&nbsp; line <br>  second\tline</td></tr>
<tr><td>Ben</td></tr></tbody></table><!--EndFragment-->`;

const PAGE_HTML = `<p>Our prices, as of today:</p><table><tr><td>Tea</td><td>3</td></tr></table><p>Thank you.</p>`;

describe("clipboard tables in the page", () => {
  it("reads a spreadsheet's HTML table: line breaks kept, blanks collapsed, rows padded", async () => {
    expect(await clipboardGrid(embedded.page, "", SPREADSHEET_HTML)).toEqual([
      ["Name", "Note"],
      ["Anna", "first line\nsecond line"],
      ["Ben", ""],
    ]);
    expect(await clipboardFits(embedded.page, "Name\tNote\nAnna\tfirst\nBen\t", SPREADSHEET_HTML)).toBe(true);
  });

  it("takes the first table only, and its own rows without those of a nested table", async () => {
    const html = `<table><tr><td>a</td><td><table><tr><td>in</td></tr></table></td></tr><tr><td>b</td></tr></table>
      <table><tr><td>second</td><td>table</td></tr></table>`;
    expect(await clipboardGrid(embedded.page, "", html)).toEqual([
      ["a", "in"],
      ["b", ""],
    ]);
  });

  it("does not see a table in a web page with a table inside prose as fitting", async () => {
    expect(await clipboardFits(embedded.page, "Our prices\nTea 3\nThank you.", PAGE_HTML)).toBe(false);
  });

  it.each<[string, string, string[][] | null]>([
    ["comma-separated words with spaces are prose", "red, green\nblue, white", null],
    [
      "comma-separated words without spaces are a 2 × 2 table",
      "red,green\nblue,white",
      [
        ["red", "green"],
        ["blue", "white"],
      ],
    ],
    ["a single word is never a table", "word", null],
  ])("%s", async (_, text, grid) => {
    expect(await clipboardGrid(embedded.page, text, `<p>${text}</p>`)).toEqual(grid);
  });
});

/** HTML whose every part would run script if it were parsed into a live document. */
const HOSTILE_HTML = `<table><tr><td>a<script>(window.__ran ??= []).push("script")</script></td>
<td><img src="tessaravine-missing:x" onerror="(window.__ran ??= []).push('onerror')">b</td></tr>
<tr><td><svg onload="(window.__ran ??= []).push('svg')"></svg>c</td>
<td><iframe srcdoc="<script>parent.__ran = ['iframe']</script>"></iframe>d</td></tr></table>
<body onload="(window.__ran ??= []).push('body')">`;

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
}

describe.each(["the embedded page", "a page without a policy"])("HTML parsed inertly in %s", (where) => {
  it("runs nothing and adds nothing to the page", async () => {
    const page = where === "the embedded page" ? embedded.page : bare;
    const before = await page.evaluate(() => document.body.innerHTML);
    expect(await clipboardGrid(page, "", HOSTILE_HTML)).toEqual([
      ["a", "b"],
      ["c", "d"],
    ]);
    await afterAFailedImage(page);
    expect(await page.evaluate(() => (window as unknown as TablesWindow).__ran ?? null)).toBeNull();
    expect(await page.evaluate(() => document.body.innerHTML)).toBe(before);
  });
});
