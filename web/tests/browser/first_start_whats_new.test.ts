// The first-start card and the what's-new dialog in the built page under the mock host: what
// they show from the host's settings and versions, and every shell call they make.
import { describe, expect, it } from "vitest";
import { hostMessage, openMessage, testPages, type MockHostOptions, type MockPage } from "../harness";

const pages = testPages();

const SETTINGS = { type: "settingsChanged", mode: "light", updateMode: "notify", whatsNew: true };

interface Setup {
  readonly host?: Record<string, unknown>;
  readonly settings?: Record<string, unknown>;
  readonly update?: Record<string, unknown>;
  readonly options?: MockHostOptions;
}

async function pageWith(setup: Setup): Promise<MockPage> {
  const page = await pages.open(setup.options);
  await page.page.setViewportSize({ width: 1000, height: 700 });
  await page.waitForMessage("ready");
  if (setup.update) await page.push({ type: "updateState", state: "idle", ...setup.update });
  await page.push(hostMessage(setup.host));
  await page.push({ ...SETTINGS, ...setup.settings });
  return page;
}

const shellCalls = (page: MockPage, method: string) =>
  page
    .messages()
    .filter((message) => message["type"] === "shellCall" && message["method"] === method)
    .map((message) => message["params"]);

const visible = (page: MockPage, selector: string) => page.page.locator(selector).isVisible();

/** Notes files in the carried form, for cases the page's own notes do not have. */
function notesFile(version: string, privacy: boolean, line = "") {
  const keys = privacy ? `privacy_changed: true\nprivacy_line: ${line}\n` : "";
  return `---\nversion: ${version}\n${keys}---\n- Highlight of ${version}\n`;
}

describe("first start", () => {
  it.each([
    ["a copy that installs itself", {}, "automatic", 3],
    ["a copy that cannot install itself", { canInstall: false }, "notify", 2],
  ])("asks with the default checked on %s", async (_, update, checked, options) => {
    const page = await pageWith({ settings: { updateMode: null }, update });
    await page.page.waitForSelector(".tv-firststart:not([hidden])");
    expect(await page.page.locator(".tv-firststart input[type=radio]").count()).toBe(options);
    expect(await page.page.locator(".tv-firststart input:checked").getAttribute("value")).toBe(checked);
    expect(await page.page.locator(".tv-firststart [role=radiogroup]").getAttribute("aria-label")).toBe("Updates");
  });

  it("never shows while the settings lack the member", async () => {
    const page = await pageWith({ settings: { updateMode: undefined } });
    await page.push({ type: "settingsChanged", mode: "light" });
    expect(await page.page.locator(".tv-firststart").isHidden()).toBe(true);
  });

  it("Confirm stores the picked mode; the card hides once the host answers", async () => {
    const stored = { ...SETTINGS, updateMode: "manual" };
    const page = await pageWith({
      settings: { updateMode: null },
      options: { shell: { updateSettings: { result: stored, delayMs: 200 } } },
    });
    await page.page.locator(".tv-firststart input[value=manual]").check();
    await page.page.locator(".tv-firststart button", { hasText: "Confirm" }).click();
    await page.page.waitForSelector(".tv-firststart[hidden]", { state: "attached" });
    expect(shellCalls(page, "updateSettings")).toEqual([{ updateMode: "manual" }]);
  });

  it("a refused Confirm shows the host's message and can be confirmed again", async () => {
    const page = await pageWith({
      settings: { updateMode: null },
      options: { shell: { updateSettings: { error: { message: "Settings are locked." } } } },
    });
    const confirm = page.page.locator(".tv-firststart button", { hasText: "Confirm" });
    await confirm.click();
    await expect.poll(() => page.page.locator(".tv-firststart [role=alert]").textContent()).toBe("Settings are locked.");
    expect(await confirm.isEnabled()).toBe(true);
    await confirm.click();
    await expect.poll(() => shellCalls(page, "updateSettings").length).toBe(2);
  });

  it("closing sends nothing, and it asks again at the next start", async () => {
    const page = await pageWith({ settings: { updateMode: null } });
    await page.page.locator(".tv-firststart input:checked").focus();
    await page.page.keyboard.press("Escape");
    expect(await page.page.locator(".tv-firststart").isHidden()).toBe(true);
    await page.push({ ...SETTINGS, updateMode: null });
    expect(await page.page.locator(".tv-firststart").isHidden()).toBe(true);
    expect(shellCalls(page, "updateSettings")).toEqual([]);
    await page.page.evaluate(() => (window as unknown as { tessaravine: { firstStart: { reset(): void } } }).tessaravine.firstStart.reset());
    await page.page.waitForSelector(".tv-firststart:not([hidden])");
    await page.page.locator(".tv-firststart-close").click();
    expect(await page.page.locator(".tv-firststart").isHidden()).toBe(true);
    expect(shellCalls(page, "updateSettings")).toEqual([]);
  });

  it("opens the updates privacy notice in the interface language; a refusal shows in the card", async () => {
    const page = await pageWith({
      settings: { updateMode: null, language: "de" },
      options: { shell: { openExternal: { error: { message: "Nicht erlaubt." } } } },
    });
    await page.page.locator(".tv-firststart button", { hasText: "Datenschutzhinweise" }).click();
    await expect.poll(() => page.page.locator(".tv-firststart [role=alert]").textContent()).toBe("Nicht erlaubt.");
    expect(shellCalls(page, "openExternal")).toEqual([{ target: "https://tessaravine.app/de/datenschutz/#updates" }]);
  });
});

