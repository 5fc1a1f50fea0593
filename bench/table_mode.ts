// Table mode against plain mode on large CSV files, in the built page under the browser tests'
// mock host (Debian's Chromium): a 50,000-row file of three short columns within the 350,000-
// character limit and an eight-column file at the limit. For each: open to idle, scrolling from
// top to bottom (the 95th percentile of frame times) and one keystroke in a last-row cell (from
// the key to the next frame). Targets: open at most 10× plain, scrolling at most 1.5×, a
// keystroke at most 16 ms. Run by table_mode_bench.mjs (`make bench`); needs the program built
// with its tests (the page server). The files are the real program's half's too.
import { hostMessage, startHarness, type Harness } from "../web/tests/harness";

const TABLE_LIMIT = 350_000;
const RUNS = Number(process.env["BENCH_RUNS"] ?? 3);
const SCROLL_STEPS = 80;
const TARGETS = { open: 10, scroll: 1.5, keyMs: 16 };

export function shortFile(): string {
  let text = "n,w,k\n";
  for (let i = 1; i < 50_000; i++) text += `${i % 10},${String.fromCharCode(97 + (i % 26))},${i % 7}\n`;
  if (text.length > TABLE_LIMIT) throw new Error(`${text.length} characters, over the limit`);
  return text;
}

export function wideFile(): string {
  const header = "a,b,c,d,e,f,g,h\n";
  let text = header;
  for (let i = 1; ; i++) {
    const row = Array.from({ length: 8 }, (_, col) => `v${(i * 8 + col) % 997}`).join(",") + "\n";
    if (text.length + row.length > TABLE_LIMIT) break;
    text += row;
  }
  return text;
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function measure(harness: Harness, text: string, mode: "table" | "plain") {
  const page = await harness.open();
  await page.waitForMessage("ready");
  await page.push(hostMessage({ instance: "bench" }));
  const start = await page.page.evaluate(() => performance.now());
  await page.push({ type: "open", docId: "b1", text, path: "/bench/data.csv", dir: "/bench", viewState: null, version: 1, mode });
  await page.push({ type: "show", docId: "b1" });
  const ready = await page.page.evaluate(
    (selector) =>
      new Promise<number>((done) => {
        const check = () =>
          document.querySelector(selector)
            ? requestAnimationFrame(() => requestIdleCallback(() => done(performance.now()), { timeout: 60_000 }))
            : requestAnimationFrame(check);
        check();
      }),
    mode === "table" ? ".tv-view.is-active .cm-table" : ".tv-view.is-active .cm-line",
  );
  const scroll = await page.page.evaluate(
    (steps) =>
      new Promise<number>((done) => {
        const scroller = document.querySelector(".tv-view.is-active .cm-scroller")!;
        const frames: number[] = [];
        let step = 0;
        let last = performance.now();
        const next = (now: number) => {
          frames.push(now - last);
          last = now;
          if (step > steps) {
            frames.sort((a, b) => a - b);
            done(frames[Math.floor(frames.length * 0.95)]);
            return;
          }
          scroller.scrollTop = ((scroller.scrollHeight - scroller.clientHeight) * step++) / steps;
          requestAnimationFrame(next);
        };
        requestAnimationFrame((now) => {
          last = now;
          requestAnimationFrame(next);
        });
      }),
    SCROLL_STEPS,
  );
  const lastRow = text.split("\n").length - 2;
  const target = mode === "table" ? `.tv-view.is-active .cm-table td[data-row="${lastRow}"]:last-child` : ".tv-view.is-active .cm-line";
  await page.page.evaluate(() => {
    const scroller = document.querySelector(".tv-view.is-active .cm-scroller")!;
    scroller.scrollTop = scroller.scrollHeight;
  });
  // Rows near the end take their real heights as they come into layout, which moves the end.
  await page.page.waitForFunction((selector) => (document.querySelector(selector) as HTMLElement | null)?.offsetParent != null, target);
  await page.page.locator(target).last().scrollIntoViewIfNeeded();
  await page.page.waitForTimeout(300);
  const box = (await page.page.locator(target).last().boundingBox())!;
  // The middle: the right edge holds the column's resize bar.
  await page.page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  if (mode === "table") await page.page.waitForSelector(`.tv-view.is-active .cm-table td[data-row="${lastRow}"].is-editing`);
  await page.page.keyboard.press("End");
  await page.page.waitForTimeout(100);
  await page.page.evaluate(() => {
    const probe = window as unknown as { __keyMs: Promise<number> };
    probe.__keyMs = new Promise((done) =>
      addEventListener("keydown", (event) => {
        const from = event.timeStamp;
        requestAnimationFrame(() => done(performance.now() - from));
      }, { capture: true, once: true }),
    );
  });
  await page.page.keyboard.press("x");
  const keyMs = await page.page.evaluate(() => (window as unknown as { __keyMs: Promise<number> }).__keyMs);
  // A key that missed its cell would time nothing.
  const typed = await page.page.evaluate(() => (window as unknown as { tessaravine: { docs: Map<string, { text: string }> } }).tessaravine.docs.get("b1")!.text);
  if (typed.length !== text.length + 1) throw new Error(`the key did not reach the ${mode} document`);
  await page.close();
  return { open: ready - start, scroll, keyMs };
}

/** Table mode beside plain mode in Chromium: prints the figures and ratios; whether all goals were met. */
export async function main(): Promise<boolean> {
  const harness = await startHarness();
  let met = true;
  try {
    for (const [name, text] of [["50,000 rows × 3 columns", shortFile()], ["8 columns at the limit", wideFile()]] as const) {
      const runs: Record<"table" | "plain", { open: number; scroll: number; keyMs: number }[]> = { table: [], plain: [] };
      for (let run = 0; run < RUNS; run++) {
        for (const mode of ["table", "plain"] as const) runs[mode].push(await measure(harness, text, mode));
      }
      const of = (mode: "table" | "plain", key: "open" | "scroll" | "keyMs") => median(runs[mode].map((result) => result[key]));
      const open = of("table", "open") / of("plain", "open");
      const scroll = of("table", "scroll") / of("plain", "scroll");
      const key = of("table", "keyMs");
      met &&= open <= TARGETS.open && scroll <= TARGETS.scroll && key <= TARGETS.keyMs;
      console.log(`table mode in Chromium, ${name} (${text.length} characters), median of ${RUNS}:`);
      console.log(`  open to idle   ${of("table", "open").toFixed(0)} ms vs plain ${of("plain", "open").toFixed(0)} ms: ${open.toFixed(2)}× (target ≤ ${TARGETS.open}×)`);
      console.log(`  scroll p95     ${of("table", "scroll").toFixed(1)} ms vs plain ${of("plain", "scroll").toFixed(1)} ms: ${scroll.toFixed(2)}× (target ≤ ${TARGETS.scroll}×)`);
      console.log(`  keystroke      ${key.toFixed(1)} ms vs plain ${of("plain", "keyMs").toFixed(1)} ms (target ≤ ${TARGETS.keyMs} ms)`);
    }
  } finally {
    await harness.close();
  }
  return met;
}
