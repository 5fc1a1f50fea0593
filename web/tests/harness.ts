// What every browser test of the page stands on: the page the program embeds, served with the
// program's own headers (its content security policy included) by the program's page server,
// in Debian's Chromium, with a mock host installed before any of the page's code runs.
//
// The mock host comes in the two forms the page knows: the window framework's `__tvIpc`
// (`invoke` and `Channel`) and the system web view's `chrome.webview` (`postMessage` and message
// events). It records every page message in order, answers shell calls per method (by default
// with the host's unknown-method reply) and pushes host messages as objects or as JSON text.
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { existsSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { resolve } from "node:path";
import { chromium, type Browser, type ConsoleMessage, type Page } from "playwright-core";
import { afterAll, afterEach, beforeAll } from "vitest";

/** Debian's browser; another one can be named for a local run. */
const CHROMIUM = process.env["CHROMIUM"] ?? "/usr/bin/chromium";
/** The program's page server (app/testing), built with the program's tests. */
const PAGE_SERVER =
  process.env["TESSARAVINE_PAGE_SERVER"] ?? resolve(import.meta.dirname, "../../build/app/tessaravine_test_page_server");
/** How long a test waits for the page to do something. */
const WAIT_MS = 10_000;

/** The word that names the window framework in the host's replies. */
export const FRAMEWORK_WORD = "GTK";

/** The host's reply to a shell call of a method it does not have. */
export function unknownMethodText(method: string): string {
  return `The ${FRAMEWORK_WORD} shell does not take ${method}.`;
}

/** One answer of the page server. */
interface Served {
  readonly status: number;
  readonly contentType: string;
  readonly policy: string | null;
  readonly body: Buffer;
}

/** Talks to the program's page server: one request target a line, answers in order. */
class PageServerProcess {
  private readonly child: ChildProcessWithoutNullStreams;
  private readonly waiting: ((served: Served) => void)[] = [];
  private buffer = Buffer.alloc(0);

  constructor(path: string) {
    this.child = spawn(path, [], { stdio: ["pipe", "pipe", "pipe"] });
    this.child.stdout.on("data", (chunk: Buffer) => {
      this.buffer = Buffer.concat([this.buffer, chunk]);
      this.take();
    });
  }

  private take(): void {
    for (;;) {
      const end = this.buffer.indexOf(10);
      if (end < 0) return;
      const header = JSON.parse(this.buffer.subarray(0, end).toString("utf8")) as Omit<Served, "body"> & {
        length: number;
      };
      if (this.buffer.length < end + 1 + header.length) return;
      const body = this.buffer.subarray(end + 1, end + 1 + header.length);
      this.buffer = this.buffer.subarray(end + 1 + header.length);
      this.waiting.shift()?.({ ...header, body });
    }
  }

  serve(target: string): Promise<Served> {
    return new Promise((done) => {
      this.waiting.push(done);
      this.child.stdin.write(`${target.replace(/[\r\n]/g, "")}\n`);
    });
  }

  close(): void {
    this.child.stdin.end();
  }
}

export interface Harness {
  readonly origin: string;
  readonly browser: Browser;
  /** Opens the page with a mock host of the given form. */
  open(options?: MockHostOptions): Promise<MockPage>;
  close(): Promise<void>;
}

/** Starts the page server, a loopback web server in front of it, and the browser. */
export async function startHarness(): Promise<Harness> {
  if (!existsSync(PAGE_SERVER)) {
    throw new Error(`${PAGE_SERVER} is missing: build the program with its tests first (make build).`);
  }
  const pages = new PageServerProcess(PAGE_SERVER);
  const server: Server = createServer((request, response) => {
    void pages.serve(request.url ?? "/").then((served) => {
      const headers: Record<string, string> = { "Content-Type": served.contentType };
      if (served.policy !== null) headers["Content-Security-Policy"] = served.policy;
      response.writeHead(served.status, headers).end(served.body);
    });
  });
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  const origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  // Root cannot run the browser's sandbox.
  const args = process.getuid?.() === 0 ? ["--no-sandbox"] : [];
  const browser = await chromium.launch({ executablePath: CHROMIUM, args });
  return {
    origin,
    browser,
    open: (options) => openPage(browser, origin, options ?? {}),
    async close() {
      await browser.close();
      await new Promise((done) => server.close(done));
      pages.close();
    },
  };
}

/** How the mock host answers a shell call: a result or an error, after a delay, or never. */
export type ShellAnswer = { readonly result?: unknown; readonly error?: unknown; readonly delayMs?: number } | "silent";

export interface MockHostOptions {
  /** The host's form; "none" installs no host at all. Default "framework". */
  readonly host?: "framework" | "webview" | "none";
  /** How host messages reach the page: parsed objects (as the framework hands them) or JSON text. */
  readonly sendAs?: "object" | "text";
  /** editor_connect: answered at once (default), held until `settleConnect`, or refused. */
  readonly connect?: "resolve" | "hold" | "refuse";
  /** Answers to shell calls by method; every other method gets the unknown-method reply. */
  readonly shell?: Readonly<Record<string, ShellAnswer>>;
  /**
   * Installs Playwright's clock before the page's code runs and stops it once the page has
   * loaded: from then on the page's timers fire only as the test moves time (`page.clock`).
   */
  readonly clock?: boolean;
}

/** What the page did, in order: a host command (framework form) or a posted message. */
export interface PageRecord {
  readonly kind: "invoke" | "post";
  readonly command: string;
  /** The arguments as the host reads them (a channel as {__channel: id}). */
  readonly args: Record<string, unknown>;
  /** The page message, for editor_message calls and posted messages. */
  readonly message?: Record<string, unknown>;
  /** The JSON text the page handed over. */
  readonly text: string;
}

/** How a shell call made in the page ended. */
export type ShellOutcome = { readonly result: unknown } | { readonly error: ShellFailure };

export interface ShellFailure {
  readonly name: string;
  readonly code: string;
  readonly method: string;
  readonly message: string;
}

export interface MockPage {
  readonly page: Page;
  /** Everything the page handed to the host, in order. */
  readonly records: readonly PageRecord[];
  /** The page messages, in order. */
  messages(): Record<string, unknown>[];
  /** The page's console lines ("warning: [tessaravine] …"). */
  readonly console: readonly { readonly type: string; readonly text: string }[];
  /** Waits for the `nth` (from 1) page message of a type and gives it. */
  waitForMessage(type: string, nth?: number): Promise<Record<string, unknown>>;
  /** Sends a host message to the page; a text goes as it stands. */
  push(message: unknown, sendAs?: "object" | "text"): Promise<void>;
  /** Answers a held editor_connect. */
  settleConnect(ok: boolean): Promise<void>;
  /** Makes a shell call through the page's debug global and gives how it ended. */
  shellCall(method: string, params?: Record<string, unknown>, options?: { timeoutMs?: number }): Promise<ShellOutcome>;
  close(): Promise<void>;
}

/** The page's window with the mock host's handle (types only: evaluated code is serialised). */
interface MockWindow {
  readonly __tvMock: { push(message: unknown, sendAs?: "object" | "text"): void; settleConnect(ok: boolean): void };
}

interface InstallConfig {
  readonly host: "framework" | "webview" | "none";
  readonly sendAs: "object" | "text";
  readonly connect: "resolve" | "hold" | "refuse";
  readonly shell: Readonly<Record<string, ShellAnswer>>;
  readonly framework: string;
}

/** Runs in the page before its own scripts: the mock host. Self-contained (it is serialised). */
function installMockHost(config: InstallConfig): void {
  const scope = window as unknown as Record<string, unknown>;
  const record = scope["__tvHarnessRecord"] as (entry: unknown) => void;
  const listeners: ((event: { data: unknown }) => void)[] = [];
  const channels = new Map<number, (data: unknown) => void>();
  let connected: number | null = null;
  let releaseConnect: ((ok: boolean) => void) | null = null;

  const LONE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;
  const wellFormed = (value: unknown): boolean => {
    if (typeof value === "string") return !LONE.test(value);
    if (Array.isArray(value)) return value.every(wellFormed);
    if (typeof value === "object" && value !== null) {
      return Object.entries(value).every(([key, item]) => !LONE.test(key) && wellFormed(item));
    }
    return true;
  };

  const deliver = (message: unknown, sendAs = config.sendAs) => {
    const data = sendAs === "text" && typeof message !== "string" ? JSON.stringify(message) : message;
    if (config.host === "webview") {
      for (const listener of [...listeners]) listener({ data });
      return;
    }
    const channel = connected !== null ? channels.get(connected) : [...channels.values()].at(-1);
    channel?.(data);
  };

  const answerShellCall = (message: Record<string, unknown>) => {
    const method = String(message["method"]);
    const unknown = { error: { message: `The ${config.framework} shell does not take ${method}.` } };
    const answer = config.shell[method] ?? unknown;
    if (answer === "silent") return;
    const outcome = "error" in answer ? { error: answer.error } : { result: answer.result };
    const reply = { type: "shellReply", callId: message["callId"], ...outcome };
    setTimeout(() => deliver(reply), answer.delayMs ?? 0);
  };

  const received = (kind: "invoke" | "post", command: string, text: string) => {
    const args = JSON.parse(text) as Record<string, unknown>;
    const message = kind === "post" ? args : command === "editor_message" ? args["message"] : undefined;
    record({ kind, command, args, message, text });
    const fields = message as Record<string, unknown> | undefined;
    if (typeof fields === "object" && fields !== null && fields["type"] === "shellCall") answerShellCall(fields);
    return args;
  };

  scope["__tvMock"] = {
    push: (message: unknown, sendAs?: "object" | "text") => deliver(message, sendAs),
    settleConnect: (ok: boolean) => releaseConnect?.(ok),
  };

  if (config.host === "framework") {
    let nextChannel = 1;
    class Channel {
      readonly id = nextChannel++;
      constructor(onmessage: (data: unknown) => void) {
        channels.set(this.id, onmessage);
      }
      toJSON() {
        return { __channel: this.id };
      }
    }
    const invoke = (command: string, args?: unknown): Promise<unknown> => {
      // The framework hands the host JSON text, which its reader refuses when a text is not
      // well formed.
      const text = JSON.stringify(args === undefined ? {} : args);
      const parsed = received("invoke", command, text);
      if (!wellFormed(parsed)) return Promise.reject(new Error("The page message is not a JSON object."));
      if (command === "editor_connect") {
        const channel = parsed["channel"] as { __channel?: number } | undefined;
        connected = channel?.__channel ?? null;
        if (config.connect === "refuse") return Promise.reject(new Error("Command editor_connect not allowed by ACL"));
        if (config.connect === "hold") {
          return new Promise((done, fail) => {
            releaseConnect = (ok) => (ok ? done(null) : fail(new Error("Command editor_connect not allowed by ACL")));
          });
        }
        return Promise.resolve(null);
      }
      if (command === "editor_message" && !("message" in parsed)) {
        return Promise.reject(new Error("Parameter message is required."));
      }
      return Promise.resolve(null);
    };
    Object.defineProperty(window, "__tvIpc", { value: Object.freeze({ invoke, Channel }), configurable: false });
  } else if (config.host === "webview") {
    scope["chrome"] = {
      webview: {
        postMessage: (message: unknown) => void received("post", "postMessage", JSON.stringify(message)),
        addEventListener: (type: string, listener: (event: { data: unknown }) => void) => {
          if (type === "message") listeners.push(listener);
        },
      },
    };
  }
}

async function openPage(browser: Browser, origin: string, options: MockHostOptions): Promise<MockPage> {
  const page = await browser.newPage();
  const records: PageRecord[] = [];
  const consoleLines: { type: string; text: string }[] = [];
  const waiters = new Set<() => void>();
  page.on("console", (line: ConsoleMessage) => consoleLines.push({ type: line.type(), text: line.text() }));
  await page.exposeFunction("__tvHarnessRecord", (entry: PageRecord) => {
    records.push(entry);
    for (const wake of [...waiters]) wake();
  });
  if (options.clock) await page.clock.install();
  const config: InstallConfig = {
    host: options.host ?? "framework",
    sendAs: options.sendAs ?? "object",
    connect: options.connect ?? "resolve",
    shell: options.shell ?? {},
    framework: FRAMEWORK_WORD,
  };
  if (config.host !== "none") await page.addInitScript(installMockHost, config);
  await page.goto(`${origin}/index.html`);
  // From here on the page's time moves only when the test moves it.
  if (options.clock) await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1_000);

  const messages = () => records.flatMap((r) => (r.message ? [r.message] : []));
  const mock: MockPage = {
    page,
    records,
    messages,
    console: consoleLines,
    waitForMessage(type, nth = 1) {
      const find = () => messages().filter((m) => m["type"] === type)[nth - 1];
      return new Promise((done, fail) => {
        const check = () => {
          const found = find();
          if (!found) return;
          waiters.delete(check);
          clearTimeout(timer);
          done(found);
        };
        const timer = setTimeout(() => {
          waiters.delete(check);
          fail(new Error(`no page message ${type} (#${nth}) within ${WAIT_MS} ms; got ${JSON.stringify(messages())}`));
        }, WAIT_MS);
        waiters.add(check);
        check();
      });
    },
    async push(message, sendAs) {
      await page.evaluate(([m, as]) => (window as unknown as MockWindow).__tvMock.push(m, as), [message, sendAs] as const);
    },
    async settleConnect(ok) {
      await page.evaluate((value) => (window as unknown as MockWindow).__tvMock.settleConnect(value), ok);
    },
    shellCall(method, params, callOptions) {
      return page.evaluate(
        async ([m, p, o]) => {
          type Debug = { shellCall(m: string, p?: unknown, o?: unknown): Promise<unknown> };
          const debug = (window as unknown as { tessaravine?: Debug }).tessaravine;
          if (!debug) throw new Error("The page has no debug global (the host named no instance).");
          try {
            return { result: await debug.shellCall(m, p ?? undefined, o ?? undefined) };
          } catch (error) {
            const e = error as { name: string; code: string; method: string; message: string };
            return { error: { name: e.name, code: e.code, method: e.method, message: e.message } };
          }
        },
        [method, params ?? null, callOptions ?? null] as const,
      );
    },
    close: () => page.close(),
  };
  return mock;
}

