// What the format bar, the word count, the line numbers and the find panel cost the keys, in the
// built page in Chromium under the mock host of the page's browser tests:
// - a 5 MB Markdown document: an arrow key (Shift+Down, so the bar shows and reads the formats
//   of a growing selection) with the three on, against the same key with them off (goal ≤ 1.2×);
// - a 1 MB Markdown document with the three on and the find panel open on a common word: the
//   main-thread work of one typed character (goal ≤ 16 ms at the 95th percentile), beside the
//   same typing with them off and no panel (the tools' share).
// A key's work is timed in the page: the key's event, then the editor's own measure and draw.
// Both halves run untimed keys first and then series of both settings in turns.
import { hostMessage, startHarness, type MockPage } from "../web/tests/harness";
import { benchDocument } from "./markdown_document";

const KEYS = 60;
/** Rounds of Shift+Down, each a series with the three off and one with them on. */
const ROUNDS = 4;
/** Typed characters: untimed ones first, then rounds of a series without the tools and one with them. */
const TYPED_WARM_UP = 20;
const TYPED_ROUNDS = 3;
const TYPED_KEYS = 40;
const RATIO_GOAL = 1.2;
const TYPING_GOAL_MS = 16;

function open(docId: string, text: string) {
  return { type: "open", docId, text, path: `/bench/${docId}.md`, dir: "/bench", viewState: null, mode: "markdown", fileType: "md", tooLarge: false, version: 1 };
}

/** Runs in the page: the time of each of `count` keys (or typed characters) on the view of `docId`. */
function timeKeys(page: MockPage, docId: string, kind: "shiftDown" | "type", count: number): Promise<number[]> {
  return page.page.evaluate(
    async ([id, what, n]) => {
      type View = {
        contentDOM: HTMLElement;
        state: { selection: { main: { head: number } }; doc: { length: number; lineAt(pos: number): { from: number } } };
        dispatch(spec: unknown): void;
        focus(): void;
        measure(): void;
      };
      const view = (window as unknown as { tessaravine: { docs: Map<string, { view: View }> } }).tessaravine.docs.get(id)!.view;
      view.focus();
      // In the middle, in ordinary text (the document's head holds a paragraph made to be slow to parse).
      view.dispatch({ selection: { anchor: view.state.doc.lineAt(Math.floor(view.state.doc.length / 2)).from }, scrollIntoView: true });
      view.measure();
      const times: number[] = [];
      for (let i = 0; i < n; i++) {
        const start = performance.now();
        if (what === "shiftDown") {
          view.contentDOM.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowDown", shiftKey: true, bubbles: true, cancelable: true }));
        } else {
          const head = view.state.selection.main.head;
          view.dispatch({ changes: { from: head, insert: "e" }, selection: { anchor: head + 1 }, userEvent: "input.type", scrollIntoView: true });
        }
        view.measure();
        times.push(performance.now() - start);
        // Let the page's timers and idle work (the count) run between keys, as between real ones.
        await new Promise((done) => setTimeout(done, 20));
      }
      return times;
    },
    [docId, kind, count] as const,
  );
}

const sorted = (values: number[]) => [...values].sort((a, b) => a - b);
const median = (values: number[]) => sorted(values)[Math.floor(values.length / 2)]!;
const percentile = (values: number[], p: number) => sorted(values)[Math.min(values.length - 1, Math.floor(values.length * p))]!;

async function settle(page: MockPage): Promise<void> {
  await page.page.evaluate(() => new Promise((done) => setTimeout(done, 1500)));
}

