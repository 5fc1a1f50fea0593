// The settings dialog and what its sections are built with.
import * as kit from "./dialog_kit";
import { uiText } from "../i18n/ui_text";
import { renderHelpMarkdown } from "./help_markdown";
import { SETTINGS_KEY_HOOKS } from "./settings_dialog";

export { SettingsDialog, SETTINGS_KEY_HOOKS, type SettingsDialogOptions } from "./settings_dialog";
export { SECTION_BUILDERS, type SectionBuilder, type SettingsContext } from "./dialog_kit";

/** The section table, the key hooks and the builders (with the text lookup), for the page's debug global. */
export const SETTINGS_KIT = Object.freeze({ ...kit, renderHelpMarkdown, SETTINGS_KEY_HOOKS, uiText });
