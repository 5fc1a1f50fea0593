// Release notes and the support promotion: Markdown files with front matter that the page carries
// inside itself, and the rules that choose what the what's-new dialog shows. Pure: the files come
// in as a map from path to text.

/** Path → text of the carried files. */
export type CarriedFiles = Readonly<Record<string, string>>;

export interface FrontMatter {
  /** Lower-cased key → value. */
  readonly keys: Readonly<Record<string, string>>;
  readonly body: readonly string[];
}

export interface ReleaseNotes {
  readonly version: string;
  readonly date: string | null;
  readonly privacyChanged: boolean;
  /** The `privacy_line` text while the privacy notice changed, else empty. */
  readonly privacyLine: string;
  readonly highlights: readonly string[];
}

export interface Promo {
  readonly imageLight: string;
  readonly imageDark: string;
  readonly text: string;
  readonly label: string;
  readonly url: string;
  readonly ad: boolean;
}

export type InlineSegment =
  | { readonly kind: "text" | "bold" | "code"; readonly text: string }
  | { readonly kind: "link"; readonly text: string; readonly href: string };

export interface PrivacyLine {
  readonly text: string;
  readonly link: { readonly text: string; readonly href: string } | null;
}

export type WhatsNewMode = "none" | "full" | "privacy";

const KEY_LINE = /^([A-Za-z_]+)\s*:(.*)$/;

function unquote(value: string): string {
  const trimmed = value.trim();
  if (trimmed.length < 2) return trimmed;
  const first = trimmed[0];
  if ((first === '"' || first === "'") && trimmed.at(-1) === first) return trimmed.slice(1, -1);
  return trimmed;
}

/** The front matter's keys and the lines after it, or null for a file without one. */
export function parseFrontMatter(text: string): FrontMatter | null {
  const lines = text.replace(/^\uFEFF/, "").split(/\r?\n/);
  if (lines[0]?.trim() !== "---") return null;
  let close = lines.indexOf("---", 1);
  if (close < 0) close = lines.findIndex((line, index) => index > 0 && line.trim() === "---");
  if (close < 0) return null;
  const keys: Record<string, string> = {};
  for (const line of lines.slice(1, close)) {
    const match = KEY_LINE.exec(line.trim());
    if (match) keys[match[1]!.toLowerCase()] = unquote(match[2]!);
  }
  return { keys, body: lines.slice(close + 1) };
}

const squeeze = (text: string) => text.replace(/\s+/g, " ").trim();

const ITEM_START = /^ {0,3}[-*+]\s+(.*)$/;
const ITEM_MORE = /^\s{2,}\S/;

function highlightItems(body: readonly string[]): string[] {
  const items: string[] = [];
  for (const line of body) {
    const start = ITEM_START.exec(line);
    if (start) items.push(start[1]!);
    else if (ITEM_MORE.test(line) && items.length > 0) items[items.length - 1] += ` ${line}`;
  }
  return items.map(squeeze).filter((item) => item !== "");
}

/** One version's notes, or null when the front matter, the version or every item is missing. */
export function parseReleaseNotes(text: string): ReleaseNotes | null {
  const front = parseFrontMatter(text);
  const version = front?.keys["version"] ?? "";
  if (!front || version === "") return null;
  const highlights = highlightItems(front.body);
  if (highlights.length === 0) return null;
  const privacyChanged = (front.keys["privacy_changed"] ?? "").toLowerCase() === "true";
  const date = front.keys["date"] ?? "";
  return {
    version,
    date: date === "" ? null : date,
    privacyChanged,
    privacyLine: privacyChanged ? (front.keys["privacy_line"] ?? "") : "",
    highlights,
  };
}

/** Query keys that follow a reader from one site to the next. */
export const TRACKING_PARAMETERS =
  /^(?:utm_\w+|fbclid|gclid|dclid|gbraid|wbraid|msclkid|mc_cid|mc_eid|_hsenc|_hsmi|igshid|yclid|twclid|ttclid|li_fat_id)$/i;

/** Whether the address carries a tracking parameter (one that cannot be parsed has none). */
export function hasTrackingParameter(address: string): boolean {
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return false;
  }
  return [...url.searchParams.keys()].some((key) => TRACKING_PARAMETERS.test(key));
}

const IMAGE_PATH = /^[\w./-]+\.(svg|webp)$/i;

