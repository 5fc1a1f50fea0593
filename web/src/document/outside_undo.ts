// Undo and redo of outside changes, apart from the editor's own history: each outside change can
// be taken back on its own, while the user's typing before and after it stays. An entry follows
// every later edit; once an edit touches the text the outside change put in, taking it back on
// its own would tear that edit apart, so the entry is marked as a conflict and the history
// dialog offers a restore instead.
import { Annotation, ChangeSet, StateField, type EditorState, type Transaction } from "@codemirror/state";
import type { OutsideKind } from "./outside_history";

export type OutsideDirection = "undo" | "redo";

/** Marks a transaction as an outside change to keep an undo entry for; `time` in ms since 1970. */
export const outsideChangeEntry = Annotation.define<{ readonly kind: OutsideKind; readonly time: number }>();
/** Marks a transaction as the run of an outside undo or redo entry. */
export const outsideStepRun = Annotation.define<OutsideDirection>();

/** A range of text an outside change put in (empty: the point where it deleted text). */
export interface Guard {
  readonly from: number;
  readonly to: number;
}

export interface OutsideUndoEntry {
  readonly id: number;
  readonly kind: OutsideKind;
  readonly time: number;
  /** Takes the change back, in the coordinates of the current document. */
  readonly changes: ChangeSet;
  readonly guards: readonly Guard[];
  /** A later edit touched a guard. */
  readonly conflict: boolean;
}

export interface OutsideUndoState {
  readonly undo: readonly OutsideUndoEntry[];
  readonly redo: readonly OutsideUndoEntry[];
  readonly nextId: number;
}

/** The most undo entries kept. */
export const UNDO_MAX_ENTRIES = 100;
/**
 * The most characters the undo entries may hold together (the newest is always kept): a hundred
 * rewrites of a large file would otherwise all stay in memory.
 */
export const UNDO_MAX_CHARS = 20_000_000;

export type OutsideUndoStep =
  | { readonly state: "none" }
  | { readonly state: "conflict" | "ready"; readonly entry: OutsideUndoEntry };

function guardsOf(changes: ChangeSet): Guard[] {
  const guards: Guard[] = [];
  changes.iterChangedRanges((_fromA, _toA, fromB, toB) => guards.push({ from: fromB, to: toB }));
  return guards;
}

function touches(changes: ChangeSet, guards: readonly Guard[]): boolean {
  let touched = false;
  changes.iterChangedRanges((fromA, toA) => {
    if (touched) return;
    touched = guards.some((guard) =>
      guard.from === guard.to ? fromA < guard.from && toA > guard.from : fromA < guard.to && toA > guard.from,
    );
  });
  return touched;
}

/** The entry as it stands after the later transaction's changes. */
function mapEntry(entry: OutsideUndoEntry, changes: ChangeSet): OutsideUndoEntry {
  const conflict = entry.conflict || touches(changes, entry.guards);
  const guards = entry.guards.map((guard) => {
    if (guard.from === guard.to) {
      const at = changes.mapPos(guard.from, -1);
      return { from: at, to: at };
    }
    // Text typed right at a guard's edge stays outside it.
    const from = changes.mapPos(guard.from, 1);
    return { from, to: Math.max(from, changes.mapPos(guard.to, -1)) };
  });
  return { ...entry, changes: entry.changes.map(changes), guards, conflict };
}

/** The characters an entry holds: the text its changes would put back. */
function heldChars(entry: OutsideUndoEntry): number {
  let chars = 0;
  entry.changes.iterChanges((_fromA, _toA, _fromB, _toB, inserted) => {
    chars += inserted.length;
  });
  return chars;
}

function capped(entries: OutsideUndoEntry[]): OutsideUndoEntry[] {
  let kept = entries.slice(-UNDO_MAX_ENTRIES);
  let chars = kept.reduce((sum, entry) => sum + heldChars(entry), 0);
  while (kept.length > 1 && chars > UNDO_MAX_CHARS) {
    chars -= heldChars(kept[0]!);
    kept = kept.slice(1);
  }
  return kept;
}

function backEntry(tr: Transaction, id: number, kind: OutsideKind, time: number): OutsideUndoEntry {
  return { id, kind, time, changes: tr.changes.invert(tr.startState.doc), guards: guardsOf(tr.changes), conflict: false };
}

function step(value: OutsideUndoState, tr: Transaction, direction: OutsideDirection): OutsideUndoState {
  const from = direction === "undo" ? value.undo : value.redo;
  const to = direction === "undo" ? value.redo : value.undo;
  const popped = from.at(-1)!;
  const rest = from.slice(0, -1).map((entry) => mapEntry(entry, tr.changes));
  const other = [...to.map((entry) => mapEntry(entry, tr.changes)), backEntry(tr, popped.id, popped.kind, popped.time)];
  return direction === "undo"
    ? { undo: rest, redo: other, nextId: value.nextId }
    : { undo: capped(other), redo: rest, nextId: value.nextId };
}

export const outsideUndoField = StateField.define<OutsideUndoState>({
  create: () => ({ undo: [], redo: [], nextId: 1 }),
  update(value, tr) {
    if (tr.changes.empty) return value;
    const direction = tr.annotation(outsideStepRun);
    if (direction && (direction === "undo" ? value.undo : value.redo).length > 0) return step(value, tr, direction);
    const mapped = {
      undo: value.undo.map((entry) => mapEntry(entry, tr.changes)),
      redo: value.redo.map((entry) => mapEntry(entry, tr.changes)),
    };
    const change = tr.annotation(outsideChangeEntry);
    if (!change) return { ...mapped, nextId: value.nextId };
    return {
      undo: capped([...mapped.undo, backEntry(tr, value.nextId, change.kind, change.time)]),
      redo: [],
      nextId: value.nextId + 1,
    };
  },
});

/** What an undo or redo of an outside change would do now. */
export function outsideStepState(state: EditorState, direction: OutsideDirection): OutsideUndoStep {
  const value = state.field(outsideUndoField, false);
  const entry = value ? (direction === "undo" ? value.undo : value.redo).at(-1) : undefined;
  if (!entry) return { state: "none" };
  return { state: entry.conflict ? "conflict" : "ready", entry };
}
