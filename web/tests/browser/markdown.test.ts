// The Markdown dialect in a browser: raw HTML and converted HTML stay inert, the allowed model's
// drawing, and the editor's Markdown commands in a bare editor.
import { chromium, type Browser, type Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { buildTestPage, openTestPage } from "./markdown/page_bundle";

/** Debian's browser; another one can be named for a local run. */
const CHROMIUM = process.env["CHROMIUM"] ?? "/usr/bin/chromium";
/** Attributes converted HTML may hold. */
const ALLOWED_ATTRIBUTES = new Set(["href", "src", "alt", "width", "height", "align"]);

let browser: Browser;
let files: Map<string, string>;
let page: Page;

beforeAll(async () => {
  files = await buildTestPage();
  browser = await chromium.launch({ executablePath: CHROMIUM, args: process.getuid?.() === 0 ? ["--no-sandbox"] : [] });
}, 120_000);
afterAll(async () => {
  await browser?.close();
});
beforeEach(async () => {
  page = await browser.newPage();
  await openTestPage(page, files);
  return () => page.close();
});

/** Each fixture calls `hit` with its name when any of its code runs. */
const XSS_FIXTURES: readonly { name: string; html: string }[] = [
  { name: "img onerror", html: `<img src="missing.png" onerror="hit('img onerror')">` },
  { name: "svg script", html: `<svg><script>hit('svg script')</script><circle onload="hit('svg onload')"/></svg>` },
  { name: "iframe", html: `<iframe src="javascript:parent.hit('iframe')"></iframe><iframe srcdoc="<script>parent.hit('srcdoc')</script>"></iframe>` },
  { name: "style attributes", html: `<p style="background:url(javascript:hit('style'))" onmouseover="hit('p hover')">x</p>` },
  { name: "the quote URL", html: `<a href='http://x/"onmouseover="hit(&apos;quote&apos;)'>q</a>` },
  { name: "tab in the scheme", html: `<a href="java&#x09;script:hit('tab')">t</a>` },
  { name: "script", html: `<b>x</b><script>hit('script')</script>` },
  { name: "picture source", html: `<picture><source media="(prefers-color-scheme: dark)" srcset="javascript:hit('srcset')"><img src="a.png" onerror="hit('picture img')"></picture>` },
];
const MARKDOWN_FIXTURES: readonly { name: string; markdown: string }[] = [
  { name: "script link", markdown: "[x](javascript:hit('md link')) [y](java&#x09;script:hit('md tab'))" },
  { name: "quote link", markdown: `[q](<http://x/"onmouseover="hit('md quote')>)` },
  { name: "raw HTML in Markdown", markdown: XSS_FIXTURES.map((f) => `${f.html}\n\n**${f.name}** ${f.html}`).join("\n\n") },
];

/** Hovers, clicks and loads everything on the page, then gives the names of the code that ran. */
async function provoke(): Promise<string[]> {
  return page.evaluate(async () => {
    const images = Array.from(document.images, (img) =>
      img.complete
        ? Promise.resolve()
        : new Promise((done) => {
            img.addEventListener("error", done);
            img.addEventListener("load", done);
          }),
    );
    await Promise.all(images);
    // Following a web link would leave the test page; any other link is followed.
    document.addEventListener(
      "click",
      (event) => {
        const link = (event.target as Element).closest("a");
        if (link && /^(https?|mailto):/i.test(link.href)) event.preventDefault();
      },
      true,
    );
    for (const element of Array.from(document.body.querySelectorAll("*"))) {
      for (const type of ["mouseover", "mouseenter", "click", "focus"]) element.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true }));
    }
    await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
    return (window as unknown as { hits: string[] }).hits;
  });
}

async function installHit(): Promise<void> {
  await page.evaluate(() => {
    const hits: string[] = [];
    Object.assign(window, { hits, hit: (name: string) => hits.push(name) });
  });
}

describe("raw HTML runs nothing", () => {
  it("through the allowed model drawn into the page", async () => {
    await installHit();
    const rendered = await page.evaluate(
      (fixtures) => fixtures.map((f) => window.tvMarkdown.renderHtml(f.html)),
      XSS_FIXTURES as { name: string; html: string }[],
    );
    // The fragments with a script, an iframe or svg are refused whole.
    expect(rendered).toEqual([true, false, false, true, true, true, false, true]);
    expect(await provoke()).toEqual([]);
    const attributes = await page.evaluate(() =>
      [...new Set(Array.from(document.querySelectorAll(".cm-html-block *"), (e) => e.getAttributeNames()).flat())].sort(),
    );
    expect(attributes).toEqual(["alt", "class", "data-link-kind", "data-link-target", "src"]);
  });

  it("through Copy as rich text's HTML, pasted into a page", async () => {
    await installHit();
    const attributes = await page.evaluate((fixtures) => {
      const names = new Set<string>();
      for (const markdown of fixtures) {
        const { html } = window.tvMarkdown.richText(markdown);
        const holder = document.createElement("div");
        holder.innerHTML = html;
        document.body.append(holder);
        for (const element of Array.from(holder.querySelectorAll("*"))) for (const name of element.getAttributeNames()) names.add(name);
      }
      return [...names];
    }, MARKDOWN_FIXTURES.map((f) => f.markdown));
    expect(attributes.filter((name) => !ALLOWED_ATTRIBUTES.has(name))).toEqual([]);
    expect(await provoke()).toEqual([]);
    const links = await page.evaluate(() => Array.from(document.querySelectorAll("a"), (a) => a.getAttribute("href")));
    expect(links).toEqual(["http://x/%22onmouseover=%22hit('md%20quote')", 'http://x/"onmouseover="hit(\'quote\')', 'http://x/"onmouseover="hit(\'quote\')']);
  });

  it("gives Copy as rich text the converted HTML and the Markdown as text", async () => {
    const markdown = "**a** and [x](javascript:alert(1))";
    expect(await page.evaluate((text) => window.tvMarkdown.richText(text), markdown)).toEqual({
      html: "<p><strong>a</strong> and x</p>\n",
      text: markdown,
    });
  });
});

