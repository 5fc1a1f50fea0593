// Shell calls as promises: each call goes to the host as a `shellCall` with its own id, and the
// host's `shellReply` with that id settles it. A call ends exactly once: by its reply, its
// time-out, a failed send, or `rejectAll`.
import { uiText } from "../i18n/ui_text";
import type { PageMessage } from "./host_bridge";

/** Why a shell call failed. */
export type ShellErrorCode = "no-shell" | "timeout" | "closed" | "shell";

export class ShellError extends Error {
  override readonly name = "ShellError";
  readonly method: string;
  readonly code: ShellErrorCode;

  constructor(message: string, method: string, code: ShellErrorCode, cause?: unknown) {
    super(message, cause === undefined ? undefined : { cause });
    this.method = method;
    this.code = code;
  }
}

/** The page's timers, passed in so that the client runs on any clock. */
export interface Timers {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface ShellCallOptions {
  /** Milliseconds to wait for the reply; 0 waits for ever. */
  readonly timeoutMs?: number;
}

/** Methods that wait for the user (a file picker, a close that asks) and so wait for ever. */
export const NO_TIMEOUT_METHODS: ReadonlySet<string> = new Set([
  "openDialog",
  "saveDialog",
  "folderDialog",
  "closeTab",
  "closeOtherTabs",
]);

/** How long every other call waits for its reply. */
export const DEFAULT_TIMEOUT_MS = 30_000;

interface OpenCall {
  readonly method: string;
  readonly resolve: (result: unknown) => void;
  readonly reject: (error: ShellError) => void;
  readonly timer: unknown;
}

/** The text of an error value in a reply. */
export function shellErrorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (typeof error === "object" && error !== null && !Array.isArray(error)) {
    const message: unknown = Object.hasOwn(error, "message") ? Reflect.get(error, "message") : undefined;
    if (typeof message === "string") return message;
  }
  return uiText("editor.shell.tessaravine_could_not_do_that");
}

export class ShellClient {
  /** False until the host has said who it is: before that no call is sent. */
  available = false;
  private nextId = 1;
  private readonly pending = new Map<number, OpenCall>();

  constructor(
    private readonly send: (message: PageMessage) => void,
    private readonly timers: Timers,
  ) {}

  /** The number of calls waiting for their reply. */
  get openCalls(): number {
    return this.pending.size;
  }

  call(method: string, params?: Record<string, unknown>, options: ShellCallOptions = {}): Promise<unknown> {
    if (!this.available) {
      return Promise.reject(new ShellError(`The Shell does not take shellCall (${method}).`, method, "no-shell"));
    }
    const id = this.nextId++;
    const ms = options.timeoutMs ?? (NO_TIMEOUT_METHODS.has(method) ? 0 : DEFAULT_TIMEOUT_MS);
    return new Promise((resolve, reject) => {
      const timer =
        ms > 0
          ? this.timers.setTimeout(() => {
              if (!this.pending.delete(id)) return;
              reject(
                new ShellError(
                  uiText("editor.shell.tessaravine_did_not_answer"),
                  method,
                  "timeout",
                  new Error(`no answer to ${method} in ${ms} ms`),
                ),
              );
            }, ms)
          : null;
      this.pending.set(id, { method, resolve, reject, timer });
      try {
        this.send({ type: "shellCall", callId: id, method, params: params ?? {} });
      } catch (error) {
        this.settle(id);
        reject(new ShellError(uiText("editor.shell.tessaravine_could_not_do_that"), method, "closed", error));
      }
    });
  }

  /** Settles the call that a `shellReply` answers; false when it answers no open call. */
  reply(message: Readonly<Record<string, unknown>>): boolean {
    const callId = message["callId"];
    if (typeof callId !== "number") return false;
    const call = this.settle(callId);
    if (!call) return false;
    const error = message["error"];
    if (error !== undefined && error !== null) call.reject(new ShellError(shellErrorText(error), call.method, "shell"));
    else call.resolve(message["result"]);
    return true;
  }

  /** Ends every open call with `text` (code "closed"). */
  rejectAll(text: string): void {
    const calls = [...this.pending.keys()].map((id) => this.settle(id));
    for (const call of calls) call?.reject(new ShellError(text, call.method, "closed"));
  }

  /** Takes the open call `id` out of the pending calls and stops its timer. */
  settle(id: number): OpenCall | undefined {
    const call = this.pending.get(id);
    if (!call) return undefined;
    this.pending.delete(id);
    if (call.timer !== null) this.timers.clearTimeout(call.timer);
    return call;
  }
}
