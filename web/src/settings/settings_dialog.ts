// The settings dialog: one modal window with the section list and the search beside the rows of
// one section or the search results. Every control changes its setting at once through the
// context's operations; the whole content is drawn again from the stored settings after each
// change, keeping the focus and the scroll positions.
import type { Timers } from "../bridge/shell_client";
import { buildElement, focusableElements } from "../dom/build_element";
import { hasUiText, uiLanguage, uiText } from "../i18n/ui_text";
import { chordFromEvent, normalizeChord } from "../keys/chords";
import { icon } from "../markdown/icons";
import type { UiState } from "../state/ui_state";
import {
  SECTION_BUILDERS,
  SETTINGS_CLASSES as C,
  emptyLocalState,
  errorText,
  type Palette,
  type ReleaseNotesAccess,
  type SettingsContext,
  type SettingsLocalState,
} from "./dialog_kit";
import { filterSettingsRows } from "./filter_rows";
import {
  SETTINGS_SECTION_LIST,
  isSettingsSection,
  sectionTitle,
  updateOffered,
  type SettingsSectionId,
} from "./settings_model";
import "./settings.css";

/** How long a row found by the search stays marked after its section opens. */
export const FLASH_ROW_MS = 1_600;

/** Hooks the sections add to the dialog's keys. */
export const SETTINGS_KEY_HOOKS: {
  /** The shortcut recorder: gets every key first; whether it used the key. */
  recordShortcutKey?: (context: SettingsContext, event: KeyboardEvent) => boolean;
} = {};

export interface SettingsDialogOptions {
  readonly window: Window;
  readonly ui: UiState;
  readonly timers: Timers;
  /** Only these sections (else all, or the host's list). */
  readonly sections?: readonly string[];
  /** Called after the dialog closed: the page puts the focus back into the current editor. */
  readonly onClose: () => void;
  /** The palette of the stylesheet's themes and colours. */
  readonly palette: () => Palette | null;
  readonly releaseNotes?: ReleaseNotesAccess;
  readonly copyText: (text: string) => Promise<void>;
  /** Whether an in-page dialog shows over the settings: its keys are its own. */
  readonly otherDialogOpen?: () => boolean;
}

const NO_RELEASE_NOTES: ReleaseNotesAccess = { available: () => false, open: () => false };

/** The sections a host's list names, in the dialog's order; all of them for none. */
function shownSections(listed: readonly string[] | null | undefined): SettingsSectionId[] {
  const all = SETTINGS_SECTION_LIST.map((section) => section.id);
  if (!listed) return all;
  const chosen = all.filter((id) => listed.includes(id));
  return chosen.length > 0 ? chosen : all;
}

export class SettingsDialog {
  readonly backdrop: HTMLElement;
  readonly dialog: HTMLElement;
  private readonly document: Document;
  private readonly title: HTMLElement;
  private readonly nav: HTMLElement;
  private readonly search: HTMLInputElement;
  private readonly clearButton: HTMLButtonElement;
  private readonly closeButton: HTMLButtonElement;
  private readonly content: HTMLElement;
  private readonly live: HTMLElement;

  private sections: SettingsSectionId[];
  private current: SettingsSectionId;
  private open_ = false;
  private query = "";
  private local: SettingsLocalState = emptyLocalState();
  private paletteCache: Palette | null | undefined = undefined;
  private loadError: string | null = null;
  private dragging = false;
  private redrawWaits = false;
  /** The appearance section's advanced fold, open or not for the life of the page. */
  private advanced = false;
  private firstMatches = new Map<SettingsSectionId, { row: string | null; fold: string | null }>();
  private inert: HTMLElement[] = [];
  private pressOnBackdrop = false;
  private flashTimer: unknown = null;
  /** How often the dialog was toggled (the title bar's chord and the host's command are followed by it). */
  toggles = 0;

