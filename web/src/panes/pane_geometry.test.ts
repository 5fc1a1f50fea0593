import { describe, expect, it } from "vitest";
import {
  dropPlacementOf,
  edgeAllowed,
  hitTest,
  minimumSize,
  NO_RESERVE,
  resizedPair,
  shouldCollapse,
  type PaneBox,
  type Rect,
} from "./pane_geometry";
import type { LayoutNode, PaneNode, Side, SplitDir } from "./pane_tree";

const pane = (id: string, tabIds: string[]): PaneNode => ({ type: "pane", id, tabIds, showing: tabIds[0]! });
const split = (id: string, dir: SplitDir, children: LayoutNode[]): LayoutNode => ({
  type: "split",
  id,
  dir,
  sizes: children.map(() => 1),
  children,
});
const twoAcross = split("s", "row", [pane("p1", ["a"]), pane("p2", ["b"])]);
const threeAcross = split("s", "row", [pane("p1", ["a", "x"]), pane("p2", ["b"]), pane("p3", ["c"])]);

describe("collapsing", () => {
  it("collapses two panes side by side at 700 px whatever their minimums", () => {
    expect(minimumSize(twoAcross, true, () => 0)).toBe(340);
    expect(shouldCollapse(twoAcross, 700, 600, NO_RESERVE)).toBe(true);
  });

  it("at 800 px collapses only when the minimum widths and the dividers do not fit", () => {
    expect(shouldCollapse(twoAcross, 800, 600, NO_RESERVE)).toBe(false);
    // The title bar's parts beside the strips: 170 + 230 left, 170 + 230 right, and one divider.
    expect(shouldCollapse(twoAcross, 800, 600, { left: 230, right: 230 })).toBe(true);
    expect(shouldCollapse(twoAcross, 800, 600, { left: 229, right: 230 })).toBe(false);
  });

  it("collapses on height too, and never one pane or an unmeasured container", () => {
    const stacked = split("s", "column", [pane("p1", ["a"]), pane("p2", ["b"])]);
    expect(shouldCollapse(stacked, 900, 220, NO_RESERVE)).toBe(true);
    expect(shouldCollapse(stacked, 900, 221, NO_RESERVE)).toBe(false);
    expect(shouldCollapse(pane("p1", ["a"]), 300, 100, NO_RESERVE)).toBe(false);
    expect(shouldCollapse(twoAcross, 0, 0, NO_RESERVE)).toBe(false);
  });

  it("sums along a split and takes the largest across it", () => {
    const tree = split("s", "row", [pane("p1", ["a"]), split("c", "column", [pane("p2", ["b"]), pane("p3", ["c"])])]);
    expect(minimumSize(tree, true, () => 0)).toBe(340);
    expect(minimumSize(tree, false, () => 0)).toBe(220);
    expect(minimumSize(tree, true, (id) => (id === "p1" ? 50 : 0))).toBe(390);
  });
});

describe("split edges", () => {
  const query = (tree: LayoutNode, tabId: string | null, paneId: string, side: Side, width = 800, height = 600) =>
    edgeAllowed({ tree, collapsed: false, tabId, paneId, side, paneWidth: width, paneHeight: height, reserve: 0 });

  it("refuses a left or right split anywhere with three panes across", () => {
    for (const paneId of ["p1", "p2", "p3"]) {
      for (const side of ["left", "right"] as const) {
        expect(query(threeAcross, "a", paneId, side)).toBe(false);
        expect(query(threeAcross, null, paneId, side)).toBe(false);
      }
    }
    expect(query(threeAcross, "a", "p1", "bottom")).toBe(true);
  });

  it("needs 340 px across (plus the reserve) and 220 px down", () => {
    const one = pane("p1", ["a", "b"]);
    expect(query(one, "a", "p1", "left", 340)).toBe(true);
    expect(query(one, "a", "p1", "left", 339)).toBe(false);
    expect(
      edgeAllowed({ tree: one, collapsed: false, tabId: "a", paneId: "p1", side: "left", paneWidth: 340, paneHeight: 600, reserve: 1 }),
    ).toBe(false);
    expect(query(one, "a", "p1", "top", 800, 220)).toBe(true);
    expect(query(one, "a", "p1", "top", 800, 219)).toBe(false);
  });

  it("never splits a pane's only tab off itself, without a layout or while collapsed", () => {
    expect(query(pane("p1", ["a"]), "a", "p1", "left")).toBe(false);
    expect(query(pane("p1", ["a"]), null, "p1", "left")).toBe(true);
    expect(
      edgeAllowed({ tree: null, collapsed: false, tabId: "a", paneId: "p1", side: "left", paneWidth: 900, paneHeight: 900, reserve: 0 }),
    ).toBe(false);
    expect(
      edgeAllowed({ tree: pane("p1", ["a", "b"]), collapsed: true, tabId: "a", paneId: "p1", side: "left", paneWidth: 900, paneHeight: 900, reserve: 0 }),
    ).toBe(false);
  });
});

