// The update-mode choices and the web site's addresses that the first start and the release
// notes read.
import type { UpdateMode, UpdateState } from "../state/ui_records";

export interface UpdateModeChoice {
  readonly value: UpdateMode;
  readonly labelKey: string;
  readonly helpKey: string;
}

export const canInstallUpdates = (update: UpdateState | null) => update?.canInstall !== false;

export function updateModeChoices(update: UpdateState | null): UpdateModeChoice[] {
  const install = canInstallUpdates(update);
  const choices: UpdateModeChoice[] = [
    {
      value: "automatic",
      labelKey: "settings.model.automatically_check_for_updates_online",
      helpKey: "settings.sections.tessaravine_checks_at_start_and",
    },
    {
      value: "notify",
      labelKey: "settings.model.notify_me_when_there_is",
      helpKey: install
        ? "settings.sections.tessaravine_checks_at_start_and_2"
        : "settings.sections.tessaravine_checks_at_start_and_2_noinstall",
    },
    {
      value: "manual",
      labelKey: "settings.model.manually_check_for_updates_online",
      helpKey: "settings.sections.tessaravine_goes_online_only_when",
    },
  ];
  return install ? choices : choices.slice(1);
}

export function effectiveUpdateMode(mode: UpdateMode | null, update: UpdateState | null): UpdateMode | null {
  return mode === "automatic" && !canInstallUpdates(update) ? "notify" : mode;
}

/** True when the host has the member and no mode is chosen yet. */
export function needsUpdateModeChoice(settings: { readonly raw: Readonly<Record<string, unknown>> } | null): boolean {
  if (!settings || !Object.hasOwn(settings.raw, "updateMode")) return false;
  const mode = settings.raw["updateMode"];
  return mode !== "manual" && mode !== "notify" && mode !== "automatic";
}

export const SITE_HOST = "tessaravine.app";

const page = (en: string, de: string) => (language: string) => `https://${SITE_HOST}${language === "de" ? de : en}`;

export const SITE_ADDRESSES = {
  updatesPrivacy: page("/privacy/#updates", "/de/datenschutz/#updates"),
  home: page("", "/de/"),
  support: page("/support/", "/de/unterstuetzen/"),
  privacy: page("/privacy/", "/de/datenschutz/"),
  privacyChanges: page("/privacy/#changes", "/de/datenschutz/#changes"),
  changelog: page("/changelog/", "/de/aenderungen/"),
} as const;
