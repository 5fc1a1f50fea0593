import { describe, expect, it } from "vitest";
import { katexRenderer } from "./katex_renderer";
import { MATH_CACHE_LIMIT, MathCache, mathCache, showMath } from "./math";

describe("the math cache", () => {
  it("renders a formula once per display style, errors too, and empties itself above the limit", () => {
    const calls: string[] = [];
    const cache = new MathCache((source, display) => {
      calls.push(`${display ? "D" : "I"}${source}`);
      return source === "bad" ? '<span class="cm-math-error">no</span>' : `<b>${source}</b>`;
    });
    cache.html("x^2", false);
    cache.html("x^2", true);
    cache.html("x^2", false);
    cache.html("bad", false);
    cache.html("bad", false);
    expect(calls).toEqual(["Ix^2", "Dx^2", "Ibad"]);
    for (let i = cache.size; i <= MATH_CACHE_LIMIT; i++) cache.html(`n${i}`, false);
    expect(cache.size).toBe(MATH_CACHE_LIMIT + 1);
    cache.html("one more", false);
    expect(cache.size).toBe(1);
    cache.html("x^2", false);
    expect(calls.at(-1)).toBe("Ix^2");
  });
});

describe("loading KaTeX with the first formula", () => {
  it("loads the renderer once, however many formulas wait for it, and renders after", async () => {
    let loads = 0;
    const cache = new MathCache(null, async () => {
      loads++;
      return (source) => `<b>${source}</b>`;
    });
    expect(cache.loaded).toBe(false);
    expect(() => cache.html("x", false)).toThrow();
    await Promise.all([cache.ready(), cache.ready()]);
    expect(loads).toBe(1);
    expect(cache.loaded).toBe(true);
    expect(cache.html("x", false)).toBe("<b>x</b>");
  });

  it("fills an element once KaTeX is there, and at once after that", async () => {
    const first = { innerHTML: "" } as HTMLElement;
    let drawn = 0;
    showMath(first, "a^2", false, () => drawn++);
    expect(first.innerHTML).toBe("");
    await mathCache.ready();
    await Promise.resolve();
    expect(first.innerHTML).toContain("katex");
    expect(drawn).toBe(1);
    const second = { innerHTML: "" } as HTMLElement;
    showMath(second, "b", true, () => drawn++);
    expect(second.innerHTML).toContain("katex-display");
    expect(drawn).toBe(1);
  });
});

describe("KaTeX's output", () => {
  it("keeps a bad formula as KaTeX's error text and makes no link of a script address", () => {
    expect(katexRenderer("\\frac{", false)).toContain("katex-error");
    const link = katexRenderer("\\href{javascript:alert(1)}{x}", false);
    expect(link).not.toMatch(/<a[\s>]/);
    expect(link).not.toContain('href="javascript');
    expect(katexRenderer("x", true)).toContain("katex-display");
    expect(katexRenderer("x", false)).toContain("<math");
  });

  it("stops a macro that expands without end", () => {
    const html = katexRenderer("\\def\\a{\\a\\a}\\a", false);
    expect(html).toContain("katex-error");
  });
});
