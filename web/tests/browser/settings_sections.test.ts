// The nine sections of the settings dialog in the built page under the mock host: each control
// sends its exact partial object with its row id, refusals show under their row, and the key
// recorder takes real key presses.
import { describe, expect, it } from "vitest";
import { hostMessage, testPages, type MockHostOptions, type MockPage } from "../harness";

const pages = testPages();

const FULL = {
  type: "settingsChanged",
  mode: "system",
  zoom: 1,
  contentWidth: 900,
  updateMode: "notify",
  whatsNew: true,
  flashSeconds: 2,
  language: "system",
  systemTitleBar: false,
  formatToolbar: true,
  lineNumbers: false,
  wordCount: false,
  renderHtml: true,
  agentPermissions: {},
  spellcheck: { enabled: true, languages: ["EN-us"], words: ["foo", "bar", "foo"] },
};

interface Setup {
  readonly section: string;
  readonly settings?: Record<string, unknown>;
  readonly replace?: Record<string, unknown>;
  readonly host?: Record<string, unknown>;
  readonly update?: Record<string, unknown> | null;
  readonly shell?: MockHostOptions["shell"];
}

/** The full settings without the named members, as an older host sends them. */
function without(...keys: string[]): Record<string, unknown> {
  return Object.fromEntries(Object.entries(FULL).filter(([key]) => !keys.includes(key)));
}

async function sectionPage(setup: Setup): Promise<MockPage> {
  const page = await pages.open({ shell: { updateSettings: { result: FULL }, ...setup.shell } });
  await page.page.setViewportSize({ width: 1000, height: 760 });
  await page.waitForMessage("ready");
  await page.push(hostMessage(setup.host));
  if (setup.update !== null) await page.push({ type: "updateState", state: "idle", ...setup.update });
  await page.push(setup.replace ?? { ...FULL, ...setup.settings });
  await page.page.evaluate(
    (section) => (window as unknown as { tessaravine: { settings: { open(s: string): void } } }).tessaravine.settings.open(section),
    setup.section,
  );
  await page.page.waitForSelector(".tv-settings-backdrop:not([hidden]) .tv-settings-content [data-row-id]", { state: "attached" });
  return page;
}

const calls = (page: MockPage, method: string) =>
  page
    .messages()
    .filter((m) => m["type"] === "shellCall" && m["method"] === method)
    .map((m) => m["params"]);

const row = (page: MockPage, id: string) => page.page.locator(`.tv-settings-content [data-row-id='${id}']`);

describe("shortcuts", () => {
  it("Ctrl+O for New tab names Open files; Replace gives both chords at once", async () => {
    const page = await sectionPage({ section: "keyboard" });
    await row(page, "key:newTab").getByRole("button", { name: "Change the shortcut for New tab" }).click();
    expect(await row(page, "key:newTab").innerText()).toContain("Press the new keys. Esc cancels.");
    // A modifier alone keeps the recording running.
    await page.page.keyboard.press("Shift");
    expect(await row(page, "key:newTab").innerText()).toContain("Recording");
    await page.page.keyboard.press("Control+o");
    const alert = row(page, "key:newTab").locator(".tv-settings-conflict");
    expect(await alert.locator("span").first().innerText()).toBe("Ctrl+O is in use by Open files.");
    await alert.getByRole("button", { name: "Replace" }).click();
    await expect.poll(() => calls(page, "updateSettings")).toEqual([{ keymap: { newTab: "ctrl+o", openFiles: null } }]);
  });

  it("Backspace removes the chord, Escape keeps it, Ctrl+3 stays with the tabs", async () => {
    const page = await sectionPage({ section: "keyboard" });
    const change = () => row(page, "key:bold").getByRole("button", { name: "Change the shortcut for Bold" }).click();
    await change();
    await page.page.keyboard.press("Escape");
    expect(await page.page.locator(".tv-settings-backdrop").isVisible()).toBe(true);
    await change();
    await page.page.keyboard.press("Control+3");
    await expect.poll(() => row(page, "key:bold").locator("[role=alert]").textContent()).toBe(
      "Ctrl+1 to Ctrl+9 stay fixed: they go to the tabs.",
    );
    await change();
    await page.page.keyboard.press("Backspace");
    await expect.poll(() => calls(page, "updateSettings")).toEqual([{ keymap: { bold: null } }]);
  });

  it("the filter hides rows without a redraw and names the text when nothing matches; Reset all waits for a change", async () => {
    const page = await sectionPage({ section: "keyboard", settings: { keymap: {} } });
    const resetAll = page.page.getByRole("button", { name: "Reset all" });
    expect(await resetAll.isDisabled()).toBe(true);
    expect(await row(page, "key:save").getByRole("button", { name: "Reset the shortcut for Save" }).isDisabled()).toBe(true);
    const field = page.page.getByRole("searchbox", { name: "Search shortcuts by name or keys" });
    await field.fill("ctrl+shift+s");
    expect(await page.page.locator(".tv-settings-key-row:not([hidden])").count()).toBe(1);
    await field.fill("  zzz  ");
    expect(await page.page.locator(".tv-settings-key-empty").innerText()).toBe('No shortcut matches "zzz".');
    await page.page.keyboard.press("Escape");
    expect(await field.inputValue()).toBe("");
    expect(await page.page.locator(".tv-settings-backdrop").isVisible()).toBe(true);
  });
});

