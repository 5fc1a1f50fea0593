// Where an outside change flashes: over inserted text inside one line, on every line an
// insertion spans (a last line it only reaches at its start left out), and on the line where a
// deletion happened. Pure: the flash marks and their tests share it.
import type { ChangeSet, Text } from "@codemirror/state";

export interface FlashRange {
  /** `mark` covers from–to; `line` decorates the line starting at `from`. */
  readonly kind: "mark" | "line";
  readonly from: number;
  readonly to: number;
}

/** The flash ranges of `changes` in the document they made, `doc`, in document order. */
export function flashRanges(changes: ChangeSet, doc: Text): FlashRange[] {
  const marks: FlashRange[] = [];
  const lines = new Set<number>();
  const line = (number: number) => {
    if (lines.has(number)) return;
    lines.add(number);
    const start = doc.line(number).from;
    marks.push({ kind: "line", from: start, to: start });
  };
  changes.iterChanges((_fromA, _toA, fromB, toB) => {
    if (fromB === toB) {
      line(doc.lineAt(fromB).number);
      return;
    }
    const first = doc.lineAt(fromB);
    const last = doc.lineAt(toB);
    if (first.number === last.number) {
      marks.push({ kind: "mark", from: fromB, to: toB });
      return;
    }
    const end = toB === last.from ? last.number - 1 : last.number;
    for (let number = first.number; number <= end; number++) line(number);
  });
  return marks.sort((a, b) => a.from - b.from || (a.kind === "line" ? -1 : 1));
}
