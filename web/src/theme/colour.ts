// CSS colours as the stylesheet gives them back, read into numbers and written as "#rrggbb" for
// the host: a colour with transparency is blended over the colour beneath it. Pure.

/** Red, green and blue from 0 to 255 and alpha from 0 to 1. */
export interface Rgba {
  readonly r: number;
  readonly g: number;
  readonly b: number;
  readonly a: number;
}

const WHITE: Rgba = { r: 255, g: 255, b: 255, a: 1 };

function clamp(value: number, low: number, high: number): number {
  return Math.min(high, Math.max(low, value));
}

/** A number, or a percentage of `full`; NaN for anything else. */
function component(text: string, full: number): number {
  const match = /^([+-]?(?:\d+\.?\d*|\.\d+)(?:e[+-]?\d+)?)(%?)$/i.exec(text);
  if (!match) return Number.NaN;
  const value = Number(match[1]);
  return match[2] === "%" ? (value / 100) * full : value;
}

/** The arguments of rgb() and friends: split at commas, spaces and the alpha's slash. */
function argumentsOf(body: string): string[] | null {
  const parts = body.trim().split(/\s*,\s*|\s*\/\s*|\s+/);
  return parts.every((part) => part !== "") ? parts : null;
}

function fromHex(digits: string): Rgba | null {
  if (!/^[0-9a-f]+$/i.test(digits)) return null;
  const short = digits.length === 3 || digits.length === 4;
  if (!short && digits.length !== 6 && digits.length !== 8) return null;
  const size = short ? 1 : 2;
  const values = [];
  for (let i = 0; i < digits.length; i += size) {
    const pair = digits.slice(i, i + size);
    values.push(parseInt(short ? pair + pair : pair, 16));
  }
  const [r, g, b, a = 255] = values as [number, number, number, number?];
  return { r, g, b, a: a / 255 };
}

function fromFunction(name: string, body: string): Rgba | null {
  let parts = argumentsOf(body);
  if (!parts) return null;
  let scale = 255;
  if (name === "color") {
    if (parts[0]!.toLowerCase() !== "srgb") return null;
    parts = parts.slice(1);
    scale = 1;
  } else if (name !== "rgb" && name !== "rgba") {
    return null;
  }
  if (parts.length !== 3 && parts.length !== 4) return null;
  const [r, g, b] = parts.slice(0, 3).map((part) => (component(part, scale) / scale) * 255) as [number, number, number];
  const a = parts.length === 4 ? component(parts[3]!, 1) : 1;
  if ([r, g, b, a].some(Number.isNaN)) return null;
  return { r: clamp(r, 0, 255), g: clamp(g, 0, 255), b: clamp(b, 0, 255), a: clamp(a, 0, 1) };
}

/** A colour in one of the forms a computed style gives, or null when it is none of them. */
export function parseColour(text: string): Rgba | null {
  const value = text.trim();
  if (value.startsWith("#")) return fromHex(value.slice(1));
  const call = /^([a-z]+)\((.*)\)$/is.exec(value);
  return call ? fromFunction(call[1]!.toLowerCase(), call[2]!) : null;
}

/** `top` laid over the opaque colour `under`. */
export function blendOver(top: Rgba, under: Rgba): Rgba {
  const mix = (a: number, b: number) => a * top.a + b * (1 - top.a);
  return { r: mix(top.r, under.r), g: mix(top.g, under.g), b: mix(top.b, under.b), a: 1 };
}

export function hexOf(colour: Rgba): string {
  const two = (value: number) => Math.round(clamp(value, 0, 255)).toString(16).padStart(2, "0");
  return `#${two(colour.r)}${two(colour.g)}${two(colour.b)}`;
}

/**
 * The colour as "#rrggbb": blended over `surface` (itself blended over white) when it is
 * transparent; "#000000" when it cannot be read.
 */
export function opaqueHex(text: string, surface: string | null = null): string {
  const colour = parseColour(text);
  if (!colour) return "#000000";
  const beneath = surface === null ? null : parseColour(surface);
  const ground = beneath ? blendOver(beneath, WHITE) : WHITE;
  return hexOf(colour.a < 1 ? blendOver(colour, ground) : colour);
}