  constructor(private readonly options: SettingsDialogOptions) {
    const doc = options.window.document;
    this.document = doc;
    this.sections = shownSections(options.sections ?? null);
    this.current = this.sections[0]!;

    this.title = buildElement("h2", { class: "tv-settings-title", id: "tv-settings-title" });
    this.search = buildElement("input", {
      type: "search",
      class: "tv-settings-search",
      spellcheck: "false",
      autocomplete: "off",
      on: { input: () => this.setQuery(this.search.value) },
    });
    this.clearButton = buildElement(
      "button",
      { type: "button", class: "tv-settings-clear", hidden: true, on: { click: () => this.clearSearch() } },
      icon("x", 14),
    );
    this.nav = buildElement("nav", { class: "tv-settings-nav" });
    this.closeButton = buildElement(
      "button",
      { type: "button", class: "tv-settings-close", on: { click: () => this.close() } },
      icon("x", 16),
    );
    this.content = buildElement("div", { class: "tv-settings-content", tabindex: "-1" });
    this.live = buildElement("div", { class: "tv-settings-live", role: "status", "aria-live": "polite" });
    this.dialog = buildElement(
      "div",
      { class: "tv-settings", role: "dialog", "aria-modal": "true", "aria-labelledby": "tv-settings-title" },
      buildElement(
        "div",
        { class: "tv-settings-side" },
        this.title,
        buildElement("div", { class: "tv-settings-search-box" }, this.search, this.clearButton),
        this.nav,
      ),
      buildElement("div", { class: "tv-settings-main" }, this.closeButton, this.content, this.live),
    );
    this.backdrop = buildElement("div", { class: "tv-settings-backdrop", hidden: true }, this.dialog);
    this.backdrop.addEventListener("pointerdown", (event) => {
      this.pressOnBackdrop = event.target === this.backdrop;
      const target = event.target instanceof Element ? event.target : null;
      if (target?.matches("input[type='range']")) this.dragging = true;
    });
    this.backdrop.addEventListener("click", (event) => {
      if (event.target === this.backdrop && this.pressOnBackdrop) this.close();
      this.pressOnBackdrop = false;
    });
    const release = () => {
      if (!this.dragging) return;
      this.dragging = false;
      if (this.redrawWaits) this.render();
    };
    options.window.addEventListener("pointerup", release, true);
    options.window.addEventListener("pointercancel", release, true);
    doc.body.append(this.backdrop);
    // Before the page's own key routing, which must not see a key while the dialog is open.
    options.window.addEventListener("keydown", (event) => this.onKey(event), true);
    doc.addEventListener("focusin", (event) => this.onFocusIn(event));

    options.ui.onUiChange((topic) => {
      if (topic === "settings") this.paletteCache = undefined;
      if (topic === "host" && options.sections === undefined) this.applySections(options.ui.host?.settingsSections);
      if (topic === "settings" || topic === "update" || topic === "host" || topic === "window") {
        if (this.open_) this.render();
        else this.renderNav();
      }
    });
  }

  get isOpen(): boolean {
    return this.open_;
  }

  /** The current section. */
  get section(): SettingsSectionId {
    return this.current;
  }

  private applySections(listed: readonly string[] | null | undefined): void {
    this.sections = shownSections(listed);
    if (!this.sections.includes(this.current)) this.current = this.sections[0]!;
  }

  open(section?: string): void {
    if (isSettingsSection(section) && this.sections.includes(section)) this.current = section;
    if (this.open_) {
      this.render();
      return;
    }
    this.open_ = true;
    this.local = emptyLocalState();
    this.paletteCache = undefined;
    this.loadError = null;
    this.backdrop.hidden = false;
    this.document.documentElement.classList.add("tv-settings-open");
    for (const child of this.document.body.children) {
      if (child === this.backdrop || !(child instanceof HTMLElement) || child.inert) continue;
      if (child.classList.contains("tv-dialog-backdrop")) continue;
      child.inert = true;
      this.inert.push(child);
    }
    this.render();
    this.focusEntry();
    const ui = this.options.ui;
    if (!ui.settings) {
      ui.settingsCall("getSettings").catch((error: unknown) => {
        this.loadError = errorText(error);
        this.render();
      });
    }
  }

