// What the title bar, the tab strips and the panes share from the page shell.
import type { EditMenu } from "../dom/edit_menu";
import type { Platform } from "../state/ui_records";
import type { UiState } from "../state/ui_state";

export interface ChromeLog {
  warn(...items: unknown[]): void;
  debug(...items: unknown[]): void;
}

/** A view's choice to render the HTML in its Markdown, as the tab menu toggles it. */
export interface RenderHtmlAccess {
  /** Whether the tab's view renders HTML; null when it has no view. */
  get(tabId: string): boolean | null;
  toggle(tabId: string): void;
}

export interface ChromeContext {
  readonly ui: UiState;
  readonly log: ChromeLog;
  /** The menus' shared items (reopen a closed tab, the agent changes) and chord hints. */
  readonly editMenu: EditMenu;
  /** Registered once the document views offer it. */
  renderHtml: RenderHtmlAccess | null;
  copyText(text: string): Promise<void>;
  focusEditor(): void;
}

/** The host's platform; a page that has not heard the host draws the Windows title bar. */
export function platformOf(ui: UiState): Platform {
  return ui.host?.platform ?? "windows";
}

/** Sends a shell call whose failure only logs: the host's next message sets things right. */
export function fireCall(
  context: ChromeContext,
  method: string,
  params?: Record<string, unknown>,
  options?: { timeoutMs?: number },
): void {
  context.ui
    .shellCall(method, params, options)
    .catch((error: unknown) => context.log.warn(`[tessaravine] ${method} failed`, error));
}

/** Sends a shell call whose failure does not matter. */
export function quietCall(context: ChromeContext, method: string, params?: Record<string, unknown>): void {
  context.ui.shellCall(method, params).catch(() => {});
}
