import { describe, expect, it } from "vitest";
import { nextFocusArea, type FocusAreaName } from "./focus_areas";

describe("the next focus area", () => {
  const all: FocusAreaName[] = ["tabs", "editor", "firststart", "whatsnew"];
  it.each<[string, FocusAreaName[], FocusAreaName | null, boolean, FocusAreaName | null]>([
    ["none present goes nowhere", [], null, false, null],
    ["from nowhere to the editor", ["tabs", "editor"], null, false, "editor"],
    ["from nowhere backwards to the editor too", ["tabs", "editor"], null, true, "editor"],
    ["from nowhere to the first area without an editor", ["tabs", "whatsnew"], null, false, "tabs"],
    ["from an area that went away to the editor", ["tabs", "editor"], "firststart", false, "editor"],
    ["a single area is not left", ["editor"], "editor", false, null],
    ["a single area is taken from nowhere", ["editor"], null, false, "editor"],
    ["the tabs, then the editor", ["tabs", "editor"], "tabs", false, "editor"],
    ["the editor wraps to the tabs", ["tabs", "editor"], "editor", false, "tabs"],
    ["the editor, then the first-start panel", all, "editor", false, "firststart"],
    ["the release notes wrap to the tabs", all, "whatsnew", false, "tabs"],
    ["backwards from the tabs wraps to the release notes", all, "tabs", true, "whatsnew"],
    ["backwards from the first-start panel to the editor", all, "firststart", true, "editor"],
    ["absent areas are passed over", ["tabs", "editor", "whatsnew"], "editor", false, "whatsnew"],
  ])("%s", (_name, present, current, back, expected) => {
    expect(nextFocusArea(present, current, back)).toBe(expected);
  });
});
