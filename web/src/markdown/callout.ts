// The head line of a callout: a block quote whose first line names a type in "[!…]".

export interface CalloutLine {
  /** The type as written (word characters and "-"). */
  readonly type: string;
  /** The fold mark: "+", "-", or "" when the callout does not fold. */
  readonly fold: "+" | "-" | "";
  /** The title after the marks, as written (may be empty). */
  readonly title: string;
}

const CALLOUT_LINE = /^ *> *\[!([\w-]+)\]([+-]?)[ \t]*(.*)$/;

/** Reads a block-quote line as a callout head, or null. */
export function parseCalloutLine(line: string): CalloutLine | null {
  const match = CALLOUT_LINE.exec(line);
  if (!match) return null;
  return { type: match[1]!, fold: match[2] as CalloutLine["fold"], title: match[3]! };
}
