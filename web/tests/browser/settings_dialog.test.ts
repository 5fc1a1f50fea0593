// The settings dialog's frame in the built page under the mock host: opening before and after
// the settings arrive, a row's error, the keys, the backdrop, the inert page, the search and its
// folding, and opening a section from a result. The sections are small fixtures drawn with the
// dialog's own builders, so the frame is tested on its own.
import { describe, expect, it } from "vitest";
import { openMessage, testPages, type MockHostOptions, type MockPage } from "../harness";

const pages = testPages();

/** Fixture sections through the page's debug global; runs in the page. */
function installFixtures(): void {
  /* eslint-disable @typescript-eslint/no-explicit-any */
  const kit = (window as any).tessaravine.settingsKit;
  const builders = kit.SECTION_BUILDERS;
  const group = kit.settingsGroup;
  const row = kit.settingsRow;
  builders.appearance = (ctx: any) => [
    group(
      { title: "Look" },
      row(ctx, {
        id: "mode",
        label: "Mode",
        help: "System follows the light or dark mode of your computer.",
        control: kit.segmentedChoice({
          name: "Mode",
          value: ctx.settings.mode,
          options: [
            { value: "system", label: "System" },
            { value: "light", label: "Light" },
            { value: "dark", label: "Dark" },
          ],
          onChoose: (mode: string) => void ctx.apply({ mode }, "mode"),
        }),
      }),
    ),
    kit.settingsFold(
      { id: "advanced", summary: "Advanced", open: ctx.advancedOpen, onToggle: (open: boolean) => (ctx.advancedOpen = open) },
      group(
        { title: "Agent changes" },
        row(ctx, {
          id: "flash",
          label: "Highlight duration",
          control: kit.settingsSwitch({ name: "Highlight", on: true, onToggle: () => {} }),
        }),
      ),
    ),
  ];
  builders.editor = (ctx: any) => [
    group(
      { title: "Text" },
      row(ctx, {
        id: "formatbar",
        label: "Format toolbar",
        control: kit.settingsSwitch({
          name: "Format toolbar",
          on: ctx.settings.formatToolbar !== false,
          onToggle: (on: boolean) => void ctx.apply({ formatToolbar: on }, "formatbar"),
        }),
      }),
      row(ctx, { id: "wordcount", label: "Word count", control: kit.settingsSwitch({ name: "Word count", on: false, onToggle: () => {} }) }),
    ),
  ];
  builders.keyboard = (ctx: any) => [
    group(
      { title: "Shortcuts" },
      row(ctx, {
        id: "key:bold",
        label: "Bold",
        control: [
          kit.settingsButton({
            label: "Make a conflict",
            onClick: () => {
              ctx.local.conflict = { action: "bold", chord: "ctrl+o", other: "openFiles", otherLabel: "Open files" };
              ctx.rerender();
            },
          }),
          ctx.local.conflict && kit.mutedText("Ctrl+O is in use by Open files."),
        ],
      }),
    ),
  ];
  builders.about = (ctx: any) =>
    ctx.local.reading
      ? [
          group(
            { title: "Reading" },
            row(ctx, {
              id: "notices",
              label: "Reading",
              wide: true,
              control: kit.helpMarkdown(ctx, { key: "notices", text: ctx.local.reading.text, rowId: "notices", firstHeading: 4 }),
            }),
          ),
        ]
      : [
          group(
            { title: "Tessaravine" },
            row(ctx, {
              id: "notices",
              label: "Third-party licenses",
              control: kit.settingsButton({
                label: "Show",
                onClick: () => {
                  ctx.local.reading = {
                    kind: "notices",
                    text: "# Notices\n\nSee [the site](https://example.org/n) or [this](javascript:alert(1)) <b>bold</b> www.example.org",
                  };
                  ctx.rerender();
                },
              }),
            }),
          ),
        ];
}

interface Setup {
  readonly settings?: Record<string, unknown> | null;
  readonly shell?: MockHostOptions["shell"];
  readonly clock?: boolean;
  readonly document?: boolean;
}

