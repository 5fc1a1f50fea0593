// The settings as the page keeps them, and the fixed tables that the settings dialog and the
// first-start panel are drawn from. Every settings object that reaches the page (a
// `settingsChanged`, the answer of `getSettings` or `updateSettings`) goes through
// `normalizeSettings`, so nothing that reads the settings ever meets a missing or odd member.
import { isRecord, own } from "../bridge/host_messages";
import { uiText, uiTextOr } from "../i18n/ui_text";
import { chordLabels as keyChordLabels } from "../keys/chord_labels";
import { macChord, normalizeChord } from "../keys/chords";
import type { Platform, UpdateState } from "../state/ui_records";

export { logoShown } from "../chrome/window_chrome";

// ---- Sections ----------------------------------------------------------------------------

export const SETTINGS_SECTION_LIST = [
  { id: "appearance", titleKey: "settings.model.appearance" },
  { id: "editor", titleKey: "settings.model.editor" },
  { id: "spell", titleKey: "settings.model.spell_check" },
  { id: "files", titleKey: "settings.model.files" },
  { id: "agents", titleKey: "settings.model.agents" },
  { id: "permissions", titleKey: "settings.model.agent_permissions" },
  { id: "keyboard", titleKey: "settings.model.shortcuts" },
  { id: "updates", titleKey: "settings.model.updates" },
  { id: "about", titleKey: "settings.model.about" },
] as const;
export type SettingsSectionId = (typeof SETTINGS_SECTION_LIST)[number]["id"];

export function isSettingsSection(id: unknown): id is SettingsSectionId {
  return SETTINGS_SECTION_LIST.some((section) => section.id === id);
}

/** The translated title of a section. */
export function sectionTitle(id: SettingsSectionId): string {
  return uiText(SETTINGS_SECTION_LIST.find((section) => section.id === id)!.titleKey);
}

// ---- Colours -----------------------------------------------------------------------------

/** The six text elements with a colour of their own; `flash` stands apart from them. */
export const COLOR_ELEMENTS = [
  { key: "links", labelKey: "settings.model.links" },
  { key: "headings", labelKey: "settings.model.headings" },
  { key: "bold", labelKey: "settings.model.bold" },
  { key: "italic", labelKey: "settings.model.italic" },
  { key: "highlight", labelKey: "settings.model.highlight" },
  { key: "code", labelKey: "settings.model.inline_code" },
] as const;
export type ColorKey = (typeof COLOR_ELEMENTS)[number]["key"] | "flash";
const COLOR_KEYS: readonly ColorKey[] = [...COLOR_ELEMENTS.map((element) => element.key), "flash"];

// ---- Keyboard actions --------------------------------------------------------------------

export interface KeymapCommand {
  readonly id: string;
  readonly labelKey: string;
  /** The default chord before the Mac rewrite; null for none. */
  readonly defaultChord: string | null;
  /** The text shown when the translation tables lack the label. */
  readonly fallback?: string;
}

