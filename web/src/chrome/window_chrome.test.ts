import { describe, expect, it } from "vitest";
import { DEFAULT_WINDOW_STATE, type WindowState } from "../state/ui_records";
import type { TabRecord } from "../state/tabs_state";
import {
  chromeLayout,
  doubleClickCommand,
  insertionIndex,
  logoShown,
  renameSelection,
  revealLabel,
  scrollPlace,
  tabByNumber,
  tableItem,
  tabTooltip,
} from "./window_chrome";

const win = (fields: Partial<WindowState> = {}): WindowState => ({ ...DEFAULT_WINDOW_STATE, ...fields });
const closeLeft = { side: "left", buttons: ["close"], style: "yaru" } as const;

describe("the caption-button layout", () => {
  it.each([
    ["macOS ignores the host's layout", "macos", win({ buttonLayout: closeLeft }), { side: null, buttons: [], style: "windows" }],
    ["a system title bar has none", "linux", win({ titleBar: "system", buttonLayout: closeLeft }), { side: null, buttons: [], style: "windows" }],
    ["Windows always has all three on the right", "windows", win({ buttonLayout: closeLeft }), { side: "right", buttons: ["minimize", "maximize", "close"], style: "windows" }],
    ["Linux takes the host's layout", "linux", win({ buttonLayout: closeLeft }), closeLeft],
    ["Linux without one: all three, neutral", "linux", win(), { side: "right", buttons: ["minimize", "maximize", "close"], style: "neutral" }],
  ] as const)("%s", (_, platform, state, layout) => {
    expect(chromeLayout(platform, state)).toEqual(layout);
  });
});

describe("the logo", () => {
  it.each([
    [true, "macos", "windows", "custom", false],
    [true, "linux", "neutral", "system", false],
    [null, "windows", "windows", "custom", true],
    [false, "windows", "windows", "custom", false],
    [null, "linux", "yaru", "custom", false],
    [true, "linux", "yaru", "custom", true],
    [null, "linux", "breeze", "custom", true],
    [null, "linux", null, "custom", true],
  ] as const)("showLogo %s on %s with %s buttons and a %s title bar: %s", (setting, platform, style, bar, shown) => {
    expect(logoShown(setting, platform, style, bar)).toBe(shown);
  });
});

describe("a double click on the title bar", () => {
  it.each([
    [win({ doubleClick: "maximize" }), "maximize"],
    [win({ doubleClick: "maximize", maximized: true }), "restore"],
    [win({ doubleClick: "minimize" }), "minimize"],
    [win({ doubleClick: "menu" }), "showMenu"],
    [win({ doubleClick: "none" }), null],
  ] as const)("%#", (state, command) => {
    expect(doubleClickCommand(state)).toBe(command);
  });
});

describe("the tab keys' numbers", () => {
  it.each([
    [["a", "b", "c"], 9, "c"],
    [["a", "b", "c"], 5, null],
    [["a", "b", "c"], 2, "b"],
    [["a", "b", "c"], 0, null],
    [["a", "b", "c"], 10, null],
    [[], 1, null],
    [[], 9, null],
  ] as const)("%j with %i gives %s", (ids, n, picked) => {
    expect(tabByNumber(ids, n)).toBe(picked);
  });
});

const tab = (fields: Partial<TabRecord>): TabRecord => ({
  tabId: "t1",
  path: null,
  title: "Untitled",
  dirty: false,
  active: false,
  deletedOnDisk: false,
  mode: "markdown",
  tooLarge: false,
  ...fields,
});

describe("tab labels", () => {
  it("lists the path, the view, and the too-large and deleted notes in lines", () => {
    expect(tabTooltip(tab({}))).toBe("Untitled\nMarkdown view");
    expect(tabTooltip(tab({ path: "/n/a.csv", title: "a.csv", mode: "plain", tooLarge: true, deletedOnDisk: true }))).toBe(
      "/n/a.csv\nPlain text view\nToo large for the table view\nDeleted on disk",
    );
  });

  it("names the file manager of the platform", () => {
    expect([revealLabel("windows"), revealLabel("macos"), revealLabel("linux")]).toEqual([
      "Reveal in File Explorer",
      "Show in Finder",
      "Show in folder",
    ]);
  });

  it.each([
    ["/n/a.csv", false, { enabled: true, label: "Table" }],
    ["/n/a.TSV", false, { enabled: true, label: "Table" }],
    ["/n/a.csv", true, { enabled: false, label: "Table (the file is too large)" }],
    ["/n/a.md", false, { enabled: false, label: "Table" }],
    [null, false, { enabled: false, label: "Table" }],
    ["/n/.csv", false, { enabled: false, label: "Table" }],
  ] as const)("the table item of %s (too large %s)", (path, tooLarge, item) => {
    expect(tableItem({ path, tooLarge })).toEqual(item);
  });

  it.each([
    ["report.final.md", "report.final"],
    [".env", ".env"],
    ["README", "README"],
  ])("renaming %s selects %s", (name, selected) => {
    const { start, end } = renameSelection(name);
    expect(name.slice(start, end)).toBe(selected);
  });
});

describe("strip geometry", () => {
  it.each([
    [[50, 150, 250], 0, 0],
    [[50, 150, 250], 100, 1],
    [[50, 150, 250], 150, 1],
    [[50, 150, 250], 400, 3],
    [[], 10, 0],
  ])("centres %j with x %i: index %i", (centres, x, index) => {
    expect(insertionIndex(centres, x)).toBe(index);
  });

  it.each([
    ["already visible", 100, 300, 150, 100, 100],
    ["left of the view", 100, 300, 40, 100, 40],
    ["right of the view", 100, 300, 350, 100, 150],
    ["a negative left edge", 100, 300, -5, 100, 0],
  ])("%s", (_, scroll, visible, left, width, place) => {
    expect(scrollPlace(scroll, visible, left, width)).toBe(place);
  });
});