describe("what's new", () => {
  it("after an update from 1.0.0 opens in full form with the four highlights of 1.0.1", async () => {
    const page = await pageWith({ host: { updatedFrom: "1.0.0" } });
    await page.page.waitForSelector(".tv-whatsnew-backdrop:not([hidden])");
    expect(await page.page.locator(".tv-whatsnew-title").textContent()).toBe("What's new in 1.0.1");
    expect(await page.page.locator(".tv-whatsnew-highlights li").count()).toBe(4);
    expect(await page.page.locator(".tv-whatsnew.has-promo img").count()).toBe(2);
    // The page behind is inert; the dialog holds the focus, and Tab wraps around inside it.
    expect(await page.page.evaluate(() => document.getElementById("app")?.inert)).toBe(true);
    const inside = () => page.page.evaluate(() => document.querySelector(".tv-whatsnew")!.contains(document.activeElement));
    expect(await inside()).toBe(true);
    for (let i = 0; i < 6; i += 1) await page.page.keyboard.press("Shift+Tab");
    expect(await inside()).toBe(true);
    await page.page.locator(".tv-whatsnew button", { hasText: "All changes" }).click();
    await page.page.keyboard.press("Escape");
    expect(await visible(page, ".tv-whatsnew-backdrop")).toBe(false);
    expect(await page.page.evaluate(() => document.getElementById("app")?.inert)).toBe(false);
    expect(shellCalls(page, "openExternal")).toEqual([{ target: "https://tessaravine.app/changelog/" }]);
    // Neither carried version changed the privacy notice, so nothing was recorded.
    expect(shellCalls(page, "privacyNoticeSeen")).toEqual([]);
  });

  it.each([
    ["highlights off", { updatedFrom: "1.0.0" }, { whatsNew: false }],
    ["a first start", { updatedFrom: null }, {}],
    ["a version without notes", { updatedFrom: "1.0.0", version: "1.0.2" }, {}],
  ])("shows nothing after %s", async (_, host, settings) => {
    const page = await pageWith({ host, settings });
    await page.push({ ...SETTINGS, ...settings });
    expect(await visible(page, ".tv-whatsnew-backdrop")).toBe(false);
    expect(await visible(page, ".tv-whatsnew-card")).toBe(false);
  });

  it("a German interface reads the German notes", async () => {
    const page = await pageWith({ host: { updatedFrom: "1.0.0" }, settings: { language: "de" } });
    await page.page.waitForSelector(".tv-whatsnew-backdrop:not([hidden])");
    expect(await page.page.locator(".tv-whatsnew-title").textContent()).toBe("Neu in 1.0.1");
    expect(await page.page.locator(".tv-whatsnew-highlights li").first().textContent()).toContain("Einstellungen");
  });

  it("waits while the first-start card shows and decides once it is confirmed", async () => {
    const page = await pageWith({
      host: { updatedFrom: "1.0.0" },
      settings: { updateMode: null },
      options: { shell: { updateSettings: { result: SETTINGS } } },
    });
    await page.page.waitForSelector(".tv-firststart:not([hidden])");
    expect(await visible(page, ".tv-whatsnew-backdrop")).toBe(false);
    await page.page.locator(".tv-firststart button", { hasText: "Confirm" }).click();
    await page.page.waitForSelector(".tv-whatsnew-backdrop:not([hidden])");
  });

  it("shows only the newest of two privacy changes, with the earlier-changes link, once per page life", async () => {
    const page = await pageWith({
      host: { version: "1.0.3", updatedFrom: "1.0.0", privacyNoticeSeen: "" },
      settings: { whatsNew: false },
      options: { shell: { privacyNoticeSeen: { result: { ok: true } }, openExternal: { result: { ok: true } } } },
    });
    const notes = {
      "1.0.1.en.md": notesFile("1.0.1", true, "Old change."),
      "1.0.2.en.md": notesFile("1.0.2", false),
      "1.0.3.en.md": notesFile("1.0.3", true, "We now keep **no** logs. [Read the notice](https://tessaravine.app/privacy/#v3)"),
    };
    await page.page.evaluate(
      (files) =>
        (window as unknown as { tessaravine: { whatsNew: { useFiles(f: unknown): void } } }).tessaravine.whatsNew.useFiles({
          notes: files,
        }),
      notes,
    );
    const card = page.page.locator(".tv-whatsnew-card");
    await card.waitFor();
    expect(await card.locator("h2").textContent()).toBe("The privacy notice changed");
    expect(await card.locator("strong").textContent()).toBe("no");
    expect(await card.locator("button", { hasText: "Earlier changes" }).count()).toBe(1);
    await card.locator("button", { hasText: "Read the notice" }).click();
    expect(await card.isHidden()).toBe(true);
    expect(shellCalls(page, "openExternal")).toEqual([{ target: "https://tessaravine.app/privacy/#v3" }]);
    expect(shellCalls(page, "privacyNoticeSeen")).toEqual([{ version: "1.0.3" }]);
    // Opened again from the settings, the read notice does not wait again.
    expect(
      await page.page.evaluate(() => (window as unknown as { tessaravine: { whatsNew: { open(): boolean } } }).tessaravine.whatsNew.open()),
    ).toBe(true);
    await page.page.waitForSelector(".tv-whatsnew-backdrop:not([hidden])");
    expect(await page.page.locator(".tv-whatsnew-privacy").count()).toBe(0);
    expect(await page.page.locator(".tv-whatsnew-title").textContent()).toBe("What's new in 1.0.3");
  });

  it("a refused privacyNoticeSeen only writes a warning", async () => {
    const page = await pageWith({
      host: { version: "1.0.1", updatedFrom: "1.0.0" },
      options: { shell: { openExternal: { result: { ok: true } } } },
    });
    await page.page.evaluate(
      (files) =>
        (window as unknown as { tessaravine: { whatsNew: { useFiles(f: unknown): void } } }).tessaravine.whatsNew.useFiles({
          notes: files,
        }),
      { "1.0.1.en.md": notesFile("1.0.1", true, "Changed.") },
    );
    await page.page.waitForSelector(".tv-whatsnew-backdrop:not([hidden])");
    expect(await page.page.locator(".tv-whatsnew-privacy h3").textContent()).toBe("The privacy notice changed");
    await page.page.keyboard.press("Escape");
    await expect
      .poll(() => page.console.some((line) => line.text.includes("[tessaravine] privacyNoticeSeen failed")))
      .toBe(true);
    expect(shellCalls(page, "privacyNoticeSeen")).toEqual([{ version: "1.0.1" }]);
  });
});

