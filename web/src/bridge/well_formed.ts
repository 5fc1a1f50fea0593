// Page messages leave the page as well-formed text. A lone UTF-16 surrogate (half a character,
// which an edit can leave in a string) has no UTF-8 form: the host's JSON reader refuses the
// whole message for it, so a document's text would never be saved. It becomes U+FFFD instead.

/** A high surrogate not followed by a low one, or a low one not preceded by a high one. */
const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

/** The replacement character. */
const REPLACEMENT = "\uFFFD";

export function wellFormedText(text: string): string {
  return text.replace(LONE_SURROGATE, REPLACEMENT);
}

function replacer(_key: string, value: unknown): unknown {
  if (typeof value === "string") return wellFormedText(value);
  if (typeof value !== "object" || value === null || Array.isArray(value)) return value;
  const entries = Object.entries(value);
  if (entries.every(([key]) => wellFormedText(key) === key)) return value;
  return Object.fromEntries(entries.map(([key, item]) => [wellFormedText(key), item]));
}

/**
 * A JSON copy of `message` in which every text, keys included, is well formed. The copy also
 * keeps a queued message as it was when it was sent. Throws for a value JSON cannot hold.
 */
export function wellFormedMessage<T>(message: T): T {
  const text = JSON.stringify(message, replacer);
  if (text === undefined) throw new TypeError("A page message must be a JSON value.");
  return JSON.parse(text) as T;
}
