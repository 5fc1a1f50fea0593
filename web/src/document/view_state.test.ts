import { Text } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { REPORT_DELAY_MS, restoreTarget, ViewStateReporter, type CapturedView } from "./view_state";

const DOC = Text.of(["first", "second line", "", "last"]);
const END = DOC.length;

describe("stored view states", () => {
  it.each([
    ["not an object", "x", null],
    ["an array", [], null],
    ["nothing usable", {}, { anchor: 0, head: 0, topLine: 1, topOffset: 0 }],
    ["a head past the end", { head: { line: 9, column: 1 } }, { anchor: END, head: END, topLine: 4, topOffset: 0 }],
    ["columns clamped to the line", { anchor: { line: 2, column: 99 }, head: { line: 2, column: -3 } }, { anchor: 17, head: 6, topLine: 2, topOffset: 0 }],
    ["fractions cut, column 1 by default", { head: { line: 2.9 }, topLine: 3.7, topOffset: 12.5 }, { anchor: 6, head: 6, topLine: 3, topOffset: 12.5 }],
    ["a bad head with a good anchor", { anchor: { line: 2, column: 3 }, head: { line: "2" } }, { anchor: 8, head: 8, topLine: 1, topOffset: 0 }],
    ["a top line out of range and a huge offset", { topLine: 40, topOffset: 250_000 }, { anchor: 0, head: 0, topLine: 4, topOffset: 100_000 }],
    ["a negative offset and a line below 1", { head: { line: -4, column: 2 }, topLine: 0, topOffset: -5 }, { anchor: 1, head: 1, topLine: 1, topOffset: 0 }],
    ["no top line: the head's", { head: { line: 4, column: 2 } }, { anchor: 20, head: 20, topLine: 4, topOffset: 0 }],
    ["not a finite number", { head: { line: Infinity }, topOffset: Number.NaN }, { anchor: 0, head: 0, topLine: 1, topOffset: 0 }],
  ])("restores %s", (_name, stored, target) => {
    expect(restoreTarget(stored, DOC)).toEqual(target);
  });
});

describe("ViewStateReporter", () => {
  function setup() {
    const pending: { callback: () => void; ms: number; cancelled: boolean }[] = [];
    const sent: Record<string, unknown>[] = [];
    let view: CapturedView = { anchor: { line: 1, column: 1 }, head: { line: 1, column: 1 }, topLine: 1, topOffset: 0 };
    let tables: Record<string, unknown> | null = null;
    let own: boolean | null = null;
    const reporter = new ViewStateReporter(
      { docId: "t1", capture: () => view, tables: () => tables, renderHtml: () => own },
      (message) => sent.push(message),
      {
        setTimeout: (callback, ms) => {
          const entry = { callback, ms, cancelled: false };
          pending.push(entry);
          return entry;
        },
        clearTimeout: (handle) => {
          (handle as { cancelled: boolean }).cancelled = true;
        },
      },
    );
    const fire = () => {
      const live = pending.filter((entry) => !entry.cancelled);
      pending.length = 0;
      for (const entry of live) entry.callback();
      return live.map((entry) => entry.ms);
    };
    return {
      reporter,
      sent,
      fire,
      set: (next: Partial<CapturedView>, t: typeof tables = tables, o: boolean | null = own) => {
        view = { ...view, ...next };
        tables = t;
        own = o;
      },
    };
  }

  it("sends once after the last of many schedules, never an equal state again, and at once when asked", () => {
    const { reporter, sent, fire, set } = setup();
    reporter.schedule();
    reporter.schedule();
    reporter.schedule();
    expect(fire()).toEqual([REPORT_DELAY_MS]);
    expect(sent).toEqual([{ type: "viewState", docId: "t1", state: { anchor: { line: 1, column: 1 }, head: { line: 1, column: 1 }, topLine: 1, topOffset: 0 } }]);
    reporter.schedule();
    fire();
    expect(sent).toHaveLength(1);
    set({ topLine: 3 }, { "0:|a|": { widths: [80] } }, false);
    reporter.schedule(true);
    expect(fire()).toEqual([0]);
    expect(sent[1]).toEqual({
      type: "viewState",
      docId: "t1",
      state: { anchor: { line: 1, column: 1 }, head: { line: 1, column: 1 }, topLine: 3, topOffset: 0, tables: { "0:|a|": { widths: [80] } }, renderHtml: false },
    });
    set({}, {}, null);
    reporter.schedule();
    reporter.stop();
    expect(fire()).toEqual([]);
    reporter.send();
    expect(sent[2]!["state"]).not.toHaveProperty("tables");
    expect(sent[2]!["state"]).not.toHaveProperty("renderHtml");
  });
});
