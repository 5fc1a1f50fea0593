// Spell marks inside rendered text (a table's static cells): the words the editor's check found,
// wrapped where they stand as whole words, never inside code or math.

const SKIPPED = "code, .katex, .cm-math-inline";

function escapePattern(word: string): string {
  return word.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

/** Wraps each whole-word occurrence of `words` in `element`'s text in a `span.cm-spell`. */
export function markMisspelledWords(element: HTMLElement, words: Iterable<string>, ignored: ReadonlySet<string> = new Set()): void {
  const distinct = [...new Set(words)].filter((word) => word !== "" && !ignored.has(word));
  if (distinct.length === 0) return;
  // Longer words first, so that one word inside another never takes its place.
  distinct.sort((a, b) => b.length - a.length);
  const pattern = new RegExp(`(?<![\\p{L}\\p{M}\\p{N}])(?:${distinct.map(escapePattern).join("|")})(?![\\p{L}\\p{M}\\p{N}])`, "gu");
  const walker = element.ownerDocument.createTreeWalker(element, NodeFilter.SHOW_TEXT);
  const nodes: Text[] = [];
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (!node.parentElement?.closest(SKIPPED)) nodes.push(node as Text);
  }
  for (const node of nodes) {
    const text = node.data;
    const matches = [...text.matchAll(pattern)];
    if (matches.length === 0) continue;
    const parts: Node[] = [];
    let at = 0;
    for (const match of matches) {
      if (match.index > at) parts.push(element.ownerDocument.createTextNode(text.slice(at, match.index)));
      const span = element.ownerDocument.createElement("span");
      span.className = "cm-spell";
      span.textContent = match[0];
      parts.push(span);
      at = match.index + match[0].length;
    }
    if (at < text.length) parts.push(element.ownerDocument.createTextNode(text.slice(at)));
    node.replaceWith(...parts);
  }
}

/** Takes the marks out again, leaving the text as it was. */
export function unmarkWords(element: HTMLElement): void {
  const marks = [...element.querySelectorAll("span.cm-spell")];
  for (const mark of marks) mark.replaceWith(...mark.childNodes);
  if (marks.length) element.normalize();
}
