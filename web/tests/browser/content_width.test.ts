// The text column's width handles, the width actions, the keyboard-use marker and F6 in the built
// page under the mock host, driven with real pointer input and real keys.
import { describe, expect, it } from "vitest";
import { openMessage, testPages, type MockPage } from "../harness";

const WINDOW = {
  type: "windowState",
  maximized: false,
  fullscreen: false,
  focused: true,
  tiled: false,
  titleBar: "custom",
  insetLeft: 0,
  buttonLayout: { side: "right", buttons: ["minimize", "maximize", "close"], style: "neutral" },
  doubleClick: "maximize",
  accentColor: null,
  edgeResize: true,
};
/** The one tab t1, as the host reports it. */
const TAB_STATE = {
  type: "tabState",
  tabs: [{ tabId: "t1", path: "/home/user/t1.md", title: "t1.md", dirty: false, active: true, deletedOnDisk: false, mode: "markdown", tooLarge: false }],
  activeTabId: "t1",
};

/** Long paragraphs that wrap, so that a width change moves every line after the first of each. */
const LONG_TEXT = Array.from(
  { length: 120 },
  (_, i) => `Paragraph ${i + 1} ` + "runs on with words that wrap across the column several times over. ".repeat(4),
).join("\n\n");

const pages = testPages();

interface Setup {
  readonly width?: number | null;
  readonly text?: string;
  readonly size?: { width: number; height: number };
  readonly extra?: readonly unknown[];
  readonly open?: Record<string, unknown>;
}

/** A page with the document t1 shown and the host's width taken. */
async function pageWith(setup: Setup = {}): Promise<MockPage> {
  const page = await pages.started({
    size: setup.size ?? { width: 1200, height: 800 },
    messages: [
      ...(setup.extra ?? []),
      openMessage("t1", setup.text ?? "# Notes\n\nSome text.", setup.open),
      ...(setup.extra?.includes(WINDOW) ? [TAB_STATE] : []),
      { type: "show", docId: "t1" },
      ...(setup.width !== undefined ? [{ type: "layout", contentWidth: setup.width }] : []),
    ],
  });
  await page.page.waitForSelector(".tv-view.is-active .cm-content");
  await page.page.locator(".tv-view.is-active .cm-content").click();
  return page;
}

const widthsSent = (page: MockPage) =>
  page.messages().filter((m) => m["type"] === "contentWidth").map((m) => m["width"]);

const settle = (page: MockPage) =>
  page.page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));

/** The column's width on screen and the handles' boxes. */
const geometry = (page: MockPage) =>
  page.page.evaluate(() => {
    const box = (element: Element | null) => {
      if (!(element instanceof HTMLElement) || element.hidden) return null;
      const rect = element.getBoundingClientRect();
      return { left: rect.left, right: rect.right, top: rect.top, height: rect.height };
    };
    const content = document.querySelector(".tv-view.is-active .cm-content")!.getBoundingClientRect();
    return {
      content: { left: content.left, right: content.right, width: content.width },
      left: box(document.querySelector(".tv-width-handle.is-left")),
      right: box(document.querySelector(".tv-width-handle.is-right")),
      pane: box(document.querySelector(".tv-view.is-active")!.closest(".tv-pane-body")),
    };
  });

