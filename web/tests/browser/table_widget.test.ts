// The table widget in the built page under the mock host, driven with real pointer and key input:
// CSV and TSV documents in table mode, their cells, keys, cell selection and clipboard, the
// controls around the grid (resizing, moving, inserting) and the table menu.
import { describe, expect, it } from "vitest";
import { testPages, type MockPage } from "../harness";

const pages = testPages();

/** A page showing one CSV document in table mode. */
async function tablePage(text: string, options: { path?: string; viewState?: unknown } = {}): Promise<MockPage> {
  const path = options.path ?? "/home/user/data.csv";
  const mock = await pages.started({
    messages: [
      { type: "open", docId: "t1", text, path, dir: "/home/user", viewState: options.viewState ?? null, version: 1, mode: "table" },
      { type: "show", docId: "t1" },
    ],
  });
  await mock.page.waitForSelector(".tv-view.is-active .cm-table");
  return mock;
}

const VIEW = `window.tessaravine.docs.get("t1")`;

function docText(page: MockPage): Promise<string> {
  return page.page.evaluate(`${VIEW}.text`) as Promise<string>;
}

function cellSelector(row: number, col: number): string {
  return `.tv-view.is-active .cm-table [data-row="${row}"][data-col="${col}"]`;
}

/** Every cell's shown text, row by row (an open cell shows its editor's text). */
function shownGrid(page: MockPage): Promise<string[][]> {
  return page.page.evaluate(() =>
    [...document.querySelectorAll(".tv-view.is-active .cm-table tr:not(.cm-table-spacer)")].map((row) =>
      [...row.children].map((cell) => {
        const content = cell.querySelector(".cm-content");
        return content ? [...content.querySelectorAll(".cm-line")].map((line) => line.textContent).join("\n") : (cell.textContent ?? "");
      }),
    ),
  );
}

/** The open cell: its place and its editor's caret, or null. */
function openCell(page: MockPage): Promise<{ row: number; col: number; caret: number; focused: boolean } | null> {
  return page.page.evaluate(() => {
    const cell = document.querySelector<HTMLElement>(".tv-view.is-active .cm-table .is-editing");
    if (!cell) return null;
    const content = cell.querySelector<HTMLElement>(".cm-content")!;
    const view = (content as unknown as { cmTile?: { root?: { view: { state: { selection: { main: { head: number } } } } } } }).cmTile?.root?.view;
    const selection = window.getSelection();
    let caret = view?.state.selection.main.head ?? -1;
    if (caret < 0 && selection && content.contains(selection.anchorNode)) caret = selection.anchorOffset;
    return { row: Number(cell.dataset["row"]), col: Number(cell.dataset["col"]), caret, focused: content.contains(document.activeElement) || document.activeElement === content };
  });
}

function selectedCells(page: MockPage): Promise<string[]> {
  return page.page.evaluate(() =>
    [...document.querySelectorAll<HTMLElement>(".tv-view.is-active .cm-table .is-selected")].map((cell) => `${cell.dataset["row"]},${cell.dataset["col"]}`),
  );
}

async function clickCell(page: MockPage, row: number, col: number): Promise<void> {
  const box = (await page.page.locator(cellSelector(row, col)).boundingBox())!;
  await page.page.mouse.click(box.x + box.width - 6, box.y + box.height / 2);
  await page.page.waitForSelector(`${cellSelector(row, col)}.is-editing`);
}

async function waitForText(page: MockPage, expected: string): Promise<void> {
  for (let tries = 0; tries < 100; tries++) {
    if ((await docText(page)) === expected) return;
    await page.page.waitForTimeout(20);
  }
  expect(await docText(page)).toBe(expected);
}

/** What the hidden text-area road copied: the page has no clipboard interface then, as in the system web view. */
async function captureCopies(page: MockPage): Promise<void> {
  await page.page.evaluate(() => {
    Object.defineProperty(navigator, "clipboard", { value: undefined, configurable: true });
    const copies: string[] = [];
    (window as unknown as { __copies: string[] }).__copies = copies;
    document.addEventListener("copy", (event) => {
      const area = event.target as HTMLTextAreaElement;
      copies.push(area.value.slice(area.selectionStart, area.selectionEnd));
    });
  });
}

