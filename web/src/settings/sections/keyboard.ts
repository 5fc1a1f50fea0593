// The shortcuts section and the key recorder: every keyboard action with its chord, a filter,
// and recording a new chord with the real keys.
import { buildElement } from "../../dom/build_element";
import { uiText } from "../../i18n/ui_text";
import { chordFromEvent } from "../../keys/chords";
import {
  SETTINGS_CLASSES,
  errorRow,
  mutedText,
  settingsButton,
  settingsGroup,
  settingsRow,
  type SettingsContext,
} from "../dialog_kit";
import {
  KEYMAP_COMMANDS,
  changedKeymapCommands,
  checkChord,
  chordLabels,
  commandLabel,
  matchesKeyFilter,
} from "../settings_model";
import { icon } from "../../markdown/icons";

/** "Ctrl+1 to Ctrl+9" (Cmd on a Mac): the chords that go to the tabs. */
function tabDigits(mac: boolean): string {
  const primary = mac ? "Cmd" : uiText("keys.ctrl");
  return uiText("settings.sections.tab_digits", { first: `${primary}+1`, last: `${primary}+9` });
}

const keyCaps = (chord: string, mac: boolean) =>
  chordLabels(chord, mac).map((part) => buildElement("kbd", { class: "tv-settings-kbd" }, part));

function keyRow(context: SettingsContext, command: (typeof KEYMAP_COMMANDS)[number], changed: ReadonlySet<string>): HTMLElement {
  const local = context.local;
  const chord = context.settings.keymap[command.id] ?? null;
  const label = commandLabel(command);
  const recording = local.recording === command.id;
  const conflict = local.conflict?.action === command.id ? local.conflict : null;
  const row = settingsRow(context, {
    id: `key:${command.id}`,
    label,
    class: SETTINGS_CLASSES.keyRow,
    help: recording ? buildElement("span", { role: "status" }, uiText("settings.sections.press_the_new_keys_esc")) : null,
    control: [
      buildElement(
        "span",
        { class: "tv-settings-chord" },
        chord === null ? mutedText(uiText("settings.sections.none")) : keyCaps(chord, context.mac),
      ),
      settingsButton({
        label: uiText(recording ? "settings.sections.recording" : "settings.sections.change"),
        name: uiText("settings.sections.change_the_shortcut_for_x", { label }),
        class: recording ? "is-recording" : "",
        onClick: () => {
          local.conflict = null;
          context.setError(`key:${command.id}`, null);
          local.recording = command.id;
          context.rerender();
        },
      }),
      settingsButton({
        label: uiText("settings.sections.reset"),
        name: uiText("settings.sections.reset_the_shortcut_for_x", { label }),
        disabled: !changed.has(command.id),
        onClick: () => void context.apply({ keymap: { [command.id]: "default" } }, `key:${command.id}`),
      }),
    ],
  });
  row.dataset["label"] = label;
  row.dataset["chord"] = chord ?? "";
  if (conflict) {
    row.append(
      buildElement(
        "div",
        { class: "tv-settings-conflict", role: "alert" },
        buildElement(
          "span",
          null,
          chordLabels(conflict.chord, context.mac).join("+"),
          uiText("settings.sections.is_in_use_by_x", { otherLabel: conflict.otherLabel }),
        ),
        settingsButton({
          label: uiText("settings.sections.replace"),
          primary: true,
          onClick: () => {
            local.conflict = null;
            void context.apply({ keymap: { [conflict.action]: conflict.chord, [conflict.other]: null } }, `key:${conflict.action}`);
          },
        }),
        settingsButton({
          label: uiText("settings.sections.cancel"),
          onClick: () => {
            local.conflict = null;
            context.rerender();
          },
        }),
      ),
    );
  }
  return row;
}

/** Shows the rows that match the filter, with the count and the empty line. */
export function filterKeyRows(root: ParentNode, filter: string, mac: boolean): void {
  const rows = [...root.querySelectorAll<HTMLElement>(`.${SETTINGS_CLASSES.keyRow}`)];
  let shown = 0;
  for (const row of rows) {
    const chord = row.dataset["chord"] ?? "";
    const match = matchesKeyFilter(row.dataset["label"] ?? "", chord === "" ? null : chord, filter, mac);
    row.hidden = !match;
    if (match) shown += 1;
  }
  const empty = filter.trim() === "";
  const clear = root.querySelector<HTMLElement>(".tv-settings-key-clear");
  if (clear) clear.hidden = filter === "";
  const count = root.querySelector<HTMLElement>(".tv-settings-key-count");
  if (count) {
    count.textContent = empty
      ? ""
      : shown === 1
        ? uiText("settings.sections.1_shortcut_matches")
        : uiText("settings.sections.x_shortcuts_match", { shown });
  }
  const none = root.querySelector<HTMLElement>(".tv-settings-key-empty");
  if (none) {
    none.textContent = uiText("settings.sections.no_shortcut_matches_x", { text: filter.trim() });
    none.hidden = shown > 0;
  }
}