/** The keyboard actions in the host's table order (core/settings/keymap.cpp). */
export const KEYMAP_COMMANDS: readonly KeymapCommand[] = [
  { id: "newTab", labelKey: "settings.model.new_tab", defaultChord: "ctrl+n" },
  { id: "openFiles", labelKey: "settings.model.open_files", defaultChord: "ctrl+o" },
  { id: "save", labelKey: "settings.model.save", defaultChord: "ctrl+s" },
  { id: "saveAs", labelKey: "settings.model.save_as", defaultChord: "ctrl+shift+s" },
  { id: "closeTab", labelKey: "settings.model.close_tab", defaultChord: "ctrl+w" },
  { id: "reopenClosedTab", labelKey: "settings.model.reopen_closed_tab", defaultChord: "ctrl+shift+t" },
  { id: "nextTab", labelKey: "settings.model.next_tab", defaultChord: "ctrl+tab" },
  { id: "previousTab", labelKey: "settings.model.previous_tab", defaultChord: "ctrl+shift+tab" },
  { id: "settings", labelKey: "settings.model.settings", defaultChord: "ctrl+comma" },
  { id: "zoomIn", labelKey: "settings.model.zoom_in", defaultChord: "ctrl+plus" },
  { id: "zoomOut", labelKey: "settings.model.zoom_out", defaultChord: "ctrl+minus" },
  { id: "zoomReset", labelKey: "settings.model.reset_zoom", defaultChord: "ctrl+0" },
  { id: "find", labelKey: "settings.model.find", defaultChord: "ctrl+f" },
  { id: "findReplace", labelKey: "settings.model.find_and_replace", defaultChord: "ctrl+h" },
  { id: "widthNarrower", labelKey: "settings.model.narrower_text_column", defaultChord: "ctrl+alt+arrowleft" },
  { id: "widthWider", labelKey: "settings.model.wider_text_column", defaultChord: "ctrl+alt+arrowright" },
  { id: "widthFull", labelKey: "settings.model.full_width_text_column", defaultChord: "ctrl+alt+f" },
  { id: "undoAgentChange", labelKey: "settings.model.undo_agent_change", defaultChord: "ctrl+alt+z" },
  { id: "redoAgentChange", labelKey: "settings.model.redo_agent_change", defaultChord: "ctrl+alt+shift+z" },
  { id: "agentHistory", labelKey: "settings.model.agent_history", defaultChord: null },
  { id: "bold", labelKey: "settings.model.bold", defaultChord: "ctrl+b" },
  { id: "italic", labelKey: "settings.model.italic", defaultChord: "ctrl+i" },
  { id: "strikethrough", labelKey: "settings.model.strikethrough", defaultChord: "ctrl+shift+x" },
  { id: "highlight", labelKey: "settings.model.highlight_2", defaultChord: "ctrl+shift+h" },
  { id: "inlineCode", labelKey: "settings.model.inline_code", defaultChord: "ctrl+e" },
  { id: "link", labelKey: "settings.model.link", defaultChord: "ctrl+k" },
  ...[1, 2, 3, 4, 5, 6].map((level) => ({
    id: `heading${level}`,
    labelKey: `settings.model.heading_${level}`,
    defaultChord: `ctrl+shift+${level}`,
  })),
  { id: "normalText", labelKey: "settings.model.normal_text", defaultChord: "ctrl+shift+0" },
  { id: "bulletList", labelKey: "settings.model.bullet_list", defaultChord: "ctrl+shift+8" },
  { id: "numberedList", labelKey: "settings.model.numbered_list", defaultChord: "ctrl+shift+7" },
  { id: "taskList", labelKey: "settings.model.task_list", defaultChord: "ctrl+shift+9" },
  { id: "quote", labelKey: "settings.model.quote", defaultChord: "ctrl+shift+period" },
  {
    id: "pastePlainText",
    labelKey: "settings.model.paste_as_plain_text",
    defaultChord: "ctrl+shift+v",
    fallback: "Paste as plain text",
  },
  { id: "toggleLineNumbers", labelKey: "settings.model.show_or_hide_line_numbers", defaultChord: null },
  { id: "toggleWordCount", labelKey: "settings.model.show_or_hide_the_word", defaultChord: null },
];

/** The translated label of a keyboard action. */
export function commandLabel(command: KeymapCommand): string {
  return command.fallback === undefined ? uiText(command.labelKey) : uiTextOr(command.labelKey, command.fallback);
}

/** An action's default chord as the host's platform writes it, or null. */
export function defaultChordOf(command: KeymapCommand, mac: boolean): string | null {
  return command.defaultChord === null ? null : macChord(command.defaultChord, mac);
}

// ---- Agent permissions -------------------------------------------------------------------

export const PERMISSION_GROUPS = [
  { id: "Read", titleKey: "settings.model.read" },
  { id: "Edit", titleKey: "settings.model.edit" },
  { id: "Navigate", titleKey: "settings.model.navigate" },
  { id: "Files", titleKey: "settings.model.files" },
  { id: "App", titleKey: "settings.model.app" },
] as const;
export type PermissionGroup = (typeof PERMISSION_GROUPS)[number]["id"];

export interface AgentPermissionRow {
  readonly key: string;
  /** The tvine command words the permission stands for. */
  readonly command: string;
  readonly group: PermissionGroup;
  readonly labelKey: string;
}

