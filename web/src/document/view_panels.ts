// The panels over a document's text: the notice that a table too large for table mode shows as
// plain text, and the bar that offers the edits kept from the last run.
import { showPanel, type Panel } from "@codemirror/view";
import type { Extension } from "@codemirror/state";
import { buildElement } from "../dom/build_element";
import { uiText } from "../i18n/ui_text";

export const RECOVERY_ACTIONS = ["showDifference", "openSeparately", "discard"] as const;
export type RecoveryAction = (typeof RECOVERY_ACTIONS)[number];

const ACTION_TEXTS: Readonly<Record<RecoveryAction, string>> = {
  showDifference: "editor.recovery.show_the_difference",
  openSeparately: "editor.recovery.open_in_a_new_tab",
  discard: "editor.recovery.discard",
};

const CAUSE_TEXTS: Readonly<Record<string, string>> = {
  changedOnDisk: "editor.recovery.changed_on_disk",
  writeFailed: "editor.recovery.write_failed",
  fileDeleted: "editor.recovery.file_deleted",
};

/** The recovery bar's text for a cause; an unknown or missing cause gets the general one. */
export function recoveryText(cause: string | null): string {
  return uiText(cause !== null && Object.hasOwn(CAUSE_TEXTS, cause) ? CAUSE_TEXTS[cause]! : "editor.recovery.not_saved");
}

export function tooLargeNotice(): Extension {
  return showPanel.of(
    (): Panel => ({
      dom: buildElement("div", { class: "tv-notice", role: "status" }, uiText("editor.doc.this_file_is_too_large")),
      top: true,
    }),
  );
}

export function recoveryBar(cause: string | null, run: (action: RecoveryAction) => void): Extension {
  return showPanel.of((): Panel => {
    const text = recoveryText(cause);
    const buttons = RECOVERY_ACTIONS.map((action) =>
      buildElement(
        "button",
        { type: "button", class: "tv-agentbar-button", "data-fk": `recovery:${action}`, on: { click: () => run(action) } },
        uiText(ACTION_TEXTS[action]),
      ),
    );
    const dom = buildElement(
      "div",
      { class: "tv-recoverybar", role: "group", "aria-label": text },
      buildElement("span", { class: "tv-agentbar-text" }, text),
      buttons,
    );
    return { dom, top: true };
  });
}
