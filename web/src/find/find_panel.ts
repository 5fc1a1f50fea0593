// The find and replace panel at the top of each editor, over CodeMirror's search: the page
// draws the panel, decides how the find and replace actions open and switch it, and counts the
// matches; the library keeps the query, finds, replaces and highlights.
import {
  closeSearchPanel,
  findNext,
  findPrevious,
  getSearchQuery,
  openSearchPanel,
  replaceAll,
  replaceNext,
  search,
  searchPanelOpen,
  SearchQuery,
  setSearchQuery,
} from "@codemirror/search";
import { CharCategory, type ChangeSet, type EditorState, type Extension, type Text } from "@codemirror/state";
import { EditorView, runScopeHandlers, type Panel, type ViewUpdate } from "@codemirror/view";
import { buildElement } from "../dom/build_element";
import { uiText } from "../i18n/ui_text";
import "./find.css";

/** Matches are counted up to this many. */
export const COUNT_LIMIT = 9999;

type Option = "caseSensitive" | "wholeWord" | "regexp";
const OPTIONS: readonly (readonly [Option, string])[] = [
  ["caseSensitive", "editor.search.match_case"],
  ["wholeWord", "editor.search.whole_word"],
  ["regexp", "editor.search.regular_expression"],
];

/** The mode each view asked for last: true for replace. */
const lastMode = new WeakMap<EditorView, boolean>();

/** Each document's text, made once: counting runs a regular expression over it. */
const texts = new WeakMap<Text, string>();

function textOf(doc: Text): string {
  let text = texts.get(doc);
  if (text === undefined) {
    text = doc.toString();
    texts.set(doc, text);
  }
  return text;
}

/** The search text as the library reads it: without literal mode, \\n, \\r, \\t and \\\\ stand for their characters. */
function unquote(query: SearchQuery): string {
  if (query.literal) return query.search;
  return query.search.replace(/\\([nrt\\])/g, (_, char: string) =>
    char === "n" ? "\n" : char === "r" ? "\r" : char === "t" ? "\t" : "\\",
  );
}

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

/** The pattern a valid query searches with, over the document's text. */
function patternOf(query: SearchQuery): RegExp {
  const source = query.regexp ? query.search : escapeRegExp(unquote(query));
  return new RegExp(source, "gmu" + (query.caseSensitive ? "" : "i"));
}

/**
 * The matches of `pattern` in `text` (which starts at `offset` in the document) that start at or
 * after `from` and before `before`, up to `limit`, in order; a match that does not stand as a
 * whole word is skipped when `word` says what a word character is. Returns how many it found.
 */
function scan(
  text: string,
  offset: number,
  pattern: RegExp,
  word: ((char: string) => CharCategory) | null,
  from: number,
  before: number,
  limit: number,
  each: (from: number, to: number) => void,
): number {
  const isWord = (char: string) => char !== "" && word!(char) === CharCategory.Word;
  const at = (pos: number) => text.slice(pos - offset, pos - offset + 1);
  let count = 0;
  pattern.lastIndex = from - offset;
  for (let match = pattern.exec(text); match && count < limit; match = pattern.exec(text)) {
    const start = match.index + offset;
    if (start >= before) break;
    const end = start + match[0].length;
    if (end === start) {
      pattern.lastIndex = match.index + 1;
      continue;
    }
    if (word) {
      const startOk = !isWord(at(start - 1)) || !isWord(at(start));
      const endOk = !isWord(at(end)) || !isWord(at(end - 1));
      if (!startOk || !endOk) {
        pattern.lastIndex = match.index + 1;
        continue;
      }
    }
    count += 1;
    each(start, end);
  }
  return count;
}

/**
 * The matches of a valid query, up to `limit`, in order. One regular expression over the whole
 * text: the library's match cursor walks the document character by character, which a large
 * document with many matches cannot afford after every keystroke.
 */
export function eachMatch(state: EditorState, query: SearchQuery, limit: number, each: (from: number, to: number) => void): number {
  const text = textOf(state.doc);
  const word = query.wholeWord ? state.charCategorizer(0) : null;
  return scan(text, 0, patternOf(query), word, 0, text.length + 1, limit, each);
}

