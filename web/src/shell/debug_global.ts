// The page's state for the tests and for a person at the web inspector. Under the program it
// appears only once the host has named an instance (a copy run beside the ordinary one, as the
// tests run it): an ordinary run never shows it.
import type { ShellCallOptions } from "../bridge/shell_client";
import type { DocumentView } from "../document/document_view";
import { SETTINGS_KIT } from "../settings";
import type { UiState } from "../state/ui_state";
import type { PageShell } from "./page_shell";

/** The name of the debug global. */
export const DEBUG_GLOBAL = "tessaravine";

export function installDebugGlobal(scope: object, shell: PageShell): void {
  if (Object.hasOwn(scope, DEBUG_GLOBAL)) return;
  const parts = shell.parts;
  const debug = {
    get docs(): ReadonlyMap<string, DocumentView> {
      return shell.docs;
    },
    get active(): string | null {
      return shell.activeDocId;
    },
    width: parts.width,
    panes: shell.panes,
    get ui(): UiState {
      return shell.ui;
    },
    shellCall(method: string, params?: Record<string, unknown>, options?: ShellCallOptions): Promise<unknown> {
      return shell.ui.shellCall(method, params, options);
    },
    get openCalls(): number {
      return shell.ui.openCalls;
    },
    settings: parts.settings,
    settingsKit: SETTINGS_KIT,
    chrome: parts.titleBar,
    firstStart: parts.firstStart,
    whatsNew: parts.releaseNotes,
    dialogs: parts.dialogs,
    formatBar: parts.formatBar,
    linkPopup: null,
  };
  Object.defineProperty(scope, DEBUG_GLOBAL, { value: Object.freeze(debug), configurable: false, enumerable: false });
}
