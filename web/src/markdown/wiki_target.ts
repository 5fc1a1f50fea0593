// What a wiki link's brackets hold: the target, the text shown for it, and its file and heading.

export interface WikiTarget {
  /** The text before the first "|", trimmed. */
  readonly target: string;
  /** The text after the "|", or one made from the file and heading. */
  readonly display: string;
  /** The target before the first "#". */
  readonly file: string;
  /** The target after the first "#", without one leading "^"; empty when there is none. */
  readonly heading: string;
}

/** Reads the text between a wiki link's brackets. */
export function parseWikiTarget(inner: string): WikiTarget {
  const bar = inner.indexOf("|");
  const target = (bar < 0 ? inner : inner.slice(0, bar)).trim();
  const label = bar < 0 ? "" : inner.slice(bar + 1).trim();
  const hash = target.indexOf("#");
  const file = hash < 0 ? target : target.slice(0, hash);
  let heading = hash < 0 ? "" : target.slice(hash + 1);
  if (heading.startsWith("^")) heading = heading.slice(1);
  const display = label !== "" ? label : file !== "" && heading !== "" ? `${file} > ${heading}` : file || heading;
  return { target, display, file, heading };
}
