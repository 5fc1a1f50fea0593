// Math through KaTeX, cached by display style and source. KaTeX's output is the one piece of
// HTML the preview puts into the page: trust stays off (so \href and \includegraphics make no
// links or requests), and sizes and macro expansion are bounded so that a formula cannot stall
// the page.
import katex from "katex";
import "katex/dist/katex.min.css";

/** The cache is emptied when it holds more than this many formulas. */
export const MATH_CACHE_LIMIT = 500;

/** KaTeX's options, every one that matters set explicitly. */
export const KATEX_OPTIONS = {
  throwOnError: false,
  strict: "ignore",
  output: "htmlAndMathml",
  trust: false,
  /** Largest size (in em) a formula may ask for. */
  maxSize: 50,
  /** Macro expansions per formula. */
  maxExpand: 1000,
} as const;

export type MathRenderer = (source: string, display: boolean) => string;

/** Renders with KaTeX; an exception becomes an error span holding its message as text. */
export const katexRenderer: MathRenderer = (source, display) => {
  try {
    return katex.renderToString(source, { ...KATEX_OPTIONS, displayMode: display });
  } catch (error) {
    const message = error instanceof Error ? error.message : String(error);
    return `<span class="cm-math-error">${escapeText(message)}</span>`;
  }
};

function escapeText(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
}

/** Rendered formulas by "D" (display) or "I" (inline) followed by the source. */
export class MathCache {
  private readonly entries = new Map<string, string>();

  constructor(private readonly render: MathRenderer = katexRenderer) {}

  get size(): number {
    return this.entries.size;
  }

  html(source: string, display: boolean): string {
    const key = (display ? "D" : "I") + source;
    const found = this.entries.get(key);
    if (found !== undefined) return found;
    if (this.entries.size > MATH_CACHE_LIMIT) this.entries.clear();
    const html = this.render(source, display);
    this.entries.set(key, html);
    return html;
  }
}

/** The page's one cache. */
export const mathCache = new MathCache();
