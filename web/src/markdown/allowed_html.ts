// The small subset of raw HTML that the page renders: a model built from a parsed fragment, in
// which only known elements and a few checked values survive. Whatever else the HTML held (an
// attribute, a script, a style) has no place in the model, so nothing of it can reach the page or
// the clipboard. Pure: the fragment comes parsed (an inert template in the page).
import { escapeHtml } from "./escape";
import { hasScheme, targetOfUrl, type LinkTarget } from "./link_target";
import { safeLinkUrl } from "./safe_url";

/** A parsed HTML fragment's node, as the model reads it. */
export type FragmentNode =
  | {
      readonly kind: "element";
      /** The local name in lower case. */
      readonly tag: string;
      attribute(name: string): string | null;
      readonly children: readonly FragmentNode[];
    }
  | { readonly kind: "text"; readonly text: string }
  | { readonly kind: "comment" }
  /** Anything else a parser may give (a document type, a processing instruction). */
  | { readonly kind: "other" };

/** Elements kept with their tag. */
const ALLOWED_TAGS = new Set([
  "p", "br", "h1", "h2", "h3", "h4", "h5", "h6", "strong", "b", "em", "i", "u", "s", "del", "code", "pre",
  "ul", "ol", "li", "blockquote", "hr", "sub", "sup", "kbd", "span", "a", "mark",
]);

export type HtmlItem =
  | { readonly kind: "text"; readonly text: string }
  | {
      readonly kind: "image";
      /** The source for light and dark appearance; null when there is none. */
      readonly light: string | null;
      readonly dark: string | null;
      readonly alt: string;
      readonly width: string | null;
      readonly height: string | null;
    }
  | {
      readonly kind: "el";
      readonly tag: string;
      readonly children: readonly HtmlItem[];
      /** For `a`: where it leads, or null. */
      readonly link?: LinkTarget | null;
      /** For `p`: centered. */
      readonly center?: boolean;
    };

export interface ModelContext {
  /** Resolves a source without a scheme or with the file scheme (local media); null when none. */
  resolveMedia(source: string): string | null;
}

/** The model of a fragment with no images resolved: enough to serialise it. */
export const NO_MEDIA: ModelContext = { resolveMedia: () => null };

/** Thrown inside the builder when the fragment holds anything the model has no place for. */
class Rejected extends Error {}

/** A width or height: one to five digits. */
const SIZE = /^\d{1,5}$/;
/** A source's media query for one appearance, spaces allowed. */
const SCHEME_QUERY = /^\(\s*prefers-color-scheme\s*:\s*(dark|light)\s*\)$/;
/** Image schemes used as they are. */
const IMAGE_SCHEMES = /^(?:https?|file):/i;
const DATA_IMAGE = /^data:image\//i;

/** An image source: a web or data image URL, or local media; null when none. */
export function imageSource(written: string | null, context: ModelContext): string | null {
  const source = (written ?? "").trim();
  if (source === "") return null;
  if (hasScheme(source) && !IMAGE_SCHEMES.test(source) && !DATA_IMAGE.test(source)) return null;
  if (/^https?:/i.test(source) || DATA_IMAGE.test(source)) return source;
  return context.resolveMedia(source);
}

function sizeOf(value: string | null): string | null {
  return value !== null && SIZE.test(value) ? value : null;
}

function imageItem(img: FragmentNode & { kind: "element" }, context: ModelContext, light?: string | null, dark?: string | null): HtmlItem {
  const fallback = imageSource(img.attribute("src"), context);
  return {
    kind: "image",
    light: light ?? fallback,
    dark: dark ?? fallback,
    alt: img.attribute("alt") ?? "",
    width: sizeOf(img.attribute("width")),
    height: sizeOf(img.attribute("height")),
  };
}

function pictureItem(picture: FragmentNode & { kind: "element" }, context: ModelContext): HtmlItem {
  let img: (FragmentNode & { kind: "element" }) | null = null;
  let light: string | null = null;
  let dark: string | null = null;
  for (const child of picture.children) {
    if (child.kind === "comment") continue;
    if (child.kind === "text" && child.text.trim() === "") continue;
    if (child.kind !== "element") throw new Rejected();
    if (child.tag === "img" && img === null) {
      img = child;
      continue;
    }
    const query = child.tag === "source" ? SCHEME_QUERY.exec(child.attribute("media") ?? "") : null;
    if (!query) throw new Rejected();
    const first = (child.attribute("srcset") ?? "").trim().split(/\s+/)[0]!.replace(/,+$/, "");
    const source = imageSource(first, context);
    if (query[1] === "dark") dark = source;
    else light = source;
  }
  if (img === null) return { kind: "image", light, dark, alt: "", width: null, height: null };
  return imageItem(img, context, light, dark);
}

function buildItems(nodes: readonly FragmentNode[], context: ModelContext): HtmlItem[] {
  const items: HtmlItem[] = [];
  for (const node of nodes) {
    if (node.kind === "comment") continue;
    if (node.kind === "text") {
      items.push({ kind: "text", text: node.text });
      continue;
    }
    if (node.kind !== "element") throw new Rejected();
    if (node.tag === "img") {
      items.push(imageItem(node, context));
      continue;
    }
    if (node.tag === "picture") {
      items.push(pictureItem(node, context));
      continue;
    }
    if (!ALLOWED_TAGS.has(node.tag)) throw new Rejected();
    const children = buildItems(node.children, context);
    if (node.tag === "a") {
      // The link's URL gets the cleaning a browser gives it before its scheme is judged: a tab
      // or line break inside "javascript:" does not make it a relative URL.
      const safe = safeLinkUrl((node.attribute("href") ?? "").trim());
      const link = node.attribute("href") !== null && safe ? targetOfUrl(safe.url) : null;
      items.push({ kind: "el", tag: "a", children, link });
    } else if (node.tag === "p") {
      items.push({ kind: "el", tag: "p", children, center: (node.attribute("align") ?? "").toLowerCase() === "center" });
    } else {
      items.push({ kind: "el", tag: node.tag, children });
    }
  }
  return items;
}

/** The model of a parsed fragment, or null when the fragment holds anything not allowed. */
export function htmlModel(nodes: readonly FragmentNode[], context: ModelContext): HtmlItem[] | null {
  try {
    return buildItems(nodes, context);
  } catch (error) {
    if (error instanceof Rejected) return null;
    throw error;
  }
}

/** True when the model shows something: an image, non-blank text, a rule or a line break. */
export function modelShowsSomething(items: readonly HtmlItem[]): boolean {
  return items.some((item) => {
    if (item.kind === "image") return true;
    if (item.kind === "text") return item.text.trim() !== "";
    return item.tag === "hr" || item.tag === "br" || modelShowsSomething(item.children);
  });
}

/** The model as HTML: escaped text, images as their alt text, links only to web addresses. */
export function serialiseModel(items: readonly HtmlItem[]): string {
  let html = "";
  for (const item of items) {
    if (item.kind === "text") html += escapeHtml(item.text);
    else if (item.kind === "image") html += escapeHtml(item.alt);
    else if (item.tag === "br" || item.tag === "hr") html += `<${item.tag}>`;
    else if (item.tag === "a") {
      const inner = serialiseModel(item.children);
      html += item.link?.kind === "url" ? `<a href="${escapeHtml(item.link.target)}">${inner}</a>` : inner;
    } else {
      const align = item.tag === "p" && item.center ? ' align="center"' : "";
      html += `<${item.tag}${align}>${serialiseModel(item.children)}</${item.tag}>`;
    }
  }
  return html;
}