// ---- Pages with documents: where most tests start ------------------------------------------

/** The `host` message of a Linux host, with `fields` changed or added. It names an instance, so
 * the page installs its debug global. */
export function hostMessage(fields: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    type: "host",
    platform: "linux",
    version: "1.0.1",
    fileUrlBase: "tessaravinefile://localhost/",
    instance: "browser-test",
    locale: null,
    updatedFrom: null,
    privacyNoticeSeen: "",
    writeAcks: true,
    ...fields,
  };
}

/** An `open` message of the Markdown file /home/user/{docId}.md, with `fields` changed or added;
 * a field given as undefined is left out (the page then works it out itself). */
export function openMessage(docId: string, text: string, fields: Record<string, unknown> = {}): Record<string, unknown> {
  const message: Record<string, unknown> = {
    type: "open",
    docId,
    text,
    path: `/home/user/${docId}.md`,
    dir: "/home/user",
    viewState: null,
    mode: "markdown",
    fileType: "md",
    tooLarge: false,
    version: 1,
    ...fields,
  };
  return Object.fromEntries(Object.entries(message).filter(([, value]) => value !== undefined));
}

/** A `tabState` message of Markdown tabs /home/user/{id}.md, none dirty, `active` the active one,
 * in the layout the page makes itself. */
