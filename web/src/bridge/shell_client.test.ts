import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ShellClient, ShellError, shellErrorText } from "./shell_client";
import type { PageMessage } from "./host_bridge";

const COULD_NOT = "Tessaravine could not do that. Try again.";
const DID_NOT_ANSWER = "Tessaravine did not answer. Try again.";

function client(send: (message: PageMessage) => void = () => {}) {
  const sent: PageMessage[] = [];
  const shell = new ShellClient(
    (message) => {
      sent.push(message);
      send(message);
    },
    { setTimeout: (callback, ms) => setTimeout(callback, ms), clearTimeout: (handle) => clearTimeout(handle as number) },
  );
  shell.available = true;
  return { shell, sent };
}

/** How a promise ended, without waiting for it. */
function outcome(promise: Promise<unknown>) {
  const seen: { state: "open" | "resolved" | "rejected"; value?: unknown } = { state: "open" };
  promise.then(
    (value) => Object.assign(seen, { state: "resolved", value }),
    (value) => Object.assign(seen, { state: "rejected", value }),
  );
  return seen;
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("ShellClient", () => {
  it("sends nothing and fails at once before the host has said who it is", async () => {
    const { shell, sent } = client();
    shell.available = false;
    const error = await shell.call("tabOrder", {}).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ShellError);
    expect(error).toMatchObject({
      name: "ShellError",
      code: "no-shell",
      method: "tabOrder",
      message: "The Shell does not take shellCall (tabOrder).",
    });
    expect(sent).toEqual([]);
  });

  it("numbers its calls from 1 and sends empty params when none were given", () => {
    const { shell, sent } = client();
    void shell.call("a");
    void shell.call("b", { x: 1 });
    expect(sent).toEqual([
      { type: "shellCall", callId: 1, method: "a", params: {} },
      { type: "shellCall", callId: 2, method: "b", params: { x: 1 } },
    ]);
    expect(shell.openCalls).toBe(2);
  });

  it.each([
    ["closeTab waits for ever", "closeTab", undefined, null],
    ["openDialog waits for ever", "openDialog", undefined, null],
    ["a time-out of 0 waits for ever", "windowCommand", 0, null],
    ["tabOrder gives up after 30 s", "tabOrder", undefined, 30_000],
    ["a time-out of its own", "getSettings", 250, 250],
  ])("%s", async (_what, method, timeoutMs, limit) => {
    const { shell } = client();
    const seen = outcome(shell.call(method, {}, timeoutMs === undefined ? {} : { timeoutMs }));
    await vi.advanceTimersByTimeAsync((limit ?? 3_600_000) - 1);
    expect(seen.state).toBe("open");
    await vi.advanceTimersByTimeAsync(1);
    if (limit === null) {
      expect(seen.state).toBe("open");
      return;
    }
    expect(seen.state).toBe("rejected");
    expect(seen.value).toMatchObject({ code: "timeout", method, message: DID_NOT_ANSWER });
    expect((seen.value as Error).cause).toEqual(new Error(`no answer to ${method} in ${limit} ms`));
    expect(shell.openCalls).toBe(0);
    // A reply after the time-out settles nothing.
    expect(shell.reply({ callId: 1, result: true })).toBe(false);
  });

  it.each([
    ["a result", { result: { ok: true } }, "resolved", { ok: true }],
    ["error null and a result", { error: null, result: 5 }, "resolved", 5],
    ["an error with a message", { error: { message: "x" } }, "rejected", "x"],
    ["an error as text", { error: "plain" }, "rejected", "plain"],
    ["an empty error object", { error: {} }, "rejected", COULD_NOT],
    ["an error of another kind", { error: 42 }, "rejected", COULD_NOT],
  ])("settles a call answered with %s", async (_what, answer, state, value) => {
    const { shell } = client();
    const seen = outcome(shell.call("focusTab", { tabId: "t1" }));
    expect(shell.reply({ callId: 1, ...answer })).toBe(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(seen.state).toBe(state);
    if (state === "resolved") expect(seen.value).toEqual(value);
    else expect(seen.value).toMatchObject({ code: "shell", method: "focusTab", message: value });
    expect(shell.openCalls).toBe(0);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(seen.state).toBe(state);
  });

  it.each([
    ["a callId as text", { callId: "1", result: 1 }],
    ["no callId", { result: 1 }],
    ["an id no call has", { callId: 9, result: 1 }],
  ])("ignores a reply with %s", (_what, reply) => {
    const { shell } = client();
    void shell.call("tabOrder");
    expect(shell.reply(reply)).toBe(false);
    expect(shell.openCalls).toBe(1);
  });

  it("fails a call whose send throws, and leaves no open call or timer behind", async () => {
    const broken = new Error("channel gone");
    const { shell } = client(() => {
      throw broken;
    });
    const error = await shell.call("tabOrder").catch((e: unknown) => e);
    expect(error).toMatchObject({ code: "closed", message: COULD_NOT, cause: broken });
    expect(shell.openCalls).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("rejectAll ends each open call once, with its own method", async () => {
    const { shell } = client();
    const calls = ["tabOrder", "closeTab", "getSettings"].map((method) => {
      const rejected = vi.fn();
      void shell.call(method).catch(rejected);
      return { method, rejected };
    });
    shell.rejectAll("The page is leaving.");
    shell.rejectAll("again");
    await vi.advanceTimersByTimeAsync(60_000);
    for (const { method, rejected } of calls) {
      expect(rejected).toHaveBeenCalledTimes(1);
      expect(rejected.mock.calls[0]?.[0]).toMatchObject({ code: "closed", method, message: "The page is leaving." });
    }
    expect(shell.openCalls).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
    expect(shell.reply({ callId: 1, result: 1 })).toBe(false);
  });
});

describe("shellErrorText", () => {
  it.each([
    ["text", "no", "no"],
    ["an object with a message", { message: "m" }, "m"],
    ["a message that is not text", { message: 3 }, COULD_NOT],
    ["an inherited message", Object.create({ message: "m" }), COULD_NOT],
    ["an array", ["m"], COULD_NOT],
    ["null", null, COULD_NOT],
  ])("%s", (_what, error, text) => {
    expect(shellErrorText(error)).toBe(text);
  });
});