describe("cells and keys", () => {
  it("edits through the contenteditable road, as the system web view does", async () => {
    const page = await tablePage("name,qty\napple,3\n");
    await clickCell(page, 1, 0);
    expect(await page.page.evaluate(() => ({
      main: (document.querySelector(".tv-view.is-active > .cm-editor .cm-content") as unknown as { editContext?: unknown }).editContext ?? null,
      cell: (document.querySelector(".cm-table .is-editing .cm-content") as unknown as { editContext?: unknown }).editContext ?? null,
      editable: document.querySelector(".cm-table .is-editing .cm-content")!.getAttribute("contenteditable"),
    }))).toEqual({ main: null, cell: null, editable: "true" });
  });

  it("writes each keystroke into the file and moves with Tab, Shift+Tab, Enter, Shift+Enter and the arrows", async () => {
    const page = await tablePage("name,qty\napple,3\npear,5\n");
    await clickCell(page, 1, 0);
    await page.page.keyboard.type("s");
    await waitForText(page, "name,qty\napples,3\npear,5\n");
    const moves: [string, number, number][] = [
      ["Tab", 1, 1],
      ["Shift+Tab", 1, 0],
      ["Enter", 2, 0],
      ["Shift+Enter", 1, 0],
      ["ArrowRight", 1, 1],
      ["ArrowDown", 2, 1],
      ["ArrowUp", 1, 1],
      ["Home", 1, 1],
      ["ArrowLeft", 1, 0],
      ["Shift+Enter", 0, 0],
      ["Shift+Enter", 0, 0],
    ];
    for (const [key, row, col] of moves) {
      await page.page.keyboard.press(key);
      expect({ key, cell: await openCell(page) }).toMatchObject({ key, cell: { row, col, focused: true } });
    }
    await page.page.keyboard.type("!");
    await waitForText(page, "name!,qty\napples,3\npear,5\n");
    expect((await shownGrid(page))[1]).toEqual(["apples", "3"]);
  });

  it("appends a row for Tab in the last cell and for Enter in the last row, and opens it", async () => {
    const page = await tablePage("a,b\n1,2");
    await clickCell(page, 1, 1);
    await page.page.keyboard.press("Tab");
    await waitForText(page, "a,b\n1,2\n,");
    expect(await openCell(page)).toMatchObject({ row: 2, col: 0, focused: true });
    await page.page.keyboard.type("x");
    await waitForText(page, "a,b\n1,2\nx,");
    await page.page.keyboard.press("Tab");
    await page.page.keyboard.press("Enter");
    await waitForText(page, "a,b\n1,2\nx,\n,");
    expect(await openCell(page)).toMatchObject({ row: 3, col: 1 });
  });

  it("adds a real line break with Alt+Enter and quotes the cell; a typed delimiter quotes it too", async () => {
    const page = await tablePage("a,b\n1,2\n");
    await clickCell(page, 1, 0);
    await page.page.keyboard.press("Alt+Enter");
    await page.page.keyboard.type("x");
    await waitForText(page, 'a,b\n"1\nx",2\n');
    expect((await shownGrid(page))[1]).toEqual(["1\nx", "2"]);
    await page.page.keyboard.press("Enter");
    expect(await openCell(page)).toMatchObject({ row: 2, col: 0 });
    await waitForText(page, 'a,b\n"1\nx",2\n,\n');
    await page.page.keyboard.type("p,q");
    await waitForText(page, 'a,b\n"1\nx",2\n"p,q",\n');
  });

  it("undoes the main document's typing from inside a cell and shows the restored text", async () => {
    const page = await tablePage("a,b\nold,2\n");
    await clickCell(page, 1, 0);
    await page.page.keyboard.press("End");
    await page.page.keyboard.type("er");
    await waitForText(page, "a,b\nolder,2\n");
    await page.page.keyboard.press("Control+z");
    await waitForText(page, "a,b\nold,2\n");
    expect(await openCell(page)).toMatchObject({ row: 1, col: 0, focused: true });
    expect((await shownGrid(page))[1]).toEqual(["old", "2"]);
    // A real keyboard reports the capital letter with Shift.
    await page.page.keyboard.press("Control+Shift+Z");
    await waitForText(page, "a,b\nolder,2\n");
    expect((await shownGrid(page))[1]).toEqual(["older", "2"]);
  });

  it("flashes only the cell an agent changed and keeps the open cell's caret", async () => {
    const page = await tablePage("a,b\nkeep,2\nx,y\n");
    await clickCell(page, 1, 0);
    await page.page.keyboard.press("End");
    await page.page.keyboard.press("ArrowLeft");
    await page.push({ type: "request", reqId: "r1", op: "setText", docId: "t1", args: { text: "a,b\nkeep,2\nx,changed\n" } });
    await waitForText(page, "a,b\nkeep,2\nx,changed\n");
    const flashed = await page.page.evaluate(() =>
      [...document.querySelectorAll<HTMLElement>(".cm-table .cm-flash")].map((cell) => `${cell.dataset["row"]},${cell.dataset["col"]}`),
    );
    expect(flashed).toEqual(["2,1"]);
    expect(await openCell(page)).toMatchObject({ row: 1, col: 0, caret: 3, focused: true });
    await page.page.keyboard.type("_");
    await waitForText(page, "a,b\nkee_p,2\nx,changed\n");
  });

  it("shows cell text as text, never as markup", async () => {
    const page = await tablePage('h\n<img src=x onerror="window.__ran=1">\n');
    expect((await shownGrid(page))[1]).toEqual(['<img src=x onerror="window.__ran=1">']);
    expect(await page.page.evaluate(() => ({ images: document.querySelectorAll(".cm-table img").length, ran: "__ran" in window }))).toEqual({
      images: 0,
      ran: false,
    });
  });
});

