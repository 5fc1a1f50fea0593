// The size written at the end of an image's alt text or as a wiki embed's display text:
// "|300" or "|300x200" after the alt, "300x200" alone for an embed.

export interface ImageSize {
  readonly width: number;
  readonly height: number | null;
}

const SUFFIX = /\|(\d+)(?:x(\d+))?$/;
const WHOLE = /^(\d+)(?:x(\d+))?$/;

function sizeOf(match: RegExpExecArray): ImageSize {
  return { width: Number(match[1]), height: match[2] === undefined ? null : Number(match[2]) };
}

/** The alt text without a trailing size suffix, and that size. */
export function splitSizeSuffix(label: string): { alt: string; size: ImageSize | null } {
  const match = SUFFIX.exec(label);
  if (!match) return { alt: label, size: null };
  return { alt: label.slice(0, match.index), size: sizeOf(match) };
}

/** A display text that is a size alone, or null. */
export function sizeText(text: string): ImageSize | null {
  const match = WHOLE.exec(text.trim());
  return match ? sizeOf(match) : null;
}