describe("the hit test", () => {
  const rect = (left: number, top: number, width: number, height: number): Rect => ({ left, top, width, height });
  const boxes: PaneBox[] = [
    {
      paneId: "p1",
      bar: rect(0, 0, 400, 40),
      tabs: [rect(0, 6, 100, 34), rect(100, 6, 100, 34)],
      body: rect(0, 40, 400, 400),
      holdsDragged: true,
    },
    { paneId: "p2", bar: rect(401, 0, 400, 40), tabs: [], body: rect(401, 40, 400, 400), holdsDragged: false },
  ];
  const anyEdge = () => true;

  it.each([
    ["before the first tab's centre", 20, 20, { kind: "bar", paneId: "p1", index: 0, markX: 0 }],
    ["between the tabs", 120, 20, { kind: "bar", paneId: "p1", index: 1, markX: 100 }],
    ["past the last tab", 300, 20, { kind: "bar", paneId: "p1", index: 2, markX: 200 }],
    ["an empty bar", 500, 20, { kind: "bar", paneId: "p2", index: 0, markX: 409 }],
  ])("a bar: %s", (_, x, y, target) => {
    expect(hitTest(boxes, x, y, anyEdge)).toMatchObject(target);
  });

  it("joins another pane's centre, and gives nothing for the dragged tab's own centre", () => {
    expect(hitTest(boxes, 600, 240, anyEdge)).toEqual({ kind: "join", paneId: "p2", rect: boxes[1]!.body });
    expect(hitTest(boxes, 200, 240, anyEdge)).toBeNull();
  });

  it("splits on the nearest edge, the first of left, right, top, bottom on a tie, when the edge allows", () => {
    expect(hitTest(boxes, 410, 240, anyEdge)).toEqual({ kind: "split", paneId: "p2", side: "left", rect: rect(401, 40, 200, 400) });
    expect(hitTest(boxes, 600, 430, anyEdge)).toMatchObject({ kind: "split", side: "bottom", rect: rect(401, 240, 400, 200) });
    // The corner is as near the left as the top.
    expect(hitTest(boxes, 401, 40, anyEdge)).toMatchObject({ side: "left" });
    expect(hitTest(boxes, 410, 240, () => false)).toBeNull();
  });

  it("finds nothing outside every pane, and the file drop says so", () => {
    expect(hitTest(boxes, 900, 900, anyEdge)).toBeNull();
    expect(dropPlacementOf(null)).toEqual({ paneId: null, side: null });
    expect(dropPlacementOf(hitTest(boxes, 120, 20, anyEdge))).toEqual({ paneId: "p1", side: null, index: 1 });
    expect(dropPlacementOf(hitTest(boxes, 600, 240, anyEdge))).toEqual({ paneId: "p2", side: null });
    expect(dropPlacementOf(hitTest(boxes, 410, 240, anyEdge))).toEqual({ paneId: "p2", side: "left" });
  });
});

describe("resizing a split", () => {
  it("moves the sizes by the drag in size units and stops at both minimums", () => {
    expect(resizedPair(1, 1, 400, 400, 170, 170, 40)).toEqual([1.1, 0.9]);
    const [before, after] = resizedPair(1, 1, 400, 400, 170, 170, 1000);
    expect(before).toBeCloseTo(1.575);
    expect(after).toBeCloseTo(0.425);
    expect(resizedPair(1, 1, 400, 400, 170, 170, -1000)[0]).toBeCloseTo(0.425);
  });
});