/** The first index in the sorted `values` whose value is at least `pos`. */
function firstAtLeast(values: readonly number[], pos: number): number {
  let low = 0;
  let high = values.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (values[mid]! < pos) low = mid + 1;
    else high = mid;
  }
  return low;
}

/** Past this many characters of the text after an edit, a recount reads the whole text. */
const RESCAN_LIMIT = 1 << 16;

/**
 * The matches of a valid query over one document, in order, counted up to the limit. After an
 * edit of one range the list is made anew from the old one: only the text around the edit is
 * searched again, up to where the old matches take over unchanged, so that typing in a large
 * document with the panel open costs what the edit touched. A regular expression, an edit of
 * several ranges or a list that reached the limit is counted over the whole text again.
 */
export class MatchList {
  private constructor(
    readonly doc: Text,
    readonly query: SearchQuery,
    private readonly from: readonly number[],
    private readonly to: readonly number[],
    /** Counting stopped at the limit: matches after the last one are not known. */
    private readonly capped: boolean,
  ) {}

  /** The matches of a valid query over the state's whole text. */
  static of(state: EditorState, query: SearchQuery): MatchList {
    const from: number[] = [];
    const to: number[] = [];
    const count = eachMatch(state, query, COUNT_LIMIT + 1, (a, b) => {
      from.push(a);
      to.push(b);
    });
    return MatchList.capped(state.doc, query, from, to, count > COUNT_LIMIT);
  }

  private static capped(doc: Text, query: SearchQuery, from: number[], to: number[], over: boolean): MatchList {
    if (from.length > COUNT_LIMIT) {
      from.length = COUNT_LIMIT;
      to.length = COUNT_LIMIT;
      over = true;
    }
    return new MatchList(doc, query, from, to, over);
  }

  get total(): number {
    return this.from.length;
  }

  /** The matches in order (the test's view of the list). */
  get ranges(): { from: number; to: number }[] {
    return this.from.map((from, i) => ({ from, to: this.to[i]! }));
  }

  /** The number (from 1) of the match that is exactly [from, to], or 0. */
  indexOf(from: number, to: number): number {
    const i = firstAtLeast(this.from, from);
    return this.from[i] === from && this.to[i] === to ? i + 1 : 0;
  }

  /** The list for `state`, whose document is this list's with `changes` made. */
  next(state: EditorState, changes: ChangeSet): MatchList {
    const query = this.query;
    let ranges = 0;
    let fromA = 0;
    let toA = 0;
    let fromB = 0;
    let toB = 0;
    changes.iterChangedRanges((a, b, c, d) => {
      ranges += 1;
      [fromA, toA, fromB, toB] = [a, b, c, d];
    });
    if (ranges === 0) return new MatchList(state.doc, query, this.from, this.to, this.capped);
    if (ranges > 1 || query.regexp || this.capped) return MatchList.of(state, query);
    const doc = state.doc;
    const delta = toB - toA;
    // The longest text a match can take (case folding may change a character's length), and one
    // character more on either side for the whole-word test.
    const longest = 2 * unquote(query).length + 2;
    const margin = longest + 1;
    // The old matches that end well before the edit stand; the search starts again after them.
    const kept = firstAtLeast(this.to, fromA - margin + 1);
    const start = Math.max(kept > 0 ? this.to[kept - 1]! : 0, fromB - margin - longest, 0);
    const pattern = patternOf(query);
    const word = query.wholeWord ? state.charCategorizer(0) : null;
    for (let reach = toB + margin + longest + 1024; ; reach *= 2) {
      const end = Math.min(doc.length, reach);
      if (end - start > RESCAN_LIMIT && end < doc.length) return MatchList.of(state, query);
      // Every match that starts before `sure` lies wholly in the text read, with its neighbours.
      const sure = end >= doc.length ? doc.length + 1 : end - longest;
      const offset = Math.max(0, start - 1);
      const text = doc.sliceString(offset, Math.min(doc.length, end + 1));
      const from: number[] = [];
      const to: number[] = [];
      scan(text, offset, pattern, word, start, sure, COUNT_LIMIT + 1, (a, b) => {
        from.push(a);
        to.push(b);
      });
      if (sure > doc.length || kept + from.length > COUNT_LIMIT) {
        return MatchList.capped(doc, query, [...this.from.slice(0, kept), ...from], [...this.to.slice(0, kept), ...to], false);
      }
      // From `pos` on, the new text is the old one moved by `delta`, and no new match is pending:
      // the old matches take over where no old match was under way either.
      const pos = Math.max(sure, to.at(-1) ?? 0);
      const old = firstAtLeast(this.from, pos - delta);
      if (old > kept && this.to[old - 1]! > pos - delta) continue;
      const shifted = (values: readonly number[]) => values.slice(old).map((value) => value + delta);
      return MatchList.capped(
        doc,
        query,
        [...this.from.slice(0, kept), ...from, ...shifted(this.from)],
        [...this.to.slice(0, kept), ...to, ...shifted(this.to)],
        false,
      );
    }
  }
}