describe("agent permissions", () => {
  it.each([
    [{}, "All actions are on", null, [true, false]],
    [{ keymap: false }, "1 of 24 actions is off", "Off: set keymap", [false, false]],
  ])("reads %j", async (stored, label, help, [onDisabled, offDisabled]) => {
    const page = await sectionPage({ section: "permissions", settings: { agentPermissions: { keymap: true, ...stored } } });
    const all = row(page, "perm:all");
    expect(await all.locator(".tv-settings-row-label").innerText()).toBe(label);
    expect(await all.locator(".tv-settings-row-help").count()).toBe(help === null ? 0 : 1);
    if (help) expect(await all.locator(".tv-settings-row-help").innerText()).toBe(help);
    expect(await all.getByRole("button", { name: "Turn all on" }).isDisabled()).toBe(onDisabled);
    expect(await all.getByRole("button", { name: "Turn all off" }).isDisabled()).toBe(offDisabled);
  });

  it("a switch sends one permission and a refusal shows under its row", async () => {
    const page = await sectionPage({
      section: "permissions",
      shell: { setAgentPermissions: { error: { message: "Not now." } } },
    });
    await row(page, "perm:theme").getByRole("switch").click();
    await expect.poll(() => row(page, "perm:theme").locator("[role=alert]").textContent()).toBe("Not now.");
    expect(calls(page, "setAgentPermissions")).toEqual([{ theme: false }]);
    expect(await row(page, "perm:keymap").locator(".tv-settings-row-help").innerText()).toBe("tvine set keymap. Off by default.");
  });
});