export function tabState(active: string, ids: readonly string[]): Record<string, unknown> {
  return {
    type: "tabState",
    tabs: ids.map((tabId) => ({
      tabId,
      path: `/home/user/${tabId}.md`,
      title: `${tabId}.md`,
      dirty: false,
      active: tabId === active,
      deletedOnDisk: false,
      mode: "markdown",
      tooLarge: false,
    })),
    activeTabId: active,
    layout: null,
  };
}

export interface PageSetup {
  readonly options?: MockHostOptions;
  /** The page's size, set before it says ready. */
  readonly size?: { readonly width: number; readonly height: number };
  /** Fields of the host message changed or added (`hostMessage`). */
  readonly host?: Record<string, unknown>;
  /** What the host sends after its host message, in order. */
  readonly messages?: readonly unknown[];
}

/** The pages of one test file: the browser starts before its first test, and every page a test
 * opened closes after that test. */
export interface TestPages {
  open(options?: MockHostOptions): Promise<MockPage>;
  /** A page that said ready and heard the host message, then `messages`. */
  started(setup?: PageSetup): Promise<MockPage>;
  /** A started page that opened the document t1 (`openMessage` with `fields`) and shows it, its
   * editor in place. */
  withDocument(text: string, fields?: Record<string, unknown>): Promise<MockPage>;
}

/** Registers the file's start and clean-up; call it once at the top of a test file. */
export function testPages(): TestPages {
  let harness: Harness | undefined;
  const opened: MockPage[] = [];
  beforeAll(async () => {
    harness = await startHarness();
  });
  afterEach(async () => {
    for (const page of opened.splice(0)) await page.close();
  });
  afterAll(async () => {
    await harness?.close();
  });
  const pages: TestPages = {
    async open(options) {
      if (!harness) throw new Error("The browser has not started.");
      const page = await harness.open(options);
      opened.push(page);
      return page;
    },
    async started(setup = {}) {
      const page = await pages.open(setup.options);
      if (setup.size) await page.page.setViewportSize(setup.size);
      await page.waitForMessage("ready");
      await page.push(hostMessage(setup.host));
      for (const message of setup.messages ?? []) await page.push(message);
      return page;
    },
    async withDocument(text, fields = {}) {
      const page = await pages.started({ messages: [openMessage("t1", text, fields), { type: "show", docId: "t1" }] });
      await page.page.waitForSelector(".tv-view.is-active .cm-content");
      return page;
    },
  };
  return pages;
}
