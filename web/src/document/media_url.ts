// Local pictures named by path in a document, as URLs of the host's local-file scheme: the path
// is resolved against the document's folder in the host's path style and the whole absolute
// path travels as one URI component.
import { cleanDestination, decodeUri, hasScheme } from "../markdown/link_target";

export type PathStyle = "posix" | "windows";

/** The base until the host names its own: the scheme's URL of the host's root. */
export const DEFAULT_FILE_URL_BASE = "tessaravinefile://localhost/";

/** Scheme, "://", an authority without "/", and one final "/". */
const BASE_FORM = /^[a-zA-Z][a-zA-Z0-9+.-]*:\/\/[^/]*\/$/;
/** The picture types an image element shows, before any query or fragment. */
const IMAGE_NAME = /\.(?:png|jpe?g|gif|webp|svg|bmp|ico|avif)$/i;
/** A Windows drive path once its slashes are backslashes. */
const DRIVE = /^[a-zA-Z]:\\/;

/** What media URLs are made of: the host's base and the path style of its platform. */
export interface MediaPlace {
  readonly base: string;
  readonly style: PathStyle;
}

/** The host's values that media URLs depend on. */
export interface MediaHost {
  readonly platform: "windows" | "macos" | "linux";
  readonly fileUrlBase: string | null;
}

/** The place for a host message, or the defaults (Windows style) before one arrived. */
export function mediaPlaceOf(host: MediaHost | null): MediaPlace {
  const base = host?.fileUrlBase;
  return {
    base: typeof base === "string" && BASE_FORM.test(base) ? base : DEFAULT_FILE_URL_BASE,
    style: host === null || host.platform === "windows" ? "windows" : "posix",
  };
}

/** Whether a file name names a picture. */
export function isImageFileName(name: string): boolean {
  return IMAGE_NAME.test(name.split(/[?#]/, 1)[0]!);
}

/** The path a "file:" URL names, in the path style. */
function pathOfFileUrl(url: string, style: PathStyle): string {
  const rest = url.slice("file:".length);
  if (style === "windows") return rest.replace(/^[/\\]+/, "");
  return `/${rest.replace(/^\/\/localhost(?=\/|$)/i, "").replace(/^\/+/, "")}`;
}

function resolvePosix(folder: string | null, path: string): string | null {
  let joined = path;
  if (!path.startsWith("/")) {
    if (folder === null) return null;
    joined = `${folder.replace(/\/+$/, "")}/${path}`;
  }
  const parts: string[] = [];
  for (const part of joined.split("/")) {
    if (part === "" || part === ".") continue;
    if (part === "..") parts.pop();
    else parts.push(part);
  }
  return `/${parts.join("/")}`;
}

function resolveWindows(folder: string | null, path: string): string | null {
  const written = path.replace(/\//g, "\\");
  const absolute = DRIVE.test(written) || written.startsWith("\\\\");
  let joined = written;
  if (!absolute) {
    if (folder === null) return null;
    joined = `${folder.replace(/\//g, "\\")}\\${written}`;
  }
  const share = joined.startsWith("\\\\");
  const parts: string[] = [];
  for (const part of joined.split("\\")) {
    if (part === "" || part === ".") continue;
    if (part === "..") {
      if (parts.length > 1) parts.pop();
    } else {
      parts.push(part);
    }
  }
  return `${share ? "\\\\" : ""}${parts.join("\\")}`;
}

/**
 * The URL an image element loads for a written source, in a document whose folder is `folder`
 * (null for an untitled one); null when there is none.
 */
export function mediaUrl(folder: string | null, written: string, place: MediaPlace): string | null {
  const source = cleanDestination(written);
  if (source === "") return null;
  const isFileUrl = /^file:/i.test(source);
  if (hasScheme(source) && !isFileUrl) return source;
  const path = decodeUri(isFileUrl ? pathOfFileUrl(source, place.style) : source);
  const absolute = place.style === "posix" ? resolvePosix(folder, path) : resolveWindows(folder, path);
  return absolute === null ? null : place.base + encodeURIComponent(absolute);
}
