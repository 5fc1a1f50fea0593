// The page's road to its host. Under this program the window framework injects `__tvIpc`
// (`invoke` of host commands, and `Channel` for the host's messages) before the page's code runs;
// a host built on the system web view offers `chrome.webview` instead. Every host message is
// checked here before the page sees it; every page message leaves through `sendToHost`.
import { parseHostMessage, type HostMessage } from "./host_messages";
import { wellFormedMessage } from "./well_formed";

/** The name of the global through which the window framework offers its interface. */
export const FRAMEWORK_GLOBAL = "__tvIpc";

/** What the window framework injects. */
export interface FrameworkInterface {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  Channel: new (onmessage: (data: unknown) => void) => object;
}

/** The system web view's host object, as far as the page uses it. */
export interface WebViewHost {
  postMessage(message: unknown): void;
  addEventListener(type: "message", listener: (event: { readonly data?: unknown }) => void): void;
}

/** Where the bridge writes its console lines. */
export interface BridgeLog {
  warn(...items: unknown[]): void;
  debug(...items: unknown[]): void;
}

export type PageMessage = { readonly type: string } & Record<string, unknown>;

/** How the connect went, for a page that shows it. */
export type ConnectOutcome = "connected" | "failed" | "webview" | "noHost";

/** The framework interface in `scope`, or null when the page runs without it. */
export function findFramework(scope: object): FrameworkInterface | null {
  const candidate: unknown = Reflect.get(scope, FRAMEWORK_GLOBAL);
  if (typeof candidate !== "object" || candidate === null) return null;
  const invoke: unknown = Reflect.get(candidate, "invoke");
  const channel: unknown = Reflect.get(candidate, "Channel");
  if (typeof invoke !== "function" || typeof channel !== "function") return null;
  return candidate as FrameworkInterface;
}

/** The web view's host object in `scope`, looked up each time: a host may add it late. */
export function findWebView(scope: object): WebViewHost | null {
  const chrome: unknown = Reflect.get(scope, "chrome");
  if (typeof chrome !== "object" || chrome === null) return null;
  const webview: unknown = Reflect.get(chrome, "webview");
  if (typeof webview !== "object" || webview === null) return null;
  if (typeof Reflect.get(webview, "postMessage") !== "function") return null;
  return webview as WebViewHost;
}

/** Invokes a host command at once; an interface that throws counts as a refused call. */
function invokeCommand(
  framework: FrameworkInterface,
  command: string,
  args: Record<string, unknown>,
): Promise<unknown> {
  try {
    return framework.invoke(command, args);
  } catch (error) {
    return Promise.reject(error);
  }
}

export class HostBridge {
  /** The framework interface, decided once when the page loads. */
  private readonly framework: FrameworkInterface | null;
  /** Page messages that wait for the connect call to settle, or null while none is open. */
  private outbox: PageMessage[] | null = null;

  constructor(
    private readonly scope: object,
    private readonly log: BridgeLog,
  ) {
    this.framework = findFramework(scope);
  }

  /**
   * Opens the connection; `handler` receives every valid host message in the order the host sent
   * them. The result settles once the connect call has.
   */
  connectHost(handler: (message: HostMessage) => void): Promise<ConnectOutcome> {
    const arrived = (data: unknown) => {
      const message = parseHostMessage(data);
      if (message) handler(message);
    };
    const framework = this.framework;
    if (!framework) {
      const webview = findWebView(this.scope);
      if (!webview) {
        this.log.warn("[tessaravine] window.chrome.webview is missing. The editor runs without a host.");
        return Promise.resolve("noHost");
      }
      webview.addEventListener("message", (event) => arrived(event.data));
      return Promise.resolve("webview");
    }
    const channel = new framework.Channel(arrived);
    this.outbox = [];
    return invokeCommand(framework, "editor_connect", { channel })
      .then(
        (): ConnectOutcome => "connected",
        (error: unknown): ConnectOutcome => {
          this.log.warn("[tessaravine] editor_connect failed", error);
          return "failed";
        },
      )
      .finally(() => {
        const waiting = this.outbox ?? [];
        this.outbox = null;
        for (const message of waiting) this.deliver(framework, message);
      });
  }

  /** Sends one page message; a failed delivery is logged, never thrown. */
  sendToHost(message: PageMessage): void {
    let clean: PageMessage;
    try {
      clean = wellFormedMessage(message);
    } catch (error) {
      this.log.warn("[tessaravine] editor_message failed", error);
      return;
    }
    if (this.framework) {
      if (this.outbox) this.outbox.push(clean);
      else this.deliver(this.framework, clean);
      return;
    }
    const webview = findWebView(this.scope);
    if (webview) webview.postMessage(clean);
    else this.log.debug("[tessaravine] no host for message");
  }

  private deliver(framework: FrameworkInterface, message: PageMessage): void {
    invokeCommand(framework, "editor_message", { message }).catch((error: unknown) =>
      this.log.warn("[tessaravine] editor_message failed", error),
    );
  }
}
