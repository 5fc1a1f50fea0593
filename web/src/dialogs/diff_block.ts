// The line diff that a question shows beside its text: what changed, as the history dialog
// shows a round of changes.
import { buildElement } from "../dom/build_element";
import { uiText } from "../i18n/ui_text";
import { lineDiff } from "../merge";

/** The block of the line diff from `before` to `after` under `heading`, named `name`. */
export function diffBlock(before: string, after: string, heading: string, name: string): HTMLElement {
  const entries = lineDiff(before, after);
  const changed = entries.some((entry) => entry.kind === "+" || entry.kind === "-");
  const lines = changed
    ? entries.map((entry) =>
        entry.kind === "gap"
          ? buildElement("div", { class: "is-gap" }, "…")
          : buildElement(
              "div",
              { class: entry.kind === "+" ? "is-add" : entry.kind === "-" ? "is-del" : "is-same" },
              `${entry.kind} ${entry.text}`,
            ),
      )
    : [buildElement("div", { class: "is-same" }, uiText("ui.history.only_spaces_or_line_ends"))];
  return buildElement(
    "div",
    { class: "tv-dialog-diff-entry", role: "group", "aria-label": name },
    buildElement("p", { class: "tv-dialog-diff-heading" }, heading),
    buildElement("pre", { class: "tv-dialog-diff-lines" }, lines),
  );
}