  close(): void {
    if (!this.open_) return;
    this.open_ = false;
    this.local = emptyLocalState();
    this.query = "";
    this.search.value = "";
    this.clearButton.hidden = true;
    this.dragging = false;
    this.redrawWaits = false;
    this.backdrop.hidden = true;
    this.content.replaceChildren();
    this.live.textContent = "";
    this.document.documentElement.classList.remove("tv-settings-open");
    for (const element of this.inert) element.inert = false;
    this.inert = [];
    this.options.onClose();
  }

  toggle(): void {
    this.toggles += 1;
    if (this.open_) this.close();
    else this.open();
  }

  /** The dialog at a place: "advanced" (the appearance section's fold) or a section id. */
  show(name: string): void {
    this.query = "";
    this.search.value = "";
    this.clearButton.hidden = true;
    if (name === "advanced") {
      this.advanced = true;
      this.current = "appearance";
      this.open("appearance");
    } else if (isSettingsSection(name)) {
      this.open(name);
    }
  }

  openSection(section: string): void {
    this.show(section);
  }

  /** Selects a section: the query goes, and recording, conflict and reading end. */
  select(section: SettingsSectionId): void {
    const hadQuery = this.query !== "";
    this.query = "";
    this.search.value = "";
    this.clearButton.hidden = true;
    if (section !== this.current || hadQuery) {
      this.current = section;
      this.local.recording = null;
      this.local.conflict = null;
      this.local.reading = null;
      this.render();
      this.content.scrollTop = 0;
    }
    this.focusEntry();
  }

  setQuery(text: string): void {
    this.query = text.trim() === "" ? "" : text;
    this.clearButton.hidden = this.search.value === "";
    this.content.scrollTop = 0;
    this.render();
  }

  private clearSearch(): void {
    this.search.value = "";
    this.setQuery("");
    this.search.focus();
  }

  // ---- Drawing -----------------------------------------------------------------------------

  private context(): SettingsContext {
    const ui = this.options.ui;
    const local = this.local;
    const dialog = this;
    const root = this.document.documentElement;
    return {
      settings: ui.currentSettings(),
      host: ui.host,
      window: ui.window,
      update: ui.update,
      dark: root.dataset["theme"] === "dark",
      mac: ui.host?.platform === "macos",
      language: uiLanguage(),
      get palette() {
        if (dialog.paletteCache === undefined) dialog.paletteCache = dialog.options.palette();
        return dialog.paletteCache;
      },
      local,
      get advancedOpen() {
        return dialog.advanced;
      },
      set advancedOpen(open: boolean) {
        dialog.advanced = open;
      },
      releaseNotes: this.options.releaseNotes ?? NO_RELEASE_NOTES,
      shellCall: (method, params) => ui.shellCall(method, params),
      apply: (partial, rowId) => this.change("updateSettings", partial, rowId, local),
      setPermissions: (partial, rowId) => this.change("setAgentPermissions", partial, rowId, local),
      setError: (rowId, text) => {
        if (text === null) local.errors.delete(rowId);
        else local.errors.set(rowId, text);
        this.render();
      },
      rerender: () => this.render(),
      close: () => this.close(),
      copyText: (text) => this.options.copyText(text),
    };
  }

  private async change(method: string, partial: Record<string, unknown>, rowId: string, local: SettingsLocalState): Promise<boolean> {
    try {
      await this.options.ui.settingsCall(method, partial);
      local.errors.delete(rowId);
      this.render();
      return true;
    } catch (error) {
      local.errors.set(rowId, errorText(error));
      this.render();
      return false;
    }
  }

