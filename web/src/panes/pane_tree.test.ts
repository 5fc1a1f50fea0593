import { describe, expect, it } from "vitest";
import {
  canPlaceInLayout,
  insertPaneBeside,
  layoutShapeKey,
  moveTabInLayout,
  normalizeLayout,
  paneOfTab,
  panesAcross,
  panesDown,
  panesOf,
  removePaneFromLayout,
  removeTabFromLayout,
  tabIdsOfLayout,
  topRowDividers,
  topRowPanes,
  type IdSources,
  type LayoutNode,
  type PaneNode,
  type Side,
  type SplitDir,
} from "./pane_tree";

const pane = (id: string, tabIds: string[], showing = tabIds[0]!): PaneNode => ({ type: "pane", id, tabIds, showing });
const split = (id: string, dir: SplitDir, children: LayoutNode[], sizes = children.map(() => 1)): LayoutNode => ({
  type: "split",
  id,
  dir,
  sizes,
  children,
});
const row = (id: string, children: LayoutNode[], sizes?: number[]) => split(id, "row", children, sizes);
const column = (id: string, children: LayoutNode[], sizes?: number[]) => split(id, "column", children, sizes);

function counter(prefix: string): () => string {
  let next = 0;
  return () => `${prefix}${++next}`;
}
const ids = (): IdSources => ({ pane: counter("p"), split: counter("s") });

describe("normalizeLayout", () => {
  it.each<[string, unknown, LayoutNode | null]>([
    ["a pane", { type: "pane", id: "a", tabIds: ["t1", "t2"], showing: "t2" }, pane("a", ["t1", "t2"], "t2")],
    ["a pane showing a tab it lacks", { type: "pane", id: "a", tabIds: ["t1"], showing: "t9" }, pane("a", ["t1"])],
    ["a pane without tabs", { type: "pane", id: "a", tabIds: [] }, null],
    ["a pane whose tabIds are no list", { type: "pane", id: "a", tabIds: "t1" }, null],
    ["a node without id", { type: "pane", id: "", tabIds: ["t1"] }, null],
    ["a pane keeping only text ids", { type: "pane", id: "a", tabIds: [1, "t1", null] }, pane("a", ["t1"])],
    [
      "a split with one valid child",
      { type: "split", id: "s", dir: "row", children: [{ type: "pane", id: "a", tabIds: ["t1"] }, { type: "pane" }] },
      pane("a", ["t1"]),
    ],
    [
      "a pane whose tabs earlier panes took",
      {
        type: "split",
        id: "s",
        dir: "column",
        children: [
          { type: "pane", id: "a", tabIds: ["t1", "t2"] },
          { type: "pane", id: "b", tabIds: ["t2", "t1"] },
          { type: "pane", id: "c", tabIds: ["t3", "t1"] },
        ],
      },
      column("s", [pane("a", ["t1", "t2"]), pane("c", ["t3"])]),
    ],
    [
      "sizes that are not positive numbers",
      {
        type: "split",
        id: "s",
        dir: "row",
        sizes: [0, "2", 3],
        children: ["a", "b", "c"].map((id, i) => ({ type: "pane", id, tabIds: [`t${i}`] })),
      },
      row("s", [pane("a", ["t0"]), pane("b", ["t1"]), pane("c", ["t2"])], [1, 1, 3]),
    ],
    [
      "a dropped child taking its size along",
      {
        type: "split",
        id: "s",
        dir: "row",
        sizes: [2, 5, 3],
        children: [{ type: "pane", id: "a", tabIds: ["t1"] }, null, { type: "pane", id: "c", tabIds: ["t2"] }],
      },
      row("s", [pane("a", ["t1"]), pane("c", ["t2"])], [2, 3]),
    ],
    ["a split of an unknown direction", { type: "split", id: "s", dir: "diagonal", children: [] }, null],
    ["a node of another type", { type: "tab", id: "s", tabIds: ["t1"] }, null],
  ])("%s", (_what, input, expected) => {
    expect(normalizeLayout(input)).toEqual(expected);
  });
});