/** The count text of the view's query over its state; `matches` are the query's over this state's text. */
export function countText(state: EditorState, query: SearchQuery = getSearchQuery(state), matches: MatchList | null = null): string {
  if (query.search === "") return "";
  if (!query.valid) return uiText("editor.search.bad_pattern");
  const list = matches ?? MatchList.of(state, query);
  const main = state.selection.main;
  const total = list.total;
  const current = list.indexOf(main.from, main.to);
  if (total === 0) return uiText("editor.search.no_results");
  if (current > 0) return uiText("editor.search.x_of_y", { current, total });
  return uiText("editor.search.x_found", { total });
}

function modLabel(): string {
  return document.documentElement.dataset["platform"] === "macos" ? "Cmd" : "Ctrl";
}

function isSingleLine(state: EditorState): boolean {
  const main = state.selection.main;
  return !main.empty && state.doc.lineAt(main.from).number === state.doc.lineAt(main.to).number;
}

function queryWith(state: EditorState, search: string, regexp?: boolean): SearchQuery {
  const spec = getSearchQuery(state);
  return new SearchQuery({
    search,
    replace: spec.replace,
    caseSensitive: spec.caseSensitive,
    wholeWord: spec.wholeWord,
    regexp: regexp ?? spec.regexp,
    literal: spec.literal,
  });
}

function createFindPanel(view: EditorView): Panel {
  return new FindPanel(view);
}

/** Each view's open panel (the library keeps it behind its own panel constructor). */
const openPanels = new WeakMap<EditorView, FindPanel>();

function panelOf(view: EditorView): FindPanel | null {
  return searchPanelOpen(view.state) ? (openPanels.get(view) ?? null) : null;
}

/** The search facility with the page's panel at the top. */
export function findPanelExtension(): Extension {
  return search({ top: true, createPanel: createFindPanel });
}

/** The find and replace actions: open, switch or close the panel. */
export function openFind(view: EditorView, replace: boolean): void {
  const panel = panelOf(view);
  if (panel) {
    if (panel.replaceMode === replace) {
      closeFind(view);
      return;
    }
    lastMode.set(view, replace);
    panel.setMode(replace);
    panel.focusField(replace);
    return;
  }
  lastMode.set(view, replace);
  const query = isSingleLine(view.state)
    ? queryWith(view.state, view.state.sliceDoc(view.state.selection.main.from, view.state.selection.main.to))
    : getSearchQuery(view.state);
  openSearchPanel(view);
  // The library takes any selection as the search text; the page keeps the old one for a longer selection.
  view.dispatch({ effects: setSearchQuery.of(query) });
  const opened = panelOf(view);
  opened?.focusField(false);
  opened?.updateCount();
}

/** The edit menu's "Find selection". */
export function findSelection(view: EditorView): void {
  const state = view.state;
  if (!isSingleLine(state)) return;
  const main = state.selection.main;
  if (panelOf(view)) {
    view.dispatch({ effects: setSearchQuery.of(queryWith(state, state.sliceDoc(main.from, main.to), false)) });
  } else {
    openFind(view, false);
  }
  findNext(view);
  panelOf(view)?.updateCount();
}