/** A page with fixture sections and the settings dialog opened by the host's command. */
async function dialogPage(setup: Setup = {}): Promise<MockPage> {
  const messages: unknown[] = [];
  if (setup.settings !== null) messages.push({ type: "settingsChanged", formatToolbar: true, ...(setup.settings ?? {}) });
  if (setup.document) messages.push(openMessage("t1", "# Notes\n\nSome words."), { type: "show", docId: "t1" });
  const page = await pages.started({
    options: { shell: setup.shell ?? {}, ...(setup.clock && { clock: true }) },
    messages,
  });
  if (setup.document) await page.page.waitForSelector(".tv-view.is-active .cm-content");
  await page.page.evaluate(installFixtures);
  await page.push({ type: "command", action: "settings" });
  await page.page.waitForSelector(".tv-settings-backdrop:not([hidden])");
  return page;
}

const isOpen = (page: MockPage) => page.page.evaluate(() => !document.querySelector<HTMLElement>(".tv-settings-backdrop")!.hidden);
const contentText = (page: MockPage) => page.page.locator(".tv-settings-content").innerText();
const focused = (page: MockPage) =>
  page.page.evaluate(() => {
    const active = document.activeElement as HTMLElement | null;
    return active?.dataset["section"] ?? active?.className ?? null;
  });
const shellCalls = (page: MockPage, method: string) =>
  page.messages().filter((m) => m["type"] === "shellCall" && m["method"] === method);

describe("opening", () => {
  it("shows that the settings load until getSettings answers, then the rows", async () => {
    const page = await dialogPage({ settings: null, shell: { getSettings: "silent" } });
    expect(await contentText(page)).toContain("Loading the settings...");
    await expect.poll(() => shellCalls(page, "getSettings").length).toBe(1);
    await page.push({ type: "shellReply", callId: shellCalls(page, "getSettings")[0]!["callId"], result: { mode: "dark" } });
    await page.page.waitForSelector("[data-row-id='mode']");
    expect(await page.page.getAttribute("[data-row-id='mode'] [aria-checked='true']", "role")).toBe("radio");
    expect(await page.page.locator("[data-row-id='mode'] [aria-checked='true']").innerText()).toBe("Dark");
    expect(shellCalls(page, "getSettings")).toHaveLength(1);
    expect(await focused(page)).toBe("appearance");
  });

  it("shows why the settings could not be read in place of the rows", async () => {
    const page = await dialogPage({ settings: null, shell: { getSettings: { error: { message: "The settings are gone." } } } });
    await expect.poll(() => page.page.locator("[data-row-id='load'][role='alert']").count()).toBe(1);
    expect(await contentText(page)).toContain("The settings are gone.");
  });

  it("makes the rest of the page inert while open, and live again after; Escape puts the focus in the editor", async () => {
    const page = await dialogPage({ document: true });
    const inert = () => page.page.evaluate(() => [document.getElementById("app")!.inert, document.documentElement.classList.contains("tv-settings-open")]);
    expect(await inert()).toEqual([true, true]);
    await page.page.keyboard.press("Escape");
    expect(await isOpen(page)).toBe(false);
    expect(await inert()).toEqual([false, false]);
    expect(await page.page.evaluate(() => document.activeElement?.closest(".cm-content") !== null)).toBe(true);
  });
});

describe("a row's error", () => {
  it("shows under the row that sent the change, and the next success there clears it", async () => {
    const page = await dialogPage({ shell: { updateSettings: "silent" } });
    await page.page.click("[data-section='editor']");
    const toggle = "[data-row-id='formatbar'] [role='switch']";
    const answer = async (nth: number, reply: Record<string, unknown>) => {
      await expect.poll(() => shellCalls(page, "updateSettings").length).toBe(nth);
      const call = shellCalls(page, "updateSettings")[nth - 1]!;
      expect(call["params"]).toEqual({ formatToolbar: false });
      await page.push({ type: "shellReply", callId: call["callId"], ...reply });
    };
    await page.page.click(toggle);
    await answer(1, { error: { message: "The host refused it." } });
    await expect.poll(() => page.page.locator("[data-row-id='formatbar'] [role='alert']").textContent()).toBe("The host refused it.");
    expect(await page.page.getAttribute(toggle, "aria-checked")).toBe("true");
    expect(await page.page.locator("[data-row-id='wordcount'] [role='alert']").count()).toBe(0);

    await page.page.click(toggle);
    await answer(2, { result: { formatToolbar: false } });
    await expect.poll(() => page.page.getAttribute(toggle, "aria-checked")).toBe("false");
    expect(await page.page.locator("[data-row-id='formatbar'] [role='alert']").count()).toBe(0);
    // The redraw kept the focus on the switch.
    expect(await page.page.evaluate(() => document.activeElement?.getAttribute("role"))).toBe("switch");
  });
});

