// Front matter is the one construct that text far below its first line decides: typing the
// closing "---" turns the rule and paragraphs above into front matter. An incremental parse would
// keep the old reading of the first lines, since the edit lies outside them; the fragments below
// drop that one reusable stretch whenever such an edit can change the reading.
import type { Input, TreeFragment } from "@lezer/common";
import { FRONTMATTER_SCAN_LIMIT } from "./dialect";

/** A first line that may open front matter, with its line break. */
const OPENING_LINE = /^---\s*?(?:\n|$)/;

/** True when the fragment's tree starts with front matter. */
function startsWithFrontmatter(fragment: TreeFragment): boolean {
  return fragment.tree.topNode.firstChild?.name === "Frontmatter";
}

/** The fragments an incremental parse may reuse without missing newly closed front matter. */
export function frontmatterSafeFragments(input: Input, fragments: readonly TreeFragment[]): readonly TreeFragment[] {
  const first = fragments[0];
  if (!first || first.from > 0 || first.to > FRONTMATTER_SCAN_LIMIT || startsWithFrontmatter(first)) return fragments;
  if (input.length < 3 || !OPENING_LINE.test(input.read(0, Math.min(input.length, 256)))) return fragments;
  return fragments.slice(1);
}
