// The page's road to the host: the interface that the desktop program injects into the page
// before any of the page's own code runs, and the connect handshake over it.

/** Name of the global through which the host offers its interface. */
export const HOST_GLOBAL = "__tvIpc";

/** A host-to-page channel; the host learns of it when it travels as a command argument. */
export type HostChannel = object;

/** What the host injects: command calls answered by promises, and channels for its messages. */
export interface HostInterface {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  Channel: new (onMessage: (message: unknown) => void) => HostChannel;
}

/** Where the handshake stands, as the page shows it. */
export type ConnectState =
  | { kind: "connecting" }
  | { kind: "connected" }
  | { kind: "noHost" }
  | { kind: "failed"; error: string };

/** The host interface of this page, or null when the page runs outside the program. */
export function findHost(scope: object): HostInterface | null {
  const candidate: unknown = Reflect.get(scope, HOST_GLOBAL);
  if (typeof candidate !== "object" || candidate === null) return null;
  const invoke: unknown = Reflect.get(candidate, "invoke");
  const channel: unknown = Reflect.get(candidate, "Channel");
  if (typeof invoke !== "function" || typeof channel !== "function") return null;
  return candidate as HostInterface;
}

/** A readable text for whatever a failed host call rejected with. */
export function describeError(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "string") return error;
  try {
    return JSON.stringify(error) ?? String(error);
  } catch {
    return String(error);
  }
}

/**
 * Connects once: hands the host a channel for its messages, then reports that the page is
 * ready. Messages that arrive on the channel go to `onMessage` in the order the host sent them.
 */
export async function connectToHost(
  host: HostInterface,
  onMessage: (message: unknown) => void,
): Promise<ConnectState> {
  try {
    const channel = new host.Channel(onMessage);
    await host.invoke("editor_connect", { channel });
    await host.invoke("editor_message", { message: { type: "ready" } });
    return { kind: "connected" };
  } catch (error) {
    return { kind: "failed", error: describeError(error) };
  }
}