export async function main(): Promise<boolean> {
  const harness = await startHarness();
  try {
    const page = await harness.open();
    await page.waitForMessage("ready");
    await page.push(hostMessage({ instance: "bench" }));
    const off = { type: "settingsChanged", lineNumbers: false, wordCount: false, formatToolbar: false };
    const on = { type: "settingsChanged", lineNumbers: true, wordCount: true, formatToolbar: true };
    await page.push(off);
    await page.push(open("big", benchDocument()));
    await page.push({ type: "show", docId: "big" });
    await page.page.waitForSelector(".tv-view.is-active .cm-content");
    await settle(page);

    // The editor's own keys grow dearer over the first series after the document opened (its
    // parse and its measured heights are still catching up with the text around the keys): one
    // series of each, untimed, before the timed ones, else the first timed series (always the
    // same side) runs cheaper than any later one, whatever is switched on.
    for (const settings of [off, on]) {
      await page.push(settings);
      await settle(page);
      await timeKeys(page, "big", "shiftDown", KEYS);
    }
    // Interleaved rounds, so that a slow moment of the machine falls on both alike, each round
    // in the other order than the one before, so that a drift over the run falls on both alike too.
    const offTimes: number[] = [];
    const onTimes: number[] = [];
    for (let round = 0; round < ROUNDS; round++) {
      for (const settings of round % 2 === 0 ? [off, on] : [on, off]) {
        await page.push(settings);
        await settle(page);
        (settings === on ? onTimes : offTimes).push(...(await timeKeys(page, "big", "shiftDown", KEYS)));
      }
    }
    const ratio = median(onTimes) / median(offTimes);
    const arrowsOk = ratio <= RATIO_GOAL;
    console.log("Editor tools in the page:");
    console.log(`  5 MB, Shift+Down, all off: median ${median(offTimes).toFixed(2)} ms, 95% ${percentile(offTimes, 0.95).toFixed(2)} ms`);
    console.log(`  5 MB, Shift+Down, all on:  median ${median(onTimes).toFixed(2)} ms, 95% ${percentile(onTimes, 0.95).toFixed(2)} ms`);
    console.log(`  on / off = ${ratio.toFixed(2)} (goal ≤ ${RATIO_GOAL}): ${arrowsOk ? "met" : "MISSED"}`);

    await page.push(open("typed", benchDocument(1024 * 1024)));
    await page.push({ type: "show", docId: "typed" });
    await page.page.waitForSelector(".tv-view.is-active .cm-content");
    // The same typing without the three and without the panel, in turns with it as above: the
    // editor's own share, beside which the tools' share shows.
    const findOpen = () => page.page.evaluate(() => document.querySelector(".tv-view.is-active .tv-find") !== null);
    const bare: number[] = [];
    const typing: number[] = [];
    let searched = false;
    await page.push(off);
    await settle(page);
    await timeKeys(page, "typed", "type", TYPED_WARM_UP);
    for (let round = 0; round < TYPED_ROUNDS; round++) {
      for (const tools of round % 2 === 0 ? [false, true] : [true, false]) {
        await page.push(tools ? on : off);
        // The find shortcut opens the panel and closes it again; the search text stays.
        if ((await findOpen()) !== tools) await page.page.keyboard.press("Control+f");
        if (tools && !searched) {
          await page.page.keyboard.type("the");
          searched = true;
        }
        await settle(page);
        (tools ? typing : bare).push(...(await timeKeys(page, "typed", "type", TYPED_KEYS)));
      }
    }
    console.log(`  1 MB, typing with all off, no find panel: median ${median(bare).toFixed(2)} ms, 95% ${percentile(bare, 0.95).toFixed(2)} ms`);
    const p95 = percentile(typing, 0.95);
    const typingOk = p95 <= TYPING_GOAL_MS;
    const count = await page.page.evaluate(() => document.querySelector(".tv-view.is-active .tv-find-count")?.textContent);
    console.log(`  1 MB, typing with all on and the find panel open ("the": ${count}): median ${median(typing).toFixed(2)} ms, 95% ${p95.toFixed(2)} ms (goal ≤ ${TYPING_GOAL_MS}): ${typingOk ? "met" : "MISSED"}`);
    console.log(`  the tools' and the panel's share of a typed key: median ${(median(typing) - median(bare)).toFixed(2)} ms, 95% ${(p95 - percentile(bare, 0.95)).toFixed(2)} ms`);
    await page.close();
    return arrowsOk && typingOk;
  } finally {
    await harness.close();
  }
}
