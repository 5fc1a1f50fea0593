import { describe, expect, it } from "vitest";
import type { LayoutNode, PaneNode } from "../panes/pane_tree";
import { TabsState, type TabRecord, type TabStateUpdate } from "./tabs_state";

const tab = (tabId: string): TabRecord => ({
  tabId,
  path: null,
  title: tabId,
  dirty: false,
  active: false,
  deletedOnDisk: false,
  mode: "markdown",
  tooLarge: false,
});
const pane = (id: string, tabIds: string[], showing = tabIds[0]!): PaneNode => ({ type: "pane", id, tabIds, showing });
const row = (...children: LayoutNode[]): LayoutNode => ({
  type: "split",
  id: "r",
  dir: "row",
  sizes: children.map(() => 1),
  children,
});

function update(ids: string[], activeTabId: string | null = null, layout?: LayoutNode): TabStateUpdate {
  return layout ? { tabs: ids.map(tab), activeTabId, layout } : { tabs: ids.map(tab), activeTabId };
}

function stateWith(ids: string[], activeTabId: string | null = null, layout?: LayoutNode): TabsState {
  const tabs = new TabsState();
  tabs.apply(update(ids, activeTabId, layout));
  return tabs;
}

describe("TabsState.apply", () => {
  it.each([
    ["a new tab between two", ["A", "C"], ["A", "B", "C"], ["A", "B", "C"]],
    ["a new tab first", ["A", "C"], ["B", "A", "C"], ["B", "A", "C"]],
    ["the page's own order, the new tab after its host predecessor", ["C", "A"], ["A", "B", "C"], ["C", "A", "B"]],
    ["new tabs in host order", ["B"], ["A", "X", "B", "Y", "Z"], ["A", "X", "B", "Y", "Z"]],
    ["a closed tab", ["A", "B", "C"], ["C", "A"], ["A", "C"]],
  ])("keeps the page's order: %s", (_what, pageOrder, hostOrder, expected) => {
    const tabs = stateWith(pageOrder);
    tabs.order = [...pageOrder];
    tabs.apply(update(hostOrder));
    expect(tabs.order).toEqual(expected);
  });

  it.each<[string, string | null, string | null, string[], string | null]>([
    ["takes the host's active tab", "B", "C", ["A", "B", "C"], "C"],
    ["keeps the current one when the host names none", "B", null, ["A", "B", "C"], "B"],
    ["takes the first tab when the current one is gone", "B", null, ["A", "C"], "A"],
  ])("%s", (_what, before, named, ids, expected) => {
    const tabs = stateWith(["A", "B", "C"], before);
    tabs.apply(update(ids, named));
    expect(tabs.activeTabId).toBe(expected);
  });

  it("fits the layout to the tabs: gone tabs leave, unplaced ones join the last pane", () => {
    const tabs = stateWith(["A", "B", "C", "D"], "A", row(pane("p1", ["A", "X"]), pane("p2", ["Y"]), pane("p3", ["B"])));
    expect(tabs.layout).toEqual(row(pane("p1", ["A"]), pane("p3", ["B", "C", "D"])));
    expect(tabs.order).toEqual(["A", "B", "C", "D"]);
  });

  it("drops a layout that holds none of the tabs", () => {
    expect(stateWith(["A"], null, pane("p1", ["X"])).layout).toBeNull();
  });

  it("forgets the change marks of closed tabs", () => {
    const tabs = stateWith(["A", "B"]);
    expect(tabs.markChanged("B")).toBe(true);
    expect(tabs.markChanged("B")).toBe(false);
    expect(tabs.markChanged("Z")).toBe(false);
    tabs.apply(update(["A"]));
    tabs.apply(update(["A", "B"]));
    expect(tabs.list().map((t) => t.changed)).toEqual([false, false]);
  });
});

