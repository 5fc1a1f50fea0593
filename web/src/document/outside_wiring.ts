// The page-wide parts of outside changes, as the start-up installs them: the live region, the
// history dialog with the note after a restore, and the edit menu's agent items.
import type { Timers } from "../bridge/shell_client";
import type { EditMenuHooks } from "../dom/edit_menu";
import { formatClockTime } from "../i18n/date_time";
import { uiText } from "../i18n/ui_text";
import type { EditorAction } from "../keys/keymap";
import { Announcer } from "./announcer";
import { HistoryDialog } from "./history_dialog";
import type { OutsideChanges } from "./outside_changes";

/** What the wiring needs of the page shell, for views of type V. */
export interface OutsideShell<V> {
  readonly container: HTMLElement;
  readonly timers: Timers;
  /** Whether the host is a Mac one. */
  mac(): boolean;
  view(docId: string): V | null;
  activeView(): V | null;
  outsideOf(view: V): OutsideChanges | null;
  /** The file name of the view's document; null when untitled. */
  titleOf(view: V): string | null;
  focus(view: V): void;
  runEditorActionOn(action: EditorAction, view: V): void;
}

export interface OutsideParts<V> {
  readonly announcer: Announcer;
  readonly history: HistoryDialog<V>;
  /** Gives the edit menu its agent items' work. */
  hookEditMenu(hooks: EditMenuHooks): void;
}

/** Made before the page shell: `shell` is read only once the page runs. */
export function createOutsideParts<V>(shell: OutsideShell<V>): OutsideParts<V> {
  const announcer = new Announcer(shell.container, shell.timers);
  const history = new HistoryDialog<V>({
    parent: shell.container,
    mac: () => shell.mac(),
    targetOf: (view) => {
      const outside = shell.outsideOf(view);
      if (!outside) return null;
      return { title: shell.titleOf(view), rounds: () => outside.history.rounds(), restore: (round) => outside.restore(round) };
    },
    closed: (_view, restored) => {
      const active = shell.activeView();
      if (!active) return;
      if (restored) {
        // "Cmd+Z" or "Ctrl+Z" as it stands, in every language.
        const undoKey = shell.mac() ? "Cmd+Z" : "Ctrl+Z";
        shell
          .outsideOf(active)
          ?.showBarNote(uiText("editor.main.restored_text", { time: formatClockTime(restored.start), undoKey }));
      }
      shell.focus(active);
    },
  });
  const hookEditMenu = (hooks: EditMenuHooks) => {
    hooks.canStepOutside = (tabId, direction) => {
      const view = shell.view(tabId);
      const outside = view ? shell.outsideOf(view) : null;
      return outside !== null && outside.outsideStep(direction).state !== "none";
    };
    hooks.stepOutside = (tabId, direction) => {
      const view = shell.view(tabId);
      if (view) shell.runEditorActionOn(direction === "undo" ? "undoAgentChange" : "redoAgentChange", view);
    };
    hooks.openHistory = (tabId) => {
      const view = shell.view(tabId);
      if (view) history.open(view, null);
    };
  };
  return { announcer, history, hookEditMenu };
}
