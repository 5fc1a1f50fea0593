// The smallest list of editor changes that turns one text into another, so that replacing a whole
// document moves the caret and the scroll position no more than the real change requires.
import DiffMatchPatch from "diff-match-patch";
import { DELETE, EQUAL } from "./refined_diff";

/** One change in the coordinates of the old text, as the editor takes it. */
export interface TextChange {
  readonly from: number;
  readonly to: number;
  readonly insert: string;
}

/** Below this many characters (old and new part together) the middle is replaced as one change. */
const SMALL_MIDDLE = 64;

const isHigh = (text: string, at: number) => {
  const code = text.charCodeAt(at);
  return code >= 0xd800 && code <= 0xdbff;
};
const isLow = (text: string, at: number) => {
  const code = text.charCodeAt(at);
  return code >= 0xdc00 && code <= 0xdfff;
};
/** Whether a boundary at `at` falls between the two halves of a surrogate pair. */
const splitsPair = (text: string, at: number) => at > 0 && isHigh(text, at - 1) && isLow(text, at);

/** A changed stretch: from, to in the old text and in the new text. */
interface Span {
  oldFrom: number;
  oldTo: number;
  newFrom: number;
  newTo: number;
}

export function minimalChanges(oldText: string, newText: string): TextChange[] {
  if (oldText === newText) return [];
  const dmp = new DiffMatchPatch();
  let prefix = dmp.diff_commonPrefix(oldText, newText);
  if (prefix > 0 && (isLow(oldText, prefix) || isLow(newText, prefix))) prefix--;
  let suffix = dmp.diff_commonSuffix(oldText.slice(prefix), newText.slice(prefix));
  if (suffix > 0 && (isLow(oldText, oldText.length - suffix) || isLow(newText, newText.length - suffix))) suffix--;
  const oldEnd = oldText.length - suffix;
  const newEnd = newText.length - suffix;
  const oldPart = oldText.slice(prefix, oldEnd);
  const newPart = newText.slice(prefix, newEnd);
  if (oldPart === "" || newPart === "" || oldPart.length + newPart.length < SMALL_MIDDLE) {
    return [{ from: prefix, to: oldEnd, insert: newPart }];
  }
  const diffs = dmp.diff_main(oldPart, newPart, false);
  dmp.diff_cleanupSemantic(diffs);
  const spans: Span[] = [];
  let oldPos = prefix;
  let newPos = prefix;
  let open: Span | null = null;
  for (const diff of diffs) {
    const op = diff[0];
    const length = diff[1].length;
    if (op === EQUAL) {
      if (open) spans.push(open);
      open = null;
      oldPos += length;
      newPos += length;
      continue;
    }
    open ??= { oldFrom: oldPos, oldTo: oldPos, newFrom: newPos, newTo: newPos };
    if (op === DELETE) {
      oldPos += length;
      open.oldTo = oldPos;
    } else {
      newPos += length;
      open.newTo = newPos;
    }
  }
  if (open) spans.push(open);
  // A character diff may cut between the halves of a pair; the text around a span is equal on
  // both sides, so a span grows by the same unit in both texts.
  for (const span of spans) {
    if (splitsPair(oldText, span.oldFrom) || splitsPair(newText, span.newFrom)) {
      span.oldFrom--;
      span.newFrom--;
    }
    if (splitsPair(oldText, span.oldTo) || splitsPair(newText, span.newTo)) {
      span.oldTo++;
      span.newTo++;
    }
  }
  const changes: TextChange[] = [];
  let last: Span | null = null;
  for (const span of spans) {
    if (last && span.oldFrom <= last.oldTo) {
      last.oldTo = span.oldTo;
      last.newTo = span.newTo;
      continue;
    }
    if (last) changes.push(toChange(last, newText));
    last = span;
  }
  if (last) changes.push(toChange(last, newText));
  return changes;
}

function toChange(span: Span, newText: string): TextChange {
  return { from: span.oldFrom, to: span.oldTo, insert: newText.slice(span.newFrom, span.newTo) };
}
