import { describe, expect, it, vi } from "vitest";
import { HostBridge, type FrameworkInterface } from "./host_bridge";
import { wellFormedMessage, wellFormedText } from "./well_formed";

/** A framework interface whose editor_connect waits until the test settles it. */
function fakeFramework() {
  const calls: [string, unknown][] = [];
  const channels: ((data: unknown) => void)[] = [];
  let settle: (ok: boolean) => void = () => {};
  const framework: FrameworkInterface = {
    invoke(command, args) {
      calls.push([command, command === "editor_connect" ? "channel" : args?.["message"]]);
      if (command !== "editor_connect") return Promise.resolve(null);
      return new Promise((resolve, reject) => {
        settle = (ok) => (ok ? resolve(null) : reject(new Error("refused")));
      });
    },
    Channel: class {
      constructor(onmessage: (data: unknown) => void) {
        channels.push(onmessage);
      }
    },
  };
  const log = { warn: vi.fn(), debug: vi.fn() };
  const bridge = new HostBridge({ __tvIpc: framework }, log);
  return { bridge, calls, channels, log, settle: (ok: boolean) => settle(ok) };
}

const flush = () => new Promise((done) => setTimeout(done, 0));

describe("HostBridge over the framework", () => {
  it("sends at once before the connect, holds sends while it is open, then sends them in order", async () => {
    const { bridge, calls, settle } = fakeFramework();
    bridge.sendToHost({ type: "early" });
    expect(calls).toEqual([["editor_message", { type: "early" }]]);
    const connected = bridge.connectHost(() => {});
    bridge.sendToHost({ type: "ready" });
    bridge.sendToHost({ type: "palette" });
    await flush();
    expect(calls.map(([command]) => command)).toEqual(["editor_message", "editor_connect"]);
    settle(true);
    expect(await connected).toBe("connected");
    bridge.sendToHost({ type: "late" });
    expect(calls.slice(2)).toEqual([
      ["editor_message", { type: "ready" }],
      ["editor_message", { type: "palette" }],
      ["editor_message", { type: "late" }],
    ]);
  });

  it("warns of a refused connect and still sends what waited", async () => {
    const { bridge, calls, settle, log } = fakeFramework();
    const connected = bridge.connectHost(() => {});
    bridge.sendToHost({ type: "ready" });
    settle(false);
    expect(await connected).toBe("failed");
    expect(log.warn).toHaveBeenCalledWith("[tessaravine] editor_connect failed", new Error("refused"));
    expect(calls.at(-1)).toEqual(["editor_message", { type: "ready" }]);
  });

  it("passes on only checked host messages, as objects or JSON text", async () => {
    const { bridge, channels } = fakeFramework();
    const seen: unknown[] = [];
    void bridge.connectHost((message) => seen.push(message));
    channels[0]?.('{"type":"show","docId":"t1"}');
    channels[0]?.({ type: "show", docId: 2 });
    channels[0]?.({ type: "close", docId: "t1" });
    expect(seen).toEqual([
      { type: "show", docId: "t1" },
      { type: "close", docId: "t1" },
    ]);
  });

  it("logs a message it cannot send and a refused send, and throws neither", async () => {
    const log = { warn: vi.fn(), debug: vi.fn() };
    const framework: FrameworkInterface = {
      invoke: () => {
        throw new Error("gone");
      },
      Channel: class {},
    };
    const bridge = new HostBridge({ __tvIpc: framework }, log);
    const cyclic: Record<string, unknown> = { type: "x" };
    cyclic["self"] = cyclic;
    bridge.sendToHost(cyclic as { type: string });
    bridge.sendToHost({ type: "ready" });
    await flush();
    expect(log.warn.mock.calls.map(([line]) => line)).toEqual([
      "[tessaravine] editor_message failed",
      "[tessaravine] editor_message failed",
    ]);
    expect(log.warn.mock.calls[1]?.[1]).toEqual(new Error("gone"));
  });
});

describe("HostBridge over the web view's host object", () => {
  it("posts page messages and takes the host's message events", async () => {
    const posted: unknown[] = [];
    const listeners: ((event: { data?: unknown }) => void)[] = [];
    const webview = {
      postMessage: (m: unknown) => posted.push(m),
      addEventListener: (_: string, listener: (typeof listeners)[0]) => listeners.push(listener),
    };
    const log = { warn: vi.fn(), debug: vi.fn() };
    const bridge = new HostBridge({ chrome: { webview } }, log);
    const seen: unknown[] = [];
    expect(await bridge.connectHost((message) => seen.push(message))).toBe("webview");
    bridge.sendToHost({ type: "ready" });
    listeners[0]?.({ data: '{"type":"spellChanged"}' });
    listeners[0]?.({ data: "not json" });
    expect([posted, seen, log.warn.mock.calls]).toEqual([[{ type: "ready" }], [{ type: "spellChanged" }], []]);
  });

  it("runs without a host when there is neither", async () => {
    const log = { warn: vi.fn(), debug: vi.fn() };
    const bridge = new HostBridge({ chrome: {} }, log);
    expect(await bridge.connectHost(() => {})).toBe("noHost");
    bridge.sendToHost({ type: "ready" });
    expect(log.warn.mock.calls).toEqual([
      ["[tessaravine] window.chrome.webview is missing. The editor runs without a host."],
    ]);
    expect(log.debug.mock.calls).toEqual([["[tessaravine] no host for message"]]);
  });
});

describe("well-formed page messages", () => {
  it.each([
    ["a lone high surrogate", "a\uD83Db", "a\uFFFDb"],
    ["a lone low surrogate", "\uDE00x", "\uFFFDx"],
    ["a pair the wrong way round", "\uDE00\uD83D", "\uFFFD\uFFFD"],
    ["a high surrogate at the end", "end\uD800", "end\uFFFD"],
    ["a whole pair", "smile \uD83D\uDE00", "smile \uD83D\uDE00"],
    ["plain text", "plain", "plain"],
  ])("%s", (_what, text, expected) => {
    expect(wellFormedText(text)).toBe(expected);
  });

  it("mends every text of a message, keys included, and copies it", () => {
    const message = { type: "changed", text: "x\uD800", nested: [{ ["k\uDC00"]: "\uDBFF" }], n: 1, none: null };
    const copy = wellFormedMessage(message);
    expect(copy).toEqual({ type: "changed", text: "x\uFFFD", nested: [{ "k\uFFFD": "\uFFFD" }], n: 1, none: null });
    expect(JSON.stringify(copy)).not.toMatch(/\\ud[89a-f]/i);
    message.text = "changed later";
    expect(copy.text).toBe("x\uFFFD");
  });
});