describe("queries", () => {
  // a | (b over (c | d)) | e
  const tree = row("r", [
    pane("a", ["t1"]),
    column("c1", [pane("b", ["t2", "t3"]), row("r2", [pane("c", ["t4"]), pane("d", ["t5"])])]),
    pane("e", ["t6"]),
  ]);

  it("counts panes across and down", () => {
    expect([panesAcross(tree), panesDown(tree)]).toEqual([4, 2]);
  });

  it("finds the panes and dividers along the top edge", () => {
    expect(topRowPanes(tree).map((p) => p.id)).toEqual(["a", "b", "e"]);
    expect(topRowDividers(tree).map((d) => [d.split.id, d.index])).toEqual([
      ["r", 1],
      ["r", 2],
    ]);
    const top = row("x", [
      column("y", [row("z", [pane("a", ["t1"]), pane("b", ["t2"])]), pane("c", ["t3"])]),
      pane("d", ["t4"]),
    ]);
    expect(topRowDividers(top).map((d) => [d.split.id, d.index])).toEqual([
      ["z", 1],
      ["x", 1],
    ]);
  });

  it("lists tabs pane by pane, and the pane of a tab", () => {
    expect(tabIdsOfLayout(tree)).toEqual(["t1", "t2", "t3", "t4", "t5", "t6"]);
    expect(paneOfTab(tree, "t3")?.id).toBe("b");
    expect(paneOfTab(tree, "t9")).toBeUndefined();
  });

  it("gives a shape key that follows the structure only", () => {
    expect(layoutShapeKey(tree)).toBe("r:row(a,c1:column(b,r2:row(c,d)),e)");
    const moved = moveTabInLayout(tree, "t2", "a", null, undefined, ids())!;
    expect(layoutShapeKey(moved)).toBe(layoutShapeKey(tree));
  });
});

describe("removePaneFromLayout", () => {
  it("takes the pane's share out of the middle of a row", () => {
    const tree = row("r", [pane("a", ["t1"]), pane("b", ["t2"]), pane("c", ["t3"])], [1, 2, 1]);
    expect(removePaneFromLayout(tree, "b")).toEqual(row("r", [pane("a", ["t1"]), pane("c", ["t3"])], [1, 1]));
    expect(tree).toEqual(row("r", [pane("a", ["t1"]), pane("b", ["t2"]), pane("c", ["t3"])], [1, 2, 1]));
  });

  it("merges a split left inside one of its own direction, with its sizes scaled", () => {
    // a | (b over (c | d)): without b, c | d joins the outer row in the column's place.
    const tree = row(
      "r",
      [pane("a", ["t1"]), column("c1", [pane("b", ["t2"]), row("r2", [pane("c", ["t3"]), pane("d", ["t4"])], [1, 3])])],
      [1, 2],
    );
    expect(removePaneFromLayout(tree, "b")).toEqual(
      row("r", [pane("a", ["t1"]), pane("c", ["t3"]), pane("d", ["t4"])], [1, 0.5, 1.5]),
    );
  });

  it("leaves nothing of a tree of one pane", () => {
    expect(removePaneFromLayout(pane("a", ["t1"]), "a")).toBeNull();
  });
});

describe("removeTabFromLayout", () => {
  it.each<[string, string, string[], string]>([
    ["the shown tab: its right neighbour shows", "t2", ["t1", "t3"], "t3"],
    ["the shown last tab: its left neighbour shows", "t3", ["t1", "t2"], "t2"],
  ])("%s", (_what, tab, left, showing) => {
    const start = pane("a", ["t1", "t2", "t3"], tab);
    expect(removeTabFromLayout(start, tab)).toEqual(pane("a", left, showing));
  });

  it("removes a pane left empty", () => {
    expect(removeTabFromLayout(row("r", [pane("a", ["t1"]), pane("b", ["t2"])]), "t1")).toEqual(pane("b", ["t2"]));
  });
});

