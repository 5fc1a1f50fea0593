// The built page in Debian's Chromium, against a stand-in host injected before the page's code.
import { createServer, type Server } from "node:http";
import { readFile } from "node:fs/promises";
import { existsSync } from "node:fs";
import { extname, join, normalize, resolve, sep } from "node:path";
import type { AddressInfo } from "node:net";
import { chromium, type Browser, type Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

/** The page's build output, as the program embeds it. */
const DIST = resolve(import.meta.dirname, "../../dist");
/** Debian's browser; another one can be named for a local run. */
const CHROMIUM = process.env["CHROMIUM"] ?? "/usr/bin/chromium";

const MEDIA_TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
};

/** Serves the build output on a loopback port, the way the program serves it from memory. */
function serveDist(): Promise<Server> {
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? "/", "http://localhost").pathname);
    const file = normalize(join(DIST, path === "/" ? "index.html" : path));
    if (!file.startsWith(DIST + sep)) {
      response.writeHead(404).end();
      return;
    }
    readFile(file).then(
      (bytes) => {
        response.writeHead(200, { "Content-Type": MEDIA_TYPES[extname(file)] ?? "application/octet-stream" });
        response.end(bytes);
      },
      () => response.writeHead(404).end(),
    );
  });
  return new Promise((done) => server.listen(0, "127.0.0.1", () => done(server)));
}

/**
 * Installs a stand-in host that records the page's calls in `window.__calls`, keeps the page's
 * channels in `window.__channels` and refuses the command named in `refuse`.
 */
async function installFakeHost(page: Page, refuse: string | null): Promise<void> {
  await page.addInitScript((refused) => {
    const w = window as unknown as Record<string, unknown>;
    const calls: unknown[] = [];
    const channels: ((m: unknown) => void)[] = [];
    w["__calls"] = calls;
    w["__channels"] = channels;
    class Channel {
      constructor(onMessage: (m: unknown) => void) {
        channels.push(onMessage);
      }
      toJSON() {
        return { __channel: channels.length - 1 };
      }
    }
    w["__tvIpc"] = {
      Channel,
      invoke(command: string, args: unknown) {
        calls.push({ command, args: JSON.parse(JSON.stringify(args)) });
        return command === refused ? Promise.reject(`Command ${command} not allowed by ACL`) : Promise.resolve(null);
      },
    };
  }, refuse);
}

let server: Server;
let browser: Browser;
let origin: string;

beforeAll(async () => {
  if (!existsSync(join(DIST, "index.html"))) {
    throw new Error(`${DIST}/index.html is missing: build the page first (npm run build).`);
  }
  server = await serveDist();
  origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  const args = process.getuid?.() === 0 ? ["--no-sandbox"] : [];
  browser = await chromium.launch({ executablePath: CHROMIUM, args });
});

afterAll(async () => {
  await browser?.close();
  await new Promise((done) => server?.close(done));
});

async function openPage(refuse: string | null, withHost = true): Promise<Page> {
  const page = await browser.newPage();
  if (withHost) await installFakeHost(page, refuse);
  await page.goto(`${origin}/index.html`);
  return page;
}

describe("the built page", () => {
  it("connects to the host and shows what the host sends", async () => {
    const page = await openPage(null);
    await page.waitForSelector('#tv-status[data-state="connected"]');
    expect(await page.title()).toBe("Tessaravine Editor");
    expect(await page.evaluate(() => (window as unknown as { __calls: unknown[] }).__calls)).toEqual([
      { command: "editor_connect", args: { channel: { __channel: 0 } } },
      { command: "editor_message", args: { message: { type: "ready" } } },
    ]);
    await page.evaluate(() => {
      const send = (window as unknown as { __channels: ((m: unknown) => void)[] }).__channels[0];
      send?.({ type: "host", version: "1.0.1" });
    });
    await expect
      .poll(() => page.locator("#tv-messages li").allTextContents())
      .toEqual(['{"type":"host","version":"1.0.1"}']);
    await page.close();
  });

  it("shows the host's refusal", async () => {
    const page = await openPage("editor_connect");
    await page.waitForSelector('#tv-status[data-state="failed"]');
    expect(await page.textContent("#tv-status")).toBe(
      "Cannot connect to the host: Command editor_connect not allowed by ACL",
    );
    await page.close();
  });

  it("says so when it runs outside the program", async () => {
    const page = await openPage(null, false);
    await page.waitForSelector('#tv-status[data-state="noHost"]');
    await page.close();
  });
});
