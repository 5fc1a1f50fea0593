// The page's copy of the tabs: their order, the active tab and the pane layout. The page may
// change it ahead of the host (a drag, a tab key) and reports its order back; until the host has
// answered every such report, the page's reported order wins over the host's.
import {
  copyLayout,
  panesOf,
  paneById,
  paneOfTab,
  removeTabFromLayout,
  splitById,
  tabIdsOfLayout,
  type LayoutNode,
  type PaneNode,
} from "../panes/pane_tree";

export type ViewMode = "markdown" | "plain" | "table";
export const VIEW_MODES: readonly ViewMode[] = ["markdown", "plain", "table"];

/** A tab as the host described it. */
export interface TabRecord {
  readonly tabId: string;
  readonly path: string | null;
  readonly title: string;
  readonly dirty: boolean;
  readonly active: boolean;
  readonly deletedOnDisk: boolean;
  readonly mode: ViewMode;
  readonly tooLarge: boolean;
}

/** A tab as the page lists it: active as the page sees it now, and whether an agent changed it. */
export interface ListedTab extends TabRecord {
  readonly changed: boolean;
}

/** A `tabState` message after its normaliser. */
export interface TabStateUpdate {
  readonly tabs: readonly TabRecord[];
  readonly activeTabId: string | null;
  readonly layout?: LayoutNode;
}

/** What a `tabOrder` call reports. */
export interface OrderParams {
  readonly order: string[];
  readonly activeTabId: string | null;
}

/** Re-sorts the entries of `list` that `rank` knows by their rank, in the places they hold. */
function sortInPlace(list: string[], rank: ReadonlyMap<string, number>): string[] {
  const ranked = list.filter((id) => rank.has(id)).sort((a, b) => rank.get(a)! - rank.get(b)!);
  let next = 0;
  return list.map((id) => (rank.has(id) ? ranked[next++]! : id));
}

function ranks(order: readonly string[]): Map<string, number> {
  return new Map(order.map((id, index) => [id, index]));
}

export class TabsState {
  order: string[] = [];
  info = new Map<string, TabRecord>();
  layout: LayoutNode | null = null;
  changed = new Set<string>();
  reported: OrderParams | null = null;
  openReports = 0;
  activeTabId: string | null = null;

  /** Takes a `tabState` from the host. */
  apply(update: TabStateUpdate): void {
    const hostOrder = update.tabs.map((tab) => tab.tabId);
    const present = new Set(hostOrder);
    const order = this.order.filter((id) => present.has(id));
    for (const [index, id] of hostOrder.entries()) {
      if (order.includes(id)) continue;
      const before = hostOrder
        .slice(0, index)
        .reverse()
        .find((earlier) => order.includes(earlier));
      order.splice(before === undefined ? 0 : order.indexOf(before) + 1, 0, id);
    }
    this.order = order;
    this.info = new Map(update.tabs.map((tab) => [tab.tabId, tab]));
    for (const id of this.changed) if (!present.has(id)) this.changed.delete(id);
    this.layout = this.fitLayout(update.layout ?? null, present, hostOrder);
    if (this.layout) this.order = tabIdsOfLayout(this.layout);
    if (update.activeTabId !== null && present.has(update.activeTabId)) this.activeTabId = update.activeTabId;
    else if (this.activeTabId === null || !present.has(this.activeTabId)) this.activeTabId = this.order[0] ?? null;
    if (this.reported) this.keepReported(this.reported, present);
  }

  /** The layout with only the present tabs, and every present tab in some pane. */
  fitLayout(layout: LayoutNode | null, present: ReadonlySet<string>, hostOrder: readonly string[]): LayoutNode | null {
    if (!layout) return null;
    let tree: LayoutNode | null = copyLayout(layout);
    for (const id of tabIdsOfLayout(tree)) {
      if (!present.has(id) && tree) tree = removeTabFromLayout(tree, id);
    }
    if (!tree) return null;
    const placed = new Set(tabIdsOfLayout(tree));
    const last = panesOf(tree).at(-1)!;
    for (const id of hostOrder) if (!placed.has(id)) last.tabIds.push(id);
    return tree;
  }

  /** Puts the reported order and active tab back over what the host sent. */
  keepReported(reported: OrderParams, present: ReadonlySet<string>): void {
    const rank = ranks(reported.order);
    if (this.layout) {
      for (const pane of panesOf(this.layout)) pane.tabIds = sortInPlace(pane.tabIds, rank);
      this.order = tabIdsOfLayout(this.layout);
    } else {
      this.order = sortInPlace(this.order, rank);
    }
    const active = reported.activeTabId;
    if (active !== null && present.has(active)) {
      this.activeTabId = active;
      const pane = this.layout ? paneOfTab(this.layout, active) : undefined;
      if (pane) pane.showing = active;
    }
  }