/** The handle's centre on screen. */
async function handleCentre(page: MockPage, side: "left" | "right"): Promise<{ x: number; y: number }> {
  const box = await page.page.locator(`.tv-width-handle.is-${side}`).boundingBox();
  if (!box) throw new Error(`the ${side} handle is not shown`);
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

async function drag(page: MockPage, side: "left" | "right", toX: number): Promise<void> {
  const start = await handleCentre(page, side);
  await page.page.mouse.move(start.x, start.y);
  await page.page.mouse.down();
  await page.page.mouse.move((start.x + toX) / 2, start.y, { steps: 4 });
  await page.page.mouse.move(toX, start.y, { steps: 4 });
  await page.page.mouse.up();
  await settle(page);
}

describe("the width actions", () => {
  it.each<[string, number, number | null]>([
    ["at 750 gives 700", 750, 700],
    ["at 725 gives 700", 725, 700],
    ["at 420 gives 400", 420, 400],
  ])("narrower %s", async (_name, start, expected) => {
    const page = await pageWith({ width: start });
    await page.page.keyboard.press("Control+Alt+ArrowLeft");
    await expect.poll(() => widthsSent(page)).toEqual([expected]);
  });

  it("narrower at 400 stays 400 and sends nothing", async () => {
    const page = await pageWith({ width: 400 });
    await page.page.keyboard.press("Control+Alt+ArrowLeft");
    await settle(page);
    expect(widthsSent(page)).toEqual([]);
    expect(await page.page.evaluate(() => (window as unknown as { tessaravine: { width: { width: unknown } } }).tessaravine.width.width)).toBe(400);
  });

  it("wider at 700 gives full width where 740 px are available, and then does nothing", async () => {
    const page = await pageWith({ width: 700, size: { width: 900, height: 700 } });
    // Size the window so that the scroller is 852 px wide: 740 px once the margins are off.
    const client = await page.page.evaluate(() => document.querySelector(".tv-view.is-active .cm-scroller")!.clientWidth);
    await page.page.setViewportSize({ width: 900 + 852 - client, height: 700 });
    await expect.poll(() => page.page.evaluate(() => document.querySelector(".tv-view.is-active .cm-scroller")!.clientWidth)).toBe(852);
    await page.page.keyboard.press("Control+Alt+ArrowRight");
    await expect.poll(() => widthsSent(page)).toEqual([null]);
    await page.page.keyboard.press("Control+Alt+ArrowRight");
    await settle(page);
    expect(widthsSent(page)).toEqual([null]);
    const column = await geometry(page);
    expect(column.content.width).toBe(852 - 2 * Math.min(56, 85.2));
  });

  it("full twice returns to the last fixed width, also one set by dragging", async () => {
    const page = await pageWith({ width: 600 });
    const before = await geometry(page);
    // The right handle 50 px outwards: the column grows by 100 px on both sides together.
    const right = await handleCentre(page, "right");
    await drag(page, "right", right.x + 50);
    expect(widthsSent(page)).toEqual([700]);
    expect((await geometry(page)).content.width).toBeCloseTo(before.content.width + 100, 0);
    await page.page.keyboard.press("Control+Alt+f");
    await page.page.keyboard.press("Control+Alt+f");
    await expect.poll(() => widthsSent(page)).toEqual([700, null, 700]);
  });

  it("takes the host's width without sending it back, and a layout with the current width changes nothing", async () => {
    const page = await pageWith({ width: 640 });
    const column = () => page.page.evaluate(() => document.documentElement.style.getPropertyValue("--tv-column"));
    expect(await column()).toBe("min(calc(640px * var(--tv-zoom, 1)), calc(100% - 2 * min(56px, 10%)))");
    const before = await geometry(page);
    await page.push({ type: "layout", contentWidth: 640 });
    await settle(page);
    expect(await geometry(page)).toEqual(before);
    expect(widthsSent(page)).toEqual([]);
    await page.push({ type: "layout", contentWidth: null });
    expect(await column()).toBe("calc(100% - 2 * min(56px, 10%))");
    expect(widthsSent(page)).toEqual([]);
  });
});

describe("the handles", () => {
  it("stand 48 px outside the column's edges over the pane's height, and a drag past the room gives full width", async () => {
    const page = await pageWith();
    const shown = await geometry(page);
    expect(shown.content.width).toBe(750);
    expect(shown.left).toEqual({ left: shown.content.left - 52, right: shown.content.left - 44, top: shown.pane!.top, height: shown.pane!.height });
    expect(shown.right!.left).toBe(shown.content.right + 44);
    await drag(page, "left", 2);
    expect(widthsSent(page)).toEqual([null]);
    expect(await page.page.evaluate(() => document.body.classList.contains("tv-resizing"))).toBe(false);
  });

  it("a drag that ends where it began sends nothing", async () => {
    const page = await pageWith();
    const start = await handleCentre(page, "left");
    await drag(page, "left", start.x);
    expect(widthsSent(page)).toEqual([]);
  });

  it("a double click sends 750", async () => {
    const page = await pageWith({ width: 600 });
    const at = await handleCentre(page, "right");
    await page.page.mouse.dblclick(at.x, at.y);
    await expect.poll(() => widthsSent(page)).toEqual([750]);
    expect((await geometry(page)).content.width).toBe(750);
  });

  it("hide while the document is in table mode", async () => {
    const csv = { path: "/home/user/t1.csv", fileType: "csv", mode: "plain" };
    const page = await pageWith({ text: "a,b\n1,2\n", open: csv });
    expect((await geometry(page)).left).not.toBeNull();
    await page.push({ type: "mode", docId: "t1", mode: "table", fileType: "csv", tooLarge: false });
    await page.page.waitForSelector(".tv-view.is-active .cm-table");
    await settle(page);
    const hidden = await geometry(page);
    expect([hidden.left, hidden.right]).toEqual([null, null]);
    await page.push({ type: "mode", docId: "t1", mode: "plain", fileType: "csv", tooLarge: false });
    await settle(page);
    expect((await geometry(page)).right).not.toBeNull();
  });

  it("show only where they fit in the pane", async () => {
    // A window of 480: the column keeps 48 px (10 %) on each side, less than a handle's place.
    const page = await pageWith({ size: { width: 480, height: 600 } });
    const shown = await geometry(page);
    expect(shown.content.width).toBeLessThan(750);
    expect([shown.left, shown.right]).toEqual([null, null]);
  });

  it("scroll the document under a wheel turned over them", async () => {
    const page = await pageWith({ text: LONG_TEXT });
    const at = await handleCentre(page, "left");
    await page.page.mouse.move(at.x, at.y);
    await page.page.mouse.wheel(0, 400);
    await expect.poll(() => page.page.evaluate(() => document.querySelector(".tv-view.is-active .cm-scroller")!.scrollTop)).toBeGreaterThan(300);
    expect(page.messages().filter((m) => m["type"] === "zoom")).toEqual([]);
  });

  it("keep the line at the top of the window in place while the width changes", async () => {
    const page = await pageWith({ text: LONG_TEXT });
    const topChar = () =>
      page.page.evaluate(() => {
        type View = { posAtCoords(c: { x: number; y: number }): number | null; coordsAtPos(p: number): { top: number } | null };
        const debug = (window as unknown as { tessaravine: { docs: Map<string, { view: View }> } }).tessaravine;
        const view = debug.docs.get("t1")!.view;
        const scroller = document.querySelector(".tv-view.is-active .cm-scroller")!.getBoundingClientRect();
        const content = document.querySelector(".tv-view.is-active .cm-content")!.getBoundingClientRect();
        const pos = view.posAtCoords({ x: content.left + 3, y: scroller.top + 3 })!;
        return { pos, top: view.coordsAtPos(pos)!.top - scroller.top };
      });
    const topOf = (pos: number) =>
      page.page.evaluate((at) => {
        type View = { coordsAtPos(p: number): { top: number } | null };
        const debug = (window as unknown as { tessaravine: { docs: Map<string, { view: View }> } }).tessaravine;
        const scroller = document.querySelector(".tv-view.is-active .cm-scroller")!.getBoundingClientRect();
        return debug.docs.get("t1")!.view.coordsAtPos(at)!.top - scroller.top;
      }, pos);
    await page.page.evaluate(() => {
      document.querySelector(".tv-view.is-active .cm-scroller")!.scrollTop = 5000;
    });
    await settle(page);
    const anchor = await topChar();
    expect(anchor.pos).toBeGreaterThan(1000);
    // The narrowest column wraps every paragraph onto more lines above the anchor.
    await page.page.keyboard.press("Control+Alt+ArrowLeft");
    await page.page.keyboard.press("Control+Alt+ArrowLeft");
    await page.page.keyboard.press("Control+Alt+ArrowLeft");
    await expect.poll(() => widthsSent(page)).toEqual([700, 650, 600]);
    await settle(page);
    expect(Math.abs((await topOf(anchor.pos)) - anchor.top)).toBeLessThanOrEqual(1);
    // And while a handle is dragged.
    const left = await handleCentre(page, "left");
    await page.page.mouse.move(left.x, left.y);
    await page.page.mouse.down();
    await page.page.mouse.move(left.x + 60, left.y, { steps: 3 });
    await settle(page);
    expect(Math.abs((await topOf(anchor.pos)) - anchor.top)).toBeLessThanOrEqual(1);
    await page.page.mouse.up();
    await settle(page);
    expect(widthsSent(page)).toEqual([700, 650, 600, 480]);
    expect(Math.abs((await topOf(anchor.pos)) - anchor.top)).toBeLessThanOrEqual(1);
  });
});

describe("the keyboard-use marker", () => {
  const marked = (page: MockPage) => page.page.evaluate(() => document.documentElement.classList.contains("tv-keynav"));

  it("is set by Tab outside an editor and arrows on a tab, cleared by a click; the editor's keys leave it off", async () => {
    const page = await pageWith({ extra: [WINDOW] });
    // Three plain buttons below the page: they have no focus style of their own.
    await page.page.evaluate(() => {
      for (const name of ["b1", "b2", "b3"]) {
        const button = document.body.appendChild(document.createElement("button"));
        button.id = name;
        button.textContent = name;
      }
    });
    const outline = (id: string) => page.page.evaluate((name) => getComputedStyle(document.getElementById(name)!).outlineStyle, id);
    await page.page.keyboard.press("ArrowDown");
    await page.page.keyboard.press("End");
    await page.page.keyboard.press("Tab");
    expect(await marked(page)).toBe(false);
    // Focus moved after keyboard use, with the marker off: no outline.
    await page.page.evaluate(() => document.getElementById("b1")!.focus());
    expect(await outline("b1")).toBe("none");
    await page.page.keyboard.press("Tab");
    expect(await marked(page)).toBe(true);
    expect(await page.page.evaluate(() => document.activeElement?.id)).toBe("b2");
    expect(await outline("b2")).toBe("solid");
    await page.page.locator("#b3").click();
    expect(await marked(page)).toBe(false);
    await page.page.evaluate(() => document.getElementById("b2")!.focus());
    expect(await outline("b2")).toBe("none");
    await page.page.locator(".tv-chrome .tv-tab").first().focus();
    await page.page.keyboard.press("ArrowRight");
    expect(await marked(page)).toBe(true);
    await page.page.locator(".tv-view.is-active .cm-content").click();
    expect(await marked(page)).toBe(false);
  });
});

describe("F6", () => {
  const focusedArea = (page: MockPage) =>
    page.page.evaluate(() => {
      const focused = document.activeElement;
      if (focused?.closest(".tv-chrome")) return "tabs";
      if (focused?.closest(".tv-test-panel")) return "firststart";
      if (focused?.closest(".tv-view")) return "editor";
      return focused?.tagName ?? null;
    });

  it("goes from the editor to the tab strip and back, and through a registered panel in order", async () => {
    const page = await pageWith({ extra: [WINDOW] });
    expect(await focusedArea(page)).toBe("editor");
    await page.page.keyboard.press("F6");
    expect(await focusedArea(page)).toBe("tabs");
    await page.page.keyboard.press("F6");
    expect(await focusedArea(page)).toBe("editor");
    // A first-start panel as its part registers it: it comes after the editor.
    await page.page.evaluate(() => {
      const panel = document.body.appendChild(document.createElement("div"));
      panel.className = "tv-test-panel";
      const button = panel.appendChild(document.createElement("button"));
      button.textContent = "Start";
      type Area = { present(): boolean; contains(e: Element): boolean; focus(): void };
      const debug = (window as unknown as { tessaravine: { keyboard: { registerArea(n: string, a: Area): void } } }).tessaravine;
      debug.keyboard.registerArea("firststart", {
        present: () => panel.isConnected,
        contains: (element) => panel.contains(element),
        focus: () => button.focus(),
      });
    });
    await page.page.keyboard.press("F6");
    expect(await focusedArea(page)).toBe("firststart");
    await page.page.keyboard.press("F6");
    expect(await focusedArea(page)).toBe("tabs");
    await page.page.keyboard.press("Shift+F6");
    expect(await focusedArea(page)).toBe("firststart");
    await page.page.keyboard.press("Shift+F6");
    expect(await focusedArea(page)).toBe("editor");
    await page.page.evaluate(() => document.querySelector(".tv-test-panel")!.remove());
    await page.page.keyboard.press("Shift+F6");
    expect(await focusedArea(page)).toBe("tabs");
  });

  it("with the system title bar only the editor is present: F6 stays and is left to the page", async () => {
    const page = await pageWith({ extra: [{ ...WINDOW, titleBar: "system" }] });
    await page.page.evaluate(() => {
      (window as unknown as { __f6: boolean[] }).__f6 = [];
      window.addEventListener("keydown", (event) => {
        if (event.key === "F6") (window as unknown as { __f6: boolean[] }).__f6.push(event.defaultPrevented);
      });
    });
    await page.page.keyboard.press("F6");
    expect(await focusedArea(page)).toBe("editor");
    expect(await page.page.evaluate(() => (window as unknown as { __f6: boolean[] }).__f6)).toEqual([false]);
  });
});
