// The nine editor-request ops that agents and the host run on an open document. They work on the
// editor's current state, unsaved edits included; every check runs before any change, so an
// error leaves the document as it was. Error texts are English and exact: agents read them.
import type { EditorState } from "@codemirror/state";
import { minimalChanges, type TextChange } from "../merge";
import { findHeading, outline, type HeadingEntry } from "./outline";

/** A position as agents give it: line and column from 1, columns in UTF-16 code units. */
export interface AgentPosition {
  readonly line: number;
  readonly column: number;
}

/** What an op needs of its document view. */
export interface AgentOpTarget {
  readonly state: EditorState;
  readonly dirty: boolean;
  /** Whether the view shows Markdown (only then does it have headings). */
  readonly markdown: boolean;
  /** Applies the changes as one outside change of kind agent. */
  applyAgentChanges(changes: readonly TextChange[]): void;
  /** Selects from anchor to head, scrolled into view centred. */
  select(anchor: number, head: number): void;
  /** Scrolls the start of the line (from 1) to the top. */
  scrollToLine(line: number): void;
  flush(): void;
}

/** An op's refusal: its message goes back to the agent as it stands. */
export class AgentOpError extends Error {}

type Args = Readonly<Record<string, unknown>>;

function fail(message: string): never {
  throw new AgentOpError(message);
}

export function positionOf(state: EditorState, offset: number): AgentPosition {
  const line = state.doc.lineAt(offset);
  return { line: line.number, column: offset - line.from + 1 };
}

function isObject(value: unknown): value is Args {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The offset of a position object; the column is 1 when absent. */
export function offsetOf(state: EditorState, value: unknown, name: string): number {
  if (!isObject(value)) fail(`${name} must be an object { line, column }.`);
  const lines = state.doc.lines;
  const line = value["line"];
  if (typeof line !== "number" || !Number.isInteger(line) || line < 1 || line > lines) {
    fail(`${name}.line must be an integer from 1 to ${lines}.`);
  }
  const text = state.doc.line(line);
  const max = text.length + 1;
  const column = value["column"] === undefined ? 1 : value["column"];
  if (typeof column !== "number" || !Number.isInteger(column) || column < 1 || column > max) {
    fail(`${name}.column must be an integer from 1 to ${max} on line ${line}.`);
  }
  return text.from + column - 1;
}

function stringArg(args: Args, name: string): string {
  const value = args[name];
  if (typeof value !== "string") fail(`${name} must be a string.`);
  return value;
}

/** The starts of the occurrences of `needle`, left to right; matches never overlap. */
export function occurrences(haystack: string, needle: string): number[] {
  const found: number[] = [];
  for (let at = haystack.indexOf(needle); at !== -1; at = haystack.indexOf(needle, at + needle.length)) {
    found.push(at);
  }
  return found;
}

function selectionOf(state: EditorState): { anchor: AgentPosition; head: AgentPosition } {
  const main = state.selection.main;
  return { anchor: positionOf(state, main.anchor), head: positionOf(state, main.head) };
}

const OPS: Readonly<Record<string, (target: AgentOpTarget, args: Args) => unknown>> = {
  read: (target) => ({
    text: target.state.doc.toString(),
    selection: selectionOf(target.state),
    dirty: target.dirty,
  }),

  outline: (target): { headings: HeadingEntry[] } => ({ headings: outline(target.state, target.markdown) }),

  getSelection: (target) => {
    const main = target.state.selection.main;
    return { ...selectionOf(target.state), text: target.state.sliceDoc(main.from, main.to) };
  },

  replace: (target, args) => {
    const oldText = stringArg(args, "oldText");
    const newText = args["newText"] === undefined ? "" : stringArg(args, "newText");
    if (oldText === "") fail("oldText must not be empty.");
    const starts = occurrences(target.state.doc.toString(), oldText);
    if (starts.length === 0) fail("oldText was not found.");
    if (starts.length > 1 && args["replaceAll"] !== true) {
      fail(`oldText was found ${starts.length} times. Set replaceAll to true, or add more context to oldText.`);
    }
    const local = minimalChanges(oldText, newText);
    const changes = starts.flatMap((start) =>
      local.map((change) => ({ from: start + change.from, to: start + change.to, insert: change.insert })),
    );
    target.applyAgentChanges(changes);
    return { replacements: starts.length };
  },

  insert: (target, args) => {
    const text = stringArg(args, "text");
    const state = target.state;
    const at = args["at"] === undefined ? "cursor" : args["at"];
    let offset: number;
    if (at === "start") offset = 0;
    else if (at === "end") offset = state.doc.length;
    else if (at === "cursor") offset = state.selection.main.head;
    else offset = offsetOf(state, at, "at");
    if (text !== "") target.applyAgentChanges([{ from: offset, to: offset, insert: text }]);
    return { ok: true };
  },

  setText: (target, args) => {
    const text = stringArg(args, "text");
    target.applyAgentChanges(minimalChanges(target.state.doc.toString(), text));
    return { ok: true };
  },

  scrollTo: (target, args) => {
    const heading = args["heading"];
    const line = args["line"];
    let number: number;
    if (typeof heading === "string") {
      const found = findHeading(outline(target.state, target.markdown), heading);
      if (!found) fail(`No heading matches "${heading}".`);
      number = found.line;
    } else if (typeof line === "number" && Number.isInteger(line)) {
      number = Math.min(Math.max(line, 1), target.state.doc.lines);
    } else {
      fail("Give line (integer) or heading (string).");
    }
    target.scrollToLine(number);
    return { line: number };
  },

  setSelection: (target, args) => {
    const anchor = offsetOf(target.state, args["anchor"], "anchor");
    const head = args["head"] === undefined || args["head"] === null ? anchor : offsetOf(target.state, args["head"], "head");
    target.select(anchor, head);
    return { ok: true };
  },

  flush: (target) => {
    target.flush();
    return { ok: true };
  },
};

/** Runs one op; throws `AgentOpError` with the message for the agent. */
export function runAgentOp(target: AgentOpTarget, op: string, args: unknown): unknown {
  // Own keys only: "constructor" or "toString" are no ops.
  if (!Object.hasOwn(OPS, op)) fail(`Unknown op "${op}".`);
  return OPS[op]!(target, isObject(args) ? args : {});
}
