// The page's state for the tests and for a person at the web inspector. Under the program it
// appears only once the host has named an instance (a copy run beside the ordinary one, as the
// tests run it): an ordinary run never shows it.
import type { ShellCallOptions } from "../bridge/shell_client";
import type { UiState } from "../state/ui_state";

/** The name of the debug global. */
export const DEBUG_GLOBAL = "tessaravine";

export function installDebugGlobal(scope: object, ui: UiState): void {
  if (Object.hasOwn(scope, DEBUG_GLOBAL)) return;
  const debug = {
    get ui(): UiState {
      return ui;
    },
    shellCall(method: string, params?: Record<string, unknown>, options?: ShellCallOptions): Promise<unknown> {
      return ui.shellCall(method, params, options);
    },
    get openCalls(): number {
      return ui.openCalls;
    },
  };
  Object.defineProperty(scope, DEBUG_GLOBAL, { value: Object.freeze(debug), configurable: false, enumerable: false });
}
