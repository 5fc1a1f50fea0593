import { describe, expect, it } from "vitest";
import { HISTORY_MAX_CHARS, HISTORY_MAX_ROUNDS, OutsideHistory } from "./outside_history";

describe("OutsideHistory", () => {
  it("folds changes of one kind less than 5 s apart into a round until the user edits", () => {
    const history = new OutsideHistory();
    history.record("agent", "a", "ab", 1_000);
    history.record("agent", "ab", "abc", 3_000);
    const third = history.record("agent", "abc", "abcd", 5_000);
    expect(history.rounds()).toHaveLength(1);
    expect(third).toMatchObject({ id: 1, kind: "agent", start: 1_000, end: 5_000, before: "a", after: "abcd", edits: 3 });

    history.closeRound();
    history.record("agent", "abcd", "abcde", 6_000);
    expect(history.rounds().map((round) => round.id)).toEqual([1, 2]);
  });

  it.each([
    ["another kind", "external", 1_100],
    ["5 s after the last change", "agent", 6_000],
  ] as const)("starts a new round for %s", (_name, kind, time) => {
    const history = new OutsideHistory();
    history.record("agent", "a", "b", 1_000);
    history.record(kind, "b", "c", time);
    expect(history.rounds().map((round) => [round.id, round.kind, round.edits])).toEqual([
      [1, "agent", 1],
      [2, kind, 1],
    ]);
  });

  it("keeps the newest 20 rounds", () => {
    const history = new OutsideHistory();
    for (let n = 1; n <= HISTORY_MAX_ROUNDS + 1; n++) {
      history.record("agent", `${n - 1}`, `${n}`, n * 10_000);
    }
    expect(history.rounds()).toHaveLength(HISTORY_MAX_ROUNDS);
    expect(history.rounds()[0]!.id).toBe(2);
  });

  it("drops the oldest rounds while their texts exceed the limit, and never keeps one over it", () => {
    const history = new OutsideHistory();
    const quarter = "x".repeat(HISTORY_MAX_CHARS / 4);
    history.record("external", quarter, quarter, 0); // half the limit
    history.record("agent", quarter, quarter, 10_000); // the limit exactly: both stay
    expect(history.rounds()).toHaveLength(2);
    history.record("external", "", "y", 20_000);
    expect(history.rounds().map((round) => round.id)).toEqual([2, 3]);

    expect(history.record("agent", quarter + quarter, quarter + quarter + "z", 30_000)).toBeNull();
    expect(history.rounds().map((round) => round.id)).toEqual([2, 3]);

    // An open round that grows past the limit is kept while it is the only one.
    const alone = new OutsideHistory();
    alone.record("agent", "a", "b", 0);
    expect(alone.record("agent", "b", "c".repeat(HISTORY_MAX_CHARS + 1), 1_000)).toMatchObject({ id: 1, edits: 2 });
  });
});
