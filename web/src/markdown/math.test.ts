import { describe, expect, it } from "vitest";
import { katexRenderer, MATH_CACHE_LIMIT, MathCache } from "./math";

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
