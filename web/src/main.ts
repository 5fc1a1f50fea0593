// A small page that shows whether it reached the host, and what the host sent it.
import "./style.css";
import { connectToHost, findHost, type ConnectState } from "./host";

/** Status texts, one per handshake state. */
const STATUS_TEXT: Record<ConnectState["kind"], string> = {
  connecting: "Connecting to the host…",
  connected: "Connected to the host.",
  noHost: "This page runs outside Tessaravine: there is no host to connect to.",
  failed: "Cannot connect to the host: ",
};

function showState(status: HTMLElement, state: ConnectState): void {
  status.dataset["state"] = state.kind;
  status.textContent = state.kind === "failed" ? STATUS_TEXT.failed + state.error : STATUS_TEXT[state.kind];
}

function build(root: HTMLElement): { status: HTMLElement; messages: HTMLElement } {
  const main = document.createElement("main");
  main.className = "tv-page";
  const title = document.createElement("h1");
  title.textContent = "Tessaravine";
  const status = document.createElement("p");
  status.id = "tv-status";
  const messages = document.createElement("ol");
  messages.id = "tv-messages";
  main.append(title, status, messages);
  root.replaceChildren(main);
  return { status, messages };
}

async function start(): Promise<void> {
  const root = document.getElementById("app");
  if (!root) throw new Error('The page has no element with the id "app".');
  const { status, messages } = build(root);
  const host = findHost(window);
  if (!host) {
    showState(status, { kind: "noHost" });
    return;
  }
  showState(status, { kind: "connecting" });
  const state = await connectToHost(host, (message) => {
    const item = document.createElement("li");
    item.textContent = JSON.stringify(message);
    messages.append(item);
  });
  showState(status, state);
}

void start();
