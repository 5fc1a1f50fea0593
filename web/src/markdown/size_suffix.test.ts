import { describe, expect, it } from "vitest";
import { sizeText, splitSizeSuffix } from "./size_suffix";

describe("image sizes", () => {
  it.each([
    ["Cat|300x200", "Cat", { width: 300, height: 200 }],
    ["Cat|300", "Cat", { width: 300, height: null }],
    ["a|b|40", "a|b", { width: 40, height: null }],
    ["Cat|300x", "Cat|300x", null],
    ["Cat|x200", "Cat|x200", null],
    ["Cat 300x200", "Cat 300x200", null],
  ])("splits %s", (label, alt, size) => {
    expect(splitSizeSuffix(label)).toEqual({ alt, size });
  });

  it("reads a display text that is a size alone", () => {
    expect([sizeText("120"), sizeText(" 20x30 "), sizeText("big"), sizeText("12px")]).toEqual([
      { width: 120, height: null },
      { width: 20, height: 30 },
      null,
      null,
    ]);
  });
});