describe("cell selection", () => {
  it("selects with Escape, extends with Shift+Arrow, copies tab-separated text through a hidden text area and types over the head cell", async () => {
    const page = await tablePage('a,b,c\n1,"two, 2",3\n4,5,6\n');
    await captureCopies(page);
    await clickCell(page, 1, 0);
    await page.page.keyboard.press("Escape");
    expect(await selectedCells(page)).toEqual(["1,0"]);
    expect(await openCell(page)).toBeNull();
    await page.page.keyboard.press("Shift+ArrowRight");
    await page.page.keyboard.press("Shift+ArrowDown");
    expect(await selectedCells(page)).toEqual(["1,0", "1,1", "2,0", "2,1"]);
    await page.page.keyboard.press("Control+c");
    expect(await page.page.evaluate(() => (window as unknown as { __copies: string[] }).__copies)).toEqual(["1\ttwo, 2\n4\t5"]);
    await page.page.keyboard.press("z");
    await waitForText(page, 'a,b,c\n1,"two, 2",3\n4,z,6\n');
    expect(await openCell(page)).toMatchObject({ row: 2, col: 1, caret: 1, focused: true });
    await page.page.keyboard.type("y");
    await waitForText(page, 'a,b,c\n1,"two, 2",3\n4,zy,6\n');
  });

  it("clears cells with Delete, deletes whole rows with Backspace and undoes each in one step", async () => {
    const page = await tablePage("a,b\n1,2\n3,4\n");
    await clickCell(page, 1, 0);
    await page.page.keyboard.press("Escape");
    await page.page.keyboard.press("Shift+ArrowRight");
    await page.page.keyboard.press("Delete");
    await waitForText(page, "a,b\n,\n3,4\n");
    await page.page.keyboard.press("Control+z");
    await waitForText(page, "a,b\n1,2\n3,4\n");
    await page.page.keyboard.press("Backspace");
    await waitForText(page, "a,b\n3,4\n");
  });

  it("leaves typing to the input method while a composition runs", async () => {
    const page = await tablePage("a,b\n1,2\n");
    await clickCell(page, 1, 0);
    await page.page.keyboard.press("Escape");
    await page.page.evaluate(() => {
      const widget = document.querySelector(".cm-table-widget")!;
      widget.dispatchEvent(new KeyboardEvent("keydown", { key: "k", bubbles: true, cancelable: true, isComposing: true }));
    });
    expect(await docText(page)).toBe("a,b\n1,2\n");
    expect(await selectedCells(page)).toEqual(["1,0"]);
  });

  it("grows the table for a pasted spreadsheet block", async () => {
    const page = await tablePage("a,b\n1,2");
    await clickCell(page, 1, 1);
    await page.page.evaluate(() => {
      const data = new DataTransfer();
      data.setData("text/plain", "x\ty\tz\nu\tv\tw\n");
      const content = document.querySelector(".cm-table .is-editing .cm-content")!;
      content.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    });
    await waitForText(page, "a,b,,\n1,x,y,z\n,u,v,w");
    expect(await openCell(page)).toMatchObject({ row: 2, col: 3 });
  });
});

/** Moves the pointer over the gutter so that the controls follow it, then gives a control's box. */
async function hoverControl(page: MockPage, x: number, y: number, control: string) {
  await page.page.mouse.move(x - 3, y - 3);
  await page.page.mouse.move(x, y);
  const locator = page.page.locator(`.tv-view.is-active ${control}.is-visible`);
  await locator.waitFor();
  return (await locator.boundingBox())!;
}

async function box(page: MockPage, selector: string) {
  const scoped = selector.startsWith(".tv-view") ? selector : `.tv-view.is-active ${selector}`;
  return (await page.page.locator(scoped).first().boundingBox())!;
}

function columnWidths(page: MockPage): Promise<string[]> {
  return page.page.evaluate(() =>
    [...document.querySelectorAll<HTMLElement>(".tv-view.is-active .cm-table.has-widths > colgroup > col")].map((col) => col.style.width),
  );
}

function storedSizes(page: MockPage): Promise<unknown> {
  return page.page.evaluate(`${VIEW}.sizes.toJSON()`);
}

