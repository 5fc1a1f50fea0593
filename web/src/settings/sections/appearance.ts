// The appearance section: mode, language, theme, logo and title bar, and the advanced fold with
// the element colours and the highlight of agent changes.
import { buildElement } from "../../dom/build_element";
import { LANGUAGE_NAMES, uiText } from "../../i18n/ui_text";
import {
  mutedText,
  segmentedChoice,
  settingsFold,
  settingsGroup,
  settingsRow,
  settingsSwitch,
  errorRow,
  type SettingsContext,
} from "../dialog_kit";
import { COLOR_ELEMENTS, FLASH_SECONDS, logoDefault, logoOptionShown, type ColorKey } from "../settings_model";

/** One chip that keeps the theme's colour, then one swatch per accent colour. */
function colorChips(context: SettingsContext, key: ColorKey, label: string): HTMLElement {
  const current = context.settings.colors[key];
  const send = (color: string | null) => void context.apply({ colors: { [key]: color } }, "colors");
  const themeChip = buildElement(
    "button",
    {
      type: "button",
      role: "radio",
      class: current === null ? "tv-settings-chip is-theme is-selected" : "tv-settings-chip is-theme",
      "aria-checked": current === null ? "true" : "false",
      "aria-label": uiText("settings.sections.x_theme", { label }),
      title: uiText("settings.sections.use_the_theme_color"),
      on: { click: () => send(null) },
    },
    uiText("settings.sections.theme"),
  );
  const swatches = (context.palette?.colors ?? []).map((color) => {
    const swatch = buildElement("button", {
      type: "button",
      role: "radio",
      class: current === color.name ? "tv-settings-swatch is-selected" : "tv-settings-swatch",
      "aria-checked": current === color.name ? "true" : "false",
      "aria-label": `${label}: ${color.label}`,
      title: color.label,
      "data-color": color.name,
      on: { click: () => send(color.name) },
    });
    swatch.style.background = context.dark ? color.dark : color.light;
    return swatch;
  });
  return buildElement("div", { class: "tv-settings-chips", role: "radiogroup", "aria-label": label }, themeChip, swatches);
}

function themeTiles(context: SettingsContext): HTMLElement {
  const name = uiText("settings.sections.theme");
  return buildElement(
    "div",
    { class: "tv-settings-themes", role: "radiogroup", "aria-label": name },
    (context.palette?.themes ?? []).map((theme) => {
      const colours = context.dark ? theme.dark : theme.light;
      const line = (colour: string | undefined, short = false) => {
        const element = buildElement("span", { class: short ? "tv-settings-theme-line is-short" : "tv-settings-theme-line" });
        element.style.background = colour ?? "";
        return element;
      };
      const card = buildElement(
        "span",
        { class: "tv-settings-theme-card", "aria-hidden": "true" },
        line(colours["accent"]),
        line(colours["text"]),
        line(colours["textMuted"], true),
      );
      card.style.background = colours["surface"] ?? "";
      card.style.borderColor = colours["border"] ?? "";
      const checked = theme.name === context.settings.name;
      return buildElement(
        "button",
        {
          type: "button",
          role: "radio",
          class: checked ? "tv-settings-theme is-selected" : "tv-settings-theme",
          "aria-checked": checked ? "true" : "false",
          "data-theme-name": theme.name,
          on: { click: () => void context.apply({ name: theme.name }, "theme") },
        },
        card,
        buildElement("span", { class: "tv-settings-theme-label" }, theme.label),
      );
    }),
  );
}

