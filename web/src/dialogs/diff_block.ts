// The line diff that a question shows beside its text, and its lines, which the history dialog
// shows for a round of changes.
import { buildElement } from "../dom/build_element";
import { uiText } from "../i18n/ui_text";
import { lineDiff } from "../merge";

/** The lines of the diff from `before` to `after`, each marked added, deleted, the same or a gap;
 * a text that changed only in spaces or line ends says so. */
export function diffLines(before: string, after: string): HTMLElement[] {
  const entries = lineDiff(before, after);
  if (!entries.some((entry) => entry.kind === "+" || entry.kind === "-")) {
    return [buildElement("div", { class: "is-same" }, uiText("ui.history.only_spaces_or_line_ends"))];
  }
  return entries.map((entry) =>
    entry.kind === "gap"
      ? buildElement("div", { class: "is-gap" }, "…")
      : buildElement(
          "div",
          { class: entry.kind === "+" ? "is-add" : entry.kind === "-" ? "is-del" : "is-same" },
          `${entry.kind} ${entry.text}`,
        ),
  );
}

/** The block of the line diff from `before` to `after` under `heading`, named `name`. */
export function diffBlock(before: string, after: string, heading: string, name: string): HTMLElement {
  return buildElement(
    "div",
    { class: "tv-dialog-diff-entry", role: "group", "aria-label": name },
    buildElement("p", { class: "tv-dialog-diff-heading" }, heading),
    buildElement("pre", { class: "tv-dialog-diff-lines" }, diffLines(before, after)),
  );
}