export function keyboardSection(context: SettingsContext): HTMLElement[] {
  const local = context.local;
  const changed = new Set(changedKeymapCommands(context.settings.keymap, context.mac));
  const field = buildElement("input", {
    type: "search",
    class: "tv-settings-key-filter",
    placeholder: uiText("settings.sections.search_shortcuts"),
    "aria-label": uiText("settings.sections.search_shortcuts_by_name_or"),
    spellcheck: "false",
    autocomplete: "off",
    value: local.keyFilter,
    on: {
      input: () => {
        local.keyFilter = field.value;
        filterKeyRows(group, local.keyFilter, context.mac);
      },
    },
  });
  const clear = buildElement(
    "button",
    {
      type: "button",
      class: "tv-settings-key-clear",
      "aria-label": uiText("settings.sections.clear_the_search"),
      title: uiText("settings.sections.clear_esc"),
      on: {
        click: () => {
          local.keyFilter = "";
          field.value = "";
          filterKeyRows(group, "", context.mac);
          field.focus();
        },
      },
    },
    icon("x", 12),
  );
  const digits = tabDigits(context.mac);
  const group = settingsGroup(
    { title: uiText("settings.sections.shortcuts") },
    buildElement(
      "div",
      { class: SETTINGS_CLASSES.topBar },
      buildElement("span", { class: "tv-settings-key-search" }, field, clear),
      settingsButton({
        label: uiText("settings.sections.reset_all"),
        disabled: changed.size === 0,
        onClick: () =>
          void context.apply({ keymap: Object.fromEntries(KEYMAP_COMMANDS.map((command) => [command.id, "default"])) }, "keys"),
      }),
    ),
    errorRow(context, "keys"),
    buildElement("p", { class: "tv-settings-group-help" }, uiText("settings.sections.x_go_to_the_tabs", { digits })),
    buildElement("p", { class: `tv-settings-key-count tv-sr-only ${SETTINGS_CLASSES.filterExtra}`, "aria-live": "polite" }),
    buildElement(
      "div",
      { class: "tv-settings-key-rows" },
      KEYMAP_COMMANDS.map((command) => keyRow(context, command, changed)),
    ),
    buildElement("p", { class: `tv-settings-key-empty ${SETTINGS_CLASSES.muted} ${SETTINGS_CLASSES.filterExtra}`, hidden: true }),
  );
  filterKeyRows(group, local.keyFilter, context.mac);
  return [group];
}

/** Whether the key was used: the dialog offers every key to the recorder first. */
export function recordShortcutKey(context: SettingsContext, event: KeyboardEvent): boolean {
  const local = context.local;
  const action = local.recording;
  const take = () => {
    event.preventDefault();
    event.stopPropagation();
    return true;
  };
  if (action === null) {
    const target = event.target;
    if (
      event.key === "Escape" &&
      target instanceof HTMLElement &&
      target.classList.contains("tv-settings-key-filter") &&
      local.keyFilter !== ""
    ) {
      local.keyFilter = "";
      context.rerender();
      return take();
    }
    return false;
  }
  take();
  const row = `key:${action}`;
  if (event.key === "Escape") {
    local.recording = null;
    context.rerender();
    return true;
  }
  if (event.key === "Backspace" || event.key === "Delete") {
    local.recording = null;
    void context.apply({ keymap: { [action]: null } }, row);
    return true;
  }
  const chord = chordFromEvent(event, context.mac);
  if (chord === null) return true;
  local.recording = null;
  const check = checkChord(context.settings.keymap, action, chord, context.mac);
  switch (check.kind) {
    case "fixed":
      context.setError(row, uiText("settings.sections.x_stay_fixed_they_go", { digits: tabDigits(context.mac) }));
      context.rerender();
      break;
    case "same":
      context.rerender();
      break;
    case "conflict":
      local.conflict = { action, chord, other: check.other, otherLabel: check.otherLabel };
      context.rerender();
      break;
    default:
      void context.apply({ keymap: { [action]: chord } }, row);
  }
  return true;
}