describe("drawing the allowed model", () => {
  it.each([
    ["an image", '<img src="a.png" alt="A" width="20">', '<div class="cm-html-block"><span class="cm-html-image"><img src="media/a.png" alt="A" width="20"></span></div>'],
    [
      "a picture for both appearances",
      '<picture><source media="(prefers-color-scheme: dark)" srcset="d.png"><img src="l.png"></picture>',
      '<div class="cm-html-block"><span class="cm-html-image"><img src="media/l.png" alt="" class="is-light"><img src="media/d.png" alt="" class="is-dark"></span></div>',
    ],
    ["an image without source", '<img src="javascript:x" alt="Alt">', '<div class="cm-html-block"><span class="cm-html-image cm-image-missing">Alt</span></div>'],
    ["an image without source or alt", "<img>", '<div class="cm-html-block"><span class="cm-html-image cm-image-missing">Image</span></div>'],
    [
      "a linked image",
      '<a href="https://x/"><img src="a.png"></a>',
      '<div class="cm-html-block"><span class="cm-rendered-link" data-link-kind="url" data-link-target="https://x/"><span class="cm-html-image is-link" data-link-kind="url" data-link-target="https://x/"><img src="media/a.png" alt=""></span></span></div>',
    ],
    ["a link that leads nowhere", '<a href="javascript:x">t</a>', '<div class="cm-html-block"><span>t</span></div>'],
    ["a centered paragraph", '<p align="center"><b>x</b></p>', '<div class="cm-html-block"><p class="is-center"><b>x</b></p></div>'],
  ])("%s", async (_name, html, expected) => {
    expect(await page.evaluate((text) => window.tvMarkdown.renderedHtml(text), html)).toBe(expected);
  });
});

describe("the editor's Markdown", () => {
  const editor = (doc: string, anchor: number, head?: number) =>
    page.evaluate(([d, a, h]) => window.tvMarkdown.editor(d, a, h), [doc, anchor, head ?? anchor] as const);
  const doc = () => page.evaluate(() => window.tvMarkdown.doc());

  it.each([
    ["a list", "- a", "- a\n- "],
    ["a numbered list", "1. a", "1. a\n2. "],
    ["a task", "- [ ] a", "- [ ] a\n- [ ] "],
    ["a block quote", "> a", "> a\n> "],
  ])("Enter continues %s", async (_name, text, expected) => {
    await editor(text, text.length);
    await page.keyboard.press("Enter");
    expect(await doc()).toBe(expected);
  });

  it.each([
    ["a block quote mark", "> a", 2, "a"],
    ["a list mark, into the item's indentation", "- a\n- b", 6, "- a\n  b"],
  ])("Backspace drops %s", async (_name, text, at, expected) => {
    await editor(text, at);
    await page.keyboard.press("Backspace");
    expect(await doc()).toBe(expected);
  });

  it("links the selection when a URL is pasted over it", async () => {
    await editor("see docs here", 4, 8);
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.setData("text/plain", "https://example.com/docs");
      window.tvMarkdown.view().contentDOM.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    });
    expect(await doc()).toBe("see [docs](https://example.com/docs) here");
  });

  it("highlights a js fence with its language, and strikes two tildes but not one", async () => {
    await editor("```js\nconst x = 1;\n```\n\n~x~ and ~~y~~\n", 0);
    await page.waitForFunction(() => document.querySelector(".cm-content .tok-keyword")?.textContent === "const");
    const struck = await page.evaluate(() => Array.from(document.querySelectorAll(".tok-strikethrough"), (e) => e.textContent).join(""));
    expect(struck).toBe("~~y~~");
  });
});

describe("the editor's background parse", () => {
  /** Far longer than the reach of the editor's own parse ahead of the viewport. */
  const longText = () => {
    const section = (n: number) =>
      `# Part ${n}\n\nA paragraph with *emphasis*, <b>a tag</b> and $x_${n}$.\n\n\`\`\`js\nconst a${n} = ${n};\n\`\`\`\n\n| a | b |\n|---|---|\n| ${n} | y |\n\n`;
    return Array.from({ length: 6000 }, (_, n) => section(n)).join("");
  };

  it.each([
    ["with idle callbacks", false],
    ["without idle callbacks, as in WebKitGTK", true],
  ])("gives a long document its whole tree without any edit (%s)", async (_name, withoutIdle) => {
    const text = longText();
    expect(text.length).toBeGreaterThan(400_000);
    await page.evaluate(([doc, drop]) => {
      if (drop) Object.assign(window, { requestIdleCallback: undefined, cancelIdleCallback: undefined });
      window.tvMarkdown.longEditor(doc);
    }, [text, withoutIdle] as const);
    await page.waitForFunction((length) => window.tvMarkdown.treeLength() === length, text.length, { timeout: 25_000 });
  });
});

