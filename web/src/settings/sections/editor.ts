// The editor section: zoom, the text column and the switches of the editor's parts.
import { buildElement } from "../../dom/build_element";
import { uiText } from "../../i18n/ui_text";
import { settingsButton, settingsGroup, settingsRow, settingsSwitch, type SettingsContext } from "../dialog_kit";
import { chordLabels, contentWidthLabel, zoomPercent, type Settings } from "../settings_model";

/** The width that turning full width off sets. */
export const DEFAULT_COLUMN_WIDTH = 750;

function slider(spec: {
  readonly name: string;
  readonly min: number;
  readonly max: number;
  readonly value: number;
  readonly disabled?: boolean;
  /** The text beside the slider, and while it moves. */
  readonly label: string;
  readonly moving: (value: number) => string;
  readonly onRelease: (value: number) => void;
}): HTMLElement {
  const value = buildElement("span", { class: "tv-settings-slider-value" }, spec.label);
  const input = buildElement("input", {
    type: "range",
    class: "tv-settings-slider",
    min: spec.min,
    max: spec.max,
    step: 10,
    value: String(spec.value),
    "aria-label": spec.name,
    disabled: spec.disabled === true,
    on: {
      input: () => (value.textContent = spec.moving(Number(input.value))),
      change: () => spec.onRelease(Number(input.value)),
    },
  });
  return buildElement("span", { class: "tv-settings-slider-box" }, input, value);
}

const SWITCH_ROWS: readonly {
  readonly id: string;
  readonly member: "formatToolbar" | "lineNumbers" | "wordCount" | "renderHtml";
  readonly labelKey: string;
  readonly helpKey: string;
}[] = [
  {
    id: "formatbar",
    member: "formatToolbar",
    labelKey: "settings.sections.format_toolbar",
    helpKey: "settings.sections.a_small_toolbar_with_bold",
  },
  {
    id: "linenumbers",
    member: "lineNumbers",
    labelKey: "settings.sections.line_numbers",
    helpKey: "settings.sections.show_a_number_before_each",
  },
  {
    id: "wordcount",
    member: "wordCount",
    labelKey: "settings.sections.word_count",
    helpKey: "settings.sections.show_the_words_and_characters",
  },
  {
    id: "renderhtml",
    member: "renderHtml",
    labelKey: "settings.model.render_html",
    helpKey: "settings.sections.shows_html_in_markdown_files",
  },
];

function widthHelp(settings: Settings, mac: boolean): string | null {
  const keys = (action: string) => {
    const chord = settings.keymap[action];
    return chord ? chordLabels(chord, mac).join("+") : null;
  };
  const narrower = keys("widthNarrower");
  const wider = keys("widthWider");
  if (narrower === null && wider === null) return null;
  return uiText("settings.sections.x_and_x_change_it", { keys: narrower ?? "", keys2: wider ?? "" });
}

export function editorSection(context: SettingsContext): HTMLElement[] {
  const settings = context.settings;
  const zoom = zoomPercent(settings.zoom);
  const full = settings.contentWidth === null;
  const zoomLabel = uiText("settings.sections.zoom");
  const widthLabel = uiText("settings.sections.text_column_width");
  const fullLabel = uiText("settings.sections.full_width");
  return [
    settingsGroup(
      { title: uiText("settings.sections.text") },
      settingsRow(context, {
        id: "zoom",
        label: zoomLabel,
        help: uiText("settings.sections.the_size_of_the_text"),
        control: [
          slider({
            name: zoomLabel,
            min: 50,
            max: 200,
            value: zoom,
            label: `${zoom} %`,
            moving: (value) => `${value} %`,
            onRelease: (value) => void context.apply({ zoom: value / 100 }, "zoom"),
          }),
          settingsButton({
            label: uiText("settings.sections.reset"),
            disabled: zoom === 100,
            onClick: () => void context.apply({ zoom: 1 }, "zoom"),
          }),
        ],
      }),
      settingsRow(context, {
        id: "width",
        label: widthLabel,
        help: widthHelp(settings, context.mac),
        control: slider({
          name: widthLabel,
          min: 400,
          max: 1400,
          value: settings.contentWidth ?? DEFAULT_COLUMN_WIDTH,
          disabled: full,
          label: contentWidthLabel(settings.contentWidth),
          moving: (value) => `${value} px`,
          onRelease: (contentWidth) => void context.apply({ contentWidth }, "width"),
        }),
      }),
      settingsRow(context, {
        id: "full",
        label: fullLabel,
        help: uiText("settings.sections.the_text_uses_the_whole"),
        control: settingsSwitch({
          name: fullLabel,
          on: full,
          onToggle: (on) => void context.apply({ contentWidth: on ? null : DEFAULT_COLUMN_WIDTH }, "full"),
        }),
      }),
      SWITCH_ROWS.filter((row) => settings[row.member] !== undefined).map((row) => {
        const label = uiText(row.labelKey);
        return settingsRow(context, {
          id: row.id,
          label,
          help: uiText(row.helpKey),
          control: settingsSwitch({
            name: label,
            on: settings[row.member] === true,
            onToggle: (on) => void context.apply({ [row.member]: on }, row.id),
          }),
        });
      }),
    ),
  ];
}
