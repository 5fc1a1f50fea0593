import { describe, expect, it } from "vitest";
import { connectToHost, describeError, findHost, HOST_GLOBAL, type HostInterface } from "./host";

/** A stand-in host that records every call and lets a test push messages into a channel. */
function fakeHost(fail?: { command: string; error: unknown }) {
  const calls: { command: string; args: Record<string, unknown> | undefined }[] = [];
  const channels: ((message: unknown) => void)[] = [];
  class Channel {
    constructor(onMessage: (message: unknown) => void) {
      channels.push(onMessage);
    }
  }
  const host: HostInterface = {
    Channel,
    invoke(command, args) {
      calls.push({ command, args });
      if (fail && fail.command === command) return Promise.reject(fail.error);
      return Promise.resolve(null);
    },
  };
  return { host, calls, channels };
}

describe("findHost", () => {
  const { host } = fakeHost();
  it.each([
    ["no global", {}, false],
    ["a global that is not an object", { [HOST_GLOBAL]: "x" }, false],
    ["no Channel", { [HOST_GLOBAL]: { invoke: () => Promise.resolve() } }, false],
    ["no invoke", { [HOST_GLOBAL]: { Channel: class {} } }, false],
    ["the full interface", { [HOST_GLOBAL]: host }, true],
  ])("%s", (_name, scope, found) => {
    expect(findHost(scope) !== null).toBe(found);
  });
});

describe("connectToHost", () => {
  it("hands over a channel first, then reports ready", async () => {
    const { host, calls, channels } = fakeHost();
    expect(await connectToHost(host, () => {})).toEqual({ kind: "connected" });
    expect(calls.map((c) => c.command)).toEqual(["editor_connect", "editor_message"]);
    expect(calls[0]?.args?.["channel"]).toBeInstanceOf(host.Channel);
    expect(calls[1]?.args).toEqual({ message: { type: "ready" } });
    expect(channels).toHaveLength(1);
  });

  it("passes the host's messages on in order", async () => {
    const { host, channels } = fakeHost();
    const seen: unknown[] = [];
    await connectToHost(host, (m) => seen.push(m));
    channels[0]?.({ type: "a" });
    channels[0]?.({ type: "b" });
    expect(seen).toEqual([{ type: "a" }, { type: "b" }]);
  });

  it.each(["editor_connect", "editor_message"])("reports a refused %s with the host's text", async (command) => {
    const { host, calls } = fakeHost({ command, error: "Command x not allowed by ACL" });
    expect(await connectToHost(host, () => {})).toEqual({ kind: "failed", error: "Command x not allowed by ACL" });
    expect(calls.at(-1)?.command).toBe(command);
  });
});

describe("describeError", () => {
  it.each([
    [new Error("boom"), "boom"],
    ["plain text", "plain text"],
    [{ code: 3 }, '{"code":3}'],
    [undefined, "undefined"],
  ])("%o reads %s", (error, text) => {
    expect(describeError(error)).toBe(text);
  });
});
