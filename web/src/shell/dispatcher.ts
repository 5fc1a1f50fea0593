// Hands every host message (already checked by the bridge) to the part of the page that owns
// it. Every `request` is answered exactly once: with the op's result, or with its error.
import type { HostMessage } from "../bridge/host_messages";
import type { DocumentView } from "../document/document_view";
import { closeMenu } from "../dom/popup_menu";
import type { PageShell } from "./page_shell";

type Fields = Readonly<Record<string, unknown>>;

/** The text of a thrown value: its message when it has one. */
export function errorText(error: unknown): string {
  if (typeof error === "object" && error !== null && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return String(error);
}

function answerRequest(shell: PageShell, message: Fields): void {
  const reqId = message["reqId"];
  const docId = message["docId"] as string;
  let answered = false;
  const answer = (fields: Fields) => {
    if (answered) return;
    answered = true;
    shell.send({ type: "response", reqId, ...fields });
  };
  const view = shell.docs.get(docId);
  if (!view) {
    answer({ error: `No document with docId "${docId}"` });
    return;
  }
  const args = (message["args"] as Fields | undefined) ?? {};
  try {
    Promise.resolve(view.runAgentOp(message["op"] as string, args)).then(
      (result) => answer({ result: result ?? null }),
      (error: unknown) => answer({ error: errorText(error) }),
    );
  } catch (error) {
    answer({ error: errorText(error) });
  }
}

function fileDrag(shell: PageShell, message: Fields): void {
  const x = message["x"];
  const y = message["y"];
  const at = typeof x === "number" && typeof y === "number" ? { x, y } : null;
  switch (message["phase"]) {
    case "over":
      if (at) shell.panes.showDropTarget(at.x, at.y);
      break;
    case "leave":
      shell.panes.hideDropTarget();
      break;
    case "drop": {
      const dropId = message["dropId"];
      if (typeof dropId !== "string") break;
      shell.panes.hideDropTarget();
      const placement = at ? shell.panes.dropPlacement(at.x, at.y) : { paneId: null, side: null };
      shell.ui
        .shellCall("fileDropPlace", { dropId, ...placement })
        .catch((error: unknown) => shell.log.warn("[tessaravine] fileDropPlace failed", error));
      break;
    }
  }
}

function open(shell: PageShell, message: Fields): void {
  const docId = message["docId"] as string;
  const recovery = message["recovery"] as { text: string; cause: string | null } | undefined;
  let view: DocumentView | undefined = shell.docs.get(docId);
  if (view) {
    view.takePlace(message["path"] as string | null, message["dir"] as string | null);
    const version = message["version"];
    view.external(message["text"] as string, typeof version === "number" ? version : 0, null);
    if (typeof message["mode"] === "string") view.setMode(message);
  } else {
    view = shell.createDocument(message);
  }
  if (recovery) view.offerRecovery(recovery);
}

function close(shell: PageShell, docId: string): void {
  const parts = shell.parts;
  parts.closeCheck.forget(docId);
  parts.recovery.forget(docId);
  const view = shell.docs.get(docId);
  if (!view) return;
  view.destroy();
  shell.docs.delete(docId);
  if (shell.activeDocId === docId) {
    shell.activeDocId = null;
    parts.width.place();
  }
}

function external(shell: PageShell, view: DocumentView, message: Fields): void {
  const before = view.text;
  const conflicts = view.external(
    message["text"] as string,
    message["version"] as number,
    (message["ackSeq"] as number | null) ?? null,
  );
  if (message["reason"] === "close") shell.parts.closeCheck.ask(view, before, conflicts);
  else shell.parts.closeCheck.refresh(view);
}

function settings(shell: PageShell, message: Fields): void {
  const appearance = shell.parts.appearance;
  const snapshots = shell.scrollSnapshots();
  if (typeof message["spellcheck"] === "boolean") shell.parts.spell.setEnabled(message["spellcheck"]);
  if (message["colors"] !== undefined) appearance.applyColors(message["colors"] as Fields | null);
  if (typeof message["flashSeconds"] === "number") appearance.applyFlashSeconds(message["flashSeconds"]);
  const zoomed = typeof message["zoom"] === "number" && appearance.applyZoom(message["zoom"]);
  shell.restoreScrolls(snapshots);
  if (zoomed) shell.parts.width.place();
}

/** One host message to the part that handles it. */
export function handleHostMessage(shell: PageShell, message: HostMessage): void {
  const ui = shell.ui;
  const parts = shell.parts;
  const docId = typeof message["docId"] === "string" ? message["docId"] : null;
  const view = docId !== null ? shell.docs.get(docId) : undefined;
  switch (message.type) {
    case "host":
      ui.applyHost(message);
      break;
    case "windowState":
      ui.applyWindowState(message);
      break;
    case "tabState":
      ui.applyTabState(message);
      break;
    case "settingsChanged":
      ui.applySettings(message);
      break;
    case "updateState":
      ui.applyUpdateState(message);
      break;
    case "command":
      ui.applyCommand(message);
      break;
    case "shellReply":
      ui.applyShellReply(message);
      break;
    case "dialog":
      // One menu or one dialog at a time: a dialog closes any menu.
      closeMenu(false);
      parts.dialogs.onMessage(message);
      break;
    case "captionHover":
      parts.titleBar.captionHover(message);
      break;
    case "fileDrag":
      fileDrag(shell, message);
      break;
    case "open":
      open(shell, message);
      break;
    case "recoveryDone":
      view?.endRecovery();
      if (docId !== null) parts.recovery.forget(docId);
      break;
    case "mode":
      if (!view) break;
      view.setMode(message);
      if (docId === shell.activeDocId) {
        shell.container.dataset["activeMode"] = view.mode.mode;
        parts.width.place();
      }
      break;
    case "show":
      if (docId !== null) shell.showDocument(docId);
      break;
    case "close":
      if (docId !== null) close(shell, docId);
      break;
    case "external":
      if (view) external(shell, view, message);
      break;
    case "written":
      view?.written(message["seq"] as number);
      break;
    case "writeFailed":
      if (typeof message["seq"] === "number") view?.writeFailed(message["seq"], message["error"] as string);
      break;
    case "saved":
      view?.saved(message["path"] as string, (message["dir"] as string | null) ?? null);
      break;
    case "theme": {
      const snapshots = shell.scrollSnapshots();
      const name = typeof message["name"] === "string" ? message["name"] : null;
      if (parts.appearance.applyTheme(message["mode"] as "light" | "dark", name)) {
        shell.restoreScrolls(snapshots);
        parts.width.place();
      }
      break;
    }
    case "settings":
      settings(shell, message);
      break;
    case "keymap":
      shell.takeKeymap(message);
      break;
    case "spellResult":
    case "spellSuggestResult":
    case "spellChanged":
      parts.spell.take(message);
      break;
    case "layout":
      parts.width.setContentWidth((message["contentWidth"] as number | null) ?? null);
      break;
    case "request":
      answerRequest(shell, message);
      break;
  }
}