export function closeFind(view: EditorView): void {
  closeSearchPanel(view);
  view.focus();
}

class FindPanel implements Panel {
  readonly dom: HTMLElement;
  readonly top = true;
  replaceMode: boolean;
  private readonly findField: HTMLInputElement;
  private readonly replaceField: HTMLInputElement;
  private readonly count: HTMLElement;
  private readonly toggles = new Map<Option, HTMLButtonElement>();
  /** The matches of the query as last counted, carried through edits. */
  private matches: MatchList | null = null;

  constructor(private readonly view: EditorView) {
    this.replaceMode = lastMode.get(view) ?? false;
    const query = getSearchQuery(view.state);
    const iconButton = (key: string, className: string, action: () => void, params?: Record<string, unknown>, label?: string) => {
      const text = uiText(key, params);
      return buildElement(
        "button",
        {
          type: "button",
          class: `tv-find-ib ${className}`,
          title: text,
          "aria-label": text,
          on: { mousedown: (event) => event.preventDefault(), click: action },
        },
        label ?? buildElement("span", { class: "tv-find-icon", "aria-hidden": "true" }),
      );
    };
    this.findField = buildElement("input", {
      class: "tv-find-field",
      type: "text",
      "aria-label": uiText("editor.search.find"),
      spellcheck: "false",
      autocomplete: "off",
      "main-field": "true",
      value: query.search,
      on: { input: () => this.commit(), keydown: (event) => this.onFindKey(event as KeyboardEvent) },
    });
    this.replaceField = buildElement("input", {
      class: "tv-find-field tv-find-replace-field",
      type: "text",
      "aria-label": uiText("editor.search.replace"),
      spellcheck: "false",
      autocomplete: "off",
      value: query.replace,
      on: { input: () => this.commit(), keydown: (event) => this.onReplaceKey(event as KeyboardEvent) },
    });
    this.count = buildElement("span", { class: "tv-find-count", "aria-live": "polite" });
    for (const [option, key] of OPTIONS) {
      const toggle = buildElement(
        "button",
        {
          type: "button",
          class: `tv-find-chip tv-find-toggle tv-find-${option}`,
          "aria-pressed": String(query[option]),
          on: {
            mousedown: (event) => event.preventDefault(),
            click: () => {
              toggle.setAttribute("aria-pressed", String(toggle.getAttribute("aria-pressed") !== "true"));
              this.commit();
            },
          },
        },
        uiText(key),
      );
      this.toggles.set(option, toggle);
    }
    this.dom = buildElement(
      "div",
      { class: this.replaceMode ? "tv-find is-replace" : "tv-find", role: "search" },
      buildElement(
        "div",
        { class: "tv-find-row" },
        buildElement("span", { class: "tv-find-label" }, uiText("editor.search.find")),
        buildElement("div", { class: "tv-find-box" }, buildElement("span", { class: "tv-find-icon is-search", "aria-hidden": "true" }), this.findField, this.count),
        buildElement(
          "div",
          { class: "tv-find-tools" },
          iconButton("editor.search.previous_shift_enter", "tv-find-previous", () => this.step(false)),
          iconButton("editor.search.next_enter", "tv-find-next", () => this.step(true)),
          iconButton("editor.search.close_esc", "tv-find-close", () => closeFind(this.view)),
        ),
      ),
      buildElement(
        "div",
        { class: "tv-find-row tv-find-replace-row" },
        buildElement("span", { class: "tv-find-label" }, uiText("editor.search.replace")),
        buildElement("div", { class: "tv-find-box" }, buildElement("span", { class: "tv-find-icon is-swap", "aria-hidden": "true" }), this.replaceField),
        buildElement(
          "div",
          { class: "tv-find-tools" },
          iconButton("editor.search.replace_enter", "tv-find-replace", () => this.replace(false)),
          iconButton(
            "editor.search.replace_all_x_enter",
            "tv-find-replace-all",
            () => this.replace(true),
            { mod: modLabel() },
            uiText("editor.search.all"),
          ),
        ),
      ),
      buildElement("div", { class: "tv-find-options" }, [...this.toggles.values()]),
    );
  }

