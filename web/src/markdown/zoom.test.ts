import { describe, expect, it } from "vitest";
import { PageZoom, WheelZoom } from "./zoom";

describe("WheelZoom", () => {
  it("gives one step for three 20 px turns within 90 ms, zooming in for an upward turn", () => {
    const wheel = new WheelZoom();
    expect([wheel.feed(-20, 0, 1000), wheel.feed(-20, 0, 1030), wheel.feed(-20, 0, 1060)]).toEqual([0, 0, 1]);
    // The next step waits for the gap since the last one, then a full sum again.
    expect([wheel.feed(-60, 0, 1100), wheel.feed(-60, 0, 1160)]).toEqual([0, 1]);
  });

  it("restarts the sum when the direction turns or the wheel rested", () => {
    const wheel = new WheelZoom();
    expect([wheel.feed(30, 0, 0), wheel.feed(-30, 0, 10), wheel.feed(-30, 0, 20)]).toEqual([0, 0, 1]);
    const idle = new WheelZoom();
    expect([idle.feed(30, 0, 0), idle.feed(30, 0, 300)]).toEqual([0, 0]);
  });

  it.each([
    ["lines", 2, 1, -1],
    ["pages", 1, 2, -1],
    ["pixels below the threshold", 49, 0, 0],
    ["no movement", 0, 0, 0],
  ])("counts %s", (_name, deltaY, mode, step) => {
    expect(new WheelZoom().feed(deltaY, mode, 0)).toBe(step);
  });
});

describe("PageZoom", () => {
  it.each([
    [2.04, false, 1],
    [0.45, false, 1],
    [Number.NaN, false, 1],
    ["1.5", false, 1],
    [1.96, true, 2],
    [1.26, true, 1.3],
    [1.04, false, 1],
  ])("takes %s as changed %s, giving %s", (value, changed, zoom) => {
    const set: [string, string][] = [];
    const page = new PageZoom({ setProperty: (name, v) => set.push([name, v]) });
    expect(page.set(value)).toBe(changed);
    expect(page.value).toBe(zoom);
    expect(set).toEqual(changed ? [["--tv-zoom", String(zoom)]] : []);
  });
});
