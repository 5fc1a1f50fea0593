// Outside changes in a browser: rounds, undo on its own, the agent bar with its slide, the live
// region, the history dialog and the agent ops, on a bare editor wired as a document view.
import { chromium, type Browser, type Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { buildTestPage, openTestPage } from "./outside/page_bundle";

const CHROMIUM = process.env["CHROMIUM"] ?? "/usr/bin/chromium";
const T0 = Date.UTC(2026, 0, 1, 9, 30);

let browser: Browser;
let files: Map<string, string>;
let page: Page;

type Api = {
  load(text: string, mode?: "markdown" | "plain"): void;
  setNow(ms: number): void;
  text(): string;
  type(at: number, insert: string): void;
  edit(from: number, to: number, insert: string): void;
  op(op: string, args: unknown): { result?: unknown; error?: string };
  external(disk: string): number;
  action(name: "undoAgentChange" | "redoAgentChange" | "agentHistory"): void;
  rounds(): { id: number; kind: string; edits: number }[];
  undoDepth(): number;
  flashes(): { from: number; to: number }[][];
  agentChanges(): number;
  scrollEndGap(): number;
  scrollToTop(): void;
  scrollToEnd(): void;
  dialogOpen(): boolean;
};

/** Runs `call` on the page's api. */
function run<T>(call: (api: Api) => T): Promise<T>;
function run<T, A>(call: (api: Api, arg: A) => T, arg: A): Promise<T>;
function run<T, A>(call: (api: Api, arg?: A) => T, arg?: A): Promise<T> {
  return page.evaluate(
    ([source, value]) => {
      const api = (window as unknown as { tvOutside: Api }).tvOutside;
      return (new Function("api", "arg", `return (${source})(api, arg);`) as (api: Api, arg: unknown) => T)(api, value);
    },
    [call.toString(), arg] as const,
  ) as Promise<T>;
}

const barText = () => page.locator(".tv-agentbar-text").textContent();
const barButtons = () => page.locator(".tv-agentbar-button").evaluateAll((buttons) => buttons.map((b) => b.getAttribute("data-fk")));

beforeAll(async () => {
  files = await buildTestPage();
  browser = await chromium.launch({ executablePath: CHROMIUM, args: process.getuid?.() === 0 ? ["--no-sandbox"] : [] });
}, 120_000);
afterAll(async () => {
  await browser?.close();
});
beforeEach(async () => {
  page = await browser.newPage({ viewport: { width: 900, height: 500 } });
  await openTestPage(page, files);
  return () => page.close();
});

describe("agent changes", () => {
  it("fold into one round 2 s apart, with an undo entry each, and a user edit starts a new round", async () => {
    await run((api, t0) => {
      api.load("alpha\n");
      for (const [i, word] of ["one", "two", "three"].entries()) {
        api.setNow(t0 + i * 2_000);
        api.op("insert", { text: `${word}\n`, at: "end" });
      }
    }, T0);
    expect(await run((api) => api.rounds())).toEqual([{ id: 1, kind: "agent", edits: 3 }]);
    await run((api, t0) => {
      api.type(0, "x");
      api.setNow(t0 + 5_000);
      api.op("insert", { text: "four\n", at: "end" });
    }, T0);
    expect(await run((api) => api.rounds())).toEqual([
      { id: 1, kind: "agent", edits: 3 },
      { id: 2, kind: "agent", edits: 1 },
    ]);
    expect(await run((api) => api.undoDepth())).toBe(4);
    expect(await run((api) => api.text())).toBe("xalpha\n");
  });

  it("are flashed, announced once per burst, reported to the shell and shown in the bar", async () => {
    await run((api, t0) => {
      api.load("banana");
      api.setNow(t0);
    }, T0);
    expect(await run((api) => api.op("replace", { oldText: "a", newText: "o", replaceAll: true }))).toEqual({
      result: { replacements: 3 },
    });
    expect(await run((api) => api.rounds())).toHaveLength(1);
    expect(await run((api) => api.flashes())).toEqual([
      [
        { from: 1, to: 2 },
        { from: 3, to: 4 },
        { from: 5, to: 6 },
      ],
    ]);
    await expect.poll(() => page.locator(".tv-announce").textContent()).toBe("An agent changed notes.md");
    await run((api, t0) => {
      api.setNow(t0 + 3_000);
      api.op("insert", { text: "!", at: "end" });
    }, T0);
    // Still the first announcement: a second within 5 s is not made (the region is not cleared).
    await page.waitForTimeout(100);
    expect(await page.locator(".tv-announce").textContent()).toBe("An agent changed notes.md");
    expect(await run((api) => api.agentChanges())).toBe(2);
    expect(await barText()).toBe("An agent changed this file at 09:30 AM (+1 \u22121 lines).");
    expect(await barButtons()).toEqual(["agentbar:undo", "agentbar:history", "agentbar:close"]);
    const live = page.locator(".tv-announce");
    expect(await live.getAttribute("role")).toBe("status");
    expect(await live.getAttribute("aria-live")).toBe("polite");
    expect(await live.getAttribute("aria-atomic")).toBe("true");
  });

  it("a user edit inside the agent's text makes undo open the history with the note; elsewhere it undoes", async () => {
    await run((api, t0) => {
      api.load("one\ntwo\n");
      api.setNow(t0);
      api.op("insert", { text: "AGENT\n", at: { line: 2 } });
      api.type(5, "x"); // inside "AGENT"
      api.action("undoAgentChange");
    }, T0);
    expect(await run((api) => api.dialogOpen())).toBe(true);
    expect(await page.locator(".tv-history-note").textContent()).toBe(
      "The agent change from 09:30 AM cannot be undone on its own, because the text changed since. Restore an earlier version here instead.",
    );
    expect(await page.locator(".tv-history-note").getAttribute("role")).toBe("alert");
    await page.keyboard.press("Escape");
    expect(await run((api) => api.dialogOpen())).toBe(false);

    await run((api) => {
      api.load("one\ntwo\n");
      api.op("insert", { text: "AGENT\n", at: { line: 2 } });
      api.type(0, "x");
      api.action("undoAgentChange");
    });
    expect(await run((api) => api.dialogOpen())).toBe(false);
    expect(await run((api) => api.text())).toBe("xone\ntwo\n");
    expect(await barText()).toBe("Took back the agent change from 09:30 AM.");
    await run((api) => api.action("redoAgentChange"));
    expect(await run((api) => api.text())).toBe("xone\nAGENT\ntwo\n");
    expect(await barText()).toBe("Did the agent change from 09:30 AM again.");
    await run((api) => api.action("redoAgentChange"));
    expect(await barText()).toBe("No agent change to redo in this tab.");
  });
});

describe("changes on disk", () => {
  it("with 2 conflicts show the note and the disk version button, which puts in the disk text exactly", async () => {
    const disk = "alpha DISK\n\nmiddle plus\n\nomega DISK\n";
    await run((api) => {
      api.load("alpha one\n\nmiddle\n\nomega one\n");
      api.edit(6, 9, "MINE");
      api.edit(api.text().lastIndexOf("one"), api.text().length - 1, "MINE");
    });
    expect(await run((api) => api.text())).toBe("alpha MINE\n\nmiddle\n\nomega MINE\n");
    expect(await run((api, text) => api.external(text), disk)).toBe(2);
    expect(await run((api) => api.text())).toBe("alpha MINE\n\nmiddle plus\n\nomega MINE\n");
    expect(await barText()).toBe("2 changes from disk were not applied, because you edited the same places.");
    expect(await barButtons()).toEqual(["agentbar:disk", "agentbar:undo", "agentbar:history", "agentbar:close"]);
    await page.locator('[data-fk="agentbar:disk"]').click();
    expect(await run((api) => api.text())).toBe(disk);
    await expect.poll(() => page.locator(".tv-agentbar").isHidden()).toBe(true);
  });

  it("keep the end of a plain log file on screen when it showed", async () => {
    const log = Array.from({ length: 200 }, (_, i) => `line ${i + 1}`).join("\n") + "\n";
    await run((api, text) => {
      api.load(text, "plain");
      api.scrollToEnd();
    }, log);
    await page.waitForTimeout(50);
    expect(await run((api) => api.scrollEndGap())).toBeLessThanOrEqual(1);
    await run((api, text) => api.external(`${text}line 201\nline 202\n`), log);
    await expect.poll(() => run((api) => api.scrollEndGap())).toBeLessThanOrEqual(30);
  });
});

describe("the agent bar", () => {
  it("slides in over 180 ms with the panel easing, and the text below moves with it", async () => {
    await run((api) => {
      api.load("text\n");
      api.op("insert", { text: "agent\n", at: "start" });
    });
    const animations = await page.evaluate(() =>
      document.getAnimations().map((animation) => {
        const effect = animation.effect as KeyframeEffect;
        const timing = effect.getTiming();
        return { target: (effect.target as Element).className, duration: timing.duration, easing: timing.easing };
      }),
    );
    expect(animations.length).toBeGreaterThanOrEqual(3);
    for (const animation of animations) {
      expect(animation).toMatchObject({ duration: 180, easing: "cubic-bezier(0.4, 0, 0.2, 1)" });
    }
    const targets = animations.map((animation) => animation.target.split(" ")[0]);
    expect(targets).toContain("tv-agentbar");
    expect(targets).toContain("cm-scroller");
    expect(targets).toContain("cm-panels");
    await expect.poll(() => page.evaluate(() => document.getAnimations().length)).toBe(0);
    expect(await page.locator(".tv-agentbar").isVisible()).toBe(true);
  });

  it("shows and hides at once when reduced motion is preferred", async () => {
    await page.emulateMedia({ reducedMotion: "reduce" });
    await run((api) => {
      api.load("text\n");
      api.op("insert", { text: "agent\n", at: "start" });
    });
    expect(await page.evaluate(() => document.getAnimations().length)).toBe(0);
    expect(await page.locator(".tv-agentbar").isVisible()).toBe(true);
    await page.locator(".tv-agentbar-close").click();
    expect(await page.evaluate(() => document.getAnimations().length)).toBe(0);
    expect(await page.locator(".tv-agentbar").isHidden()).toBe(true);
    // A new change brings it back.
    await run((api) => api.op("insert", { text: "more\n", at: "end" }));
    expect(await page.locator(".tv-agentbar").isVisible()).toBe(true);
  });
});

describe("the history dialog", () => {
  it("lists rounds newest first, shows the diff and restores the text from before a round", async () => {
    await run((api, t0) => {
      api.load("one\ntwo\nthree\n");
      api.setNow(t0);
      api.op("replace", { oldText: "two", newText: "TWO" });
      api.type(0, "");
      api.external("one\nTWO\nthree\nfour\n");
      api.action("agentHistory");
    }, T0);
    expect(await page.locator(".tv-history h2").textContent()).toBe("History of notes.md");
    const items = page.locator(".tv-history-item");
    expect(await items.allTextContents()).toEqual(["09:30 AM On disk +1 \u22120", "09:30 AM Agent +1 \u22121"]);
    expect(await items.first().getAttribute("aria-current")).toBe("true");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("data-round"))).toBe("2");
    await page.keyboard.press("ArrowDown");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("data-round"))).toBe("1");
    expect(await page.locator(".tv-history-heading").textContent()).toBe("An agent changed the text at 09:30 AM.");
    expect(await page.locator(".tv-history-diff > div").allTextContents()).toEqual(["  one", "- two", "+ TWO", "  three"]);
    await page.keyboard.press("ArrowDown"); // clamped at the last
    expect(await page.evaluate(() => document.activeElement?.getAttribute("data-round"))).toBe("1");

    await page.locator(".tv-history-restore").click();
    expect(await run((api) => api.dialogOpen())).toBe(false);
    expect(await run((api) => api.text())).toBe("one\ntwo\nthree\n");
    expect(await barText()).toBe("Restored the text from before 09:30 AM. Ctrl+Z takes it back.");
  });

  it("closes without a note when the text already is the one from before", async () => {
    await run((api) => {
      api.load("one\n");
      api.op("insert", { text: "two\n", at: "end" });
      api.undoDepth(); // the text is back to "one\n"
      api.action("agentHistory");
    });
    const before = await barText();
    await page.locator(".tv-history-restore").click();
    expect(await run((api) => api.dialogOpen())).toBe(false);
    expect(await barText()).toBe(before);
    expect(await run((api) => api.text())).toBe("one\n");
  });

  it("stands above the editor's own panels, the agent bar among them", async () => {
    await run((api) => {
      api.load("one\n");
      api.op("insert", { text: "two\n", at: "end" });
    });
    await page.locator(".tv-agentbar-text").waitFor();
    await run((api) => api.action("agentHistory"));
    await page.locator(".tv-history").waitFor();
    // Both stand in the page's root stacking context: the higher layer paints over the other.
    const layers = await page.evaluate(() => ({
      dialog: Number(getComputedStyle(document.querySelector(".tv-history-backdrop")!).zIndex),
      panels: Math.max(...[...document.querySelectorAll(".cm-panels")].map((panels) => Number(getComputedStyle(panels).zIndex))),
    }));
    expect(layers.panels).toBeGreaterThan(0);
    expect(layers.dialog).toBeGreaterThan(layers.panels);
  });

  it("keeps Tab inside and closes on a press on the backdrop", async () => {
    await run((api) => {
      api.load("one\n");
      api.action("agentHistory");
    });
    expect(await page.locator(".tv-history-empty").textContent()).toBe(
      "No changes by agents or on disk in this tab yet. The history is in memory only: it clears when you close the tab or Tessaravine.",
    );
    expect(await page.evaluate(() => document.activeElement?.className)).toBe("tv-history-close");
    await page.keyboard.press("Tab");
    expect(await page.evaluate(() => document.activeElement?.className)).toBe("tv-history-close");
    await page.mouse.click(5, 5);
    expect(await run((api) => api.dialogOpen())).toBe(false);
  });
});
