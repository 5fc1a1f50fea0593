// What a written link destination points at: a place in the document, a web address, or a file.

export type LinkKind = "url" | "file" | "wiki" | "anchor" | "heading";

export interface LinkTarget {
  readonly kind: LinkKind;
  readonly target: string;
}

/** A scheme, but not a Windows drive path ("C:/", "C:\"). */
const SCHEME = /^[a-zA-Z][a-zA-Z0-9+.-]*:/;
const DRIVE_PATH = /^[a-zA-Z]:[/\\]/;

/** Trims a destination and drops a title after it; angle brackets keep spaces. */
export function cleanDestination(written: string): string {
  const text = written.trim();
  if (text.startsWith("<")) {
    const close = text.indexOf(">", 1);
    return close < 0 ? text.slice(1) : text.slice(1, close);
  }
  const space = text.search(/\s/);
  return space < 0 ? text : text.slice(0, space);
}

/** True when the text starts with a URL scheme. */
export function hasScheme(text: string): boolean {
  return SCHEME.test(text) && !DRIVE_PATH.test(text);
}

/** Standard URI decoding; malformed input stays as written. */
export function decodeUri(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

/** The link target of a written destination. */
export function linkTarget(written: string): LinkTarget {
  return targetOfUrl(cleanDestination(written));
}

/** The link target of a URL that needs no cleaning (an HTML attribute's value). */
export function targetOfUrl(destination: string): LinkTarget {
  if (destination.startsWith("#")) return { kind: "anchor", target: decodeUri(destination.slice(1)) };
  if (hasScheme(destination)) return { kind: "url", target: destination };
  return { kind: "file", target: decodeUri(destination) };
}
