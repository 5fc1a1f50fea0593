// What every section of the settings dialog is built with: the context the dialog hands to a
// section builder, the table of builders, and the rows and controls all sections share. A
// section builder is a function of the context that returns the section's groups and folds; the
// dialog draws them, finds rows for the search and restores the focus by the marks these
// builders set (row ids, group ids, the classes below).
import { ShellError } from "../bridge/shell_client";
import { buildElement, type Child } from "../dom/build_element";
import type { UiLanguage } from "../i18n/ui_text";
import type { HostInfo, UpdateState, WindowState } from "../state/ui_records";
import { renderHelpMarkdown, type HelpMarkdownOptions } from "./help_markdown";
import type { Settings, SettingsSectionId } from "./settings_model";

// ---- Marks the search and the frame read -------------------------------------------------

/** Classes a section gives elements that only make sense in the full section. */
export const SETTINGS_CLASSES = {
  row: "tv-settings-row",
  rowLabel: "tv-settings-row-label",
  rowHelp: "tv-settings-row-help",
  rowControl: "tv-settings-row-control",
  rowError: "tv-settings-row-error",
  group: "tv-settings-group",
  groupTitle: "tv-settings-group-title",
  groupHelp: "tv-settings-group-help",
  fold: "tv-settings-fold",
  /** A bar of actions above a section's rows (hidden in search results). */
  topBar: "tv-settings-topbar",
  /** A row that only shows an error (hidden in search results). */
  errorRow: "tv-settings-error-row",
  /** The shortcut filter's empty line and count (hidden in search results). */
  filterExtra: "tv-settings-filter-extra",
  /** A shortcut row: carries `data-label` and `data-chord` for the search. */
  keyRow: "tv-settings-key-row",
  muted: "tv-settings-muted",
  mark: "tv-settings-mark",
  flashRow: "tv-settings-flash-row",
} as const;

// ---- Local state and context -------------------------------------------------------------

export interface SpellInfo {
  readonly supported: readonly { readonly tag: string; readonly name: string }[];
  readonly addHint: { readonly kind: string; readonly target: string | null } | null;
}

export interface AgentsInfo {
  readonly agents: readonly {
    readonly id: string;
    readonly name: string;
    readonly installed: boolean;
    readonly current: boolean;
    readonly detected: boolean;
    readonly path: string;
  }[];
  readonly agentsMd: string;
  readonly skill: string;
  readonly mcpJson: string;
}

export interface AppMenuStatus {
  readonly available: boolean;
  readonly added: boolean;
  readonly path: string | null;
}

export type Loaded<T> = undefined | "loading" | T | { readonly error: string };

export interface ShortcutConflict {
  readonly action: string;
  readonly chord: string;
  readonly other: string;
  readonly otherLabel: string;
}

/** What the sections keep while the dialog is open; cleared when it opens and when it closes. */
export interface SettingsLocalState {
  /** One error text per row id. */
  readonly errors: Map<string, string>;
  spellInfo: Loaded<SpellInfo>;
  agentsInfo: Loaded<AgentsInfo>;
  appMenu: Loaded<AppMenuStatus>;
  /** The shortcut filter's text. */
  keyFilter: string;
  /** The action whose shortcut is being recorded. */
  recording: string | null;
  conflict: ShortcutConflict | null;
  /** The licence or notices being read in the about section. */
  reading: { readonly kind: "license" | "notices"; readonly text: string } | null;
  /** Rendered help texts by key, while their text stays the same. */
  readonly helpCache: Map<string, { readonly text: string; readonly element: HTMLElement }>;
}

export function emptyLocalState(): SettingsLocalState {
  return {
    errors: new Map(),
    spellInfo: undefined,
    agentsInfo: undefined,
    appMenu: undefined,
    keyFilter: "",
    recording: null,
    conflict: null,
    reading: null,
    helpCache: new Map(),
  };
}

/** The palette of the stylesheet's themes and accent colours (the page's `palette` message). */
export interface Palette {
  readonly themes: readonly {
    readonly name: string;
    readonly label: string;
    readonly light: Readonly<Record<string, string>>;
    readonly dark: Readonly<Record<string, string>>;
  }[];
  readonly colors: readonly { readonly name: string; readonly label: string; readonly light: string; readonly dark: string }[];
}

/** The release notes of the running version, as the settings dialog may open them. */
export interface ReleaseNotesAccess {
  /** Whether notes exist for the running version. */
  available(): boolean;
  /** Opens the what's-new dialog in its full form; false without notes. */
  open(): boolean;
}

