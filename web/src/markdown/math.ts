// Math through KaTeX, cached by display style and source. KaTeX's output is the one piece of
// HTML the preview puts into the page: trust stays off (so \href and \includegraphics make no
// links or requests), and sizes and macro expansion are bounded so that a formula cannot stall
// the page. KaTeX loads with the first formula shown (katex_renderer.ts).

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

/** Rendered formulas by "D" (display) or "I" (inline) followed by the source. */
export class MathCache {
  private readonly entries = new Map<string, string>();
  private loading: Promise<void> | null = null;

  /** Without a renderer, `ready` loads KaTeX's. */
  constructor(
    private render: MathRenderer | null = null,
    private readonly load: () => Promise<MathRenderer> = () => import("./katex_renderer").then((module) => module.katexRenderer),
  ) {}

  get size(): number {
    return this.entries.size;
  }

  /** Whether `html` can render now. */
  get loaded(): boolean {
    return this.render !== null;
  }

  /** Settles once the renderer has loaded; loads it on the first call. */
  ready(): Promise<void> {
    this.loading ??= this.load().then((render) => {
      this.render = render;
    });
    return this.loading;
  }

  /** The rendered formula; only once `loaded`. */
  html(source: string, display: boolean): string {
    const key = (display ? "D" : "I") + source;
    const found = this.entries.get(key);
    if (found !== undefined) return found;
    if (!this.render) throw new Error("The math renderer has not loaded yet.");
    if (this.entries.size > MATH_CACHE_LIMIT) this.entries.clear();
    const html = this.render(source, display);
    this.entries.set(key, html);
    return html;
  }
}

/** The page's one cache. */
export const mathCache = new MathCache();

/**
 * Puts the rendered formula into `element`: at once when KaTeX is there, else once it has loaded
 * (the element stays empty meanwhile), then `drawn` runs, so an editor measures it again.
 */
export function showMath(element: HTMLElement, source: string, display: boolean, drawn?: () => void): void {
  if (mathCache.loaded) {
    element.innerHTML = mathCache.html(source, display);
    return;
  }
  mathCache.ready().then(
    () => {
      element.innerHTML = mathCache.html(source, display);
      drawn?.();
    },
    (error: unknown) => console.warn("[tessaravine] math cannot be drawn", error),
  );
}
