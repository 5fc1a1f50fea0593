// The pane layout as the page holds it: a tree of panes (each with its tabs) and splits (side
// by side or stacked, with relative sizes), and the pure functions that check, query and
// rearrange it. Nothing here sends anything or touches the page.
import { isRecord, own } from "../bridge/host_messages";

export interface PaneNode {
  type: "pane";
  id: string;
  tabIds: string[];
  showing: string;
}

export interface SplitNode {
  type: "split";
  id: string;
  /** "row": children side by side; "column": children stacked. */
  dir: SplitDir;
  /** One positive weight per child. */
  sizes: number[];
  children: LayoutNode[];
}

export type SplitDir = "row" | "column";
export type LayoutNode = PaneNode | SplitNode;
export type Side = "left" | "right" | "top" | "bottom";

/** A source of fresh node ids. */
export type IdSource = () => string;

export interface IdSources {
  readonly pane: IdSource;
  readonly split: IdSource;
}

/** A divider between two neighbours of a row split: before its child at `index`. */
export interface Divider {
  readonly split: SplitNode;
  readonly index: number;
}

/** At most this many panes side by side, and as many stacked. */
export const MAX_PANES_ACROSS = 3;
export const MAX_PANES_DOWN = 3;

/** Ids of trial moves that only ask whether a move could be made. */
export const TRIAL_PANE_ID = "_new";
export const TRIAL_SPLIT_ID = "_split";
export const OUTSIDE_TAB_ID = "_outside";

/** The page form of a layout from the host, or null when nothing usable is left of it. */
export function normalizeLayout(node: unknown): LayoutNode | null {
  return normalizeNode(node, new Set());
}

function normalizeNode(node: unknown, seen: Set<string>): LayoutNode | null {
  if (!isRecord(node)) return null;
  const id = own(node, "id");
  if (typeof id !== "string" || id === "") return null;
  if (own(node, "type") === "pane") {
    const listed = own(node, "tabIds");
    if (!Array.isArray(listed)) return null;
    // The first pane (depth first) that lists a tab keeps it.
    const tabIds: string[] = [];
    for (const tabId of listed) {
      if (typeof tabId !== "string" || seen.has(tabId)) continue;
      seen.add(tabId);
      tabIds.push(tabId);
    }
    const first = tabIds[0];
    if (first === undefined) return null;
    const showing = own(node, "showing");
    const shown = typeof showing === "string" && tabIds.includes(showing) ? showing : first;
    return { type: "pane", id, tabIds, showing: shown };
  }
  const dir = own(node, "dir");
  const listed = own(node, "children");
  if (own(node, "type") !== "split" || (dir !== "row" && dir !== "column") || !Array.isArray(listed)) return null;
  const given = own(node, "sizes");
  const weights: unknown[] = Array.isArray(given) ? given : [];
  const children: LayoutNode[] = [];
  const sizes: number[] = [];
  listed.forEach((child, index) => {
    const kept = normalizeNode(child, seen);
    if (!kept) return;
    const size = weights[index];
    children.push(kept);
    sizes.push(typeof size === "number" && Number.isFinite(size) && size > 0 ? size : 1);
  });
  if (children.length === 0) return null;
  if (children.length === 1) return children[0] ?? null;
  return { type: "split", id, dir, sizes, children };
}

/** Every pane, depth first. */
export function panesOf(tree: LayoutNode): PaneNode[] {
  return tree.type === "pane" ? [tree] : tree.children.flatMap(panesOf);
}

export function paneById(tree: LayoutNode, id: string): PaneNode | undefined {
  return panesOf(tree).find((pane) => pane.id === id);
}

/** The first pane, depth first, that holds the tab. */
export function paneOfTab(tree: LayoutNode, tabId: string): PaneNode | undefined {
  return panesOf(tree).find((pane) => pane.tabIds.includes(tabId));
}

/** Every pane's tabs, one pane after the other. */
export function tabIdsOfLayout(tree: LayoutNode): string[] {
  return panesOf(tree).flatMap((pane) => pane.tabIds);
}

