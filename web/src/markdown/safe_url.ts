// Which link URLs may reach HTML output and the page's links: web pages, mail, and relative
// references; nothing a browser would run.

/** Schemes a link may carry (compared in lower case). */
const SAFE_SCHEMES = new Set(["http", "https", "mailto"]);
/** A scheme: a letter, then letters, digits, "+", "." or "-", then ":". */
const SCHEME = /^([a-zA-Z][a-zA-Z0-9+.-]*):/;
/** Control characters (C0, DEL, C1). */
const CONTROL = /\p{Cc}/u;

export interface SafeUrl {
  /** The cleaned URL. */
  readonly url: string;
  /** True when the URL carries a scheme (so it is http, https or mailto). */
  readonly absolute: boolean;
}

/** Cleans a link URL and tells whether it is safe; null when it is not. */
export function safeLinkUrl(written: string): SafeUrl | null {
  let url = written;
  if (url.startsWith("<") && url.endsWith(">") && url.length >= 2) url = url.slice(1, -1);
  // Browsers drop tabs and line breaks anywhere in a URL, and C0 controls and spaces at its ends.
  url = url.replace(/[\t\n\r]/g, "");
  url = url.replace(/^[\u0000-\u0020]+|[\u0000-\u0020]+$/g, "");
  if (CONTROL.test(url)) return null;
  const scheme = SCHEME.exec(url);
  if (scheme) return SAFE_SCHEMES.has(scheme[1]!.toLowerCase()) ? { url, absolute: true } : null;
  const colon = url.indexOf(":");
  if (colon >= 0) {
    const pathStart = url.search(/[/?#]/);
    if (pathStart < 0 || colon < pathStart) return null;
  }
  return { url, absolute: false };
}
