import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { hasUiText, setUiLanguage, textIn } from "../i18n/ui_text";
import { DEFAULT_EDITOR_CHORDS, DEFAULT_FORWARD_CHORDS } from "../keys/keymap";
import { normalizeUpdateState, type UpdateState } from "../state/ui_records";
import {
  AGENT_PERMISSION_ROWS,
  COLOR_ELEMENTS,
  FILE_TYPE_GROUPS,
  KEYMAP_COMMANDS,
  PERMISSION_GROUPS,
  SETTINGS_SECTION_LIST,
  VIEW_MODE_LABELS,
  changedKeymapCommands,
  checkChord,
  chordLabels,
  contentWidthLabel,
  effectivePermissions,
  effectiveUpdateMode,
  logoDefault,
  logoOptionShown,
  logoShown,
  matchesKeyFilter,
  normalizeSettings,
  permissionsOff,
  updateModeChoices,
  updateOffered,
  zoomPercent,
} from "./settings_model";
import { SITE_ADDRESSES, SITE_HOST, siteAddress } from "./site_addresses";

const ROOT = resolve(import.meta.dirname, "../../..");
const source = (path: string) => readFileSync(resolve(ROOT, path), "utf8");

afterEach(() => setUiLanguage("en"));

describe("normalizeSettings", () => {
  it("gives a null object every member's safe value and none of the members an older host lacks", () => {
    const settings = normalizeSettings(null);
    expect(settings).toMatchObject({
      mode: "system",
      name: "blatt",
      zoom: 1,
      colors: { links: null, headings: null, bold: null, italic: null, highlight: null, code: null, flash: null },
      spellcheck: { enabled: true, languages: [], words: [] },
      contentWidth: null,
      newSheet: { location: "ask", folder: null },
      showLogo: null,
    });
    expect(Object.keys(settings.keymap)).toEqual(KEYMAP_COMMANDS.map((command) => command.id));
    expect(settings.keymap).toMatchObject({ bold: "ctrl+b", findReplace: "ctrl+h", agentHistory: null });
    for (const member of ["updateMode", "agentPermissions", "flashSeconds", "language", "systemTitleBar", "whatsNew"]) {
      expect(settings).not.toHaveProperty(member);
    }
  });

  it.each([
    ["updateMode null stays null (the first start asks)", { updateMode: null }, { updateMode: null }],
    ["an unknown update mode becomes null", { updateMode: "daily" }, { updateMode: null }],
    ["a flash of 4 s becomes 5", { flashSeconds: 4 }, { flashSeconds: 5 }],
    ["a flash of 0 stays", { flashSeconds: 0 }, { flashSeconds: 0 }],
    ["language fr becomes system", { language: "fr" }, { language: "system" }],
    ["a mode that is no mode", { mode: "sepia" }, { mode: "system" }],
    ["an infinite zoom and a text width", { zoom: Infinity, contentWidth: "wide" }, { zoom: 1, contentWidth: null }],
    [
      "spelling lists lose what is not text",
      { spellcheck: { enabled: 0, languages: ["de-DE", 3, null], words: "Straße" } },
      { spellcheck: { enabled: true, languages: ["de-DE"], words: [] } },
    ],
    ["a new-sheet place it does not know", { newSheet: { location: "desk", folder: 7 } }, { newSheet: { location: "ask", folder: null } }],
    [
      "switches by their own defaults",
      { formatToolbar: "no", lineNumbers: 1, wordCount: true, renderHtml: null, whatsNew: false },
      { formatToolbar: true, lineNumbers: false, wordCount: true, renderHtml: true, whatsNew: false },
    ],
  ])("%s", (_what, input, expected) => {
    expect(normalizeSettings(input)).toMatchObject(expected);
  });

  it("keeps systemTitleBar only as a boolean and the permissions only as an object", () => {
    expect(normalizeSettings({ systemTitleBar: "yes", agentPermissions: [] })).not.toHaveProperty("systemTitleBar");
    expect(normalizeSettings({ agentPermissions: [] })).not.toHaveProperty("agentPermissions");
    const permissions = normalizeSettings({ agentPermissions: { read: false, tabs: "no", bogus: true } }).agentPermissions!;
    expect(Object.keys(permissions)).toEqual(AGENT_PERMISSION_ROWS.map((row) => row.key));
    expect(permissions).toMatchObject({ read: false, tabs: true, keymap: false, window: true });
  });

  it("keeps a chord removed as null, gives a missing action its default, and the Mac its own forms", () => {
    const keymap = { bold: null, link: "ctrl+l", italic: 5 };
    expect(normalizeSettings({ keymap }).keymap).toMatchObject({ bold: null, link: "ctrl+l", italic: "ctrl+i", save: "ctrl+s" });
    expect(normalizeSettings({ keymap }, true).keymap).toMatchObject({ bold: null, save: "cmd+s", findReplace: "cmd+alt+f" });
  });
});