describe("controls around the grid", () => {
  it("resizes a column: 1 px does nothing, 30 px gives 130, far left stops at 48, Escape puts back every width", async () => {
    const page = await tablePage("name,qty,note\napple,3,red\n", {
      viewState: { tables: { "0|name,qty,note": { w: [100, 90, 80], h: [] } } },
    });
    expect(await columnWidths(page)).toEqual(["100px", "90px", "80px"]);
    const header = await box(page, cellSelector(0, 0));
    const bar = await hoverControl(page, header.x + header.width - 1, header.y + header.height / 2, ".cm-table-resize-col");
    const x = bar.x + bar.width / 2;
    const y = bar.y + bar.height / 2;
    await page.page.mouse.move(x, y);
    await page.page.mouse.down();
    await page.page.mouse.move(x + 1, y);
    expect(await columnWidths(page)).toEqual(["100px", "90px", "80px"]);
    await page.page.mouse.move(x + 30, y, { steps: 3 });
    expect(await columnWidths(page)).toEqual(["130px", "90px", "80px"]);
    await page.page.mouse.move(x - 400, y, { steps: 3 });
    expect(await columnWidths(page)).toEqual(["48px", "90px", "80px"]);
    await page.page.mouse.move(x + 30, y, { steps: 3 });
    await page.page.mouse.up();
    expect(await storedSizes(page)).toEqual({ "0|name,qty,note": { w: [130, 90, 80], h: [null, null] } });
  });

  it("takes back the widths a resize froze when Escape ends it", async () => {
    const again = await tablePage("name,qty\napple,3\n");
    const cell = await box(again, cellSelector(0, 1));
    const bar2 = await hoverControl(again, cell.x + cell.width - 1, cell.y + cell.height / 2, ".cm-table-resize-col");
    await again.page.mouse.move(bar2.x + 4, bar2.y + 10);
    await again.page.mouse.down();
    await again.page.mouse.move(bar2.x + 40, bar2.y + 10, { steps: 4 });
    expect((await columnWidths(again)).length).toBe(2);
    await again.page.keyboard.press("Escape");
    await again.page.mouse.up();
    expect(await columnWidths(again)).toEqual([]);
    expect(await storedSizes(again)).toEqual({});
  });

  it("moves a column with its width by its handle, and a row by its handle, never the header", async () => {
    const page = await tablePage("a,b\n1,2\n3,4\n", { viewState: { tables: { "0|a,b": { w: [100, 150], h: [] } } } });
    const first = await box(page, cellSelector(0, 0));
    const second = await box(page, cellSelector(0, 1));
    const handle = await hoverControl(page, first.x + first.width / 2, first.y + first.height / 2, ".cm-table-col-handle");
    await page.page.mouse.move(handle.x + handle.width / 2, handle.y + handle.height / 2);
    await page.page.mouse.down();
    await page.page.mouse.move(second.x + second.width - 10, handle.y + handle.height / 2, { steps: 6 });
    expect(await page.page.locator(".cm-table-ghost").count()).toBe(1);
    await page.page.mouse.up();
    await waitForText(page, "b,a\n2,1\n4,3\n");
    expect(await columnWidths(page)).toEqual(["150px", "100px"]);
    expect(await selectedCells(page)).toEqual(["0,1", "1,1", "2,1"]);

    const row1 = await box(page, cellSelector(1, 0));
    const row2 = await box(page, cellSelector(2, 0));
    const rowHandle = await hoverControl(page, row1.x + 10, row1.y + row1.height / 2, ".cm-table-row-handle");
    await page.page.mouse.move(rowHandle.x + 2, rowHandle.y + 9);
    await page.page.mouse.down();
    await page.page.mouse.move(rowHandle.x + 2, row2.y + row2.height, { steps: 6 });
    await page.page.mouse.up();
    await waitForText(page, "b,a\n4,3\n2,1\n");

    const head = await box(page, cellSelector(0, 0));
    const headHandle = await hoverControl(page, head.x + 10, head.y + head.height / 2, ".cm-table-row-handle");
    await page.page.mouse.move(headHandle.x + 2, headHandle.y + 9);
    await page.page.mouse.down();
    await page.page.mouse.move(headHandle.x + 2, row2.y + row2.height + 20, { steps: 6 });
    await page.page.mouse.up();
    expect(await docText(page)).toBe("b,a\n4,3\n2,1\n");
    expect(await selectedCells(page)).toEqual(["0,0", "0,1"]);
  });

  it("inserts at a boundary by its marker and adds at the end by the add bars", async () => {
    const page = await tablePage("a,b\n1,2\n");
    const head = await box(page, cellSelector(0, 0));
    const scroller = await box(page, ".cm-table-scroll");
    const rowMarker = await hoverControl(page, scroller.x - 8, head.y + head.height, ".cm-table-insert");
    await page.page.mouse.click(rowMarker.x + 7, rowMarker.y + 7);
    await waitForText(page, "a,b\n,\n1,2\n");
    expect(await openCell(page)).toMatchObject({ row: 1, col: 0 });

    const second = await box(page, cellSelector(0, 1));
    const colMarker = await hoverControl(page, second.x, second.y - 8, ".cm-table-insert");
    await page.page.mouse.click(colMarker.x + 7, colMarker.y + 7);
    await waitForText(page, "a,,b\n,,\n1,,2\n");

    const table = await box(page, ".cm-table");
    const addRow = await hoverControl(page, table.x + 20, table.y + table.height + 10, ".cm-table-add-row");
    await page.page.mouse.click(addRow.x + 10, addRow.y + addRow.height / 2);
    await waitForText(page, "a,,b\n,,\n1,,2\n,,\n");
    const grown = await box(page, ".cm-table");
    const addCol = await hoverControl(page, grown.x + grown.width + 10, grown.y + 10, ".cm-table-add-col");
    await page.page.mouse.click(addCol.x + addCol.width / 2, addCol.y + 10);
    await waitForText(page, "a,,b,\n,,,\n1,,2,\n,,,\n");
  });

  it("undoes a column delete together with its width in one step", async () => {
    const page = await tablePage("a,b,c\n1,2,3\n", { viewState: { tables: { "0|a,b,c": { w: [100, 150, 200], h: [] } } } });
    await clickCell(page, 1, 1);
    const cell = await box(page, cellSelector(1, 1));
    await page.page.mouse.click(cell.x + 10, cell.y + 5, { button: "right" });
    await page.page.locator(".tv-menu").waitFor();
    await page.page.getByRole("menuitem", { name: "Delete column" }).click();
    await waitForText(page, "a,c\n1,3\n");
    expect(await columnWidths(page)).toEqual(["100px", "200px"]);
    await page.page.keyboard.press("Control+z");
    await waitForText(page, "a,b,c\n1,2,3\n");
    expect(await columnWidths(page)).toEqual(["100px", "150px", "200px"]);
  });

  it.each([
    ["without set widths stays without", null, [], {}],
    ["beside set widths is 120 wide", { "0|a,b": { w: [100, 90], h: [] } }, ["100px", "90px", "120px"], { "0|a,b,": { w: [100, 90, 120], h: [null, null] } }],
  ])("a column inserted %s", async (_name, tables, widths, stored) => {
    const page = await tablePage("a,b\n1,2\n", { viewState: tables && { tables } });
    await clickCell(page, 1, 1);
    const cell = await box(page, cellSelector(1, 1));
    await page.page.mouse.click(cell.x + 10, cell.y + 5, { button: "right" });
    await page.page.getByRole("menuitem", { name: "Insert column right" }).click();
    await waitForText(page, "a,b,\n1,2,\n");
    expect(await columnWidths(page)).toEqual(widths);
    expect(await storedSizes(page)).toEqual(stored);
  });

  it.each([
    ["a wrapped column widens to hold its widest cell on one line", "name,qty\nred apple pie,3\n", [60, 90], (w: number) => w > 60 && w < 480],
    ["a column of a very long cell stops at 480", `name,qty\n${"word ".repeat(80)},3\n`, [60, 90], (w: number) => w === 480],
  ])("double-clicking a column's resize bar: %s", async (_name, text, widths, fits) => {
    const key = `0|${text.slice(0, text.indexOf("\n"))}`;
    const page = await tablePage(text, { viewState: { tables: { [key]: { w: widths, h: [] } } } });
    const header = await box(page, cellSelector(0, 0));
    const bar = await hoverControl(page, header.x + header.width - 1, header.y + header.height / 2, ".cm-table-resize-col");
    await page.page.mouse.dblclick(bar.x + bar.width / 2, bar.y + bar.height / 2);
    const stored = (await storedSizes(page)) as Record<string, { w: number[] }>;
    const width = stored[key]!.w[0]!;
    expect({ fits: fits(width), other: stored[key]!.w[1] }).toEqual({ fits: true, other: 90 });
    expect((await columnWidths(page))[0]).toBe(`${width}px`);
    if (width < 480) {
      // One line: the long cell is no taller than its neighbour's single line.
      const [long, short] = await Promise.all([box(page, cellSelector(1, 0)), box(page, cellSelector(1, 1))]);
      expect(long.height).toBe(short.height);
    }
  });

  it("counts a cell far below the screen in a column's natural width", async () => {
    const rows = Array.from({ length: 2000 }, (_, i) => (i === 1900 ? "red apple pie with cream,3" : "a,3"));
    const text = `name,qty\n${rows.join("\n")}\n`;
    const key = "0|name,qty";
    const page = await tablePage(text, { viewState: { tables: { [key]: { w: [60, 90], h: [] } } } });
    const header = await box(page, cellSelector(0, 0));
    const bar = await hoverControl(page, header.x + header.width - 1, header.y + header.height / 2, ".cm-table-resize-col");
    // The bar runs the table's whole height: it is pressed beside the header.
    await page.page.mouse.dblclick(bar.x + bar.width / 2, header.y + header.height / 2);
    const stored = (await storedSizes(page)) as Record<string, { w: number[] }>;
    // "a" alone keeps the least width, 48; the far cell needs more than twice that.
    expect(stored[key]!.w[0]).toBeGreaterThan(120);
    expect(stored[key]!.w[0]).toBeLessThan(480);
  });

  it("gives a row its natural height back when its resize bar is double-clicked, and freezes natural widths first", async () => {
    const page = await tablePage("a,b\n1,2\n3,4\n", { viewState: { tables: { "0|a,b": { w: [], h: [null, 90, null] } } } });
    const natural = await box(page, cellSelector(2, 0));
    const tall = await box(page, cellSelector(1, 0));
    expect(tall.height).toBeGreaterThan(natural.height + 40);
    // Away from the column edges, whose bars come first.
    const bar = await hoverControl(page, tall.x + 10, tall.y + tall.height - 1, ".cm-table-resize-row");
    await page.page.mouse.dblclick(tall.x + 10, bar.y + bar.height / 2);
    await page.page.waitForFunction(
      ([selector, height]) => Math.abs(document.querySelector(selector)!.getBoundingClientRect().height - height) < 1,
      [cellSelector(1, 0), natural.height] as const,
    );
    expect(await storedSizes(page)).toEqual({});

    // Without any set width, the first double-click on a column bar freezes the others where they stand.
    const other = await box(page, cellSelector(0, 1));
    const header = await box(page, cellSelector(0, 0));
    const colBar = await hoverControl(page, header.x + header.width - 1, header.y + header.height / 2, ".cm-table-resize-col");
    await page.page.mouse.dblclick(colBar.x + colBar.width / 2, colBar.y + colBar.height / 2);
    const stored = (await storedSizes(page)) as Record<string, { w: number[] }>;
    expect(stored["0|a,b"]!.w[1]).toBe(Math.max(48, Math.ceil(other.width) + 1));
  });

  it.each([
    ["row", "a,b\n1,2\n3,4\n"],
    ["column", "a,b\n1,2\n3,4\n"],
  ])("Escape during a %s handle drag puts everything back, and the release after it does nothing", async (axis, text) => {
    const page = await tablePage(text);
    const first = await box(page, cellSelector(axis === "row" ? 1 : 0, 0));
    const last = await box(page, cellSelector(2, 1));
    const handle =
      axis === "row"
        ? await hoverControl(page, first.x + 10, first.y + first.height / 2, ".cm-table-row-handle")
        : await hoverControl(page, first.x + first.width / 2, first.y + first.height / 2, ".cm-table-col-handle");
    const x = handle.x + handle.width / 2;
    const y = handle.y + handle.height / 2;
    await page.page.mouse.move(x, y);
    await page.page.mouse.down();
    if (axis === "row") await page.page.mouse.move(x, last.y + last.height, { steps: 6 });
    else await page.page.mouse.move(last.x + last.width - 4, y, { steps: 6 });
    await page.page.locator(".cm-table-ghost").waitFor();
    expect(await page.page.locator(".cm-table-drop-line.is-visible").count()).toBe(1);
    await page.page.keyboard.press("Escape");
    const left = () =>
      page.page.evaluate(() => ({
        ghost: document.querySelectorAll(".cm-table-ghost").length,
        moving: document.querySelectorAll(".cm-table .is-moving, .cm-table-widget.is-moving-lines").length,
        dropLine: document.querySelectorAll(".cm-table-drop-line.is-visible").length,
      }));
    expect(await left()).toEqual({ ghost: 0, moving: 0, dropLine: 0 });
    await page.page.mouse.up();
    expect(await docText(page)).toBe(text);
    expect(await selectedCells(page)).toEqual([]);
    expect(await left()).toEqual({ ghost: 0, moving: 0, dropLine: 0 });
  });

  it("disables the menu items that cannot apply", async () => {
    const page = await tablePage("a,b\n1,2\n");
    const items = async (row: number, col: number) => {
      const cell = await box(page, cellSelector(row, col));
      await page.page.mouse.click(cell.x + 10, cell.y + 5, { button: "right" });
      await page.page.locator(".tv-menu").waitFor();
      const found = await page.page.evaluate(() =>
        [...document.querySelectorAll<HTMLButtonElement>(".tv-menu [role=menuitem], .tv-menu [role=menuitemradio]")].map((item) => [
          item.textContent?.trim(),
          item.disabled,
        ]),
      );
      await page.page.keyboard.press("Escape");
      return Object.fromEntries(found);
    };
    expect(await items(0, 0)).toEqual({
      "Insert row above": true,
      "Insert row below": false,
      "Insert column left": false,
      "Insert column right": false,
      "Delete row": true,
      "Delete column": false,
      "Reset sizes": true,
    });
    expect(await items(1, 1)).toMatchObject({ "Insert row above": false, "Delete row": false });
  });
});