/** What a section builder gets: the values to draw from and the operations to change them. */
export interface SettingsContext {
  readonly settings: Settings;
  readonly host: HostInfo | null;
  readonly window: WindowState;
  readonly update: UpdateState | null;
  /** Whether the page shows its dark look. */
  readonly dark: boolean;
  /** Whether the host is a Mac one (cmd is the primary modifier). */
  readonly mac: boolean;
  readonly language: UiLanguage;
  /** Built on first use and kept until the settings change. */
  readonly palette: Palette | null;
  readonly local: SettingsLocalState;
  /** Whether the appearance section's advanced fold is open (for the life of the page). */
  advancedOpen: boolean;
  readonly releaseNotes: ReleaseNotesAccess;
  shellCall(method: string, params?: Record<string, unknown>): Promise<unknown>;
  /** Sends `updateSettings`, stores the answer and redraws; a failure shows under the row. */
  apply(partial: Record<string, unknown>, rowId: string): Promise<boolean>;
  /** The same with `setAgentPermissions`. */
  setPermissions(partial: Record<string, boolean>, rowId: string): Promise<boolean>;
  setError(rowId: string, text: string | null): void;
  rerender(): void;
  close(): void;
  /** Writes a text to the system clipboard. */
  copyText(text: string): Promise<void>;
}

/** What a section draws: its groups and folds, in order. */
export type SectionBuilder = (context: SettingsContext) => readonly HTMLElement[];

/**
 * The section builders by section id. The sections fill it; a section without a builder draws
 * only its heading.
 */
export const SECTION_BUILDERS: Partial<Record<SettingsSectionId, SectionBuilder>> = {};

/** The text of a failure, for the row it belongs to. */
export function errorText(error: unknown): string {
  if (error instanceof ShellError || error instanceof Error) return error.message;
  return typeof error === "string" ? error : String(error);
}

// ---- Rows and groups ---------------------------------------------------------------------

export interface RowSpec {
  /** The row id: the key of its error, its search keywords and its focus. */
  readonly id: string;
  readonly label?: Child;
  readonly help?: Child;
  readonly control?: Child;
  /** The control goes under the label, across the row. */
  readonly wide?: boolean;
  readonly class?: string;
}

/** A row: label, help and control, and the row's stored error as an alert. */
export function settingsRow(context: SettingsContext, spec: RowSpec): HTMLElement {
  const error = context.local.errors.get(spec.id);
  const hasLabel = spec.label !== undefined && spec.label !== null && spec.label !== false;
  const classes = [SETTINGS_CLASSES.row, spec.wide ? "is-wide" : "", hasLabel ? "" : SETTINGS_CLASSES.errorRow, spec.class ?? ""];
  return buildElement(
    "div",
    { class: classes.filter((name) => name !== "").join(" "), "data-row-id": spec.id },
    hasLabel || spec.help
      ? buildElement(
          "div",
          { class: "tv-settings-row-text" },
          hasLabel && buildElement("div", { class: SETTINGS_CLASSES.rowLabel }, spec.label),
          spec.help !== undefined && spec.help !== null && buildElement("div", { class: SETTINGS_CLASSES.rowHelp }, spec.help),
        )
      : null,
    spec.control !== undefined && spec.control !== null && buildElement("div", { class: SETTINGS_CLASSES.rowControl }, spec.control),
    error !== undefined && buildElement("div", { class: SETTINGS_CLASSES.rowError, role: "alert" }, error),
  );
}

/** A row without a label that only shows the error stored under its id. */
export function errorRow(context: SettingsContext, id: string): HTMLElement {
  return settingsRow(context, { id });
}

export interface GroupSpec {
  readonly title?: string;
  /** The group id for search keywords (`group:<id>`). */
  readonly id?: string;
  readonly help?: Child;
}

/** A titled block of rows; the title is its accessible name. */
export function settingsGroup(spec: GroupSpec, ...rows: Child[]): HTMLElement {
  return buildElement(
    "section",
    {
      class: SETTINGS_CLASSES.group,
      role: "group",
      "aria-label": spec.title,
      "data-group-id": spec.id,
    },
    spec.title !== undefined && buildElement("h3", { class: SETTINGS_CLASSES.groupTitle }, spec.title),
    spec.help !== undefined && spec.help !== null && buildElement("div", { class: SETTINGS_CLASSES.groupHelp }, spec.help),
    ...rows,
  );
}

export interface FoldSpec {
  /** The fold's id ("advanced", "mcp"). */
  readonly id: string;
  readonly summary: string;
  readonly open: boolean;
  /** Called with the new state when the user opens or closes the fold. */
  readonly onToggle?: (open: boolean) => void;
}

