// The page's road to its host, in the built page under both host forms.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { hostMessage, startHarness, unknownMethodText, type Harness, type MockPage } from "../harness";

let harness: Harness;
beforeAll(async () => {
  harness = await startHarness();
});
afterAll(async () => {
  await harness?.close();
});

/** What the page's UI state holds of the host, and the root element's platform mark. */
function hostSeen(mock: MockPage) {
  return mock.page.evaluate(() => {
    const debug = (window as unknown as { tessaravine?: { ui: { host: { platform: string } | null } } }).tessaravine;
    return { host: debug?.ui.host?.platform ?? null, mark: document.documentElement.dataset["platform"] ?? null };
  });
}

const shellCalls = (mock: MockPage) => mock.messages().filter((m) => m["type"] === "shellCall");

describe.each(["framework", "webview"] as const)("under the %s host", (host) => {
  it("keeps the host's information and gets the host's answer to a shell call", async () => {
    const mock = await harness.open({ host });
    await mock.waitForMessage("ready");
    await mock.push(hostMessage());
    expect(await hostSeen(mock)).toEqual({ host: "linux", mark: "linux" });
    const outcome = await mock.shellCall("noSuchMethod", { a: 1 });
    expect(outcome).toEqual({
      error: { name: "ShellError", code: "shell", method: "noSuchMethod", message: unknownMethodText("noSuchMethod") },
    });
    // The host message makes the page ask for the settings it has not heard yet.
    expect(shellCalls(mock)).toEqual([
      { type: "shellCall", callId: 1, method: "getSettings", params: {} },
      { type: "shellCall", callId: 2, method: "noSuchMethod", params: { a: 1 } },
    ]);
    await mock.close();
  });

  it("fails a shell call made before the host message with no-shell, and sends nothing", async () => {
    const mock = await harness.open({ host });
    await mock.waitForMessage("ready");
    // A host message of an unknown platform names the instance (so the debug global is there)
    // but is dropped by the UI state.
    await mock.push(hostMessage({ platform: "beos" }));
    expect(await hostSeen(mock)).toEqual({ host: null, mark: null });
    expect(await mock.shellCall("tabOrder", { order: [] })).toEqual({
      error: {
        name: "ShellError",
        code: "no-shell",
        method: "tabOrder",
        message: "The Shell does not take shellCall (tabOrder).",
      },
    });
    expect(shellCalls(mock)).toEqual([]);
    await mock.close();
  });

  it("takes a host message as JSON text as it takes the object, and drops text that is not JSON", async () => {
    const mock = await harness.open({ host, sendAs: "text" });
    await mock.waitForMessage("ready");
    await mock.push('{"type":"command","action":"settings"');
    await mock.push(hostMessage());
    await mock.push({ type: "command", action: "settings" });
    await mock.push({ type: "command", action: "settings" }, "object");
    expect(await hostSeen(mock)).toEqual({ host: "linux", mark: "linux" });
    const toggles = await mock.page.evaluate(
      () => (window as unknown as { tessaravine: { settings: { toggles: number } } }).tessaravine.settings.toggles,
    );
    expect(toggles).toBe(2);
    await mock.close();
  });

  it("gives up on an unanswered call after 30 s on the page's clock; a late answer settles nothing", async () => {
    const shell = { tabOrder: "silent", getSettings: { result: { zoom: 2 }, delayMs: 5_000 } } as const;
    const mock = await harness.open({ host, clock: true, shell });
    await mock.waitForMessage("ready");
    await mock.push(hostMessage());
    const unanswered = mock.shellCall("tabOrder");
    const slow = mock.shellCall("getSettings");
    await mock.waitForMessage("shellCall", 2);
    await mock.page.clock.runFor(5_000);
    expect(await slow).toEqual({ result: { zoom: 2 } });
    await mock.page.clock.runFor(24_999);
    const openCalls = () =>
      mock.page.evaluate(() => (window as unknown as { tessaravine: { openCalls: number } }).tessaravine.openCalls);
    expect(await openCalls()).toBe(1);
    await mock.page.clock.runFor(1);
    expect(await unanswered).toEqual({
      error: { name: "ShellError", code: "timeout", method: "tabOrder", message: "Tessaravine did not answer. Try again." },
    });
    await mock.push({ type: "shellReply", callId: 1, result: true });
    expect(mock.console).toContainEqual({ type: "debug", text: "[tessaravine] shellReply without an open call 1" });
    await mock.close();
  });
});

