// How wide a text stands in a monospaced source: East Asian wide characters take two columns,
// everything else one. The ranges are our own fixed list rather than a Unicode width table, so a
// table aligned once stays aligned the same way whatever the Unicode version.
import type { Alignment } from "./table_dialect";

/** Code point ranges (inclusive) that take two columns. */
const WIDE_RANGES: readonly (readonly [number, number])[] = [
  [0x1100, 0x115f],
  [0x2e80, 0xa4cf],
  [0xac00, 0xd7a3],
  [0xf900, 0xfaff],
  [0xfe30, 0xfe4f],
  [0xff00, 0xff60],
  [0xffe0, 0xffe6],
  [0x1f300, 0x1f64f],
  [0x1f900, 0x1f9ff],
  [0x20000, 0x3fffd],
];

export function isWideCodePoint(codePoint: number): boolean {
  return WIDE_RANGES.some(([low, high]) => codePoint >= low && codePoint <= high);
}

/** The number of columns the text takes: the sum over its code points. */
export function displayWidth(text: string): number {
  let width = 0;
  for (const char of text) width += isWideCodePoint(char.codePointAt(0)!) ? 2 : 1;
  return width;
}

/** The text filled with spaces to `width` columns: on the left for `right`, split for `center`. */
export function padCell(text: string, width: number, alignment: Alignment | null): string {
  const missing = Math.max(0, width - displayWidth(text));
  if (alignment === "right") return " ".repeat(missing) + text;
  if (alignment === "center") {
    const before = Math.floor(missing / 2);
    return " ".repeat(before) + text + " ".repeat(missing - before);
  }
  return text + " ".repeat(missing);
}

/** One cell of a pipe table's delimiter row, `width` columns wide. */
export function delimiterCell(width: number, alignment: Alignment | null): string {
  switch (alignment) {
    case "left":
      return ":" + "-".repeat(width - 1);
    case "right":
      return "-".repeat(width - 1) + ":";
    case "center":
      return ":" + "-".repeat(width - 2) + ":";
    default:
      return "-".repeat(width);
  }
}
