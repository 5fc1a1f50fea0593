import { EditorState, type ChangeSpec, type TransactionSpec } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import type { OutsideKind } from "./outside_history";
import {
  outsideChangeEntry,
  outsideStepRun,
  outsideStepState,
  outsideUndoField,
  UNDO_MAX_CHARS,
  UNDO_MAX_ENTRIES,
  type OutsideDirection,
} from "./outside_undo";

function editor(doc: string) {
  let state = EditorState.create({ doc, extensions: [outsideUndoField] });
  const apply = (spec: TransactionSpec) => {
    state = state.update(spec).state;
  };
  return {
    get text() {
      return state.doc.toString();
    },
    step: (direction: OutsideDirection) => outsideStepState(state, direction),
    outside(changes: ChangeSpec, kind: OutsideKind = "agent", time = 1_000) {
      apply({ changes, annotations: outsideChangeEntry.of({ kind, time }) });
    },
    type(changes: ChangeSpec) {
      apply({ changes });
    },
    /** Runs the step as the view does: the entry's changes, marked as that step. */
    run(direction: OutsideDirection) {
      const step = outsideStepState(state, direction);
      if (step.state !== "ready") throw new Error(`not ready: ${step.state}`);
      apply({ changes: step.entry.changes, annotations: outsideStepRun.of(direction) });
    },
  };
}

describe("OutsideUndo", () => {
  it("takes an outside change back on its own, keeping typing before and after it, and redoes it", () => {
    const doc = editor("one two three");
    doc.outside({ from: 4, to: 7, insert: "TWO" }, "agent", 5_000);
    doc.type({ from: 0, insert: ">" });
    doc.type({ from: 14, insert: "!" });
    expect(doc.text).toBe(">one TWO three!");
    expect(doc.step("undo")).toMatchObject({ state: "ready", entry: { id: 1, kind: "agent", time: 5_000 } });

    doc.run("undo");
    expect(doc.text).toBe(">one two three!");
    expect(doc.step("undo")).toEqual({ state: "none" });
    expect(doc.step("redo")).toMatchObject({ state: "ready", entry: { id: 1, kind: "agent", time: 5_000 } });

    doc.run("redo");
    expect(doc.text).toBe(">one TWO three!");
    expect(doc.step("redo")).toEqual({ state: "none" });
    expect(doc.step("undo")).toMatchObject({ state: "ready", entry: { id: 1 } });
  });

  it.each([
    ["typing inside the inserted text", { from: 5, insert: "x" }, "conflict"],
    ["deleting across its end", { from: 6, to: 9 }, "conflict"],
    ["typing right after it", { from: 7, insert: "x" }, "ready"],
    ["typing right before it", { from: 4, insert: "x" }, "ready"],
    ["typing elsewhere", { from: 0, insert: "x" }, "ready"],
  ] as const)("%s leaves the change %s", (_name, edit, expected) => {
    const doc = editor("one two three");
    doc.outside({ from: 4, to: 7, insert: "TWO" });
    doc.type(edit);
    expect(doc.step("undo").state).toBe(expected);
  });

  it.each([
    ["a deletion that spans the point", { from: 2, to: 6 }, "conflict"],
    ["typing at the point", { from: 4, insert: "x" }, "ready"],
  ] as const)("a deleted range's point: %s makes it %s", (_name, edit, expected) => {
    const doc = editor("one two three");
    doc.outside({ from: 4, to: 8 }); // "one three"
    doc.type(edit);
    expect(doc.step("undo").state).toBe(expected);
  });

  it("a new outside change empties the redo stack", () => {
    const doc = editor("abc");
    doc.outside({ from: 0, insert: "1" });
    doc.run("undo");
    doc.outside({ from: 3, insert: "2" }, "external", 2_000);
    expect(doc.step("redo")).toEqual({ state: "none" });
    expect(doc.step("undo")).toMatchObject({ state: "ready", entry: { id: 2, kind: "external" } });
  });

  it("keeps the newest 100 entries", () => {
    const doc = editor("");
    for (let n = 0; n <= UNDO_MAX_ENTRIES; n++) doc.outside({ from: 0, insert: "x" });
    let undone = 0;
    while (doc.step("undo").state === "ready") {
      doc.run("undo");
      undone += 1;
    }
    expect(undone).toBe(UNDO_MAX_ENTRIES);
    expect(doc.text).toBe("x");
  });

  it("drops the oldest entries while the texts they hold exceed the limit", () => {
    const half = UNDO_MAX_CHARS / 2;
    const doc = editor("a".repeat(half) + "|" + "b".repeat(half));
    doc.outside({ from: 0, to: half }); // holds half the limit
    doc.outside({ from: 1, to: half + 1 }); // the other half: the limit exactly, both kept
    doc.outside({ from: 0, to: 1 }); // one more: the first goes
    let undone = 0;
    while (doc.step("undo").state === "ready") {
      doc.run("undo");
      undone += 1;
    }
    expect(undone).toBe(2);
    expect(doc.text === "|" + "b".repeat(half)).toBe(true);
  });
});
