// The window's key handler: it sees every key press first (capture phase) and decides whether
// the page runs it, hands it to the host as `shortcut`, or lets it go on to the focused element.
// A key it takes has its default prevented, which also tells the host's window that the page
// handled it: the window's menu accelerators then leave it alone.
import type { EditorAction, KeyRoute } from "./keymap";

export interface KeyHandlerContext {
  /** The settings or history dialog is open, or the release notes show as a modal. */
  blocked(): boolean;
  /** An in-page dialog or a popup menu is open. */
  dialogOrMenuOpen(): boolean;
  /** Moves the focus to the next area; whether it moved. */
  cycleFocus(back: boolean): boolean;
  /** Whether the title bar took the key. */
  titleBarTakes(event: KeyboardEvent): boolean;
  route(event: KeyboardEvent): KeyRoute | null;
  runEditorAction(action: EditorAction): void;
  /** Sends the active view's pending text to the host at once. */
  flushActiveView(): void;
  sendShortcut(chord: string): void;
}

function take(event: KeyboardEvent): void {
  event.preventDefault();
  event.stopPropagation();
}

export function handleWindowKey(event: KeyboardEvent, context: KeyHandlerContext): void {
  if (event.isComposing || context.blocked()) return;
  if (event.key === "F6" && !event.ctrlKey && !event.altKey && !event.metaKey && !context.dialogOrMenuOpen()) {
    if (context.cycleFocus(event.shiftKey)) take(event);
    return;
  }
  if (context.titleBarTakes(event)) return;
  const route = context.route(event);
  if (!route) return;
  take(event);
  if (route.kind === "editor") {
    context.runEditorAction(route.action);
  } else {
    context.flushActiveView();
    context.sendShortcut(route.chord);
  }
}

/** Installs the handler on the window; the result removes it. */
export function installWindowKeyHandler(target: Window, context: KeyHandlerContext): () => void {
  const listener = (event: KeyboardEvent) => handleWindowKey(event, context);
  target.addEventListener("keydown", listener, true);
  return () => target.removeEventListener("keydown", listener, true);
}
