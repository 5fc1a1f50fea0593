// The spell-check section: the switch, the languages the system's checker offers and the
// personal word list.
import { isRecord } from "../../bridge/host_messages";
import { buildElement } from "../../dom/build_element";
import { uiText } from "../../i18n/ui_text";
import { icon } from "../../markdown/icons";
import {
  errorText,
  externalLink,
  mutedText,
  settingsGroup,
  settingsRow,
  settingsSwitch,
  type SettingsContext,
  type SpellInfo,
} from "../dialog_kit";

/** The `spellInfo` answer with every odd member dropped. */
function spellInfoOf(value: unknown): SpellInfo {
  const record = isRecord(value) ? value : {};
  const supported = Array.isArray(record["supported"]) ? record["supported"] : [];
  const hint = isRecord(record["addHint"]) ? record["addHint"] : null;
  return {
    supported: supported
      .filter(isRecord)
      .filter((entry) => typeof entry["tag"] === "string")
      .map((entry) => ({ tag: entry["tag"] as string, name: typeof entry["name"] === "string" ? entry["name"] : (entry["tag"] as string) })),
    addHint: hint && {
      kind: typeof hint["kind"] === "string" ? hint["kind"] : "none",
      target: typeof hint["target"] === "string" && hint["target"] !== "" ? hint["target"] : null,
    },
  };
}

function loadSpellInfo(context: SettingsContext): void {
  const local = context.local;
  local.spellInfo = "loading";
  context.shellCall("spellInfo").then(
    (answer) => {
      local.spellInfo = spellInfoOf(answer);
      context.rerender();
    },
    (error: unknown) => {
      local.spellInfo = { error: errorText(error) };
      context.rerender();
    },
  );
}

function languageList(context: SettingsContext): HTMLElement | HTMLElement[] {
  const info = context.local.spellInfo;
  if (info === undefined || info === "loading") return mutedText(uiText("settings.sections.loading_the_languages"));
  if ("error" in info) return buildElement("span", { class: "tv-settings-error-text", role: "alert" }, info.error);
  const chosen = context.settings.spellcheck.languages;
  const has = (tag: string) => chosen.some((item) => item.toLowerCase() === tag.toLowerCase());
  const list =
    info.supported.length === 0
      ? mutedText(uiText("settings.sections.no_spell_checker_is_installed"))
      : buildElement(
          "div",
          { class: "tv-settings-checklist" },
          info.supported.map((language) =>
            buildElement(
              "label",
              { class: "tv-settings-check" },
              buildElement("input", {
                type: "checkbox",
                checked: has(language.tag),
                "data-tag": language.tag,
                on: {
                  change: (event) => {
                    const on = (event.target as HTMLInputElement).checked;
                    const languages = on
                      ? [...chosen, language.tag]
                      : chosen.filter((item) => item.toLowerCase() !== language.tag.toLowerCase());
                    void context.apply({ spellcheck: { languages } }, "languages");
                  },
                },
              }),
              buildElement("span", null, language.name),
              " ",
              mutedText(language.tag),
            ),
          ),
        );
  const hint = info.addHint;
  const extra =
    hint?.target && hint.kind === "settings"
      ? externalLink(context, { text: uiText("settings.sections.add_languages_in_the_system"), target: hint.target, rowId: "languages" })
      : hint?.target && hint.kind === "packages"
        ? buildElement(
            "div",
            { class: "tv-settings-row-help" },
            uiText("settings.sections.for_more_languages_install_a"),
            buildElement("code", null, hint.target),
            ".",
          )
        : null;
  return extra ? [list, extra] : [list];
}

export function spellSection(context: SettingsContext): HTMLElement[] {
  if (context.local.spellInfo === undefined) loadSpellInfo(context);
  const spell = context.settings.spellcheck;
  const checkLabel = uiText("settings.sections.check_spelling");
  const words = spell.words;
  return [
    settingsGroup(
      { title: uiText("settings.sections.spelling") },
      settingsRow(context, {
        id: "spell",
        label: checkLabel,
        help: uiText("settings.sections.marks_unknown_words_in_prose"),
        control: settingsSwitch({
          name: checkLabel,
          on: spell.enabled,
          onToggle: (enabled) => void context.apply({ spellcheck: { enabled } }, "spell"),
        }),
      }),
    ),
    settingsGroup(
      { title: uiText("settings.sections.languages") },
      settingsRow(context, {
        id: "languages",
        label: uiText("settings.sections.languages"),
        help: uiText("settings.sections.tessaravine_checks_each_word_against"),
        wide: true,
        control: languageList(context),
      }),
    ),
    settingsGroup(
      { title: uiText("settings.sections.personal_word_list") },
      settingsRow(context, {
        id: "words",
        label: uiText("settings.sections.your_words"),
        help: uiText("settings.sections.tessaravine_accepts_these_words_in"),
        wide: true,
        control:
          words.length === 0
            ? mutedText(uiText("settings.sections.no_words_yet_add_a"))
            : buildElement(
                "ul",
                { class: "tv-settings-words" },
                words.map((word) =>
                  buildElement(
                    "li",
                    { class: "tv-settings-word" },
                    buildElement("span", null, word),
                    buildElement(
                      "button",
                      {
                        type: "button",
                        class: "tv-settings-icon-button",
                        "aria-label": uiText("settings.sections.remove_x", { w: word }),
                        title: uiText("settings.sections.remove"),
                        on: {
                          click: () =>
                            void context.apply({ spellcheck: { words: words.filter((item) => item !== word) } }, "words"),
                        },
                      },
                      icon("x", 12),
                    ),
                  ),
                ),
              ),
      }),
    ),
  ];
}
