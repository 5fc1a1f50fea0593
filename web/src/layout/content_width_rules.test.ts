import { describe, expect, it } from "vitest";
import { availableWidth, columnValue, dragWidth, widthAfterAction, type ContentWidth, type WidthAction } from "./content_width_rules";

describe("width actions", () => {
  it.each<[string, WidthAction, ContentWidth, number, ContentWidth]>([
    ["narrower at 750 gives 700", "widthNarrower", 750, 1200, 700],
    ["narrower at 725 gives 700", "widthNarrower", 725, 1200, 700],
    ["narrower at 420 gives 400", "widthNarrower", 420, 1200, 400],
    ["narrower at 400 stays 400", "widthNarrower", 400, 1200, 400],
    ["narrower at full width steps below the available width", "widthNarrower", null, 1088, 1050],
    ["narrower starts from the shown width when the window is narrower", "widthNarrower", 900, 640, 600],
    ["wider at 700 in a window of 740 available is full width", "widthWider", 700, 740, null],
    ["wider at 700 in a wide window gives 750", "widthWider", 700, 1200, 750],
    ["wider at 725 gives 750", "widthWider", 725, 1200, 750],
    ["wider at full width stays full width", "widthWider", null, 1200, null],
    ["full from a fixed width", "widthFull", 600, 1200, null],
    ["full from full width returns to the last fixed width", "widthFull", null, 1200, 612],
  ])("%s", (_name, action, width, available, expected) => {
    expect(widthAfterAction(action, width, 612, available)).toBe(expected);
  });
});

describe("a handle's drag", () => {
  // A column of 600 px from 200 to 800, its middle at 500; the handles were taken 3 px outside its edges.
  const left = { side: "left", middle: 500, grab: -3 } as const;
  const right = { side: "right", middle: 500, grab: 3 } as const;
  it.each<[string, Parameters<typeof dragWidth>[0], number, number, ContentWidth]>([
    ["the left handle where it was taken keeps the width", left, 203, 1, 600],
    ["the left handle 50 px outwards widens by 100", left, 153, 1, 700],
    ["the right handle 50 px inwards narrows by 100", right, 753, 1, 500],
    ["a zoomed page counts at zoom 1", right, 1003, 2, 500],
    ["never narrower than the minimum", right, 520, 1, 400],
    ["past the available width is full width", right, 1400, 1, null],
  ])("%s", (_name, start, x, zoom, expected) => {
    expect(dragWidth(start, x, zoom, 1500)).toBe(expected);
  });
});

describe("the column", () => {
  it("is the smaller of the zoomed width and the full column", () => {
    expect(columnValue(750)).toBe("min(calc(750px * var(--tv-zoom, 1)), calc(100% - 2 * min(56px, 10%)))");
    expect(columnValue(null)).toBe("calc(100% - 2 * min(56px, 10%))");
  });

  it("leaves 112 px of margins, counted at zoom 1, and never less than the minimum", () => {
    expect(availableWidth(1112, 1)).toBe(1000);
    expect(availableWidth(1112, 2)).toBe(500);
    expect(availableWidth(300, 1)).toBe(400);
  });
});