describe("keys", () => {
  it("Escape closes the conflict, then the reading view, then the query, then the dialog", async () => {
    const page = await dialogPage();
    await page.page.click("[data-section='keyboard']");
    await page.page.click("text=Make a conflict");
    expect(await contentText(page)).toContain("is in use by");
    await page.page.keyboard.press("Escape");
    expect(await contentText(page)).not.toContain("is in use by");
    expect(await isOpen(page)).toBe(true);

    await page.page.click("[data-section='about']");
    await page.page.click("text=Show");
    expect(await contentText(page)).toContain("Notices");
    await page.page.fill(".tv-settings-search", "mode");
    await page.page.keyboard.press("Escape");
    expect(await page.page.inputValue(".tv-settings-search")).toBe("mode");
    await page.page.keyboard.press("Escape");
    expect(await page.page.inputValue(".tv-settings-search")).toBe("");
    expect(await contentText(page)).toContain("Third-party licenses");
    expect(await page.page.evaluate(() => document.activeElement?.className)).toBe("tv-settings-search");
    await page.page.keyboard.press("Escape");
    expect(await isOpen(page)).toBe(false);
  });

  it("keeps Tab inside, wraps ArrowUp and ArrowDown in the list, Ctrl+F finds the search, the settings chord closes", async () => {
    const page = await dialogPage();
    expect(await focused(page)).toBe("appearance");
    await page.page.keyboard.press("ArrowUp");
    expect(await focused(page)).toBe("about");
    expect(await page.page.locator(".tv-settings-section-title").innerText()).toBe("About");
    await page.page.keyboard.press("ArrowDown");
    expect(await focused(page)).toBe("appearance");

    await page.page.evaluate(() => {
      const all = [...document.querySelectorAll<HTMLElement>(".tv-settings :is(button, summary, input, [tabindex='0'])")];
      const reachable = (element: HTMLElement) =>
        element.offsetParent !== null && !element.matches(":disabled") && !element.closest("details:not([open]) > :not(summary)");
      const last = all.filter(reachable).at(-1)!;
      last.dataset["last"] = "";
      last.focus();
    });
    await page.page.keyboard.press("Tab");
    expect(await page.page.evaluate(() => document.activeElement?.className)).toBe("tv-settings-search");
    await page.page.keyboard.press("Shift+Tab");
    expect(await page.page.evaluate(() => (document.activeElement as HTMLElement).dataset["last"])).toBe("");

    await page.page.fill(".tv-settings-search", "mode");
    await page.page.locator("[data-section='editor']").focus();
    await page.page.keyboard.press("Control+f");
    expect(await page.page.evaluate(() => {
      const search = document.activeElement as HTMLInputElement;
      return [search.className, search.selectionStart, search.selectionEnd];
    })).toEqual(["tv-settings-search", 0, 4]);
    await page.page.keyboard.press("ArrowDown");
    expect(await page.page.evaluate(() => document.activeElement?.className)).toBe("tv-settings-result-title");

    await page.page.keyboard.press("Control+Comma");
    expect(await isOpen(page)).toBe(false);
    expect(page.messages().filter((m) => m["type"] === "shortcut")).toEqual([]);
  });

  it("closes on a backdrop click only when the press began on the backdrop", async () => {
    const page = await dialogPage();
    const box = (await page.page.locator(".tv-settings").boundingBox())!;
    await page.page.mouse.move(box.x + 40, box.y + 40);
    await page.page.mouse.down();
    await page.page.mouse.move(4, 4);
    await page.page.mouse.up();
    expect(await isOpen(page)).toBe(true);
    await page.page.mouse.click(4, 4);
    expect(await isOpen(page)).toBe(false);
  });
});

