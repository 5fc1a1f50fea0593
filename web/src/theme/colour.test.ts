import { describe, expect, it } from "vitest";
import { opaqueHex, parseColour } from "./colour";

describe("reading a colour", () => {
  it.each([
    ["#abc", { r: 0xaa, g: 0xbb, b: 0xcc, a: 1 }],
    ["#abc8", { r: 0xaa, g: 0xbb, b: 0xcc, a: 0x88 / 255 }],
    ["#1E2423", { r: 0x1e, g: 0x24, b: 0x23, a: 1 }],
    ["#8c64ff33", { r: 0x8c, g: 0x64, b: 0xff, a: 0x33 / 255 }],
    ["rgb(30, 36, 35)", { r: 30, g: 36, b: 35, a: 1 }],
    ["rgba(140, 100, 255, 0.2)", { r: 140, g: 100, b: 255, a: 0.2 }],
    ["rgb(140 100 255 / 20%)", { r: 140, g: 100, b: 255, a: 0.2 }],
    ["rgb(100% 0% 50%)", { r: 255, g: 0, b: 127.5, a: 1 }],
    ["rgba(10,20,30,.5)", { r: 10, g: 20, b: 30, a: 0.5 }],
    ["color(srgb 1 0.5 0)", { r: 255, g: 127.5, b: 0, a: 1 }],
    ["color(srgb 100% 50% 0% / 0.25)", { r: 255, g: 127.5, b: 0, a: 0.25 }],
  ])("%s", (text, colour) => {
    const read = parseColour(text)!;
    expect(read).not.toBeNull();
    for (const key of ["r", "g", "b", "a"] as const) expect(read[key]).toBeCloseTo(colour[key], 5);
  });

  it.each(["", "#ab", "#abcde", "#ggg", "red", "rgb(1, 2)", "rgb(a, b, c)", "hsl(0 0% 0%)", "color(display-p3 1 0 0)"])(
    "refuses %j",
    (text) => expect(parseColour(text)).toBeNull(),
  );
});

describe("the colour the host gets", () => {
  it("blends a transparent colour over the surface, and the surface over white", () => {
    expect(opaqueHex("#000000", "#ffffff")).toBe("#000000");
    expect(opaqueHex("rgba(0, 0, 0, 0.5)", "#ffffff")).toBe("#808080");
    expect(opaqueHex("rgba(255, 255, 255, 0.5)", "#000000")).toBe("#808080");
    // A half-transparent black surface is mid grey over white; half white over that is lighter.
    expect(opaqueHex("rgba(255, 255, 255, 0.5)", "rgba(0, 0, 0, 0.5)")).toBe("#bfbfbf");
    expect(opaqueHex("rgba(0, 0, 0, 0.5)")).toBe("#808080");
  });

  it("gives black for what it cannot read", () => {
    expect(opaqueHex("transparent", "#ffffff")).toBe("#000000");
  });
});