describe("a reported order", () => {
  it("stands against the host's old order until every report is answered", () => {
    const layout = () => pane("p1", ["A", "B", "C"]);
    const tabs = stateWith(["A", "B", "C"], "A", layout());
    expect(tabs.move("C", 0)).toBe(true);
    expect(tabs.activate("B")).toBe(true);
    tabs.orderSent();
    tabs.orderSent();
    tabs.apply(update(["A", "B", "C"], "A", layout()));
    expect([tabs.order, tabs.activeTabId, (tabs.layout as PaneNode).showing]).toEqual([["C", "A", "B"], "B", "B"]);
    tabs.orderAnswered();
    tabs.apply(update(["A", "B", "C"], "A", layout()));
    expect(tabs.order).toEqual(["C", "A", "B"]);
    tabs.orderAnswered();
    tabs.orderAnswered();
    expect(tabs.openReports).toBe(0);
    tabs.apply(update(["A", "B", "C"], "A", layout()));
    expect([tabs.order, tabs.activeTabId]).toEqual([["A", "B", "C"], "A"]);
  });

  it("re-sorts only the reported tabs, in the places they hold", () => {
    const tabs = stateWith(["A", "B", "C"]);
    tabs.order = ["C", "B", "A"];
    tabs.orderSent();
    tabs.apply(update(["A", "N", "B", "C"]));
    expect(tabs.order).toEqual(["C", "B", "A", "N"]);
    tabs.keepReported({ order: ["A", "C"], activeTabId: "gone" }, new Set(tabs.order));
    expect(tabs.order).toEqual(["A", "B", "C", "N"]);
  });
});

describe("TabsState operations", () => {
  it("moves a tab, clamping the index, and re-sorts each pane by the new order", () => {
    const tabs = stateWith(["A", "B", "C", "D"], "A", row(pane("p1", ["A", "B"]), pane("p2", ["C", "D"])));
    expect(tabs.move("D", 2.7)).toBe(true);
    expect(tabs.order).toEqual(["A", "B", "D", "C"]);
    expect(tabs.move("A", -4)).toBe(false);
    expect(tabs.move("Z", 0)).toBe(false);
    expect(tabs.move("A", 99)).toBe(true);
    expect(tabs.layout).toEqual(row(pane("p1", ["B", "A"], "A"), pane("p2", ["D", "C"], "C")));
  });

  it("activates a tab and shows it in its pane", () => {
    const tabs = stateWith(["A", "B", "C"], "A", row(pane("p1", ["A"]), pane("p2", ["B", "C"])));
    expect(tabs.activate("A")).toBe(false);
    expect(tabs.activate("Z")).toBe(false);
    expect(tabs.activate("C")).toBe(true);
    expect(tabs.focusedPaneId()).toBe("p2");
    expect(tabs.tabsOfPane("p2").map((t) => [t.tabId, t.active])).toEqual([
      ["B", false],
      ["C", true],
    ]);
    expect(tabs.focusPane("p1")).toBe(true);
    expect(tabs.focusPane("p1")).toBe(false);
    expect(tabs.activeTabId).toBe("A");
    expect(tabs.focusPane("p9")).toBe(false);
  });

  it("stands in one pane for a state without a layout", () => {
    const tabs = stateWith(["A", "B"], "B");
    expect(tabs.hasLayout()).toBe(false);
    expect(tabs.tree()).toEqual(pane("main", ["A", "B"], "B"));
    expect(tabs.focusedPaneId()).toBe("main");
    expect(tabs.list().map((t) => [t.tabId, t.active])).toEqual([
      ["A", false],
      ["B", true],
    ]);
  });

  it.each([
    [1, "A"],
    [-1, "B"],
    [4, "A"],
    [-5, "A"],
  ])("neighbor(%i) of C in A, B, C is %s", (step, expected) => {
    expect(stateWith(["A", "B", "C"], "C").neighbor(step)).toBe(expected);
  });

  it("has no neighbour without tabs", () => {
    expect(new TabsState().neighbor(1)).toBeNull();
  });

  it("sets a split's sizes from a copy", () => {
    const tabs = stateWith(["A", "B"], null, row(pane("p1", ["A"]), pane("p2", ["B"])));
    const sizes = [1, 3];
    expect(tabs.setSizes("r", sizes)).toBe(true);
    sizes[0] = 9;
    expect(tabs.layout).toMatchObject({ sizes: [1, 3] });
    expect(tabs.setSizes("nope", [1])).toBe(false);
  });
});
