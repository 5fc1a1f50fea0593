import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { PageMessage } from "../bridge/host_bridge";
import { AUTOSAVE_DELAY_MS, DocumentAutosave } from "./autosave";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

/** A document view as far as saving goes: its text, what it sent, and the host's `writeAcks`. */
function view(options: { text?: string; path?: string | null; acks?: boolean; version?: number } = {}) {
  const editor = { text: options.text ?? "" };
  const sent: PageMessage[] = [];
  const host = { writeAcks: options.acks ?? true };
  const autosave = new DocumentAutosave({
    docId: "t1",
    text: editor.text,
    ...(options.version === undefined ? {} : { version: options.version }),
    path: options.path === undefined ? "/notes/a.md" : options.path,
    currentText: () => editor.text,
    replaceText: (text) => {
      editor.text = text;
      autosave.documentChanged(false);
    },
    send: (message) => sent.push(message),
    timers: { setTimeout: (callback, ms) => setTimeout(callback, ms), clearTimeout: (handle) => clearTimeout(handle as number) },
    writeAcks: () => host.writeAcks,
    clock: () => 0,
  });
  const type = (text: string) => {
    editor.text = text;
    autosave.documentChanged(true);
  };
  /** The messages sent since the last look. */
  const take = () => sent.splice(0);
  return { autosave, editor, host, type, take };
}