describe("table mode", () => {
  it("drops typing outside the widget and takes an agent's text", async () => {
    const page = await tablePage("a,b\n1,2\n");
    await page.page.evaluate(`${VIEW}.view.focus()`);
    await page.page.keyboard.type("zz");
    await page.page.keyboard.press("Backspace");
    await page.page.keyboard.press("Enter");
    expect(await docText(page)).toBe("a,b\n1,2\n");
    await page.push({ type: "request", reqId: "r1", op: "setText", docId: "t1", args: { text: "a,b\n1,2\n3,4\n" } });
    await waitForText(page, "a,b\n1,2\n3,4\n");
    expect(await shownGrid(page)).toEqual([["a", "b"], ["1", "2"], ["3", "4"]]);
  });

  it.each([
    ["a final line break shows no empty row", "a;b\n1;2\n", [["a", "b"], ["1", "2"]]],
    ["an empty document shows one cell", "", [[""]]],
    ["a quoted cell keeps its line break", 'h\n"two\nlines"\n', [["h"], ["two\nlines"]]],
  ])("%s", async (_name, text, grid) => {
    const page = await tablePage(text);
    expect(await shownGrid(page)).toEqual(grid);
  });

  it("types the first cell of an empty document", async () => {
    const page = await tablePage("");
    await clickCell(page, 0, 0);
    await page.page.keyboard.type("x");
    await waitForText(page, "x");
  });

  it("splits a TSV document at tabs", async () => {
    const page = await tablePage("a,1\tb\nc\td,2\n", { path: "/home/user/data.tsv" });
    expect(await shownGrid(page)).toEqual([["a,1", "b"], ["c", "d,2"]]);
  });

  it("selects a search match inside its cell without taking the focus", async () => {
    const page = await tablePage("a,b\nfind me,2\n");
    await page.page.evaluate(`(() => {
      const view = ${VIEW}.view;
      view.contentDOM.blur();
      view.dispatch({ selection: { anchor: 9, head: 11 }, userEvent: "select.search" });
    })()`);
    const state = await page.page.evaluate(() => {
      const cell = document.querySelector<HTMLElement>(".cm-table .is-editing");
      const content = cell?.querySelector(".cm-content") as unknown as { cmTile?: { root?: { view: { state: { selection: { main: { from: number; to: number } } } } } } } | null;
      const main = content?.cmTile?.root?.view.state.selection.main;
      return { cell: cell && `${cell.dataset["row"]},${cell.dataset["col"]}`, from: main?.from, to: main?.to, focusInCell: !!cell?.contains(document.activeElement) };
    });
    expect(state).toEqual({ cell: "1,0", from: 5, to: 7, focusInCell: false });
  });

  it("turns the open cell into a cell selection for a press beside the table, and swallows a double click there", async () => {
    const page = await tablePage("a,b\n1,2\n3,4\n");
    await clickCell(page, 1, 1);
    const cell = await box(page, cellSelector(1, 1));
    const content = await box(page, ".cm-content");
    const before = await page.page.evaluate(`${VIEW}.view.state.selection.main.head`);
    for (const x of [content.x + content.width + 20, content.x - 20]) {
      await page.page.mouse.click(x, cell.y + cell.height / 2);
      expect({ x, open: await openCell(page), selected: await selectedCells(page) }).toEqual({ x, open: null, selected: ["1,1"] });
      await clickCell(page, 1, 1);
    }
    await page.page.mouse.dblclick(content.x + content.width + 20, cell.y + cell.height / 2);
    expect(await selectedCells(page)).toEqual(["1,1"]);
    expect(await page.page.evaluate(`${VIEW}.view.state.selection.main.head`)).toBe(before);
    expect(await page.page.evaluate(() => window.getSelection()?.toString() ?? "")).toBe("");
    expect(await docText(page)).toBe("a,b\n1,2\n3,4\n");
  });

  it("scrolls a search match in a cell halfway down a long table into view by the cell's caret, not by the hidden source", async () => {
    const rows = Array.from({ length: 1500 }, (_, i) => `${i},word ${i}`).join("\n");
    const text = `n,w\n${rows}\n`;
    const page = await tablePage(text);
    const last = cellSelector(750, 1);
    // The caret's line of the open cell, inside the editor's scroll area.
    const caretInView = (selector: string) => {
      const scroller = document.querySelector(".tv-view.is-active .cm-scroller")!.getBoundingClientRect();
      const line = document.querySelector(`${selector} .cm-line`)?.getBoundingClientRect();
      return !!line && line.top >= scroller.top && line.bottom <= scroller.bottom;
    };
    const from = text.indexOf("749,word 749") + "749,".length;
    await page.page.evaluate(`(() => {
      const view = ${VIEW}.view;
      view.contentDOM.blur();
      view.dispatch({ selection: { anchor: ${from}, head: ${from + 4} }, userEvent: "select.search", scrollIntoView: true });
    })()`);
    await page.page.waitForFunction(caretInView, last);
    expect(await openCell(page)).toMatchObject({ row: 750, col: 1, focused: false });
  });

  it("keeps a large table's height as row groups come and go, and a border between the rows of neighbouring groups", async () => {
    const rows = Array.from({ length: 2000 }, (_, i) => `${i},word ${i}`).join("\n");
    const page = await tablePage(`n,w\n${rows}\n`);
    // Settled: the same height over a few frames.
    const settled = await page.page.evaluate(
      () =>
        new Promise<number>((done) => {
          const table = document.querySelector(".tv-view.is-active .cm-table")!;
          let last = -1;
          let same = 0;
          const frame = () => {
            const now = table.getBoundingClientRect().height;
            same = now === last ? same + 1 : 0;
            last = now;
            if (same >= 3) done(now);
            else requestAnimationFrame(frame);
          };
          requestAnimationFrame(frame);
        }),
    );
    for (const at of [0.3, 0.6, 1, 0.5, 0]) {
      const shown = await page.page.evaluate((at) => {
        const scroller = document.querySelector(".tv-view.is-active .cm-scroller")!;
        scroller.scrollTop = (scroller.scrollHeight - scroller.clientHeight) * at;
        // About the row in the middle of the screen.
        return Math.round(((scroller.scrollTop + scroller.clientHeight / 2) / scroller.scrollHeight) * 2001);
      }, at);
      // The rows near the new place come into layout, and the table's height stays (the last
      // row's missing bottom border may take half a pixel once).
      await page.page.waitForFunction(
        ([row, height]) => {
          const cell = document.querySelector<HTMLElement>(`.tv-view.is-active .cm-table [data-row="${row}"]`);
          const table = document.querySelector(".tv-view.is-active .cm-table")!;
          return cell?.offsetParent != null && Math.abs(table.getBoundingClientRect().height - height) < 1;
        },
        [Math.min(Math.max(shown, 1), 2000), settled] as const,
      );
    }
    // A handful of sections stand for the table, however long it is.
    expect(await page.page.evaluate(() => document.querySelectorAll(".tv-view.is-active .cm-table > tbody").length)).toBeLessThan(12);
    // Where one group ends and the next starts, the rows keep their pitch.
    const tops = await page.page.evaluate(() => {
      const second = document.querySelectorAll<HTMLElement>(".tv-view.is-active .cm-table > tbody.cm-table-group:not(.is-offscreen)")[1]!;
      const seam = Number(second.querySelector<HTMLElement>("td")!.dataset["row"]);
      return [seam - 2, seam - 1, seam, seam + 1].map(
        (row) => document.querySelector(`.tv-view.is-active .cm-table [data-row="${row}"][data-col="0"]`)!.getBoundingClientRect().top,
      );
    });
    expect(tops[2]! - tops[1]!).toBeCloseTo(tops[1]! - tops[0]!, 2);
    expect(tops[3]! - tops[2]!).toBeCloseTo(tops[1]! - tops[0]!, 2);
  });

  it("keeps far rows of a large file out of layout and lays them out as they come near", async () => {
    const rows = Array.from({ length: 2000 }, (_, i) => `${i},word ${i}`).join("\n");
    const page = await tablePage(`n,w\n${rows}\n`);
    const laidOut = () =>
      page.page.evaluate(() => [...document.querySelectorAll<HTMLElement>(".cm-table tbody > tr:not(.cm-table-spacer)")].filter((row) => row.offsetParent !== null).length);
    expect(await laidOut()).toBeLessThan(600);
    await page.page.evaluate(`${VIEW}.view.scrollDOM.scrollTop = 1e9`);
    const last = cellSelector(2000, 1);
    await page.page.waitForFunction((selector) => document.querySelector<HTMLElement>(selector)?.offsetParent != null, last);
    expect(await laidOut()).toBeLessThan(600);
    await page.page.locator(last).scrollIntoViewIfNeeded();
    await clickCell(page, 2000, 1);
    await page.page.keyboard.type("!");
    expect((await docText(page)).endsWith("1999,word 1999!\n")).toBe(true);
  });
});