  private renderTexts(): void {
    this.title.textContent = uiText("settings.modal.settings");
    this.nav.setAttribute("aria-label", uiText("settings.modal.settings_sections"));
    const placeholder = hasUiText("settings.modal.search_placeholder")
      ? uiText("settings.modal.search_placeholder")
      : uiText("settings.modal.search_settings");
    this.search.placeholder = placeholder;
    this.search.setAttribute("aria-label", uiText("settings.modal.search_settings"));
    this.clearButton.setAttribute("aria-label", uiText("settings.modal.clear_the_search"));
    this.clearButton.title = uiText("settings.modal.clear_esc");
    this.closeButton.setAttribute("aria-label", uiText("settings.modal.close_settings"));
    this.closeButton.title = uiText("settings.modal.close_esc");
  }

  private renderNav(): void {
    const offered = updateOffered(this.options.ui.update);
    this.nav.replaceChildren(
      ...this.sections.map((id) => {
        const current = id === this.current && this.query === "";
        return buildElement(
          "button",
          {
            type: "button",
            class: current ? "tv-settings-nav-item is-current" : "tv-settings-nav-item",
            "data-section": id,
            "aria-current": current ? "page" : null,
            on: { click: () => this.select(id) },
          },
          buildElement("span", { class: "tv-settings-nav-label" }, sectionTitle(id)),
          id === "updates" &&
            offered &&
            buildElement("span", {
              class: "tv-settings-dot",
              role: "img",
              "aria-label": uiText("settings.modal.an_update_is_available"),
            }),
        );
      }),
    );
  }

  /** Draws the dialog again from the stored settings; nothing while closed. */
  render(): void {
    if (!this.open_) return;
    this.renderTexts();
    if (this.dragging) {
      this.redrawWaits = true;
      return;
    }
    this.redrawWaits = false;
    const focusKey = this.focusKey(this.document.activeElement);
    const scroll = this.content.scrollTop;
    const inner = this.innerScrolls();
    this.renderNav();
    const settings = this.options.ui.settings;
    if (this.query !== "" && settings) this.renderResults();
    else this.renderSection();
    this.content.scrollTop = scroll;
    for (const [key, top] of inner) {
      const area = this.content.querySelector<HTMLElement>(`[data-scroll-key="${CSS.escape(key)}"]`);
      if (area) area.scrollTop = top;
    }
    if (focusKey !== null) this.restoreFocus(focusKey);
  }

  private buildSection(id: SettingsSectionId, context: SettingsContext): HTMLElement[] {
    const builder = SECTION_BUILDERS[id];
    if (!builder) return [];
    const built = [...builder(context)];
    const groups = built.flatMap((element) =>
      element.classList.contains(C.group) ? [element] : [...element.querySelectorAll<HTMLElement>(`.${C.group}`)],
    );
    if (groups.length === 1) groups[0]!.classList.add("is-only");
    return built;
  }

  private renderSection(): void {
    const id = this.current;
    const heading = buildElement("h2", { class: "tv-settings-section-title" }, sectionTitle(id));
    if (!this.options.ui.settings) {
      const text = this.loadError ?? uiText("settings.modal.loading_the_settings");
      this.content.replaceChildren(
        heading,
        buildElement(
          "div",
          { class: `${C.row} tv-settings-loading`, "data-row-id": "load", role: this.loadError ? "alert" : null },
          text,
        ),
      );
      return;
    }
    this.content.replaceChildren(
      buildElement("div", { class: "tv-settings-section", "data-section": id }, heading, this.buildSection(id, this.context())),
    );
  }