  mount(): void {
    openPanels.set(this.view, this);
    this.focusField(false);
    this.updateCount();
  }

  destroy(): void {
    if (openPanels.get(this.view) === this) openPanels.delete(this.view);
  }

  update(update: ViewUpdate): void {
    const queryChanged = update.transactions.some((transaction) => transaction.effects.some((effect) => effect.is(setSearchQuery)));
    if (queryChanged) this.showQuery(getSearchQuery(update.state));
    const matches = this.matches;
    if (update.docChanged && matches && matches.doc === update.startState.doc && matches.query.eq(getSearchQuery(update.state))) {
      this.matches = matches.next(update.state, update.changes);
    }
    if (queryChanged || update.docChanged || update.selectionSet) this.updateCount();
  }

  setMode(replace: boolean): void {
    this.replaceMode = replace;
    this.dom.classList.toggle("is-replace", replace);
  }

  focusField(replace: boolean): void {
    const field = replace ? this.replaceField : this.findField;
    field.focus();
    field.select();
  }

  updateCount(): void {
    const state = this.view.state;
    const query = getSearchQuery(state);
    let matches: MatchList | null = null;
    if (query.search !== "" && query.valid) {
      if (!this.matches || this.matches.doc !== state.doc || !this.matches.query.eq(query)) this.matches = MatchList.of(state, query);
      matches = this.matches;
    }
    const text = countText(state, query, matches);
    if (this.count.textContent !== text) this.count.textContent = text;
  }

  private showQuery(query: SearchQuery): void {
    if (this.findField.value !== query.search) this.findField.value = query.search;
    if (this.replaceField.value !== query.replace) this.replaceField.value = query.replace;
    for (const [option, toggle] of this.toggles) toggle.setAttribute("aria-pressed", String(query[option]));
  }

  private pressed(option: Option): boolean {
    return this.toggles.get(option)!.getAttribute("aria-pressed") === "true";
  }

  private readQuery(): SearchQuery {
    return new SearchQuery({
      search: this.findField.value,
      replace: this.replaceField.value,
      caseSensitive: this.pressed("caseSensitive"),
      wholeWord: this.pressed("wholeWord"),
      regexp: this.pressed("regexp"),
    });
  }

  /** Takes the fields into the query; a new valid search selects its first match from the selection on. */
  private commit(): void {
    const view = this.view;
    const query = this.readQuery();
    if (!query.eq(getSearchQuery(view.state))) view.dispatch({ effects: setSearchQuery.of(query) });
    if (query.search !== "" && query.valid) {
      const state = view.state;
      const start = state.selection.main.from;
      let next = query.getCursor(state, start).next();
      if (next.done) next = query.getCursor(state).next();
      if (!next.done) {
        view.dispatch({
          selection: { anchor: next.value.from, head: next.value.to },
          effects: EditorView.scrollIntoView(next.value.from, { y: "center" }),
          userEvent: "select.search",
        });
      }
    }
    this.updateCount();
  }

  private step(forward: boolean): void {
    this.commit();
    (forward ? findNext : findPrevious)(this.view);
    this.updateCount();
  }

  private replace(all: boolean): void {
    this.commit();
    (all ? replaceAll : replaceNext)(this.view);
    this.updateCount();
  }

  private onFindKey(event: KeyboardEvent): void {
    if (event.isComposing) return;
    if (event.key === "Enter" && !event.ctrlKey && !event.metaKey && !event.altKey) {
      event.preventDefault();
      this.step(!event.shiftKey);
      return;
    }
    this.commonKey(event);
  }

  private onReplaceKey(event: KeyboardEvent): void {
    if (event.isComposing) return;
    if (event.key === "Enter" && !event.altKey && !event.shiftKey) {
      event.preventDefault();
      this.replace(event.ctrlKey || event.metaKey);
      return;
    }
    this.commonKey(event);
  }

  private commonKey(event: KeyboardEvent): void {
    if (event.key === "Escape") {
      event.preventDefault();
      closeFind(this.view);
      return;
    }
    // The library's search keys (F3, Mod-g) hold in the panel too.
    if (runScopeHandlers(this.view, event, "search-panel")) event.preventDefault();
  }
}