  private listed(tab: TabRecord, active: boolean): ListedTab {
    return { ...tab, active, changed: this.changed.has(tab.tabId) };
  }

  /** The tabs in the page's order. */
  list(): ListedTab[] {
    return this.order.flatMap((id) => {
      const tab = this.info.get(id);
      return tab ? [this.listed(tab, id === this.activeTabId)] : [];
    });
  }

  hasLayout(): boolean {
    return this.layout !== null;
  }

  /** The layout, or the one implicit pane that holds every tab. */
  tree(): LayoutNode {
    if (this.layout) return this.layout;
    const pane: PaneNode = { type: "pane", id: "main", tabIds: [...this.order], showing: this.activeTabId ?? "" };
    return pane;
  }

  /** The pane that holds the active tab, else the first pane. */
  focusedPaneId(): string {
    const tree = this.tree();
    const pane = (this.activeTabId !== null ? paneOfTab(tree, this.activeTabId) : undefined) ?? panesOf(tree)[0]!;
    return pane.id;
  }

  /** The pane's tabs in its order, active being the one it shows. */
  tabsOfPane(paneId: string): ListedTab[] {
    const pane = paneById(this.tree(), paneId);
    if (!pane) return [];
    return pane.tabIds.flatMap((id) => {
      const tab = this.info.get(id);
      return tab ? [this.listed(tab, id === pane.showing)] : [];
    });
  }

  /** Makes the tab the pane shows the active tab; false when it has none or it already is. */
  focusPane(paneId: string): boolean {
    const pane = paneById(this.tree(), paneId);
    const showing = pane?.showing;
    if (!showing || showing === this.activeTabId) return false;
    this.activeTabId = showing;
    return true;
  }

  /** Gives the split its new sizes; false when the layout has no such split. */
  setSizes(splitId: string, sizes: readonly number[]): boolean {
    const split = this.layout ? splitById(this.layout, splitId) : undefined;
    if (!split) return false;
    split.sizes = [...sizes];
    return true;
  }

  /** Marks a tab as changed by an agent; false when it is marked already or unknown. */
  markChanged(tabId: string): boolean {
    if (this.changed.has(tabId) || !this.info.has(tabId)) return false;
    this.changed.add(tabId);
    return true;
  }

  clearChanged(tabId: string): void {
    this.changed.delete(tabId);
  }

  get(tabId: string): TabRecord | undefined {
    return this.info.get(tabId);
  }

  get size(): number {
    return this.order.length;
  }

  /** Moves the tab to `index` of the order; false when it is unknown or there already. */
  move(tabId: string, index: number): boolean {
    const from = this.order.indexOf(tabId);
    if (from < 0) return false;
    const to = Math.max(0, Math.min(Math.trunc(index), this.order.length - 1));
    if (to === from) return false;
    this.order.splice(from, 1);
    this.order.splice(to, 0, tabId);
    if (this.layout) {
      const rank = ranks(this.order);
      for (const pane of panesOf(this.layout)) pane.tabIds.sort((a, b) => rank.get(a)! - rank.get(b)!);
      this.order = tabIdsOfLayout(this.layout);
    }
    return true;
  }

  /** Makes the tab active (its pane shows it); false when it is unknown or active already. */
  activate(tabId: string): boolean {
    if (!this.info.has(tabId) || tabId === this.activeTabId) return false;
    this.activeTabId = tabId;
    const pane = this.layout ? paneOfTab(this.layout, tabId) : undefined;
    if (pane) pane.showing = tabId;
    return true;
  }

  /** The tab `step` places from the active one in the order, round the end. */
  neighbor(step: number): string | null {
    const count = this.order.length;
    if (count === 0) return null;
    const from = this.activeTabId === null ? 0 : Math.max(0, this.order.indexOf(this.activeTabId));
    return this.order[(((from + step) % count) + count) % count] ?? null;
  }

  orderParams(): OrderParams {
    return { order: [...this.order], activeTabId: this.activeTabId };
  }

  /** The parameters of a report, remembered until every report is answered. */
  orderSent(): OrderParams {
    const params = this.orderParams();
    this.reported = { order: [...params.order], activeTabId: params.activeTabId };
    this.openReports += 1;
    return params;
  }

  orderAnswered(): void {
    this.openReports = Math.max(0, this.openReports - 1);
    if (this.openReports === 0) this.reported = null;
  }
}