describe("the search", () => {
  async function search(page: MockPage, query: string): Promise<void> {
    await page.page.fill(".tv-settings-search", query);
  }
  const visibleRows = (page: MockPage) =>
    page.page.evaluate(() =>
      [...document.querySelectorAll<HTMLElement>(".tv-settings-result [data-row-id]")]
        .filter((row) => row.offsetParent !== null)
        .map((row) => row.dataset["rowId"]),
    );

  it.each([
    ["en", "dark", ["mode"]],
    ["de", "dunkel", ["mode"]],
    ["de", "dark", ["mode"]],
    ["en", "dunkel", []],
  ])("in %s finds %o through the hidden keywords", async (language, query, rows) => {
    const page = await dialogPage({ settings: { language } });
    await search(page, query);
    expect(await visibleRows(page)).toEqual(rows);
  });

  it("announces the count, and names the query when nothing matches", async () => {
    const page = await dialogPage();
    const live = () => page.page.locator(".tv-settings-live").textContent();
    await search(page, "duration");
    await expect.poll(live).toBe("1 setting matches.");
    await search(page, "Toolbar count");
    await expect.poll(live).toBe("No setting matches \"Toolbar count\".");
    await search(page, "format");
    await expect.poll(live).toBe("1 setting matches.");
    expect(await page.page.locator(".tv-settings-mark").allTextContents()).toEqual(["Format"]);
    await search(page, "text");
    await expect.poll(live).toBe("2 settings match.");
    await search(page, "zzz");
    expect(await contentText(page)).toContain('No setting matches "zzz".');
  });

  it("shows the section for a query of spaces only", async () => {
    const page = await dialogPage();
    await search(page, "   ");
    expect(await page.page.locator(".tv-settings-section-title").innerText()).toBe("Appearance");
    expect(await page.page.locator(".tv-settings-result").count()).toBe(0);
    expect(await page.page.isVisible(".tv-settings-clear")).toBe(true);
  });

  it("opens the advanced fold for a hit in it and flashes the row for 1.6 s", async () => {
    const page = await dialogPage({ clock: true });
    await search(page, "duration");
    expect(await visibleRows(page)).toEqual(["flash"]);
    await page.page.click(".tv-settings-result[data-section='appearance'] .tv-settings-result-title");
    expect(await page.page.inputValue(".tv-settings-search")).toBe("");
    expect(await page.page.evaluate(() => document.querySelector<HTMLDetailsElement>("[data-fold-id='advanced']")!.open)).toBe(true);
    const flashed = () => page.page.locator("[data-row-id='flash'].tv-settings-flash-row").count();
    expect(await flashed()).toBe(1);
    expect(await page.page.evaluate(() => document.activeElement?.closest("[data-row-id]")?.getAttribute("data-row-id"))).toBe("flash");
    await page.page.clock.runFor(1_590);
    expect(await flashed()).toBe(1);
    await page.page.clock.runFor(20);
    expect(await flashed()).toBe(0);
  });
});

describe("help Markdown", () => {
  it("draws texts only; only the https and www. links open, through the host", async () => {
    const page = await dialogPage({ shell: { openExternal: { result: null } } });
    await page.page.click("[data-section='about']");
    await page.page.click("text=Show");
    const help = page.page.locator(".tv-help-markdown");
    expect(await help.locator("h4").innerText()).toBe("Notices");
    expect(await help.locator("b, script, [href]").count()).toBe(0);
    expect(await help.locator("a").allTextContents()).toEqual(["the site", "www.example.org"]);
    expect(await help.innerText()).toContain("this bold");
    await help.locator("a").first().click();
    await help.locator("a").nth(1).focus();
    await page.page.keyboard.press("Enter");
    await expect.poll(() => shellCalls(page, "openExternal").map((m) => m["params"])).toEqual([
      { target: "https://example.org/n" },
      { target: "https://www.example.org" },
    ]);
  });
});
