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
import { CharCategory, type EditorState, type Extension, type Text } from "@codemirror/state";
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

/**
 * The matches of a valid query, up to `limit`, in order. One regular expression over the whole
 * text: the library's match cursor walks the document character by character, which a large
 * document with many matches cannot afford after every keystroke.
 */
export function eachMatch(state: EditorState, query: SearchQuery, limit: number, each: (from: number, to: number) => void): number {
  const text = textOf(state.doc);
  const source = query.regexp ? query.search : escapeRegExp(unquote(query));
  const pattern = new RegExp(source, "gmu" + (query.caseSensitive ? "" : "i"));
  const word = query.wholeWord ? state.charCategorizer(0) : null;
  const isWord = (char: string) => char !== "" && word!(char) === CharCategory.Word;
  let count = 0;
  for (let match = pattern.exec(text); match && count < limit; match = pattern.exec(text)) {
    const from = match.index;
    const to = from + match[0].length;
    if (to === from) {
      pattern.lastIndex = from + 1;
      continue;
    }
    if (word) {
      const startOk = !isWord(text.slice(from - 1, from)) || !isWord(text.slice(from, from + 1));
      const endOk = !isWord(text.slice(to, to + 1)) || !isWord(text.slice(to - 1, to));
      if (!startOk || !endOk) {
        pattern.lastIndex = from + 1;
        continue;
      }
    }
    count += 1;
    each(from, to);
  }
  return count;
}

/** The count text of the view's query over its state. */
export function countText(state: EditorState, query: SearchQuery = getSearchQuery(state)): string {
  if (query.search === "") return "";
  if (!query.valid) return uiText("editor.search.bad_pattern");
  const main = state.selection.main;
  let current = 0;
  let index = 0;
  const total = eachMatch(state, query, COUNT_LIMIT, (from, to) => {
    index += 1;
    if (from === main.from && to === main.to) current = index;
  });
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
    this.count.textContent = countText(this.view.state);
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