/** The agent permissions in the order of the host's table (core/agents/agent_tables.h). */
export const AGENT_PERMISSION_ROWS: readonly AgentPermissionRow[] = [
  { key: "tabs", command: "tabs", group: "Read", labelKey: "settings.model.list_the_open_tabs" },
  { key: "read", command: "read", group: "Read", labelKey: "settings.model.read_the_text_of_a" },
  { key: "outline", command: "outline", group: "Read", labelKey: "settings.model.read_the_headings" },
  { key: "selection", command: "selection", group: "Read", labelKey: "settings.model.read_the_selection" },
  { key: "settings", command: "settings", group: "Read", labelKey: "settings.model.read_the_settings" },
  { key: "replace", command: "replace", group: "Edit", labelKey: "settings.model.replace_text" },
  { key: "insert", command: "insert", group: "Edit", labelKey: "settings.model.insert_text" },
  { key: "setText", command: "set-text", group: "Edit", labelKey: "settings.model.replace_the_whole_text" },
  { key: "open", command: "open", group: "Navigate", labelKey: "settings.model.open_files" },
  { key: "focus", command: "focus", group: "Navigate", labelKey: "settings.model.show_a_tab" },
  { key: "scroll", command: "scroll", group: "Navigate", labelKey: "settings.model.scroll" },
  { key: "select", command: "select", group: "Navigate", labelKey: "settings.model.move_the_cursor_or_select" },
  { key: "arrange", command: "open --right", group: "Navigate", labelKey: "settings.model.arrange_panes" },
  { key: "save", command: "save", group: "Files", labelKey: "settings.model.save_a_tab" },
  { key: "close", command: "close", group: "Files", labelKey: "settings.model.close_a_tab" },
  { key: "rename", command: "rename", group: "Files", labelKey: "settings.model.rename_a_file" },
  { key: "new", command: "new", group: "Files", labelKey: "settings.model.make_a_new_sheet" },
  { key: "set", command: "set", group: "App", labelKey: "settings.model.change_settings" },
  { key: "keymap", command: "set keymap", group: "App", labelKey: "settings.model.change_keyboard_shortcuts" },
  { key: "theme", command: "theme", group: "App", labelKey: "settings.model.change_the_theme" },
  { key: "width", command: "width", group: "App", labelKey: "settings.model.change_the_text_column_width" },
  { key: "zoom", command: "zoom", group: "App", labelKey: "settings.model.change_the_zoom" },
  { key: "mode", command: "mode", group: "App", labelKey: "settings.model.change_the_view_mode_of" },
  { key: "window", command: "window", group: "App", labelKey: "settings.model.show_minimize_or_maximize_the" },
];

/** Permissions that are off until the user turns them on. */
export const PERMISSIONS_OFF_BY_DEFAULT: ReadonlySet<string> = new Set(["keymap"]);

export type PermissionMap = Readonly<Record<string, boolean>>;

/** Every permission key → the stored boolean, else its default. */
export function effectivePermissions(value: unknown): PermissionMap {
  const stored = isRecord(value) ? value : {};
  return Object.fromEntries(
    AGENT_PERMISSION_ROWS.map(({ key }) => {
      const given = own(stored, key);
      return [key, typeof given === "boolean" ? given : !PERMISSIONS_OFF_BY_DEFAULT.has(key)];
    }),
  );
}

/** The command words of the permissions that are off, in table order. */
export function permissionsOff(permissions: PermissionMap): string[] {
  return AGENT_PERMISSION_ROWS.filter(({ key }) => permissions[key] === false).map((row) => row.command);
}

// ---- File types and view modes -----------------------------------------------------------

export const FILE_TYPE_GROUPS = [
  { labelKey: "settings.model.markdown", extensions: ["md", "markdown", "mdown", "mkd", "mkdn", "mdx"], mode: "markdown" },
  { labelKey: "settings.model.text_and_logs", extensions: ["txt", "text", "log"], mode: "plain" },
  {
    labelKey: "settings.model.data_and_config",
    extensions: ["json", "jsonc", "yaml", "yml", "toml", "ini", "xml"],
    mode: "plain",
  },
  { labelKey: "settings.model.tables", extensions: ["csv", "tsv"], mode: "table" },
] as const;

export const VIEW_MODE_LABELS = {
  markdown: "settings.model.markdown",
  plain: "settings.model.plain_text",
  table: "settings.model.table",
} as const;

// ---- The normalised settings -------------------------------------------------------------

export type ThemeMode = "system" | "light" | "dark";
export type NewSheetLocation = "ask" | "fixedFolder" | "currentFolder";
export type LanguageSetting = "system" | "en" | "de";
export type UpdateModeSetting = "manual" | "notify" | "automatic";

/** The text-flash lengths in seconds that the settings offer. */
export const FLASH_SECONDS = [0, 1, 2, 3, 5] as const;
const DEFAULT_FLASH_SECONDS = 5;