describe("the tables", () => {
  const hostRows = (path: string, pattern: RegExp) => [...source(path).matchAll(pattern)].map((match) => match.slice(1));

  it("list the host's agent permissions with their command words, groups and English labels", () => {
    const host = hostRows("core/agents/agent_tables.h", /^\s*\{"(\w+)", "([^"]+)", "(\w+)", "([^"]+)"\},$/gm);
    expect(host).toHaveLength(24);
    const page = AGENT_PERMISSION_ROWS.map((row) => [row.key, row.command, row.group, textIn("en", row.labelKey)]);
    expect(page).toEqual(host);
  });

  it("list the host's keyboard actions with their English labels and default chords", () => {
    const host = hostRows("core/settings/keymap.cpp", /^\s*\{"(\w+)", "([^"]+)", "([^"]*)", (?:app|editor)\},$/gm);
    expect(host).toHaveLength(40);
    const page = KEYMAP_COMMANDS.map((command) => [command.id, textIn("en", command.labelKey), command.defaultChord ?? ""]);
    expect(page).toEqual(host);
  });

  it("give the page's key routing the same defaults", () => {
    const routed = [...DEFAULT_FORWARD_CHORDS, ...Object.values(DEFAULT_EDITOR_CHORDS)];
    expect(KEYMAP_COMMANDS.map((command) => command.defaultChord)).toEqual(routed);
    expect(KEYMAP_COMMANDS.slice(12).map((command) => command.id)).toEqual(Object.keys(DEFAULT_EDITOR_CHORDS));
  });

  it("name only keys that both translation tables hold", () => {
    const keys = [
      ...SETTINGS_SECTION_LIST.map((section) => section.titleKey),
      ...COLOR_ELEMENTS.map((element) => element.labelKey),
      ...KEYMAP_COMMANDS.map((command) => command.labelKey),
      ...AGENT_PERMISSION_ROWS.map((row) => row.labelKey),
      ...PERMISSION_GROUPS.map((group) => group.titleKey),
      ...FILE_TYPE_GROUPS.map((group) => group.labelKey),
      ...Object.values(VIEW_MODE_LABELS),
      ...updateModeChoices(null).flatMap((choice) => [choice.labelKey, choice.helpKey]),
      "settings.sections.tessaravine_checks_at_start_and_2_noinstall",
    ];
    expect(keys.filter((key) => !hasUiText(key))).toEqual([]);
  });

  it("take the web site's host from the build and pick the path by language", () => {
    expect(SITE_HOST).toMatch(/^[a-z0-9.-]+$/);
    expect(SITE_ADDRESSES.home.en).toBe(`https://${SITE_HOST}`);
    expect(siteAddress("privacyUpdates", "de")).toBe(`https://${SITE_HOST}/de/datenschutz/#updates`);
    expect(siteAddress("changelog", "en")).toBe(`https://${SITE_HOST}/changelog/`);
    expect(Object.values(SITE_ADDRESSES).flatMap((both) => [both.en, both.de]).every((url) => url.startsWith("https://"))).toBe(true);
  });
});