describe("updates", () => {
  it("a host without an updater shows the no-updater text naming the site, and the what's-new row", async () => {
    const page = await sectionPage({ section: "updates", update: null, replace: without("updateMode") });
    const text = await page.page.locator(".tv-settings-content").innerText();
    expect(text).toContain("This build has no updater. New versions come from tessaravine.app.");
    expect(await page.page.locator(".tv-settings-content [data-row-id]").evaluateAll((rows) => rows.map((r) => r.getAttribute("data-row-id")))).toEqual([
      "whatsnew",
    ]);
  });

  it("a copy that cannot install itself offers no automatic mode and links to the download page", async () => {
    const page = await sectionPage({
      section: "updates",
      settings: { updateMode: "automatic" },
      update: { state: "available", version: "1.0.2", canInstall: false, downloadUrl: "https://tessaravine.app/#download", notes: "# Fixes" },
    });
    const mode = row(page, "update-mode");
    expect(await mode.locator("input[type=radio]").evaluateAll((inputs) => inputs.map((i) => (i as HTMLInputElement).value))).toEqual([
      "notify",
      "manual",
    ]);
    expect(await mode.locator("input:checked").getAttribute("value")).toBe("notify");
    await page.page.getByRole("button", { name: "Get it on tessaravine.app" }).click();
    await expect.poll(() => calls(page, "openExternal")).toEqual([{ target: "https://tessaravine.app/#download" }]);
    expect(await page.page.getByRole("document", { name: "Release notes for Tessaravine 1.0.2" }).count()).toBe(1);
  });

  it.each([
    [{ state: "downloading", version: "1.0.2", progress: 0.426 }, "progress", "43"],
    [{ state: "error", errorCode: "badSignature", error: "raw" }, "text", "The update has no valid signature, so Tessaravine did not install it."],
    [{ state: "error", error: "Disk full." }, "text", "Disk full."],
  ] as const)("shows the state %j", async (update, kind, shown) => {
    const page = await sectionPage({ section: "updates", update });
    if (kind === "progress") {
      expect(await page.page.locator(".tv-settings-progress").getAttribute("value")).toBe(shown);
      expect(await row(page, "updates").getByRole("button", { name: "Check for updates" }).isDisabled()).toBe(true);
    } else {
      expect(await page.page.locator(".tv-settings-update-error").innerText()).toContain(shown);
    }
  });

  it("German notes show only in a German interface", async () => {
    const update = { state: "available", version: "1.0.2", notes: "English notes", notesDe: "Deutsche Hinweise" };
    const page = await sectionPage({ section: "updates", update, settings: { language: "de" } });
    expect(await page.page.locator(".tv-settings-notes").innerText()).toContain("Deutsche Hinweise");
  });
});

