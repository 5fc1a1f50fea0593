// The updates section: the update mode, the version and the last check, the state of a found
// update with its notes, and the what's-new switch.
import { buildElement } from "../../dom/build_element";
import { formatDateTime } from "../../i18n/date_time";
import { uiText } from "../../i18n/ui_text";
import type { UpdateState } from "../../state/ui_records";
import {
  errorText,
  externalLink,
  helpMarkdown,
  settingsButton,
  settingsGroup,
  settingsRow,
  settingsSwitch,
  type SettingsContext,
} from "../dialog_kit";
import { canInstallUpdates, effectiveUpdateMode, updateModeChoices } from "../settings_model";
import { SITE_HOST, siteAddress } from "../site_addresses";

const ERROR_TEXTS: Readonly<Record<string, string>> = {
  unreachable: "settings.sections.update_error_unreachable",
  noUpdate: "settings.sections.update_error_no_update",
  badSignature: "settings.sections.update_error_bad_signature",
  failed: "settings.sections.update_error_failed",
};

export function updateErrorText(update: UpdateState): string {
  const key = update.errorCode === null ? undefined : ERROR_TEXTS[update.errorCode];
  if (key) return uiText(key);
  return update.error ?? uiText("settings.sections.the_check_failed");
}

/** The "Get it on" text naming the web site this build points at. */
export function getItOnText(): string {
  return uiText("settings.sections.get_it_on_tessaravine_app").replace("tessaravine.app", SITE_HOST);
}

async function command(context: SettingsContext, action: string): Promise<void> {
  try {
    await context.shellCall("updateCommand", { action });
    context.setError("updates", null);
    context.rerender();
  } catch (error) {
    context.setError("updates", errorText(error));
  }
}

function whatsNewRow(context: SettingsContext): HTMLElement | null {
  const on = context.settings.whatsNew;
  if (on === undefined) return null;
  const label = uiText("settings.sections.show_whats_new_after_an");
  return settingsRow(context, {
    id: "whatsnew",
    label,
    help: uiText("settings.sections.a_small_card_shows_the"),
    control: settingsSwitch({ name: label, on, onToggle: (whatsNew) => void context.apply({ whatsNew }, "whatsnew") }),
  });
}

function stateBlock(context: SettingsContext, update: UpdateState | null): HTMLElement | null {
  if (!update) return null;
  const status = (key: string) => buildElement("p", { class: "tv-settings-update-status", role: "status" }, uiText(key));
  switch (update.state) {
    case "checking":
      return status("settings.sections.checking_for_updates");
    case "upToDate":
      return status("settings.sections.tessaravine_is_up_to_date");
    case "error":
      return buildElement(
        "p",
        { class: "tv-settings-update-error", role: "alert" },
        updateErrorText(update),
        " ",
        buildElement(
          "button",
          { type: "button", class: "tv-settings-link", on: { click: () => void command(context, "check") } },
          uiText("settings.sections.try_again"),
        ),
      );
    case "available":
    case "downloading":
    case "ready":
      return foundUpdate(context, update);
    default:
      return null;
  }
}

function foundUpdate(context: SettingsContext, update: UpdateState): HTMLElement {
  const version = update.version ?? "";
  const notes = context.language === "de" && update.notesDe ? update.notesDe : (update.notes ?? "");
  let action: HTMLElement;
  if (update.state === "downloading") {
    action = buildElement("progress", { class: "tv-settings-progress", max: 100, value: String(Math.round((update.progress ?? 0) * 100)) });
  } else if (canInstallUpdates(update)) {
    action =
      update.state === "ready"
        ? settingsButton({ label: uiText("settings.sections.restart_to_update"), primary: true, onClick: () => void command(context, "restart") })
        : settingsButton({ label: uiText("settings.sections.download_and_restart"), primary: true, onClick: () => void command(context, "download") });
  } else {
    action = externalLink(context, {
      text: getItOnText(),
      target: update.downloadUrl ?? siteAddress("home", context.language),
      rowId: "updates",
    });
  }
  return buildElement(
    "div",
    { class: "tv-settings-update" },
    buildElement(
      "p",
      { class: "tv-settings-update-title" },
      uiText(update.state === "ready" ? "settings.sections.update_ready" : "settings.sections.update_available", { version }),
    ),
    notes !== "" &&
      buildElement(
        "div",
        {
          class: "tv-settings-notes",
          role: "document",
          tabindex: "0",
          "aria-label": uiText("settings.sections.release_notes_for_tessaravine_x", { version }).trim(),
        },
        helpMarkdown(context, { key: "notes", text: notes, rowId: "updates", firstHeading: 5 }),
      ),
    action,
  );
}

export function updatesSection(context: SettingsContext): HTMLElement[] {
  const settings = context.settings;
  const update = context.update;
  const title = uiText("settings.sections.updates");
  if (settings.updateMode === undefined && update === null) {
    return [
      settingsGroup(
        {
          title,
          help: [
            uiText("settings.sections.this_build_has_no_updater"),
            externalLink(context, { text: SITE_HOST, target: siteAddress("home", context.language), rowId: "updates" }),
            ".",
          ],
        },
        whatsNewRow(context),
      ),
    ];
  }
  const mode = settings.updateMode ?? null;
  const checked = mode === null ? null : effectiveUpdateMode(mode, update);
  const choices = updateModeChoices(update);
  const modeLabel = uiText("settings.sections.check_for_updates");
  const help = choices.find((choice) => choice.value === checked)?.helpKey;
  const busy = update?.state === "checking" || update?.state === "downloading";
  const lastCheck = update?.lastCheck ? Date.parse(update.lastCheck) : Number.NaN;
  return [
    settingsGroup(
      { title },
      settingsRow(context, {
        id: "update-mode",
        label: modeLabel,
        help: uiText(help ?? "settings.sections.not_chosen_yet_tessaravine_stays"),
        wide: true,
        control: buildElement(
          "div",
          { class: "tv-settings-radios", role: "radiogroup", "aria-label": modeLabel },
          choices.map((choice) =>
            buildElement(
              "label",
              { class: "tv-settings-radio" },
              buildElement("input", {
                type: "radio",
                name: "tv-settings-update-mode",
                value: choice.value,
                checked: choice.value === checked,
                on: { change: () => void context.apply({ updateMode: choice.value }, "update-mode") },
              }),
              buildElement("span", null, uiText(choice.labelKey)),
            ),
          ),
          externalLink(context, {
            text: uiText("settings.sections.privacy_notice"),
            target: siteAddress("privacyUpdates", context.language),
            rowId: "update-mode",
          }),
        ),
      }),
      settingsRow(context, {
        id: "updates",
        label: uiText("settings.sections.version_x", { version: update?.current ?? context.host?.version ?? "" }),
        help: uiText("settings.sections.last_check_x", {
          last: Number.isNaN(lastCheck) ? uiText("settings.sections.never") : formatDateTime(lastCheck),
        }),
        control: settingsButton({
          label: uiText("settings.sections.check_for_updates"),
          disabled: busy,
          onClick: () => void command(context, "check"),
        }),
      }),
      stateBlock(context, update),
      whatsNewRow(context),
    ),
  ];
}