/** The split of that id. */
export function splitById(tree: LayoutNode, id: string): SplitNode | undefined {
  if (tree.type === "pane") return undefined;
  if (tree.id === id) return tree;
  for (const child of tree.children) {
    const found = splitById(child, id);
    if (found) return found;
  }
  return undefined;
}

function count(tree: LayoutNode, summing: SplitDir): number {
  if (tree.type === "pane") return 1;
  const counts = tree.children.map((child) => count(child, summing));
  return tree.dir === summing ? counts.reduce((a, b) => a + b, 0) : Math.max(...counts);
}

export function panesAcross(tree: LayoutNode): number {
  return count(tree, "row");
}

export function panesDown(tree: LayoutNode): number {
  return count(tree, "column");
}

/** The panes along the top edge, left to right. */
export function topRowPanes(tree: LayoutNode): PaneNode[] {
  if (tree.type === "pane") return [tree];
  const first = tree.children[0];
  if (tree.dir === "column") return first ? topRowPanes(first) : [];
  return tree.children.flatMap(topRowPanes);
}

/** The dividers between the panes along the top edge, left to right. */
export function topRowDividers(tree: LayoutNode): Divider[] {
  if (tree.type === "pane") return [];
  const first = tree.children[0];
  if (tree.dir === "column") return first ? topRowDividers(first) : [];
  return tree.children.flatMap((child, index) => [
    ...(index > 0 ? [{ split: tree, index }] : []),
    ...topRowDividers(child),
  ]);
}

/** A text that changes exactly when the tree's structure changes (not its tabs or sizes). */
export function layoutShapeKey(tree: LayoutNode): string {
  if (tree.type === "pane") return tree.id;
  return `${tree.id}:${tree.dir}(${tree.children.map(layoutShapeKey).join(",")})`;
}

export function copyLayout<T extends LayoutNode>(tree: T): T {
  if (tree.type === "pane") return { ...tree, tabIds: [...tree.tabIds] };
  return { ...tree, sizes: [...tree.sizes], children: tree.children.map(copyLayout) };
}

/**
 * The tree without the pane; splits left with one child give way to it, and a split left inside
 * one of its own direction is merged into it with its sizes scaled. The input is not changed.
 */
export function removePaneFromLayout(node: LayoutNode, paneId: string): LayoutNode | null {
  if (node.type === "pane") return node.id === paneId ? null : node;
  const children: LayoutNode[] = [];
  const sizes: number[] = [];
  node.children.forEach((child, index) => {
    const size = node.sizes[index] ?? 1;
    const left = removePaneFromLayout(child, paneId);
    if (!left) return;
    if (left.type === "split" && left.dir === node.dir) {
      const total = left.sizes.reduce((a, b) => a + b, 0);
      left.children.forEach((grandchild, inner) => {
        children.push(grandchild);
        sizes.push(((left.sizes[inner] ?? 1) / total) * size);
      });
      return;
    }
    children.push(left);
    sizes.push(size);
  });
  if (children.length === 0) return null;
  if (children.length === 1) return children[0] ?? null;
  return { ...node, children, sizes };
}

/** The tree without the tab: its pane shows its neighbour, or goes when it held only that tab. */
export function removeTabFromLayout(tree: LayoutNode, tabId: string): LayoutNode | null {
  const copy = copyLayout(tree);
  const pane = paneOfTab(copy, tabId);
  if (!pane) return copy;
  const index = pane.tabIds.indexOf(tabId);
  pane.tabIds.splice(index, 1);
  if (pane.tabIds.length === 0) return removePaneFromLayout(copy, pane.id);
  if (pane.showing === tabId) pane.showing = pane.tabIds[Math.min(index, pane.tabIds.length - 1)]!;
  return copy;
}

/**
 * Puts `newPane` on `side` of the pane `paneId`: into the pane's split when that split runs the
 * same way (halving the pane's size), else in a new split of the two. Changes the tree it is given.
 */
