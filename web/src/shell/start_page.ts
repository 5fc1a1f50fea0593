// The page's start: for now a small page that connects to the host through the bridge, keeps
// what the host says in the UI state and lists the host's messages as they arrive.
import { findFramework, HostBridge, type ConnectOutcome } from "../bridge/host_bridge";
import type { HostMessage } from "../bridge/host_messages";
import type { Timers } from "../bridge/shell_client";
import { UiState } from "../state/ui_state";
import { installDebugGlobal } from "./debug_global";

/** The page's timers, looked up on each call so that a clock installed over them is used. */
const pageTimers: Timers = {
  setTimeout: (callback, ms) => window.setTimeout(callback, ms),
  clearTimeout: (handle) => window.clearTimeout(handle as number),
};

interface PageView {
  readonly status: HTMLElement;
  readonly messages: HTMLElement;
}

function buildView(container: HTMLElement): PageView {
  const main = document.createElement("main");
  main.className = "tv-page";
  const title = document.createElement("h1");
  title.textContent = "Tessaravine";
  const status = document.createElement("p");
  status.className = "tv-status";
  status.id = "tv-status";
  const messages = document.createElement("ol");
  messages.className = "tv-messages";
  messages.id = "tv-messages";
  main.append(title, status, messages);
  container.replaceChildren(main);
  return { status, messages };
}

function showOutcome(view: PageView, state: ConnectOutcome | "connecting"): void {
  view.status.dataset["state"] = state;
}

/** Hands each host message to the part of the page that takes it. */
function dispatcher(ui: UiState, view: PageView, onInstance: () => void): (message: HostMessage) => void {
  return (message) => {
    const item = document.createElement("li");
    item.textContent = JSON.stringify(message);
    view.messages.append(item);
    switch (message.type) {
      case "host":
        ui.applyHost(message);
        if (typeof message["instance"] === "string" && message["instance"] !== "") onInstance();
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
    }
  };
}

export function startPage(): void {
  const container = document.getElementById("app") ?? document.body;
  container.classList.add("tv-app");
  const view = buildView(container);
  const bridge = new HostBridge(window, console);
  const ui = new UiState({
    send: (message) => bridge.sendToHost(message),
    timers: pageTimers,
    root: document.documentElement,
    log: console,
  });
  const debug = () => installDebugGlobal(window, ui);
  if (!findFramework(window)) debug();
  showOutcome(view, "connecting");
  void bridge.connectHost(dispatcher(ui, view, debug)).then((outcome) => showOutcome(view, outcome));
  bridge.sendToHost({ type: "ready" });
}
