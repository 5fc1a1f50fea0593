// The page's editor actions, as the window's keys and the host's `command` run them. Each works
// on the active document's view; actions whose work belongs to parts of the page still to come
// run through their hooks and do nothing until those are registered.
import type { EditorView } from "@codemirror/view";
import type { DocumentView, OutsideStepState } from "../document/document_view";
import { formatClockTime } from "../i18n/date_time";
import { uiText } from "../i18n/ui_text";
import type { Settings } from "../state/settings";
import type { EditorAction } from "./keymap";

type Formatting = Exclude<
  EditorAction,
  | "find"
  | "findReplace"
  | "widthNarrower"
  | "widthWider"
  | "widthFull"
  | "undoAgentChange"
  | "redoAgentChange"
  | "agentHistory"
  | "pastePlainText"
  | "toggleLineNumbers"
  | "toggleWordCount"
  | "link"
>;

/** The hooks of the parts that own the work. */
export interface EditorActionHooks {
  openFind?(view: DocumentView, replace: boolean): void;
  openLinkPopup?(view: DocumentView): void;
  format?(view: DocumentView, action: Formatting): void;
}

export interface EditorActionContext {
  /** The settings dialog or the history dialog is open, or the release notes show as a modal. */
  blocked(): boolean;
  activeView(): DocumentView | null;
  readonly hooks: EditorActionHooks;
  hideFormatBar(): void;
  runWidth(action: "widthNarrower" | "widthWider" | "widthFull"): void;
  openHistory(view: DocumentView, note: string | null): void;
  readClipboardText(): Promise<string>;
  settings(): Settings;
  shellCall(method: string, params?: Record<string, unknown>): Promise<unknown>;
  readonly log: { warn(...items: unknown[]): void };
}

/** Replaces the selection with `text` as a paste the user made. */
export function pasteText(view: EditorView, text: string): void {
  view.dispatch(view.state.replaceSelection(text), { userEvent: "input.paste", scrollIntoView: true });
}

/** The history dialog's note when a step would undo text changed since, by kind and direction. */
const CANNOT_STEP = {
  agent: { undo: "editor.main.agent_change_cannot_undo", redo: "editor.main.agent_change_cannot_redo" },
  external: { undo: "editor.main.disk_change_cannot_undo", redo: "editor.main.disk_change_cannot_redo" },
} as const;

function stepTime(step: OutsideStepState): string {
  return step.time !== undefined ? formatClockTime(step.time) : uiText("editor.main.before");
}

function stepOutside(view: DocumentView, direction: "undo" | "redo", context: EditorActionContext): void {
  if (!view.outsideStep || !view.runOutsideStep) return;
  const step = view.outsideStep(direction);
  if (step.state === "ready") {
    const ran = view.runOutsideStep(direction);
    const what = uiText(ran.kind === "external" ? "editor.main.change_on_disk" : "editor.main.agent_change");
    const key = direction === "undo" ? "editor.main.took_back_the_x_from" : "editor.main.did_the_x_from_x";
    view.showBarNote?.(uiText(key, { what, time: stepTime(ran) }));
  } else if (step.state === "none") {
    view.showBarNote?.(
      uiText(direction === "undo" ? "editor.main.no_agent_change_to_undo" : "editor.main.no_agent_change_to_redo"),
    );
  } else {
    const key = CANNOT_STEP[step.kind === "external" ? "external" : "agent"][direction];
    context.openHistory(view, uiText(key, { time: stepTime(step) }));
  }
}

async function pastePlain(view: DocumentView, context: EditorActionContext): Promise<void> {
  const editor = view.view;
  if (editor.state.readOnly) return;
  editor.focus();
  try {
    const text = await context.readClipboardText();
    if (text !== "") pasteText(editor, text);
  } catch (error) {
    context.log.warn("[tessaravine] paste as plain text failed", error);
  }
}

function toggleSetting(key: "lineNumbers" | "wordCount", context: EditorActionContext): void {
  const value = context.settings()[key];
  if (typeof value !== "boolean") return;
  context
    .shellCall("updateSettings", { [key]: !value })
    .catch((error: unknown) => context.log.warn(`[tessaravine] ${key} failed`, error));
}

/** Runs an editor action on the active document's view. */
export function runEditorAction(action: EditorAction, context: EditorActionContext): void {
  if (context.blocked()) return;
  const view = context.activeView();
  const hooks = context.hooks;
  switch (action) {
    case "widthNarrower":
    case "widthWider":
    case "widthFull":
      context.runWidth(action);
      return;
    case "toggleLineNumbers":
    case "toggleWordCount":
      toggleSetting(action === "toggleLineNumbers" ? "lineNumbers" : "wordCount", context);
      return;
  }
  if (!view) return;
  switch (action) {
    case "find":
    case "findReplace":
      hooks.openFind?.(view, action === "findReplace");
      return;
    case "undoAgentChange":
      stepOutside(view, "undo", context);
      return;
    case "redoAgentChange":
      stepOutside(view, "redo", context);
      return;
    case "agentHistory":
      context.openHistory(view, null);
      return;
    case "pastePlainText":
      void pastePlain(view, context);
      return;
    case "link":
      if (view.mode.mode !== "markdown") return;
      context.hideFormatBar();
      hooks.openLinkPopup?.(view);
      return;
    default:
      if (view.mode.mode !== "markdown" || !hooks.format) return;
      hooks.format(view, action);
      view.view.focus();
  }
}
