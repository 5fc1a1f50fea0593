// What a dialog shows, apart from the DOM: the specs of the host's dialog kinds and of the
// page's own questions, and the platform's button order.
import { recoveryText } from "../document/view_panels";
import { uiText } from "../i18n/ui_text";

export type DialogLevel = "question" | "info" | "error";

export interface DialogButton {
  readonly choice: string;
  readonly label: string;
  readonly primary?: boolean;
}

/** A dialog as it shows: texts in the current language, buttons primary first. */
export interface DialogSpec {
  readonly title: string;
  /** Line breaks are shown. */
  readonly text: string;
  readonly level: DialogLevel;
  readonly buttons: readonly DialogButton[];
  /** The choice that Escape gives. */
  readonly cancel: string;
}

/** The title of a message that names none. */
const DEFAULT_MESSAGE_TITLE = "Tessaravine";

/** A host dialog the page can show: its id and how it looks when its turn comes. */
export interface HostDialog {
  readonly dialogId: string | number;
  readonly view: () => DialogSpec;
}

/** What a `dialog` message from the host comes to. */
export type HostDialogResult =
  | { readonly ok: true; readonly dialog: HostDialog }
  /** The page cannot show it; answered "cancel" when the id can carry an answer. */
  | { readonly ok: false; readonly dialogId: string | number | null };

type Fields = Readonly<Record<string, unknown>>;

/** A text that is not blank, else null. */
function filled(value: unknown): string | null {
  return typeof value === "string" && value.trim() !== "" ? value : null;
}

/** Save, Don't save, Cancel: the questions whose answer decides whether text is kept. */
function saveSet(primaryLabel = "ui.dialogmodel.save"): DialogButton[] {
  return [
    { choice: "save", label: uiText(primaryLabel), primary: true },
    { choice: "discard", label: uiText("ui.dialogmodel.don_t_save") },
    { choice: "cancel", label: uiText("ui.dialogmodel.cancel") },
  ];
}

function question(title: string, text: string, level: DialogLevel, buttons: DialogButton[]): DialogSpec {
  return { title, text, level, buttons, cancel: "cancel" };
}

/** The spec builder of a host dialog kind, or null when the message lacks what the kind needs. */
function hostView(message: Fields): (() => DialogSpec) | null {
  switch (message["kind"]) {
    case "unsavedClose": {
      const name = filled(message["name"]);
      if (name === null) return null;
      return () =>
        question(uiText("ui.dialogmodel.save_changes"), uiText("ui.dialogmodel.do_you_want_to_save", { name }), "question", saveSet());
    }
    case "unsavedQuit": {
      const names = Array.isArray(message["names"]) ? message["names"].flatMap((n) => filled(n) ?? []) : [];
      if (names.length === 0) return null;
      if (names.length === 1) {
        return () =>
          question(
            uiText("ui.dialogmodel.save_changes"),
            uiText("ui.dialogmodel.do_you_want_to_save_2", { name: names[0]! }),
            "question",
            saveSet(),
          );
      }
      return () =>
        question(
          uiText("ui.dialogmodel.save_changes"),
          `${uiText("ui.dialogmodel.do_you_want_to_save_3")}\n\n${names.join("\n")}`,
          "question",
          saveSet("ui.dialogmodel.save_all"),
        );
    }
    case "deletedOnDisk": {
      const name = filled(message["name"]);
      if (name === null) return null;
      return () =>
        question(uiText("ui.dialogmodel.file_deleted"), uiText("ui.dialogmodel.x_was_deleted_on_disk", { name }), "question", saveSet());
    }
    case "saveFailed": {
      const path = filled(message["path"]);
      if (path === null) return null;
      const error = filled(message["error"]);
      return () =>
        question(
          uiText("ui.dialogmodel.cannot_save"),
          uiText("ui.dialogmodel.x_nx_n_nsave_it", { path, error: error ?? uiText("ui.dialogmodel.the_write_failed") }),
          "error",
          saveSet(),
        );
    }
    case "message": {
      const text = filled(message["text"]);
      if (text === null) return null;
      const title = filled(message["title"]) ?? DEFAULT_MESSAGE_TITLE;
      const level: DialogLevel = message["level"] === "info" ? "info" : "error";
      return () => ({ title, text, level, buttons: [{ choice: "ok", label: "OK", primary: true }], cancel: "ok" });
    }
    default:
      return null;
  }
}

/** Reads a host `dialog` message. */
export function readHostDialog(message: Fields): HostDialogResult {
  const id = message["dialogId"];
  const dialogId = typeof id === "string" || typeof id === "number" ? id : null;
  const view = hostView(message);
  if (dialogId === null || view === null) return { ok: false, dialogId };
  return { ok: true, dialog: { dialogId, view } };
}

/** The buttons left to right: the primary one last, except on Windows where it leads. */
export function buttonOrder(buttons: readonly DialogButton[], platform: string): DialogButton[] {
  return platform === "windows" ? [...buttons] : [...buttons].reverse();
}

/** The question whether a tab that changed on disk while closing should close. */
export function closeCheckSpec(name: string): DialogSpec {
  return {
    title: uiText("ui.closecheck.title", { name }),
    text: uiText("ui.closecheck.body"),
    level: "question",
    buttons: [
      { choice: "keepOpen", label: uiText("ui.closecheck.keep_open"), primary: true },
      { choice: "close", label: uiText("ui.closecheck.close_anyway") },
    ],
    cancel: "keepOpen",
  };
}

/** The difference between the file and the kept edits, with what to do about them. */
export function recoveryDifferenceSpec(name: string, cause: string | null): DialogSpec {
  return {
    title: uiText("ui.recovery.unsaved_edits_to", { name }),
    text: recoveryText(cause),
    level: "info",
    buttons: [
      { choice: "close", label: uiText("ui.history.close"), primary: true },
      { choice: "openSeparately", label: uiText("editor.recovery.open_in_a_new_tab") },
      { choice: "discard", label: uiText("editor.recovery.discard") },
    ],
    cancel: "close",
  };
}

/** Whether the kept edits should really go. */
export function recoveryDiscardSpec(name: string): DialogSpec {
  return {
    title: uiText("ui.recovery.discard_your_unsaved_edits", { name }),
    text: uiText("ui.recovery.they_cannot_be_recovered"),
    level: "question",
    buttons: [
      { choice: "cancel", label: uiText("ui.dialogmodel.cancel"), primary: true },
      { choice: "discard", label: uiText("editor.recovery.discard") },
    ],
    cancel: "cancel",
  };
}