/** The address of the carried image that `path` names, or null. */
export function promoImage(path: string, images: CarriedFiles): string | null {
  if (path === "" || !IMAGE_PATH.test(path) || path.includes("..")) return null;
  const wanted = path.replace(/^\.?\//, "");
  for (const [name, address] of Object.entries(images)) {
    if (name.replace(/^(?:\.\.\/)+/, "") === wanted) return address;
  }
  return null;
}

/** The promotion of one file, or null when it breaks any rule. */
export function parsePromo(text: string, images: CarriedFiles): Promo | null {
  const front = parseFrontMatter(text);
  if (!front) return null;
  const body = squeeze(front.body.join(" "));
  const label = front.keys["button_label"] ?? "";
  const url = front.keys["button_url"] ?? "";
  if (body === "" || label === "" || !url.startsWith("https://") || /\s/.test(url) || hasTrackingParameter(url)) {
    return null;
  }
  const light = promoImage(front.keys["image_light"] ?? "", images);
  const dark = promoImage(front.keys["image_dark"] ?? "", images);
  if (light === null && dark === null) return null;
  return {
    imageLight: light ?? dark!,
    imageDark: dark ?? light!,
    text: body,
    label,
    url,
    ad: (front.keys["ad"] ?? "").toLowerCase() === "true",
  };
}

const INLINE = /\*\*(?!\s)([^]+?)(?<!\s)\*\*|`([^`\n]+)`|\[([^\]\n]*)\]\((https:\/\/[^\s)]+)\)/g;

/** Bold, code and https links in a line of text; the rest is plain text. */
export function parseInlineMarkdown(text: string): InlineSegment[] {
  const segments: InlineSegment[] = [];
  let last = 0;
  for (const match of text.matchAll(INLINE)) {
    if (match.index > last) segments.push({ kind: "text", text: text.slice(last, match.index) });
    if (match[1] !== undefined) segments.push({ kind: "bold", text: match[1] });
    else if (match[2] !== undefined) segments.push({ kind: "code", text: match[2] });
    else segments.push({ kind: "link", text: match[3]!, href: match[4]! });
    last = match.index + match[0].length;
  }
  if (last < text.length) segments.push({ kind: "text", text: text.slice(last) });
  return segments;
}

function markdownOf(segment: InlineSegment): string {
  switch (segment.kind) {
    case "bold":
      return `**${segment.text}**`;
    case "code":
      return `\`${segment.text}\``;
    case "link":
      return `[${segment.text}](${segment.href})`;
    default:
      return segment.text;
  }
}

/** A privacy line's last link apart from the rest of its text. */
export function splitPrivacyLine(line: string): PrivacyLine {
  const segments = parseInlineMarkdown(line);
  let index = segments.length - 1;
  while (index >= 0 && segments[index]!.kind !== "link") index -= 1;
  if (index < 0) return { text: line.trim(), link: null };
  const link = segments[index] as Extract<InlineSegment, { kind: "link" }>;
  const rest = segments.filter((_, i) => i !== index).map(markdownOf);
  return { text: squeeze(rest.join("")), link: { text: link.text, href: link.href } };
}

function versionParts(version: string): number[] {
  return version
    .split(/[-+]/)[0]!
    .split(".")
    .map((part) => (/^\d+$/.test(part) ? Number.parseInt(part, 10) : 0));
}

/** −1, 0 or 1 as `a` is older than, equal to or newer than `b`. */
export function compareVersions(a: string, b: string): -1 | 0 | 1 {
  const left = versionParts(a);
  const right = versionParts(b);
  for (let i = 0; i < Math.max(left.length, right.length); i += 1) {
    const x = left[i] ?? 0;
    const y = right[i] ?? 0;
    if (x !== y) return x < y ? -1 : 1;
  }
  return 0;
}

const lastComponent = (path: string) => path.split("/").at(-1) ?? "";

function byName(files: CarriedFiles): Map<string, string> {
  return new Map(Object.entries(files).map(([path, text]) => [lastComponent(path), text]));
}

const languagesFor = (language: string) => (language === "en" ? ["en"] : [language, "en"]);

/** The notes of `version` in `language`, else in English; a file naming another version counts as missing. */
export function findReleaseNotes(files: CarriedFiles, version: string | null, language: string): ReleaseNotes | null {
  if (!version) return null;
  const named = byName(files);
  for (const lang of languagesFor(language)) {
    const text = named.get(`${version}.${lang}.md`);
    const notes = text === undefined ? null : parseReleaseNotes(text);
    if (notes && notes.version === version) return notes;
  }
  return null;
}

/** The promotion in `language`, else in English, or null. */
export function findPromo(files: CarriedFiles, images: CarriedFiles, language: string): Promo | null {
  const entries = Object.entries(files).map(([path, text]) => [lastComponent(path), text] as const);
  for (const lang of languagesFor(language)) {
    for (const [name, text] of entries) {
      if (!name.endsWith(`promo.${lang}.md`)) continue;
      const promo = parsePromo(text, images);
      if (promo) return promo;
    }
  }
  return null;
}

const NOTES_NAME = /^(.+)\.[A-Za-z]+\.md$/;

/** Versions after `seen` up to `running` whose notes say the privacy notice changed, newest first. */
export function pendingPrivacyNotices(
  files: CarriedFiles,
  running: string | null,
  seen: string,
  language: string,
): ReleaseNotes[] {
  if (!running) return [];
  const versions = new Set<string>();
  for (const path of Object.keys(files)) {
    const match = NOTES_NAME.exec(lastComponent(path));
    if (match) versions.add(match[1]!);
  }
  return [...versions]
    .filter((version) => compareVersions(version, seen) > 0 && compareVersions(version, running) <= 0)
    .map((version) => findReleaseNotes(files, version, language))
    .filter((notes): notes is ReleaseNotes => notes !== null && notes.privacyChanged)
    .sort((a, b) => compareVersions(b.version, a.version));
}

/** Which form the what's-new dialog shows at start. */
export function whatsNewMode(
  notes: ReleaseNotes | null,
  updatedFrom: string | null,
  highlightsOn: boolean,
  noticeWaiting: boolean,
): WhatsNewMode {
  if (notes && updatedFrom && updatedFrom !== notes.version && highlightsOn) return "full";
  return noticeWaiting ? "privacy" : "none";
}
