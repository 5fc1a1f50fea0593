// Pages with open documents of each mode under the mock host, for the tests of the format bar,
// the find panel and the count bar: pointing at text, and reading the active editor.
import type { Page } from "playwright-core";
import { openMessage, type MockHostOptions, type MockPage, type TestPages } from "../harness";

export interface Doc {
  readonly text: string;
  readonly mode?: "markdown" | "plain" | "table";
  readonly fileType?: string;
}

function openDoc(docId: string, doc: Doc) {
  const fileType = doc.fileType ?? (doc.mode === "plain" ? "txt" : doc.mode === "table" ? "csv" : "md");
  return openMessage(docId, doc.text, { path: `/notes/${docId}.${fileType}`, dir: "/notes", mode: doc.mode ?? "markdown", fileType });
}

/** Opens the page with the documents and shows the first; `settings` go first as `settingsChanged`. */
export async function pageWith(
  pages: TestPages,
  docs: Readonly<Record<string, Doc>>,
  settings: Record<string, unknown> = {},
  options: MockHostOptions = {},
  host: Record<string, unknown> = {},
): Promise<MockPage> {
  const mock = await pages.started({ options, host });
  await mock.push({ type: "settingsChanged", ...settings });
  for (const [docId, doc] of Object.entries(docs)) await mock.push(openDoc(docId, doc));
  await mock.push({ type: "show", docId: Object.keys(docs)[0] });
  await mock.page.waitForSelector(".tv-view.is-active .cm-content");
  return mock;
}

type DebugView = {
  state: { doc: { toString(): string }; selection: { main: { from: number; to: number } } };
  coordsAtPos(pos: number, side?: number): { left: number; right: number; top: number; bottom: number } | null;
  dispatch(spec: unknown): void;
  focus(): void;
  hasFocus: boolean;
};

/** Runs `body` with the editor of `docId` in the page. */
export function withEditor<T, A>(page: Page, docId: string, body: (view: DebugView, arg: A) => T, arg: A): Promise<T> {
  return page.evaluate(
    `(${body.toString()})(window.tessaravine.docs.get(${JSON.stringify(docId)}).view, ${JSON.stringify(arg)})`,
  ) as Promise<T>;
}

export function textOf(page: Page, docId = "t1"): Promise<string> {
  return withEditor(page, docId, (view) => view.state.doc.toString(), null);
}

export function selectionOf(page: Page, docId = "t1"): Promise<{ from: number; to: number }> {
  return withEditor(page, docId, (view) => ({ from: view.state.selection.main.from, to: view.state.selection.main.to }), null);
}

/** The middle of the nth occurrence of `text` in the editor, in page coordinates. */
export function pointAt(page: Page, text: string, docId = "t1", nth = 0): Promise<{ x: number; y: number }> {
  return withEditor(
    page,
    docId,
    (view, [wanted, n]) => {
      const doc = view.state.doc.toString();
      let at = -1;
      for (let i = 0; i <= n; i++) at = doc.indexOf(wanted, at + 1);
      const start = view.coordsAtPos(at, 1)!;
      const end = view.coordsAtPos(at + wanted.length, -1)!;
      return { x: (start.left + end.right) / 2, y: (start.top + start.bottom) / 2 };
    },
    [text, nth] as const,
  );
}

/** Double-clicks the word `word` (a real pointer selection). */
export async function selectWord(page: Page, word: string, docId = "t1"): Promise<void> {
  const point = await pointAt(page, word, docId);
  await page.mouse.dblclick(point.x, point.y);
}

/** Where the focus is: a class list of the focused element and whether it is an editor's content. */
export function focusOf(page: Page): Promise<{ className: string; editor: boolean; label: string | null }> {
  return page.evaluate(() => {
    const active = document.activeElement as HTMLElement | null;
    return {
      className: active?.className ?? "",
      editor: active?.classList.contains("cm-content") ?? false,
      label: active?.getAttribute("aria-label") ?? null,
    };
  });
}