  private renderResults(): void {
    const query = this.query;
    const context = this.context();
    const blocks: HTMLElement[] = [];
    let total = 0;
    this.firstMatches.clear();
    for (const id of this.sections) {
      const title = sectionTitle(id);
      const block = buildElement(
        "div",
        { class: "tv-settings-result", "data-section": id },
        buildElement(
          "button",
          {
            type: "button",
            class: "tv-settings-result-title",
            title: uiText("settings.modal.open_x", { title }),
            on: { click: () => this.openFromSearch(id, query) },
          },
          title,
        ),
        this.buildSection(id, context),
      );
      const found = filterSettingsRows(block, id, title, query, context.mac);
      if (found.count === 0) continue;
      total += found.count;
      this.firstMatches.set(id, { row: found.firstRow, fold: found.firstFold });
      blocks.push(block);
    }
    const none = uiText("settings.modal.no_setting_matches_x", { q: query.trim() });
    const count =
      total === 0
        ? none
        : total === 1
          ? uiText("settings.modal.1_setting_matches")
          : uiText("settings.modal.x_settings_match", { total });
    this.content.replaceChildren(
      buildElement("h2", { class: "tv-settings-section-title" }, uiText("settings.modal.search_results")),
      ...(total === 0 ? [buildElement("p", { class: "tv-settings-no-results" }, none)] : blocks),
    );
    if (this.live.textContent !== count) this.live.textContent = count;
  }

  /** Opens a section found by the search, at its first match. */
  openFromSearch(section: SettingsSectionId, query: string): void {
    const first = this.firstMatches.get(section) ?? { row: null, fold: null };
    this.query = "";
    this.search.value = "";
    this.clearButton.hidden = true;
    if (section === "keyboard") this.local.keyFilter = query.trim();
    this.current = section;
    this.local.recording = null;
    this.local.conflict = null;
    this.local.reading = null;
    if (first.fold === "advanced") this.advanced = true;
    this.render();
    this.content.scrollTop = 0;
    const row = first.row === null ? null : this.content.querySelector<HTMLElement>(`[data-row-id="${CSS.escape(first.row)}"]`);
    if (!row) {
      this.focusEntry();
      return;
    }
    row.scrollIntoView({ block: "center" });
    row.classList.add(C.flashRow);
    if (this.flashTimer !== null) this.options.timers.clearTimeout(this.flashTimer);
    this.flashTimer = this.options.timers.setTimeout(() => {
      this.flashTimer = null;
      row.classList.remove(C.flashRow);
    }, FLASH_ROW_MS);
    const control = focusableElements(row)[0];
    if (control) control.focus({ preventScroll: true });
    else this.focusEntry();
  }

  // ---- Focus and keys ----------------------------------------------------------------------

  private focusEntry(): void {
    this.nav.querySelector<HTMLElement>(`[data-section="${this.current}"]`)?.focus({ preventScroll: true });
  }

  private innerScrolls(): [string, number][] {
    return [...this.content.querySelectorAll<HTMLElement>("[data-scroll-key]")].map((area) => [
      area.dataset["scrollKey"]!,
      area.scrollTop,
    ]);
  }

  /** A key that finds the same control after a redraw, or null. */
  private focusKey(element: Element | null): string | null {
    if (!(element instanceof HTMLElement) || !this.dialog.contains(element)) return null;
    if (element === this.search) return "search";
    if (element === this.closeButton) return "close";
    if (element === this.clearButton) return "clear";
    const entry = element.closest<HTMLElement>(".tv-settings-nav-item");
    if (entry) return `nav:${entry.dataset["section"]}`;
    const result = element.closest<HTMLElement>(".tv-settings-result-title");
    if (result) return `result:${result.parentElement?.dataset["section"]}`;
    const row = element.closest<HTMLElement>("[data-row-id]");
    if (row) return `row:${row.dataset["rowId"]}:${focusableElements(row).indexOf(element)}`;
    return null;
  }