describe("DocumentAutosave", () => {
  it("reports dirty at once and saves 300 ms after typing stops", () => {
    const { autosave, type, take } = view();
    type("a");
    expect(take()).toEqual([{ type: "dirty", docId: "t1", dirty: true }]);
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS - 1);
    type("ab");
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS - 1);
    expect(take()).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(take()).toEqual([{ type: "changed", docId: "t1", text: "ab", seq: 1, version: 0 }]);
    autosave.written(1);
    expect(take()).toEqual([{ type: "dirty", docId: "t1", dirty: false }]);
    expect(autosave.dirty).toBe(false);
  });

  it("sends a text typed while the one before waits, and its acknowledgement clears both", () => {
    const { autosave, type, take } = view({ version: 4 });
    type("a");
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS);
    type("ab");
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS);
    expect(take().filter((m) => m.type === "changed")).toEqual([
      { type: "changed", docId: "t1", text: "a", seq: 1, version: 4 },
      { type: "changed", docId: "t1", text: "ab", seq: 2, version: 4 },
    ]);
    autosave.written(2);
    expect(take()).toEqual([{ type: "dirty", docId: "t1", dirty: false }]);
    // The older acknowledgement comes late: nothing is pending under its number any more.
    autosave.written(1);
    expect(autosave.sync.baseText).toBe("ab");
    expect(take()).toEqual([]);
  });

  it("sends nothing and clears the dirty flag when typing is undone before the timer fires", () => {
    const { type, take } = view({ text: "disk" });
    type("disk!");
    type("disk");
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS);
    expect(take()).toEqual([
      { type: "dirty", docId: "t1", dirty: true },
      { type: "dirty", docId: "t1", dirty: false },
    ]);
  });

  it("sends an undo back to the disk text while the text before it waits, so the file does not keep the undone text", () => {
    const { autosave, type, take } = view({ text: "" });
    type("b");
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS);
    type("");
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS);
    expect(take()).toEqual([
      { type: "dirty", docId: "t1", dirty: true },
      { type: "changed", docId: "t1", text: "b", seq: 1, version: 0 },
      { type: "dirty", docId: "t1", dirty: false },
      { type: "changed", docId: "t1", text: "", seq: 2, version: 0 },
    ]);
    // The file holds "b" for a moment: the view says so until the undo is written.
    autosave.written(1);
    expect(take()).toEqual([{ type: "dirty", docId: "t1", dirty: true }]);
    autosave.written(2);
    expect(take()).toEqual([{ type: "dirty", docId: "t1", dirty: false }]);
  });

  it("retries a failed write with the same text under a new number, after 2 s, then 4 s, up to 60 s", () => {
    const { autosave, type, take } = view();
    type("text");
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS);
    take();
    const delays: number[] = [];
    for (let seq = 1; seq <= 7; seq++) {
      autosave.writeFailed(seq);
      expect(autosave.dirty).toBe(true);
      const start = Date.now();
      vi.advanceTimersToNextTimer();
      delays.push(Date.now() - start);
      expect(take()).toEqual([{ type: "changed", docId: "t1", text: "text", seq: seq + 1, version: 0 }]);
    }
    expect(delays).toEqual([2_000, 4_000, 8_000, 16_000, 32_000, 60_000, 60_000]);
    // An acknowledgement starts the delays again at 2 s.
    autosave.written(8);
    type("text 2");
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS);
    take();
    autosave.writeFailed(9);
    vi.advanceTimersByTime(1_999);
    expect(take()).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(take()).toEqual([{ type: "changed", docId: "t1", text: "text 2", seq: 10, version: 0 }]);
  });

  it("lets a later edit save at once in place of the retry, and ignores a refusal without a number", () => {
    const { autosave, type, take } = view();
    type("a");
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS);
    autosave.writeFailed(null);
    autosave.writeFailed(1);
    type("ab");
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS);
    expect(take().filter((m) => m.type === "changed")).toEqual([
      { type: "changed", docId: "t1", text: "a", seq: 1, version: 0 },
      { type: "changed", docId: "t1", text: "ab", seq: 2, version: 0 },
    ]);
    vi.advanceTimersByTime(60_000);
    expect(take()).toEqual([]);
  });

  it("without acknowledgements sends no number and is clean once the text is sent", () => {
    const { autosave, type, take } = view({ acks: false });
    type("a");
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS);
    expect(take()).toEqual([
      { type: "dirty", docId: "t1", dirty: true },
      { type: "changed", docId: "t1", text: "a" },
      { type: "dirty", docId: "t1", dirty: false },
    ]);
    expect(autosave.dirty).toBe(false);
  });

  it("reads the host's writeAcks when it sends, not when the view is made", () => {
    // After a reload the documents open before the host message says it acknowledges writes.
    const { host, type, take } = view({ acks: false });
    host.writeAcks = true;
    type("a");
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS);
    expect(take()).toContainEqual({ type: "changed", docId: "t1", text: "a", seq: 1, version: 0 });
  });

  it("hands an untitled text to the host before it reports the document dirty", () => {
    const { autosave, type, take } = view({ path: null });
    type("x");
    expect(take()).toEqual([
      { type: "changed", docId: "t1", text: "x" },
      { type: "dirty", docId: "t1", dirty: true },
    ]);
    type("xy");
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS);
    expect(take()).toEqual([{ type: "changed", docId: "t1", text: "xy" }]);
    type("");
    expect(take()).toEqual([
      { type: "changed", docId: "t1", text: "" },
      { type: "dirty", docId: "t1", dirty: false },
    ]);
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS);
    expect(take()).toEqual([]);
    expect(autosave.dirty).toBe(false);
  });

  it("saves an untitled document to its new file under a number", () => {
    const { autosave, type, take } = view({ path: null });
    type("kept");
    take();
    autosave.saved("/notes/kept.md");
    expect(take()).toEqual([{ type: "changed", docId: "t1", text: "kept", seq: 1, version: 0 }]);
    autosave.written(1);
    expect(autosave.dirty).toBe(false);
  });

  it("flushes only what waits to be saved", () => {
    const { autosave, type, take } = view();
    autosave.flush();
    expect(take()).toEqual([]);
    type("a");
    autosave.flush();
    expect(take()).toContainEqual({ type: "changed", docId: "t1", text: "a", seq: 1, version: 0 });
    // Dirty while waiting, but already sent: flushing sends nothing more.
    autosave.flush();
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS);
    expect(take()).toEqual([]);
  });

  it("merges an outside change into the edits, forgets the texts it waited for and saves the merge", () => {
    const { autosave, editor, type, take } = view({ text: "one\ntwo\nthree\n" });
    type("ONE\ntwo\nthree\n");
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS);
    type("ONE\ntwo\nthree\nfour\n");
    take();
    // The disk took seq 1 and then another program changed line two.
    const merge = autosave.external("ONE\n2\nthree\n", 3, 1);
    expect(merge).toEqual({ target: "ONE\n2\nthree\nfour\n", conflicts: 0, needsSave: true });
    expect(editor.text).toBe("ONE\n2\nthree\nfour\n");
    autosave.written(1);
    expect(autosave.sync.baseText).toBe("ONE\n2\nthree\n");
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS);
    expect(take()).toContainEqual({ type: "changed", docId: "t1", text: "ONE\n2\nthree\nfour\n", seq: 2, version: 3 });
  });

  it("takes the disk text as it is when the editor holds no unsaved edits", () => {
    const { autosave, editor, take } = view({ text: "old" });
    expect(autosave.external("new", 1, null)).toEqual({ target: "new", conflicts: 0, needsSave: false });
    expect(editor.text).toBe("new");
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS);
    expect(take()).toEqual([]);
    expect(autosave.dirty).toBe(false);
  });

  it("sends nothing after the view is destroyed", () => {
    const { autosave, type, take } = view();
    type("a");
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS);
    autosave.writeFailed(1);
    type("ab");
    take();
    autosave.destroy();
    vi.advanceTimersByTime(120_000);
    expect(take()).toEqual([]);
  });
});