/** A fold of groups that opens under its summary. */
export function settingsFold(spec: FoldSpec, ...groups: Child[]): HTMLElement {
  const details = buildElement(
    "details",
    { class: SETTINGS_CLASSES.fold, "data-fold-id": spec.id, open: spec.open },
    buildElement("summary", { class: "tv-settings-fold-summary" }, spec.summary),
    ...groups,
  );
  details.addEventListener("toggle", () => spec.onToggle?.(details.open));
  return details;
}

/** A muted line of text. */
export function mutedText(text: Child): HTMLElement {
  return buildElement("span", { class: SETTINGS_CLASSES.muted }, text);
}

// ---- Controls ----------------------------------------------------------------------------

export interface ButtonSpec {
  readonly label: Child;
  readonly onClick: () => void;
  readonly primary?: boolean;
  readonly disabled?: boolean;
  readonly name?: string;
  readonly title?: string;
  readonly class?: string;
}

export function settingsButton(spec: ButtonSpec): HTMLButtonElement {
  const classes = ["tv-settings-button", spec.primary ? "primary" : "", spec.class ?? ""].filter((name) => name !== "");
  return buildElement(
    "button",
    {
      type: "button",
      class: classes.join(" "),
      disabled: spec.disabled === true,
      "aria-label": spec.name,
      title: spec.title,
      on: { click: () => spec.onClick() },
    },
    spec.label,
  );
}

export interface ChoiceOption<T> {
  readonly value: T;
  readonly label: string;
}

/** Buttons with radio semantics; the current value is the selected one. */
export function segmentedChoice<T>(spec: {
  readonly name: string;
  readonly options: readonly ChoiceOption<T>[];
  readonly value: T;
  readonly onChoose: (value: T) => void;
}): HTMLElement {
  return buildElement(
    "div",
    { class: "tv-settings-segmented", role: "radiogroup", "aria-label": spec.name },
    spec.options.map((option) =>
      buildElement(
        "button",
        {
          type: "button",
          role: "radio",
          class: option.value === spec.value ? "tv-settings-segment is-selected" : "tv-settings-segment",
          "aria-checked": option.value === spec.value ? "true" : "false",
          on: { click: () => spec.onChoose(option.value) },
        },
        option.label,
      ),
    ),
  );
}

/** A button with switch semantics; a click asks for the opposite state. */
export function settingsSwitch(spec: {
  readonly name: string;
  readonly on: boolean;
  readonly onToggle: (on: boolean) => void;
  readonly disabled?: boolean;
}): HTMLElement {
  return buildElement(
    "button",
    {
      type: "button",
      role: "switch",
      class: spec.on ? "tv-settings-switch is-on" : "tv-settings-switch",
      "aria-checked": spec.on ? "true" : "false",
      "aria-label": spec.name,
      disabled: spec.disabled === true,
      on: { click: () => spec.onToggle(!spec.on) },
    },
    buildElement("span", { class: "tv-settings-switch-knob", "aria-hidden": "true" }),
  );
}

/** Opens a web address through the host; a failure shows under the row. */
export async function openExternalFrom(context: SettingsContext, target: string, rowId: string): Promise<boolean> {
  try {
    await context.shellCall("openExternal", { target });
    return true;
  } catch (error) {
    context.setError(rowId, errorText(error));
    return false;
  }
}

/** A link-styled button that opens an address through the host (which decides what it allows). */
export function externalLink(context: SettingsContext, spec: { readonly text: Child; readonly target: string; readonly rowId: string; readonly title?: string }): HTMLElement {
  return buildElement(
    "button",
    {
      type: "button",
      class: "tv-settings-link",
      title: spec.title ?? spec.target,
      on: { click: () => void openExternalFrom(context, spec.target, spec.rowId) },
    },
    spec.text,
  );
}

/**
 * A long help text in Markdown, rendered once per key while its text stays the same. Its links
 * open through the host; a failure shows under `rowId`.
 */
export function helpMarkdown(
  context: SettingsContext,
  spec: { readonly key: string; readonly text: string; readonly rowId: string } & Omit<HelpMarkdownOptions, "openLink">,
): HTMLElement {
  const cached = context.local.helpCache.get(spec.key);
  if (cached && cached.text === spec.text) return cached.element;
  const element = renderHelpMarkdown(spec.text, {
    ...spec,
    openLink: (target) => void openExternalFrom(context, target, spec.rowId),
  });
  context.local.helpCache.set(spec.key, { text: spec.text, element });
  return element;
}