describe("helpers", () => {
  const update = (fields: Record<string, unknown>): UpdateState => normalizeUpdateState({ state: "idle", ...fields })!;

  it("count permissions that are off in table order", () => {
    const permissions = effectivePermissions({ zoom: false, read: false });
    expect(permissionsOff(permissions)).toEqual(["read", "set keymap", "zoom"]);
    expect(permissionsOff(effectivePermissions({ keymap: true }))).toEqual([]);
  });

  it("leave automatic out and put notify in its place on a copy that cannot install itself", () => {
    const fixed = update({ canInstall: false });
    expect(updateModeChoices(fixed).map((choice) => [choice.value, choice.helpKey])).toEqual([
      ["notify", "settings.sections.tessaravine_checks_at_start_and_2_noinstall"],
      ["manual", "settings.sections.tessaravine_goes_online_only_when"],
    ]);
    expect(updateModeChoices(null).map((choice) => choice.value)).toEqual(["automatic", "notify", "manual"]);
    expect(effectiveUpdateMode("automatic", fixed)).toBe("notify");
    expect(effectiveUpdateMode("automatic", null)).toBe("automatic");
    expect(effectiveUpdateMode(null, fixed)).toBeNull();
  });

  it.each([
    ["available", true],
    ["downloading", true],
    ["ready", true],
    ["checking", false],
    ["error", false],
  ])("offer an update in the state %s: %s", (state, offered) => {
    expect(updateOffered(update({ state }))).toBe(offered);
  });

  it.each([
    ["linux", "custom", null, "neutral", true, true],
    ["linux", "system", true, "neutral", false, false],
    ["linux", "custom", null, "yaru", true, false],
    ["linux", "custom", true, "yaru", true, true],
    ["windows", "custom", null, "yaru", true, true],
    ["macos", "custom", true, "neutral", false, false],
  ] as const)("show the logo on %s with a %s title bar (showLogo %s, %s)", (platform, bar, showLogo, style, option, shown) => {
    expect(logoOptionShown(platform, bar)).toBe(option);
    expect(logoShown(showLogo, platform, style, bar)).toBe(shown);
    if (option && showLogo === null) expect(logoDefault(platform, style)).toBe(shown);
  });

  it.each([
    [1.26, 130],
    [0.3, 50],
    [1, 100],
    [2.5, 200],
    [1.249, 120],
  ])("give the zoom %d as %d per cent", (zoom, percent) => {
    expect(zoomPercent(zoom)).toBe(percent);
  });

  it("write the text column width", () => {
    expect([contentWidthLabel(null), contentWidthLabel(749.6)]).toEqual(["Full width", "750 px"]);
  });

  it.each([
    ["ctrl+3 is one of the tab keys", "newTab", "ctrl+3", false, { kind: "fixed" }],
    ["cmd+3 on the Mac, whatever the keymap", "bold", "cmd+3", true, { kind: "fixed" }],
    ["ctrl+shift+3 is no tab key", "agentHistory", "ctrl+shift+3", false, { kind: "conflict", other: "heading3" }],
    ["the chord the action has", "bold", "ctrl+b", false, { kind: "same" }],
    ["a chord of another action", "newTab", "ctrl+o", false, { kind: "conflict", other: "openFiles", otherLabel: "Open files" }],
    ["a free chord", "agentHistory", "ctrl+alt+h", false, { kind: "ok" }],
  ])("check a chord: %s", (_what, action, chord, mac, expected) => {
    const keymap = { ...normalizeSettings(null, mac).keymap };
    expect(checkChord(keymap, action, chord, mac)).toMatchObject(expected);
  });

  it("name the first action in table order of a shared chord", () => {
    const keymap = { ...normalizeSettings(null).keymap, quote: "ctrl+alt+q", agentHistory: "ctrl+alt+q" };
    expect(checkChord(keymap, "bold", "ctrl+alt+q", false)).toMatchObject({ other: "agentHistory" });
  });

  it("list the actions whose chord differs from the default", () => {
    const keymap = { ...normalizeSettings(null).keymap, bold: null, agentHistory: "ctrl+alt+h" };
    expect(changedKeymapCommands(keymap, false)).toEqual(["agentHistory", "bold"]);
    expect(changedKeymapCommands(normalizeSettings(null, true).keymap, true)).toEqual([]);
  });

  it.each([
    ["ctrl+shift+period", false, ["Ctrl", "Shift", "."]],
    ["ctrl+alt+arrowup", false, ["Ctrl", "Alt", "Up"]],
    ["ctrl++", false, ["Ctrl", "+"]],
    ["ctrl+f11", false, ["Ctrl", "F11"]],
    ["alt+space", false, ["Alt", "Space"]],
    ["cmd+alt+k", true, ["Cmd", "Option", "K"]],
  ] as const)("show the chord %s (Mac %s)", (chord, mac, parts) => {
    expect(chordLabels(chord, mac)).toEqual(parts);
  });

  it.each([
    ["", true],
    ["  ", true],
    ["BOLD", true],
    ["ctrl+b", true],
    ["Ctrl + B", true],
    ["ctrl+i", false],
  ])("match the shortcut filter %o against Bold, ctrl+b: %s", (filter, matches) => {
    expect(matchesKeyFilter("Bold", "ctrl+b", filter, false)).toBe(matches);
  });

  it("match a shortcut filter through the chord's display parts, and never a missing chord", () => {
    expect(matchesKeyFilter("Left", "ctrl+alt+arrowleft", "alt+left", false)).toBe(true);
    expect(matchesKeyFilter("Agent history", null, "ctrl", false)).toBe(false);
  });
});