export interface Settings {
  /** The object as the host sent it (an empty one when it sent no object). */
  readonly raw: Readonly<Record<string, unknown>>;
  readonly mode: ThemeMode;
  readonly name: string;
  readonly colors: Readonly<Record<ColorKey, string | null>>;
  readonly zoom: number;
  readonly spellcheck: { readonly enabled: boolean; readonly languages: readonly string[]; readonly words: readonly string[] };
  readonly contentWidth: number | null;
  readonly keymap: Readonly<Record<string, string | null>>;
  readonly newSheet: { readonly location: NewSheetLocation; readonly folder: string | null };
  readonly showLogo: boolean | null;
  // Present only when the host's object has the key, so that an older host can be told apart.
  readonly systemTitleBar?: boolean;
  readonly updateMode?: UpdateModeSetting | null;
  readonly agentPermissions?: PermissionMap;
  readonly flashSeconds?: number;
  readonly formatToolbar?: boolean;
  readonly lineNumbers?: boolean;
  readonly wordCount?: boolean;
  readonly renderHtml?: boolean;
  readonly whatsNew?: boolean;
  readonly language?: LanguageSetting;
}

const textOr = <T>(value: unknown, fallback: T): string | T => (typeof value === "string" ? value : fallback);
const finiteOr = <T>(value: unknown, fallback: T): number | T =>
  typeof value === "number" && Number.isFinite(value) ? value : fallback;
const texts = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : [];
const recordOf = (value: unknown): Readonly<Record<string, unknown>> => (isRecord(value) ? value : {});

/** Safe values for every member, from any JSON value; `mac` picks the Mac's default chords. */
export function normalizeSettings(value: unknown, mac = false): Settings {
  const raw = recordOf(value);
  const has = (key: string) => Object.hasOwn(raw, key);
  const given = (key: string) => own(raw, key);

  const mode = given("mode");
  const colors = recordOf(given("colors"));
  const spell = recordOf(given("spellcheck"));
  const chords = recordOf(given("keymap"));
  const keymap = Object.fromEntries(
    KEYMAP_COMMANDS.map((command) => {
      const set = own(chords, command.id);
      const keep = Object.hasOwn(chords, command.id) && (set === null || typeof set === "string");
      return [command.id, keep ? (set as string | null) : defaultChordOf(command, mac)];
    }),
  );
  const sheet = recordOf(given("newSheet"));
  const location = own(sheet, "location");
  const showLogo = given("showLogo");
  const systemTitleBar = given("systemTitleBar");
  const updateMode = given("updateMode");
  const permissions = given("agentPermissions");
  const flash = given("flashSeconds");
  const language = given("language");

  return {
    raw,
    mode: mode === "light" || mode === "dark" ? mode : "system",
    name: textOr(given("name"), "blatt"),
    colors: Object.fromEntries(COLOR_KEYS.map((key) => [key, textOr(own(colors, key), null)])) as Record<
      ColorKey,
      string | null
    >,
    zoom: finiteOr(given("zoom"), 1),
    spellcheck: {
      enabled: own(spell, "enabled") !== false,
      languages: texts(own(spell, "languages")),
      words: texts(own(spell, "words")),
    },
    contentWidth: finiteOr(given("contentWidth"), null),
    keymap,
    newSheet: {
      location: location === "fixedFolder" || location === "currentFolder" ? location : "ask",
      folder: textOr(own(sheet, "folder"), null),
    },
    showLogo: typeof showLogo === "boolean" ? showLogo : null,
    ...(typeof systemTitleBar === "boolean" && { systemTitleBar }),
    ...(has("updateMode") && {
      updateMode: updateMode === "manual" || updateMode === "notify" || updateMode === "automatic" ? updateMode : null,
    }),
    ...(isRecord(permissions) && { agentPermissions: effectivePermissions(permissions) }),
    ...(has("flashSeconds") && {
      flashSeconds: (FLASH_SECONDS as readonly unknown[]).includes(flash) ? (flash as number) : DEFAULT_FLASH_SECONDS,
    }),
    ...(has("formatToolbar") && { formatToolbar: given("formatToolbar") !== false }),
    ...(has("lineNumbers") && { lineNumbers: given("lineNumbers") === true }),
    ...(has("wordCount") && { wordCount: given("wordCount") === true }),
    ...(has("renderHtml") && { renderHtml: given("renderHtml") !== false }),
    ...(has("whatsNew") && { whatsNew: given("whatsNew") !== false }),
    ...(has("language") && { language: language === "en" || language === "de" ? language : "system" }),
  };
}

// ---- Updates -----------------------------------------------------------------------------

export function canInstallUpdates(update: UpdateState | null): boolean {
  return update?.canInstall !== false;
}

