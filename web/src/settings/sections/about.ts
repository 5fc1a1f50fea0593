// The about section: the version, the licence, what's new, the web site, support, privacy and the
// third-party licences, with a reading view for the two licence texts.
import LICENSE_TEXT from "../../../../LICENSE?raw";
import { buildElement } from "../../dom/build_element";
import { uiText } from "../../i18n/ui_text";
import {
  errorRow,
  errorText,
  externalLink,
  helpMarkdown,
  settingsButton,
  settingsGroup,
  settingsRow,
  type SettingsContext,
} from "../dialog_kit";
import { SITE_HOST, siteAddress } from "../site_addresses";

const PRODUCT = "Tessaravine";

/** The year and the rights holder, as the licence file names them. */
export function legalNotice(license: string): string {
  const line = /^Copyright\s+(?:\(c\)|©)\s*(.+)$/im.exec(license);
  return line ? `© ${line[1]!.trim()}` : "";
}

async function readNotices(context: SettingsContext): Promise<void> {
  try {
    const answer = await context.shellCall("readNotices");
    const text = typeof answer === "object" && answer !== null ? (answer as Record<string, unknown>)["text"] : answer;
    context.local.reading = { kind: "notices", text: typeof text === "string" ? text : "" };
    context.setError("notices", null);
    context.rerender();
  } catch (error) {
    context.setError("notices", errorText(error));
  }
}

function readingView(context: SettingsContext, reading: NonNullable<SettingsContext["local"]["reading"]>): HTMLElement[] {
  const license = reading.kind === "license";
  return [
    buildElement(
      "div",
      { class: "tv-settings-reading" },
      settingsButton({
        label: uiText("settings.sections.back"),
        class: "tv-settings-back",
        onClick: () => {
          context.local.reading = null;
          context.rerender();
        },
      }),
      buildElement(
        "div",
        {
          class: "tv-settings-notes tv-settings-reading-text",
          role: "document",
          tabindex: "0",
          "aria-label": uiText(license ? "settings.sections.license" : "settings.sections.third_party_licenses"),
        },
        helpMarkdown(context, { key: reading.kind, text: reading.text, rowId: "notices", firstHeading: 4 }),
      ),
      errorRow(context, "notices"),
    ),
  ];
}

export function aboutSection(context: SettingsContext): HTMLElement[] {
  const reading = context.local.reading;
  if (reading) return readingView(context, reading);
  const host = context.host;
  const language = context.language;
  const version = `${PRODUCT} ${host?.version ?? ""}${host?.instance ? ` (${host.instance})` : ""}`.trim();
  const show = uiText("settings.sections.show");
  const legal = legalNotice(LICENSE_TEXT);
  return [
    settingsGroup(
      { title: PRODUCT },
      settingsRow(context, { id: "version", label: uiText("settings.sections.version"), control: buildElement("span", null, version) }),
      settingsRow(context, {
        id: "license",
        label: uiText("settings.sections.license"),
        help: uiText("settings.sections.free_for_personal_and_other"),
        control: settingsButton({
          label: uiText("settings.sections.view_the_license"),
          onClick: () => {
            context.local.reading = { kind: "license", text: LICENSE_TEXT };
            context.rerender();
          },
        }),
      }),
      context.releaseNotes.available() &&
        settingsRow(context, {
          id: "whatsnew-open",
          label: uiText("settings.sections.whats_new"),
          help: uiText("settings.sections.the_highlights_of_this_version"),
          control: settingsButton({
            label: show,
            onClick: () => {
              context.close();
              context.releaseNotes.open();
            },
          }),
        }),
      settingsRow(context, {
        id: "website",
        label: uiText("settings.sections.website"),
        control: externalLink(context, { text: SITE_HOST, target: siteAddress("home", language), rowId: "website" }),
      }),
      settingsRow(context, {
        id: "thank-you-note",
        label: uiText("settings.sections.thank_you_note"),
        help: uiText("settings.sections.tessaravine_is_free_and_open_source"),
        control: externalLink(context, {
          text: uiText("settings.sections.support_tessaravine"),
          target: siteAddress("support", language),
          rowId: "thank-you-note",
        }),
      }),
      settingsRow(context, {
        id: "privacy",
        label: uiText("settings.sections.privacy"),
        help: uiText("settings.sections.tessaravine_has_no_telemetry"),
        control: externalLink(context, {
          text: uiText("settings.sections.privacy_policy"),
          target: siteAddress("privacy", language),
          rowId: "privacy",
        }),
      }),
      settingsRow(context, {
        id: "notices",
        label: uiText("settings.sections.third_party_licenses"),
        help: uiText("settings.sections.the_licenses_of_the_parts"),
        control: settingsButton({ label: show, onClick: () => void readNotices(context) }),
      }),
      legal !== "" &&
        buildElement(
          "p",
          { class: "tv-settings-group-help tv-settings-legal", "data-row-id": "legal-notice" },
          `${uiText("settings.sections.legal_notice")}: ${legal}`,
        ),
    ),
  ];
}
