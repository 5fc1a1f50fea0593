// Whether the first start asks for the update mode.
import type { Settings } from "../settings/settings_model";

/** True when the host has the member and no mode is chosen yet. */
export function needsUpdateModeChoice(settings: Settings | null): boolean {
  return settings !== null && settings.updateMode === null;
}
