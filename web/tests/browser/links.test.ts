// Links and local media in a document view under the mock host: clicks that follow links, and
// the view's media URLs before and after the host message.
import { describe, expect, it } from "vitest";
import { hostMessage, openMessage, testPages, type MockPage } from "../harness";

/** Enough lines that the heading at the end lies below the fold. */
const FILLER = Array.from({ length: 120 }, (_, i) => `Line ${i + 1} of the notes.`).join("\n");
const TEXT = `Links: [[Note#Part]] and [[#Part]] here.\n\n${FILLER}\n\n# Part\n\nThe end.\n`;

/** The note t1 in the folder /notes/x. */
const IN_NOTES = { path: "/notes/x/t1.md", dir: "/notes/x" };

const pages = testPages();

const pageWith = (text: string) => pages.withDocument(text, IN_NOTES);

/** The middle of the first occurrence of `text` in the view, in page coordinates. */
async function pointAt(page: MockPage, text: string): Promise<{ x: number; y: number }> {
  return page.page.evaluate((wanted) => {
    type View = { state: { doc: { toString(): string } }; coordsAtPos(pos: number): { left: number; top: number; bottom: number } | null };
    const debug = (window as unknown as { tessaravine: { docs: Map<string, { view: View }> } }).tessaravine;
    const view = debug.docs.get("t1")!.view;
    const pos = view.state.doc.toString().indexOf(wanted) + Math.floor(wanted.length / 2);
    const coords = view.coordsAtPos(pos)!;
    return { x: coords.left + 1, y: (coords.top + coords.bottom) / 2 };
  }, text);
}

const openLinks = (page: MockPage) => page.messages().filter((m) => m["type"] === "openLink");

describe("clicks on links", () => {
  it("follows a wiki link through the host on a left press with Ctrl held, and on nothing else", async () => {
    const page = await pageWith(TEXT);
    const note = await pointAt(page, "Note#Part");
    // Without Ctrl, and with the right button, a press only places the cursor.
    await page.page.mouse.click(note.x, note.y);
    await page.page.keyboard.down("Control");
    await page.page.mouse.click(note.x, note.y, { button: "right" });
    await page.page.keyboard.press("Escape");
    expect(openLinks(page)).toEqual([]);
    await page.page.mouse.click(note.x, note.y);
    await page.page.keyboard.up("Control");
    await page.waitForMessage("openLink");
    expect(openLinks(page)).toEqual([{ type: "openLink", docId: "t1", kind: "wiki", target: "Note#Part" }]);
  });

  it("scrolls to the heading a wiki link to this document names, sending nothing", async () => {
    const page = await pageWith(TEXT);
    const headingInView = () =>
      page.page.evaluate(() => {
        const scroller = document.querySelector<HTMLElement>(".tv-view.is-active .cm-scroller")!;
        const box = scroller.getBoundingClientRect();
        const lines = [...document.querySelectorAll<HTMLElement>(".tv-view.is-active .cm-line")];
        // The preview hides the marks of a heading the caret is not on.
        const heading = lines.find((line) => line.textContent === "# Part" || (line.classList.contains("cm-h1") && line.textContent === "Part"));
        if (!heading) return false;
        const at = heading.getBoundingClientRect();
        return at.top >= box.top - 1 && at.bottom <= box.bottom + 1;
      });
    expect(await headingInView()).toBe(false);
    const self = await pointAt(page, "[#Part]");
    await page.page.keyboard.down("Control");
    await page.page.mouse.click(self.x, self.y);
    await page.page.keyboard.up("Control");
    await expect.poll(headingInView).toBe(true);
    expect(openLinks(page)).toEqual([]);
  });

  it("follows an element that carries link data, with url as its kind when none is given", async () => {
    const page = await pageWith("Some text.\n");
    // A rendered link as the live preview will draw it, pressed before the editor notices the
    // element is not its own.
    await page.page.evaluate(() => {
      const line = document.querySelector(".tv-view.is-active .cm-line")!;
      for (const [kind, target] of [["file", "other.md"], [null, "https://example.org/"]] as const) {
        const element = document.createElement("span");
        if (kind) element.dataset["linkKind"] = kind;
        element.dataset["linkTarget"] = target;
        const inner = document.createElement("b");
        element.append(inner);
        line.append(element);
        inner.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true, button: 0 }));
        inner.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true, button: 2 }));
      }
    });
    await page.waitForMessage("openLink", 2);
    expect(openLinks(page)).toEqual([
      { type: "openLink", docId: "t1", kind: "file", target: "other.md" },
      { type: "openLink", docId: "t1", kind: "url", target: "https://example.org/" },
    ]);
  });
});

describe("local media", () => {
  it("gives a view made before the host message the host's URLs once it arrives", async () => {
    const mock = await pages.open();
    await mock.waitForMessage("ready");
    // A reload: the host re-sends the open documents before its host message.
    await mock.push(openMessage("t1", "![](<pics/a b.png>)\n", IN_NOTES));
    await mock.push({ type: "show", docId: "t1" });
    await mock.page.waitForSelector(".tv-view .cm-content");
    const resolve = () =>
      mock.page.evaluate(() => {
        type Media = { resolve(source: string): string | null };
        const debug = (window as unknown as { tessaravine: { docs: Map<string, { media: Media }> } }).tessaravine;
        return debug.docs.get("t1")!.media.resolve("<pics/a b.png>");
      });
    // The page's debug global, which the test reads, comes with the host message too.
    await mock.push(hostMessage());
    expect(await resolve()).toBe("tessaravinefile://localhost/%2Fnotes%2Fx%2Fpics%2Fa%20b.png");
  });
});
