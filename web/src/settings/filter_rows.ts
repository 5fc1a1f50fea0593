// The settings search over one section's drawn rows: which rows, groups and folds stay visible
// for a query, how many count, which row comes first, and the matched word marked in a label.
import { SETTINGS_CLASSES as C } from "./dialog_kit";
import { matchesKeyFilter } from "./settings_model";
import { matchesSearch, searchKeywords, searchMatch } from "./settings_search";

export interface FilterResult {
  /** Matching rows, plus each matched group and fold without rows of its own. */
  readonly count: number;
  /** The first matching row's id, or null when the first match is no row. */
  readonly firstRow: string | null;
  /** The id of the fold the first match lies in, or null. */
  readonly firstFold: string | null;
}

const textOf = (element: Element | null | undefined) => element?.textContent ?? "";
const hide = (element: Element, hidden: boolean) => ((element as HTMLElement).hidden = hidden);

/** Wraps the text between `start` and `end` of `element`'s text in a mark. */
function markRange(element: Element, start: number, end: number): void {
  const walker = element.ownerDocument.createTreeWalker(element, NodeFilter.SHOW_TEXT);
  let at = 0;
  for (let node = walker.nextNode() as Text | null; node; node = walker.nextNode() as Text | null) {
    const length = node.data.length;
    if (start >= at && start < at + length) {
      const from = start - at;
      const to = Math.min(length, end - at);
      const marked = node.splitText(from);
      marked.splitText(to - from);
      const mark = element.ownerDocument.createElement("mark");
      mark.className = C.mark;
      marked.replaceWith(mark);
      mark.append(marked);
      return;
    }
    at += length;
  }
}

/** Marks the first word of the query that the label holds. */
function markFirstWord(label: Element, query: string): void {
  const text = textOf(label);
  for (const word of query.split(/\s+/).filter((part) => part !== "")) {
    const match = searchMatch(text, word);
    if (match) {
      markRange(label, match.start, match.end);
      return;
    }
  }
}

/** The rows of a group that are not rows of a group inside it. */
function ownRows(group: Element): HTMLElement[] {
  return [...group.querySelectorAll<HTMLElement>(`.${C.row}`)].filter(
    (row) => row.closest(`.${C.group}`) === group && !row.classList.contains(C.errorRow),
  );
}

function rowMatches(row: HTMLElement, groupMatched: boolean, query: string, mac: boolean): boolean {
  if (groupMatched) return true;
  const label = textOf(row.querySelector(`.${C.rowLabel}`));
  if (row.classList.contains(C.keyRow)) {
    const chord = row.dataset["chord"] ?? null;
    const name = row.dataset["label"] ?? label;
    return matchesKeyFilter(name, chord === "" ? null : chord, query, mac) || matchesSearch(name, query);
  }
  const help = textOf(row.querySelector(`.${C.rowHelp}`));
  return matchesSearch(`${label} ${help} ${searchKeywords(row.dataset["rowId"] ?? "")}`, query);
}

/**
 * Filters a section's drawn content for `query`: what does not match is hidden, folds that hold
 * a match open, and the count and first match come back.
 */
export function filterSettingsRows(
  block: HTMLElement,
  sectionId: string,
  title: string,
  query: string,
  mac = false,
): FilterResult {
  const sectionMatched = matchesSearch(`${title} ${searchKeywords(`section:${sectionId}`)}`, query);
  for (const extra of block.querySelectorAll(`.${C.topBar}, .${C.errorRow}, .${C.filterExtra}`)) hide(extra, true);

  let count = 0;
  let first: Element | null = null;
  const matchedEmpty = new Set<Element>();
  for (const group of block.querySelectorAll<HTMLElement>(`.${C.group}`)) {
    const name = group.getAttribute("aria-label") ?? "";
    const groupMatched =
      sectionMatched || matchesSearch(`${name} ${searchKeywords(`group:${group.dataset["groupId"] ?? ""}`)}`, query);
    const rows = ownRows(group);
    let shown = 0;
    for (const row of rows) {
      const matched = rowMatches(row, groupMatched, query, mac);
      hide(row, !matched);
      if (!matched) continue;
      shown += 1;
      first ??= row;
      if (!groupMatched) {
        const label = row.querySelector(`.${C.rowLabel}`);
        if (label) markFirstWord(label, query);
      }
    }
    for (const child of group.children) {
      if (rows.includes(child as HTMLElement) || child.classList.contains(C.errorRow) || child.classList.contains(C.groupTitle)) {
        continue;
      }
      if (child.classList.contains(C.group)) continue;
      hide(child, !groupMatched);
    }
    if (groupMatched && rows.length === 0) {
      count += 1;
      first ??= group;
      matchedEmpty.add(group);
    }
    count += shown;
    hide(group, shown === 0 && !matchedEmpty.has(group));
  }

  for (const fold of block.querySelectorAll<HTMLDetailsElement>(`.${C.fold}`)) {
    const summary = textOf(fold.querySelector(":scope > summary"));
    const matched = sectionMatched || matchesSearch(summary, query);
    const groups = [...fold.querySelectorAll<HTMLElement>(`.${C.group}`)];
    let visible = groups.filter((group) => !group.hidden).length;
    if (matched && visible === 0 && groups.length > 0) {
      for (const group of groups) {
        hide(group, false);
        for (const row of ownRows(group)) {
          hide(row, false);
          count += 1;
          first ??= row;
        }
      }
      visible = groups.length;
    }
    if (matched && groups.length === 0) {
      count += 1;
      first ??= fold;
    }
    const shown = matched || visible > 0;
    hide(fold, !shown);
    if (shown) fold.open = true;
  }

  const firstRow = first instanceof HTMLElement && first.classList.contains(C.row) ? (first.dataset["rowId"] ?? null) : null;
  const fold = first?.closest<HTMLElement>(`.${C.fold}`) ?? (first instanceof HTMLElement && first.classList.contains(C.fold) ? first : null);
  return { count, firstRow, firstFold: fold?.dataset["foldId"] ?? null };
}