export interface UpdateModeChoice {
  readonly value: UpdateModeSetting;
  readonly labelKey: string;
  readonly helpKey: string;
}

export function updateModeChoices(update: UpdateState | null): UpdateModeChoice[] {
  const installs = canInstallUpdates(update);
  const choices: UpdateModeChoice[] = [
    {
      value: "automatic",
      labelKey: "settings.model.automatically_check_for_updates_online",
      helpKey: "settings.sections.tessaravine_checks_at_start_and",
    },
    {
      value: "notify",
      labelKey: "settings.model.notify_me_when_there_is",
      helpKey: installs
        ? "settings.sections.tessaravine_checks_at_start_and_2"
        : "settings.sections.tessaravine_checks_at_start_and_2_noinstall",
    },
    {
      value: "manual",
      labelKey: "settings.model.manually_check_for_updates_online",
      helpKey: "settings.sections.tessaravine_goes_online_only_when",
    },
  ];
  return installs ? choices : choices.slice(1);
}

export function effectiveUpdateMode<T extends UpdateModeSetting | null>(
  mode: T,
  update: UpdateState | null,
): T | "notify" {
  return mode === "automatic" && !canInstallUpdates(update) ? "notify" : mode;
}

/** Whether an update waits: the dot on the updates section and on the settings button. */
export function updateOffered(update: UpdateState | null): boolean {
  return update?.state === "available" || update?.state === "downloading" || update?.state === "ready";
}

// ---- Logo and title bar ------------------------------------------------------------------

export function logoOptionShown(platform: Platform, titleBar: "custom" | "system"): boolean {
  return platform !== "macos" && !(platform === "linux" && titleBar === "system");
}

export function logoDefault(platform: Platform, buttonStyle: string | null): boolean {
  return platform === "windows" || (platform !== "macos" && buttonStyle !== "yaru");
}

// ---- Zoom and width ----------------------------------------------------------------------

export function zoomPercent(zoom: number): number {
  return Math.min(200, Math.max(50, Math.round(zoom * 10) * 10));
}

export function contentWidthLabel(width: number | null): string {
  return width === null ? uiText("settings.model.full_width") : `${Math.round(width)} px`;
}

// ---- Chords ------------------------------------------------------------------------------

export type ChordCheck =
  | { readonly kind: "fixed" }
  | { readonly kind: "same" }
  | { readonly kind: "conflict"; readonly other: string; readonly otherLabel: string }
  | { readonly kind: "ok" };

const same = (a: string | null | undefined, b: string) =>
  typeof a === "string" && (normalizeChord(a) ?? a) === (normalizeChord(b) ?? b);

/** What giving `action` the chord would do. */
export function checkChord(
  keymap: Readonly<Record<string, string | null>>,
  action: string,
  chord: string,
  mac: boolean,
): ChordCheck {
  const primary = mac ? "cmd" : "ctrl";
  if (new RegExp(`^${primary}\\+[1-9]$`).test(normalizeChord(chord) ?? chord)) return { kind: "fixed" };
  if (same(keymap[action], chord)) return { kind: "same" };
  const other = KEYMAP_COMMANDS.find((command) => command.id !== action && same(keymap[command.id], chord));
  if (other) return { kind: "conflict", other: other.id, otherLabel: commandLabel(other) };
  return { kind: "ok" };
}

/** The actions whose chord differs from their platform default. */
export function changedKeymapCommands(keymap: Readonly<Record<string, string | null>>, mac: boolean): string[] {
  return KEYMAP_COMMANDS.filter((command) => {
    const stored = Object.hasOwn(keymap, command.id) ? keymap[command.id] : defaultChordOf(command, mac);
    return stored !== defaultChordOf(command, mac);
  }).map((command) => command.id);
}

/** The display parts of a chord text. */
export function chordLabels(chord: string, mac: boolean): string[] {
  return keyChordLabels(chord, mac);
}

/** Whether a shortcut row's label or chord holds the filter. */
export function matchesKeyFilter(label: string, chord: string | null, filter: string, mac: boolean): boolean {
  const wanted = filter.trim().toLowerCase();
  if (wanted === "") return true;
  if (label.toLowerCase().includes(wanted)) return true;
  if (chord === null) return false;
  const bare = wanted.replace(/\s+/g, "");
  return (
    chord.toLowerCase().includes(bare) ||
    chordLabels(chord, mac).join("+").toLowerCase().includes(bare)
  );
}