describe("under the framework host", () => {
  it("sends ready once editor_connect has settled, and what waited for the connect in its order", async () => {
    const mock = await harness.open({ connect: "hold" });
    await expect.poll(() => mock.records.map((r) => r.command)).toEqual(["editor_connect"]);
    expect(mock.records[0]?.args).toEqual({ channel: { __channel: 1 } });
    // The host cannot speak before the connect, but the mock can: so the page makes a call while
    // the connect is open.
    await mock.push(hostMessage());
    const call = mock.shellCall("noSuchMethod");
    await new Promise((done) => setTimeout(done, 200));
    expect(mock.records.map((r) => r.command)).toEqual(["editor_connect"]);
    await mock.settleConnect(true);
    expect(await call).toMatchObject({ error: { code: "shell", message: unknownMethodText("noSuchMethod") } });
    // getSettings (the page has heard the host but no settings yet), then the test's call.
    expect(mock.records.map((r) => r.message?.["type"] ?? r.command)).toEqual([
      "editor_connect",
      "ready",
      "palette",
      "shellCall",
      "shellCall",
    ]);
    expect(shellCalls(mock).map((m) => m["method"])).toEqual(["getSettings", "noSuchMethod"]);
    // After the connect a send goes at once.
    await mock.shellCall("another");
    expect(mock.messages().map((m) => m["type"])).toEqual(["ready", "palette", "shellCall", "shellCall", "shellCall"]);
    await mock.close();
  });

  it("only warns when the host refuses the connect, and still says ready", async () => {
    const mock = await harness.open({ connect: "refuse" });
    await mock.waitForMessage("ready");
    expect(mock.console.filter((line) => line.text.startsWith("[tessaravine]"))).toEqual([
      { type: "warning", text: expect.stringMatching(/^\[tessaravine\] editor_connect failed .*not allowed by ACL/) },
    ]);
    await mock.close();
  });

  it("sends half a surrogate pair as U+FFFD, which the host's JSON reader takes", async () => {
    const mock = await harness.open();
    await mock.waitForMessage("ready");
    await mock.push(hostMessage());
    const outcome = await mock.shellCall("cut\uD83D", { text: "\uDE00 tail" });
    expect(outcome).toMatchObject({ error: { code: "shell", message: unknownMethodText("cut\uFFFD") } });
    expect(shellCalls(mock)).toEqual([
      { type: "shellCall", callId: 1, method: "getSettings", params: {} },
      { type: "shellCall", callId: 2, method: "cut\uFFFD", params: { text: "\uFFFD tail" } },
    ]);
    await mock.close();
  });

  it("runs under the program's content security policy", async () => {
    const mock = await harness.open();
    await mock.waitForMessage("ready");
    const response = await mock.page.request.get(`${harness.origin}/index.html`);
    expect(response.headers()["content-security-policy"]).toMatch(/script-src 'self' 'sha256-/);
    const ran = await mock.page.evaluate(async () => {
      const script = document.createElement("script");
      script.textContent = "window.__inlineRan = true;";
      document.head.append(script);
      await new Promise((done) => setTimeout(done, 100));
      return (window as unknown as { __inlineRan?: boolean }).__inlineRan === true;
    });
    expect(ran).toBe(false);
    await mock.close();
  });
});

describe("with neither host", () => {
  it("warns that it runs without a host, and sends nothing anywhere", async () => {
    const mock = await harness.open({ host: "none" });
    await expect.poll(() => mock.console.length).toBeGreaterThan(2);
    // One line for ready and one for the palette.
    expect(mock.console.filter((line) => line.text.startsWith("[tessaravine]"))).toEqual([
      { type: "warning", text: "[tessaravine] window.chrome.webview is missing. The editor runs without a host." },
      { type: "debug", text: "[tessaravine] no host for message" },
      { type: "debug", text: "[tessaravine] no host for message" },
    ]);
    expect(await mock.shellCall("tabOrder")).toMatchObject({ error: { code: "no-shell" } });
    await mock.close();
  });
});