  private restoreFocus(key: string): void {
    const active = this.document.activeElement;
    if (active instanceof HTMLElement && this.dialog.contains(active) && active.isConnected && this.focusKey(active) === key) return;
    let target: HTMLElement | null | undefined = null;
    if (key === "search") target = this.search;
    else if (key === "close") target = this.closeButton;
    else if (key === "clear") target = this.clearButton.hidden ? this.search : this.clearButton;
    else if (key.startsWith("nav:")) target = this.nav.querySelector<HTMLElement>(`[data-section="${CSS.escape(key.slice(4))}"]`);
    else if (key.startsWith("result:")) {
      target = this.content.querySelector<HTMLElement>(`.tv-settings-result[data-section="${CSS.escape(key.slice(7))}"] > .tv-settings-result-title`);
    } else if (key.startsWith("row:")) {
      const at = key.lastIndexOf(":");
      const row = this.content.querySelector<HTMLElement>(`[data-row-id="${CSS.escape(key.slice(4, at))}"]`);
      if (row) {
        const controls = focusableElements(row);
        target = controls[Number(key.slice(at + 1))] ?? controls[0];
      }
    }
    target?.focus({ preventScroll: true });
  }

  private onFocusIn(event: FocusEvent): void {
    if (!this.open_) return;
    const target = event.target;
    if (!(target instanceof Node) || this.dialog.contains(target)) return;
    if (target instanceof Element && target.closest(".tv-dialog-backdrop")) return;
    this.options.timers.setTimeout(() => {
      if (this.open_) this.focusEntry();
    }, 0);
  }

  private onKey(event: KeyboardEvent): void {
    if (!this.open_ || event.isComposing || this.options.otherDialogOpen?.()) return;
    // The page's own key routing listens on the window too: it must not see a key taken here.
    const take = () => {
      event.preventDefault();
      event.stopImmediatePropagation();
    };
    const recorder = SETTINGS_KEY_HOOKS.recordShortcutKey;
    if (recorder && recorder(this.context(), event)) return;
    const mac = this.options.ui.host?.platform === "macos";
    const plain = !event.ctrlKey && !event.metaKey && !event.altKey;

    if (event.key === "Escape" && plain && !event.shiftKey) {
      take();
      if (this.local.conflict) {
        this.local.conflict = null;
        this.render();
      } else if (this.local.reading) {
        this.local.reading = null;
        this.render();
      } else if (this.query !== "") {
        this.clearSearch();
      } else {
        this.close();
      }
      return;
    }
    if (event.key.toLowerCase() === "f" && (mac ? event.metaKey : event.ctrlKey) && !event.altKey && !event.shiftKey) {
      take();
      this.search.focus();
      this.search.select();
      return;
    }
    const target = event.target instanceof HTMLElement ? event.target : null;
    if (event.key === "ArrowDown" && plain && target === this.search && this.query !== "") {
      const first = focusableElements(this.content)[0];
      if (first) {
        take();
        first.focus();
      }
      return;
    }
    const settingsChord = this.options.ui.currentSettings().keymap["settings"];
    const chord = chordFromEvent(event, mac);
    if (chord !== null && typeof settingsChord === "string" && chord === normalizeChord(settingsChord)) {
      take();
      this.close();
      return;
    }
    const entry = target?.closest<HTMLElement>(".tv-settings-nav-item");
    if ((event.key === "ArrowDown" || event.key === "ArrowUp") && plain && !event.shiftKey && entry) {
      take();
      const at = this.sections.indexOf(entry.dataset["section"] as SettingsSectionId);
      const step = event.key === "ArrowDown" ? 1 : -1;
      this.select(this.sections[(at + step + this.sections.length) % this.sections.length]!);
      return;
    }
    if (event.key === "Tab" && !event.ctrlKey && !event.metaKey && !event.altKey) this.keepTabInside(event);
  }

  private keepTabInside(event: KeyboardEvent): void {
    const focusable = focusableElements(this.dialog);
    if (focusable.length === 0) return;
    const first = focusable[0]!;
    const last = focusable.at(-1)!;
    const active = this.document.activeElement;
    const inside = active instanceof HTMLElement && this.dialog.contains(active);
    if (!inside || (event.shiftKey ? active === first : active === last)) {
      event.preventDefault();
      event.stopImmediatePropagation();
      (event.shiftKey ? last : first).focus();
    }
  }
}
