// The agent permissions section: what coding agents may do through Tessaravine.
import { buildElement } from "../../dom/build_element";
import { uiPlural, uiText } from "../../i18n/ui_text";
import { mutedText, settingsButton, settingsGroup, settingsRow, settingsSwitch, type SettingsContext } from "../dialog_kit";
import {
  AGENT_PERMISSION_ROWS,
  PERMISSION_GROUPS,
  PERMISSIONS_OFF_BY_DEFAULT,
  permissionsOff,
} from "../settings_model";

export function permissionsSection(context: SettingsContext): HTMLElement[] {
  const help = [
    uiText("settings.sections.choose_what_coding_agents_may"),
    uiText("settings.sections.the_switches_do_not_stop"),
  ];
  const title = uiText("settings.sections.agent_permissions");
  const permissions = context.settings.agentPermissions;
  const helpLines = help.map((line) => mutedHelp(line));
  if (!permissions) {
    return [settingsGroup({ title }, ...helpLines, mutedText(uiText("settings.sections.this_version_of_the_app")))];
  }
  const off = permissionsOff(permissions);
  const total = AGENT_PERMISSION_ROWS.length;
  const all = (on: boolean) =>
    void context.setPermissions(Object.fromEntries(AGENT_PERMISSION_ROWS.map(({ key }) => [key, on])), "perm:all");
  const first = settingsGroup(
    { title },
    ...helpLines,
    settingsRow(context, {
      id: "perm:all",
      label:
        off.length === 0
          ? uiText("settings.sections.all_actions_are_on")
          : uiPlural("settings.sections.x_of_y_actions_are_off", off.length, { count: off.length, total }),
      help: off.length === 0 ? null : uiText("settings.sections.off_x", { actions: off.join(", ") }),
      control: [
        settingsButton({ label: uiText("settings.sections.turn_all_on"), disabled: off.length === 0, onClick: () => all(true) }),
        settingsButton({ label: uiText("settings.sections.turn_all_off"), disabled: off.length === total, onClick: () => all(false) }),
      ],
    }),
  );
  const groups = PERMISSION_GROUPS.map((group) =>
    settingsGroup(
      { title: uiText(group.titleKey) },
      AGENT_PERMISSION_ROWS.filter((row) => row.group === group.id).map((row) => {
        const label = uiText(row.labelKey);
        return settingsRow(context, {
          id: `perm:${row.key}`,
          label,
          help: PERMISSIONS_OFF_BY_DEFAULT.has(row.key)
            ? uiText("settings.sections.tvine_x_off_by_default", { command: row.command })
            : `tvine ${row.command}`,
          control: settingsSwitch({
            name: label,
            on: permissions[row.key] !== false,
            onToggle: (on) => void context.setPermissions({ [row.key]: on }, `perm:${row.key}`),
          }),
        });
      }),
    ),
  );
  return [first, ...groups];
}

function mutedHelp(line: string): HTMLElement {
  return buildElement("p", { class: "tv-settings-group-help" }, line);
}