describe("insertPaneBeside", () => {
  it("splits a pane's share when its split runs the same way", () => {
    const tree = row("r", [pane("a", ["t1"]), pane("b", ["t2"])], [2, 4]);
    insertPaneBeside(tree, "b", "left", pane("n", ["t3"]), counter("s"));
    expect(tree).toEqual(row("r", [pane("a", ["t1"]), pane("n", ["t3"]), pane("b", ["t2"])], [2, 2, 2]));
  });

  it("makes a new split across a split of the other way", () => {
    const tree = row("r", [pane("a", ["t1"]), pane("b", ["t2"])]);
    insertPaneBeside(tree, "a", "bottom", pane("n", ["t3"]), counter("s"));
    expect(tree).toEqual(row("r", [column("s1", [pane("a", ["t1"]), pane("n", ["t3"])]), pane("b", ["t2"])]));
  });
});

describe("moveTabInLayout", () => {
  it("moves a pane's first tab to index 2 of its own pane", () => {
    expect(moveTabInLayout(pane("a", ["a", "b", "c"], "b"), "a", "a", null, 2, ids())).toEqual(
      pane("a", ["b", "a", "c"], "a"),
    );
  });

  it("moves a tab into another pane, which shows it, and closes the emptied source", () => {
    const tree = row("r", [pane("a", ["t1"]), pane("b", ["t2", "t3"], "t3")]);
    expect(moveTabInLayout(tree, "t1", "b", null, 0, ids())).toEqual(pane("b", ["t1", "t2", "t3"], "t1"));
  });

  it("moves a tab to a side of its pane into a new pane", () => {
    expect(moveTabInLayout(pane("a", ["t1", "t2"]), "t1", "a", "right", undefined, ids())).toEqual(
      row("s1", [pane("a", ["t2"]), pane("p1", ["t1"])]),
    );
  });

  it.each<[string, LayoutNode, string, string, Side]>([
    ["a pane's only tab to a side of its own pane", row("r", [pane("a", ["t1"]), pane("b", ["t2"])]), "t1", "a", "left"],
    [
      "a move that would make 4 panes across",
      row("r", [pane("a", ["t1", "t4"]), pane("b", ["t2"]), pane("c", ["t3"])]),
      "t4",
      "c",
      "right",
    ],
    [
      "a move that would make 4 panes down",
      column("c", [pane("a", ["t1", "t4"]), pane("b", ["t2"]), pane("c", ["t3"])]),
      "t4",
      "a",
      "top",
    ],
  ])("refuses %s", (_what, tree, tab, target, side) => {
    expect(moveTabInLayout(tree, tab, target, side, undefined, ids())).toBeNull();
  });

  it("refuses a tab or a pane it does not know", () => {
    const tree = pane("a", ["t1", "t2"]);
    expect(moveTabInLayout(tree, "t9", "a", null, undefined, ids())).toBeNull();
    expect(moveTabInLayout(tree, "t1", "z", "left", undefined, ids())).toBeNull();
  });
});

describe("canPlaceInLayout", () => {
  const three = row("r", [pane("a", ["t1"]), pane("b", ["t2"]), pane("c", ["t3"])]);

  it("refuses a file dropped onto the right of a pane in a row of 3", () => {
    expect(canPlaceInLayout(three, null, "c", "right")).toBe(false);
  });

  it("takes a file dropped into a pane or below it", () => {
    expect(canPlaceInLayout(three, null, "c", null)).toBe(true);
    expect(canPlaceInLayout(three, null, "c", "bottom")).toBe(true);
    expect(canPlaceInLayout(three, null, "z", null)).toBe(false);
  });

  it("asks the same of a tab, and changes nothing", () => {
    const before = JSON.stringify(three);
    expect(canPlaceInLayout(three, "t1", "b", "top")).toBe(true);
    expect(canPlaceInLayout(three, "t1", "a", "top")).toBe(false);
    expect(JSON.stringify(three)).toBe(before);
  });
});