export function insertPaneBeside(
  node: LayoutNode,
  paneId: string,
  side: Side,
  newPane: PaneNode,
  splitIds: IdSource,
): LayoutNode {
  const dir: SplitDir = side === "left" || side === "right" ? "row" : "column";
  const after = side === "right" || side === "bottom";
  if (node.type === "pane") {
    if (node.id !== paneId) return node;
    return { type: "split", id: splitIds(), dir, sizes: [1, 1], children: after ? [node, newPane] : [newPane, node] };
  }
  const index = node.children.findIndex((child) => child.type === "pane" && child.id === paneId);
  if (index >= 0 && node.dir === dir) {
    const half = (node.sizes[index] ?? 1) / 2;
    node.sizes[index] = half;
    const at = after ? index + 1 : index;
    node.children.splice(at, 0, newPane);
    node.sizes.splice(at, 0, half);
    return node;
  }
  node.children = node.children.map((child) => insertPaneBeside(child, paneId, side, newPane, splitIds));
  return node;
}

/**
 * The tree after moving the tab into the pane `paneId` (at `index`, else at its end) or, with a
 * side, into a new pane on that side of it; null when the move is refused (no such tab or pane,
 * a pane's only tab beside itself, or more panes across or down than the limit).
 */
export function moveTabInLayout(
  tree: LayoutNode,
  tabId: string,
  paneId: string,
  side: Side | null,
  index: number | undefined,
  ids: IdSources,
): LayoutNode | null {
  const source = paneOfTab(tree, tabId);
  const target = paneById(tree, paneId);
  if (!source || !target) return null;
  if (side === null) return moveIntoPane(tree, tabId, source.id, paneId, index);
  if (source.id === target.id && source.tabIds.length === 1) return null;
  const without = removeTabFromLayout(tree, tabId);
  if (!without || !paneById(without, paneId)) return null;
  const pane: PaneNode = { type: "pane", id: ids.pane(), tabIds: [tabId], showing: tabId };
  const moved = insertPaneBeside(without, paneId, side, pane, ids.split);
  return panesAcross(moved) <= MAX_PANES_ACROSS && panesDown(moved) <= MAX_PANES_DOWN ? moved : null;
}

function moveIntoPane(
  tree: LayoutNode,
  tabId: string,
  sourceId: string,
  targetId: string,
  index: number | undefined,
): LayoutNode | null {
  const copy = copyLayout(tree);
  const source = paneById(copy, sourceId)!;
  const target = paneById(copy, targetId)!;
  const from = source.tabIds.indexOf(tabId);
  source.tabIds.splice(from, 1);
  let place = index ?? target.tabIds.length;
  if (source === target && index !== undefined && index > from) place -= 1;
  target.tabIds.splice(Math.max(0, Math.min(place, target.tabIds.length)), 0, tabId);
  target.showing = tabId;
  if (source === target) return copy;
  if (source.tabIds.length === 0) return removePaneFromLayout(copy, source.id);
  if (source.showing === tabId) source.showing = source.tabIds[Math.min(from, source.tabIds.length - 1)]!;
  return copy;
}

const TRIAL_IDS: IdSources = { pane: () => TRIAL_PANE_ID, split: () => TRIAL_SPLIT_ID };

/**
 * Whether the tab (or, with no tab, a file dropped from outside) can go into the pane or onto a
 * side of it.
 */
export function canPlaceInLayout(tree: LayoutNode, tabId: string | null, paneId: string, side: Side | null): boolean {
  if (tabId !== null) return moveTabInLayout(tree, tabId, paneId, side, undefined, TRIAL_IDS) !== null;
  const copy = copyLayout(tree);
  const target = paneById(copy, paneId);
  if (!target) return false;
  target.tabIds.push(OUTSIDE_TAB_ID);
  return moveTabInLayout(copy, OUTSIDE_TAB_ID, paneId, side, undefined, TRIAL_IDS) !== null;
}