export function appearanceSection(context: SettingsContext): HTMLElement[] {
  const settings = context.settings;
  const platform = context.host?.platform ?? "windows";
  const switchRow = (id: string, labelKey: string, helpKey: string, on: boolean, send: (on: boolean) => void) => {
    const label = uiText(labelKey);
    return settingsRow(context, {
      id,
      label,
      help: uiText(helpKey),
      control: settingsSwitch({ name: label, on, onToggle: send }),
    });
  };
  const modeLabel = uiText("settings.sections.mode");
  const languageLabel = uiText("settings.sections.language");
  const look = settingsGroup(
    { title: uiText("settings.sections.look") },
    settingsRow(context, {
      id: "mode",
      label: modeLabel,
      help: uiText("settings.sections.system_follows_the_light_or"),
      control: segmentedChoice({
        name: modeLabel,
        options: [
          { value: "system", label: uiText("settings.sections.system") },
          { value: "light", label: uiText("settings.sections.light") },
          { value: "dark", label: uiText("settings.sections.dark") },
        ],
        value: settings.mode,
        onChoose: (mode) => void context.apply({ mode }, "mode"),
      }),
    }),
    settings.language !== undefined &&
      settingsRow(context, {
        id: "language",
        label: languageLabel,
        help: uiText("settings.sections.system_follows_the_language_of"),
        control: segmentedChoice({
          name: languageLabel,
          options: [
            { value: "system", label: uiText("settings.sections.system") },
            { value: "en", label: LANGUAGE_NAMES.en },
            { value: "de", label: LANGUAGE_NAMES.de },
          ],
          value: settings.language,
          onChoose: (language) => void context.apply({ language }, "language"),
        }),
      }),
    settingsRow(context, { id: "theme", label: uiText("settings.sections.theme"), wide: true, control: themeTiles(context) }),
    logoOptionShown(platform, context.window.titleBar) &&
      switchRow(
        "leaf",
        "settings.sections.show_the_logo",
        "settings.sections.the_tessaravine_logo_at_the",
        settings.showLogo ?? logoDefault(platform, context.window.buttonLayout?.style ?? null),
        (showLogo) => void context.apply({ showLogo }, "leaf"),
      ),
    platform === "linux" &&
      settings.systemTitleBar !== undefined &&
      switchRow(
        "titlebar",
        "settings.sections.use_system_title_bar",
        "settings.sections.your_desktop_draws_the_title",
        settings.systemTitleBar,
        (systemTitleBar) => void context.apply({ systemTitleBar }, "titlebar"),
      ),
  );

  const colors = settingsGroup(
    { title: uiText("settings.sections.element_colors"), help: uiText("settings.sections.pick_a_color_for_each") },
    COLOR_ELEMENTS.map((element) => {
      const label = uiText(element.labelKey);
      return settingsRow(context, { id: `color:${element.key}`, label, control: colorChips(context, element.key, label) });
    }),
    errorRow(context, "colors"),
  );
  const flashLabel = uiText("settings.sections.highlight_duration");
  const flashColorLabel = uiText("settings.sections.highlight_color");
  const agentChanges = settingsGroup(
    { title: uiText("settings.sections.agent_changes") },
    settingsRow(context, {
      id: "flash",
      label: flashLabel,
      help: uiText("settings.sections.how_long_tessaravine_highlights_text"),
      control:
        settings.flashSeconds === undefined
          ? mutedText(uiText("settings.sections.this_version_of_the_app_2"))
          : segmentedChoice({
              name: flashLabel,
              options: FLASH_SECONDS.map((seconds) => ({
                value: seconds as number,
                label: seconds === 0 ? uiText("settings.sections.off") : `${seconds} s`,
              })),
              value: settings.flashSeconds,
              onChoose: (flashSeconds) => void context.apply({ flashSeconds }, "flash"),
            }),
    }),
    settingsRow(context, {
      id: "flash-color",
      label: flashColorLabel,
      help: uiText("settings.sections.theme_keeps_the_color_of"),
      control: colorChips(context, "flash", flashColorLabel),
    }),
  );
  const advanced = settingsFold(
    {
      id: "advanced",
      summary: uiText("settings.sections.advanced"),
      open: context.advancedOpen,
      onToggle: (open) => (context.advancedOpen = open),
    },
    colors,
    agentChanges,
  );
  return [look, advanced];
}