/** A small seeded generator, so that a failing sequence can be run again. */
function random(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** The tabs of each pane, as a plain map: what a move must do to the panes' contents. */
type PlainModel = Map<string, string[]>;

function plainMove(
  model: PlainModel,
  tab: string,
  target: string,
  side: Side | null,
  index: number | undefined,
  newPane: string,
): PlainModel {
  const next: PlainModel = new Map([...model].map(([id, tabs]) => [id, [...tabs]]));
  const source = [...next].find(([, tabs]) => tabs.includes(tab))![0];
  const from = next.get(source)!.indexOf(tab);
  next.get(source)!.splice(from, 1);
  if (side === null) {
    const tabs = next.get(target)!;
    let place = index ?? tabs.length;
    if (source === target && index !== undefined && index > from) place -= 1;
    tabs.splice(Math.max(0, Math.min(place, tabs.length)), 0, tab);
  } else {
    next.set(newPane, [tab]);
  }
  for (const [id, tabs] of next) if (tabs.length === 0) next.delete(id);
  return next;
}

function modelOf(tree: LayoutNode): PlainModel {
  return new Map(panesOf(tree).map((p) => [p.id, p.tabIds]));
}

function checkTree(tree: LayoutNode, tabs: readonly string[]) {
  expect([...tabIdsOfLayout(tree)].sort()).toEqual([...tabs].sort());
  expect(panesAcross(tree)).toBeLessThanOrEqual(3);
  expect(panesDown(tree)).toBeLessThanOrEqual(3);
  const walk = (node: LayoutNode) => {
    if (node.type === "pane") {
      expect(node.tabIds).toContain(node.showing);
      return;
    }
    expect(node.children.length).toBeGreaterThanOrEqual(2);
    expect(node.sizes).toHaveLength(node.children.length);
    for (const size of node.sizes) expect(size).toBeGreaterThan(0);
    node.children.forEach(walk);
  };
  walk(tree);
  // The tree stays in the form the host's layouts normalise to.
  expect(normalizeLayout(tree)).toEqual(tree);
}

describe("random moves against a plain model", () => {
  const SIDES: (Side | null)[] = [null, null, "left", "right", "top", "bottom"];
  const TABS = ["t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9", "t10"];

  it.each([1, 2, 3, 4, 5, 6, 7, 8])("seed %i: 400 moves lose no tab, double none and keep the 3 × 3 limit", (seed) => {
    const next = random(seed);
    const pick = <T,>(list: readonly T[]): T => list[Math.floor(next() * list.length)]!;
    const sources = ids();
    let tree: LayoutNode = pane("p0", [...TABS]);
    let model = modelOf(tree);
    const done = { accepted: 0, refusedBeside: 0 };
    for (let step = 0; step < 400; step++) {
      const tab = pick(TABS);
      const target = pick(panesOf(tree)).id;
      const side = pick(SIDES);
      const index = next() < 0.5 ? undefined : Math.floor(next() * 12) - 1;
      let made = "";
      const moved = moveTabInLayout(tree, tab, target, side, index, {
        pane: () => (made = sources.pane()),
        split: sources.split,
      });
      if (moved === null) {
        expect(side).not.toBeNull();
        done.refusedBeside += 1;
        continue;
      }
      model = plainMove(model, tab, target, side, index, made);
      expect(modelOf(moved)).toEqual(model);
      expect(paneOfTab(moved, tab)?.showing).toBe(tab);
      checkTree(moved, TABS);
      tree = moved;
      done.accepted += 1;
    }
    expect(done.accepted).toBeGreaterThan(100);
    expect(done.refusedBeside).toBeGreaterThan(0);
  });
});
