// The nine sections of the settings dialog, filled into the dialog's table of builders.
import { SECTION_BUILDERS } from "../dialog_kit";
import { SETTINGS_KEY_HOOKS } from "../settings_dialog";
import { aboutSection } from "./about";
import { agentsSection } from "./agents";
import { appearanceSection } from "./appearance";
import { editorSection } from "./editor";
import { filesSection } from "./files";
import { keyboardSection } from "./keyboard";
import { permissionsSection } from "./permissions";
import { spellSection } from "./spell";
import { updatesSection } from "./updates";
import "./sections.css";

import { recordShortcutKey } from "./keyboard";

Object.assign(SECTION_BUILDERS, {
  appearance: appearanceSection,
  editor: editorSection,
  spell: spellSection,
  files: filesSection,
  agents: agentsSection,
  permissions: permissionsSection,
  keyboard: keyboardSection,
  updates: updatesSection,
  about: aboutSection,
});
SETTINGS_KEY_HOOKS.recordShortcutKey = recordShortcutKey;