describe("appearance, editor, spelling and files", () => {
  it("rows follow what the host reports: no duration without flashSeconds, no title-bar switch without the member", async () => {
    const page = await sectionPage({ section: "appearance", replace: without("flashSeconds", "systemTitleBar") });
    await page.page.locator("summary", { hasText: "Advanced" }).click();
    expect(await row(page, "flash").innerText()).toContain("This version of the app cannot change it.");
    expect(await row(page, "titlebar").count()).toBe(0);
    expect(await row(page, "leaf").count()).toBe(1);
  });

  it("the Linux title-bar switch sends its member; the logo row goes while the system title bar is on", async () => {
    const page = await sectionPage({ section: "appearance", settings: { systemTitleBar: true } });
    await page.push({ type: "windowState", titleBar: "system" });
    await expect.poll(() => row(page, "leaf").count()).toBe(0);
    await row(page, "titlebar").getByRole("switch").click();
    await expect.poll(() => calls(page, "updateSettings")).toEqual([{ systemTitleBar: false }]);
  });

  it("the zoom goes only on release, and full width off sets 750", async () => {
    const full = { ...FULL, contentWidth: null };
    const page = await sectionPage({ section: "editor", replace: full, shell: { updateSettings: { result: full } } });
    const slider = row(page, "zoom").locator("input[type=range]");
    await slider.evaluate((input: HTMLInputElement) => {
      input.value = "130";
      input.dispatchEvent(new Event("input"));
    });
    expect(await row(page, "zoom").locator(".tv-settings-slider-value").innerText()).toBe("130 %");
    expect(calls(page, "updateSettings")).toHaveLength(0);
    await slider.evaluate((input: HTMLInputElement) => input.dispatchEvent(new Event("change")));
    await expect.poll(() => calls(page, "updateSettings")).toEqual([{ zoom: 1.3 }]);
    await row(page, "full").getByRole("switch").click();
    await expect.poll(() => calls(page, "updateSettings").at(-1)).toEqual({ contentWidth: 750 });
  });

  it("a language checked in another case is unchecked by its tag; every copy of a word goes", async () => {
    const spellInfo = {
      result: { supported: [{ tag: "en-US", name: "English" }, { tag: "de-DE", name: "German" }], addHint: { kind: "none", target: null } },
    };
    const page = await sectionPage({ section: "spell", shell: { spellInfo } });
    const english = row(page, "languages").locator("input[data-tag='en-US']");
    await english.waitFor();
    expect(await english.isChecked()).toBe(true);
    await english.click();
    await expect.poll(() => calls(page, "updateSettings")).toEqual([{ spellcheck: { languages: [] } }]);
    await row(page, "words").getByRole("button", { name: "Remove foo" }).first().click();
    await expect.poll(() => calls(page, "updateSettings").at(-1)).toEqual({ spellcheck: { words: ["bar"] } });
  });

  it("an empty language list says so, without a hint", async () => {
    const page = await sectionPage({ section: "spell", shell: { spellInfo: { result: { supported: [], addHint: { kind: "none" } } } } });
    await expect.poll(() => row(page, "languages").innerText()).toContain("No spell checker is installed.");
    expect(await row(page, "languages").locator("code, button").count()).toBe(0);
  });

  it("a cancelled folder picker sends nothing; the file types list the Markdown extensions", async () => {
    const page = await sectionPage({ section: "files", shell: { folderDialog: { result: { path: null } } } });
    await row(page, "sheet").getByRole("button", { name: "Change" }).click();
    await expect.poll(() => calls(page, "folderDialog")).toEqual([{ defaultPath: null }]);
    expect(calls(page, "updateSettings")).toEqual([]);
    expect(await page.page.locator(".tv-settings-table tbody tr").first().innerText()).toContain(".md .markdown .mdown .mkd .mkdn .mdx");
    expect(await page.page.locator(".tv-settings-table tbody tr").last().innerText()).toContain("Table");
  });

  it.each([
    ["hidden while the host says unavailable", { result: { available: false, added: false, path: null } }, 0],
    ["shown by a host that offers it", { result: { available: true, added: false, path: null } }, 1],
  ])("the applications menu is %s", async (_, appMenu, rows) => {
    const page = await sectionPage({ section: "files", shell: { appMenu } });
    await expect.poll(() => calls(page, "appMenu")).toEqual([{ action: "status" }]);
    await expect.poll(() => row(page, "app-menu").count()).toBe(rows);
  });
});

describe("agents and about", () => {
  const agentsInfo = {
    result: {
      agents: [{ id: "claude", name: "Claude Code", installed: false, current: false, detected: true, path: "/h/.claude/skills/tessaravine/SKILL.md" }],
      agentsMd: "Use tvine.",
      skill: "# Skill",
      mcpJson: "{}",
    },
  };

  it("copy buttons say Copied., or how to copy by hand when the clipboard refuses", async () => {
    const page = await sectionPage({ section: "agents", shell: { agentsInfo } });
    const copy = page.page.getByRole("button", { name: "Copy the block" });
    await copy.click();
    await expect.poll(() => page.page.locator(".tv-settings-copy-status").first().textContent()).toBe("Copied.");
    await page.page.evaluate(() => {
      document.execCommand = () => false;
      const refuse = () => Promise.reject(new Error("denied"));
      Object.assign(navigator.clipboard, { write: refuse, writeText: refuse });
    });
    await copy.click();
    await expect.poll(() => page.page.locator(".tv-settings-copy-status").first().textContent()).toBe(
      "Copy is not available here. Select the text and copy it.",
    );
  });

  it("opens the licence in a reading view and Back leaves it; the legal notice names the rights holder", async () => {
    const page = await sectionPage({ section: "about" });
    expect(await page.page.locator("[data-row-id='legal-notice']").innerText()).toBe("Legal notice: © 2026 The Tessaravine authors");
    await page.page.getByRole("button", { name: "View the license" }).click();
    const text = page.page.getByRole("document", { name: "License" });
    expect(await text.innerText()).toContain("MIT License");
    await page.page.getByRole("button", { name: "Back" }).click();
    await expect.poll(() => row(page, "license").count()).toBe(1);
  });
});