describe("F6", () => {
  it("goes from the editor to the first-start card, and Shift+F6 back", async () => {
    const page = await pageWith({ settings: { updateMode: null } });
    await page.push(openMessage("t1", "# Notes\n"));
    await page.push({ type: "show", docId: "t1" });
    await page.page.waitForSelector(".tv-firststart:not([hidden])");
    await page.page.locator(".tv-view.is-active .cm-content").click();
    const inCard = () => page.page.evaluate(() => document.querySelector(".tv-firststart")!.contains(document.activeElement));
    const inEditor = () => page.page.evaluate(() => document.activeElement?.classList.contains("cm-content") ?? false);
    await page.page.keyboard.press("F6");
    await expect.poll(inCard).toBe(true);
    await page.page.keyboard.press("Shift+F6");
    await expect.poll(inEditor).toBe(true);
  });
});

describe("over an open document", () => {
  const withCountBar = async (setup: Setup) => {
    const page = await pageWith({ ...setup, settings: { ...setup.settings, wordCount: true } });
    await page.push(openMessage("t1", "# Notes\n\nSome words here.\n"));
    await page.push({ type: "show", docId: "t1" });
    await page.page.waitForSelector(".tv-view.is-active .cm-panels-bottom");
    return page;
  };

  it("the first-start card paints over the count bar it overlaps", async () => {
    const page = await withCountBar({ settings: { updateMode: null } });
    await page.page.waitForSelector(".tv-firststart:not([hidden])");
    // The card's lowest pixels lie over the count bar at the foot of the editor.
    const foot = await page.page.evaluate(() => {
      const card = document.querySelector(".tv-firststart")!;
      const rect = card.getBoundingClientRect();
      const bar = document.querySelector(".tv-view.is-active .cm-panels-bottom")!.getBoundingClientRect();
      const y = rect.bottom - 2;
      return { overBar: y > bar.top, ownsIt: card.contains(document.elementFromPoint(rect.left + rect.width / 2, y)) };
    });
    expect(foot).toEqual({ overBar: true, ownsIt: true });
  });

  it("the what's-new dialog stands above the editor's panels", async () => {
    const page = await withCountBar({ host: { updatedFrom: "1.0.0" } });
    await page.page.waitForSelector(".tv-whatsnew-backdrop:not([hidden])");
    // Both stand in the page's root stacking context: the higher layer paints over the other.
    const layers = await page.page.evaluate(() => ({
      dialog: Number(getComputedStyle(document.querySelector(".tv-whatsnew-backdrop")!).zIndex),
      panels: Math.max(...[...document.querySelectorAll(".cm-panels")].map((panels) => Number(getComputedStyle(panels).zIndex))),
    }));
    expect(layers.panels).toBeGreaterThan(0);
    expect(layers.dialog).toBeGreaterThan(layers.panels);
  });
});
