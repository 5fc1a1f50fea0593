// The view of one open document: a CodeMirror editor in a `tv-view` element, with the
// document's saving, its mode's extensions and the panels over its text. The page shell makes
// one per `open`, shows one at a time and keeps the others' state while they are hidden.
import { history, historyKeymap, indentWithTab, standardKeymap } from "@codemirror/commands";
import { ensureSyntaxTree, LanguageSupport } from "@codemirror/language";
import { languages } from "@codemirror/language-data";
import { highlightSelectionMatches, searchKeymap } from "@codemirror/search";
import {
  Annotation,
  Compartment,
  EditorState,
  type Extension,
  type StateEffect,
  type Text,
} from "@codemirror/state";
import {
  drawSelection,
  dropCursor,
  EditorView,
  keymap,
  rectangularSelection,
  type ViewUpdate,
} from "@codemirror/view";
import type { PageMessage } from "../bridge/host_bridge";
import type { Timers } from "../bridge/shell_client";
import type { EditMenu } from "../dom/edit_menu";
import { buildElement } from "../dom/build_element";
import { uiText } from "../i18n/ui_text";
import { markdownEditorExtension } from "../markdown";
import { findAnchor } from "../markdown/heading_anchors";
import type { Clock } from "../merge";
import { CsvDialect, sniffDelimiter, type CsvDialectOf } from "../tables/csv_dialect";
import { tableKey, TableSizeStore } from "../tables/table_sizes";
import type { FlashMarks } from "../theme/flash";
import { flashMarks } from "../theme/flash";
import { markdownHighlighting, plainHighlighting } from "../theme/highlight";
import { runAgentOp, type AgentOpTarget } from "./agent_ops";
import { DocumentAutosave } from "./autosave";
import { linkClicks } from "./links";
import { MediaResolver, type MediaHostSource } from "./media_resolver";
import { findHeading, outline } from "./outline";
import type { DocumentSync } from "./document_sync";
import { documentContext, isMarkdownView, renderHtmlFlag, spellModeFacet, type DocumentContext } from "./document_context";
import {
  resolveMode,
  sameMode,
  spellModeFor,
  syntaxLanguageName,
  TABLE_TYPES,
  usesCodeFont,
  type ModeInfo,
  type SpellMode,
} from "./mode_rules";
import { OutsideChanges, type OutsideStep } from "./outside_changes";
import type { OutsideRound } from "./outside_history";
import { recoveryBar, tooLargeNotice, type RecoveryAction } from "./view_panels";
import type { ViewParts } from "./view_parts";

export type { ModeInfo } from "./mode_rules";

/** The global view options. */
export interface ViewOptions {
  readonly lineNumbers: boolean;
  readonly wordCount: boolean;
  readonly renderHtml: boolean;
}

export const DEFAULT_VIEW_OPTIONS: ViewOptions = { lineNumbers: false, wordCount: false, renderHtml: true };

/** A recovery copy that a view offers to bring back. */
export interface RecoveryOffer {
  readonly text: string;
  readonly cause: string | null;
}

/** Where an outside-change step stands: nothing to step, a conflict, or ready to run. */
export interface OutsideStepState {
  readonly state: "none" | "conflict" | "ready";
  readonly kind?: "agent" | "external";
  /** When the change was made, in ms since 1970. */
  readonly time?: number;
}

/** What every view gets from the page shell. */
export interface DocumentHost {
  readonly options: ViewOptions;
  readonly writeAcks: boolean;
  readonly extensions: { readonly editor: Extension; readonly editMenu: EditMenu; hideFormatBar(): void };
  /** The parts other parts of the page add to every view. */
  readonly parts: ViewParts;
  readonly flashes: FlashMarks;
  readonly send: (message: PageMessage) => void;
  readonly timers: Timers;
  readonly clock: Clock;
  readonly log: { warn(...items: unknown[]): void };
  /** The host's values that media URLs depend on (the page's UI state). */
  readonly hostInfo: MediaHostSource;
  geometryChanged(view: DocumentView): void;
  undoOutside(view: DocumentView): void;
  showHistory(view: DocumentView): void;
  agentChanged(view: DocumentView): void;
  recoveryAction(view: DocumentView, action: string): void;
}

/** Marks the transactions of outside changes: they are not the user's edits. */
export const outsideChange = Annotation.define<"external" | "agent">();

/** How far the Markdown parse may run to list the tables. */
const TABLE_PARSE_MS = 50;
/** A table key's first line is cut to this many characters. */
const TABLE_KEY_LINE = 200;
/** The texts the dirty check remembers with the documents they were made from. */
const KNOWN_TEXTS = 4;

/** The room kept above a line an agent scrolls to. */
const AGENT_SCROLL_MARGIN_PX = 24;

function lastComponent(path: string): string {
  return path.split(/[/\\]/).pop() || path;
}

export interface DocumentViewInit {
  readonly docId: string;
  readonly text: string;
  readonly path: string | null;
  readonly dir: string | null;
  readonly parent: HTMLElement;
  readonly host: DocumentHost;
  readonly viewState: unknown;
  /** The `open` message: its `mode`, `fileType` and `tooLarge`. */
  readonly modeSource: Readonly<Record<string, unknown>>;
  readonly version: number;
}

export class DocumentView {
  readonly id: string;
  readonly app: DocumentHost;
  readonly host: HTMLElement;
  readonly view: EditorView;
  path: string | null;
  dir: string | null;
  /** Per-document choice to render HTML; null follows the global option. */
  htmlOwn: boolean | null = null;
  shownHtml: boolean;
  shownOptions: ViewOptions;
  modeInfo: ModeInfo;
  dialect: CsvDialectOf | null = null;
  dialectType: string | null = null;
  /** The syntax language of plain mode once loaded. */
  language: LanguageSupport | null = null;
  readonly sizes = new TableSizeStore();
  readonly tableHeights = new Map<string, number>();
  /** Local pictures: resolved with the host's values of the moment, again when they change. */
  readonly media: MediaResolver;
  private readonly context: DocumentContext;
  offer: RecoveryOffer | null = null;

  readonly htmlSlot = new Compartment();
  readonly modeSlot = new Compartment();
  readonly spellSlot = new Compartment();
  readonly noticeSlot = new Compartment();
  readonly recoverySlot = new Compartment();
  readonly gutterSlot = new Compartment();
  readonly countSlot = new Compartment();

  /** The outside changes: their history, their undo and the agent bar. */
  readonly outside: OutsideChanges;

  private readonly autosave: DocumentAutosave;
  /** Texts with the editor documents they were read from, newest first. */
  private known: { text: string; doc: Text }[] = [];
  private destroyed = false;

  constructor(init: DocumentViewInit) {
    const app = init.host;
    this.id = init.docId;
    this.app = app;
    this.path = init.path;
    this.dir = init.dir;
    this.autosave = new DocumentAutosave({
      docId: init.docId,
      text: init.text,
      version: init.version,
      path: init.path,
      currentText: () => this.readText(),
      differsFrom: (text) => this.differsFrom(text),
      isEmpty: () => this.view.state.doc.length === 0,
      replaceText: (text) => this.replaceText(text, "external"),
      send: (message) => app.send(message),
      timers: app.timers,
      writeAcks: () => app.writeAcks,
      clock: app.clock,
    });

    this.outside = new OutsideChanges({
      timers: app.timers,
      nextFrame: (callback) => window.requestAnimationFrame(() => callback()),
      reducedMotion: () => window.matchMedia("(prefers-reduced-motion: reduce)").matches,
      clock: () => app.clock(),
      fileName: () => this.fileName,
      plainMode: () => this.modeInfo.mode === "plain",
      flash: (changes, doc) => app.flashes.flash(changes, doc).effects,
      announce: (text) => app.parts.announce?.(text),
      scheduleAutosave: () => this.autosave.scheduleAutosave(),
      agentChanged: () => app.agentChanged(this),
      geometryChanged: () => app.geometryChanged(this),
      undoCommand: () => app.undoOutside(this),
      openHistory: () => app.showHistory(this),
      annotations: (kind) => [outsideChange.of(kind)],
    });

    this.host = buildElement("div", { class: "tv-view", "data-doc-id": init.docId, inert: true });
    init.parent.append(this.host);

    this.modeInfo = resolveMode(init.modeSource, init.path, init.text.length);
    this.language = this.loadedLanguage();
    this.sniffDialect(init.text);
    this.setHostClasses();
    const viewState = init.viewState;
    if (typeof viewState === "object" && viewState !== null) {
      const state = viewState as Record<string, unknown>;
      this.sizes.load(state["tables"]);
      if (typeof state["renderHtml"] === "boolean") this.htmlOwn = state["renderHtml"];
    }
    this.shownOptions = { ...app.options };
    this.shownHtml = this.renderHtml;

    const parts = app.parts;
    this.media = new MediaResolver(() => this.dir, app.hostInfo);
    const context: DocumentContext = {
      docId: this.id,
      sizes: this.sizes,
      sizesChanged: () => parts.selectionChanged?.(this, true),
      tableHeights: this.tableHeights,
      dir: () => this.dir,
      openLink: (kind, target) => app.send({ type: "openLink", docId: this.id, kind, target }),
      scrollToHeading: (text) => {
        const heading = findHeading(outline(this.view.state, this.modeInfo.mode === "markdown"), text);
        if (heading) this.scrollToLine(heading.line);
      },
      scrollToAnchor: (slug) => {
        const headings = outline(this.view.state, this.modeInfo.mode === "markdown");
        const found = findAnchor(headings.map((heading) => heading.text), slug);
        if (found >= 0) this.scrollToLine(headings[found]!.line);
      },
      media: this.media,
    };
    this.context = context;
    const extensions: Extension[] = [
      documentContext.of(context),
      history(),
      drawSelection(),
      parts.selectionLayer?.() ?? [],
      EditorView.contentAttributes.of(() => ({ "aria-label": this.fileName })),
      dropCursor(),
      rectangularSelection(),
      EditorState.allowMultipleSelections.of(true),
      EditorView.lineWrapping,
      this.noticeSlot.of(this.noticeExtension()),
      this.recoverySlot.of([]),
      this.outside.bar.extension,
      parts.findPanel?.(this) ?? [],
      highlightSelectionMatches(),
      keymap.of([
        ...standardKeymap,
        ...historyKeymap,
        ...searchKeymap.filter((binding) => binding.key !== "Mod-f"),
        indentWithTab,
      ]),
      parts.focusAndFolds?.() ?? [],
      this.modeSlot.of(this.modeExtension()),
      flashMarks,
      EditorView.contentAttributes.of({ spellcheck: "false", autocorrect: "off", autocapitalize: "off" }),
      this.spellSlot.of(this.spellExtension()),
      this.gutterSlot.of(this.gutterExtension()),
      this.countSlot.of(this.countExtension()),
      this.htmlSlot.of(renderHtmlFlag.of(this.shownHtml)),
      this.outside.extension,
      app.extensions.editor,
      parts.pasteHandler?.(this) ?? [],
      EditorView.updateListener.of((update) => this.updated(update)),
    ];
    this.view = new EditorView({ parent: this.host, state: EditorState.create({ doc: init.text, extensions }) });
    this.outside.attach(this.view);
    this.remember(init.text, this.view.state.doc);
    // An untitled document opened with text holds text the host keeps: it starts dirty.
    this.autosave.updateDirty();

    void this.loadLanguage();
    this.view.scrollDOM.addEventListener("scroll", () => parts.selectionChanged?.(this), { passive: true });
    try {
      parts.created?.(this, init.viewState);
    } catch (error) {
      app.log.warn("[tessaravine] could not restore the view state", error);
    }
  }

  // ---- State ----

  get mode(): ModeInfo {
    return { ...this.modeInfo };
  }

  get text(): string {
    return this.view.state.doc.toString();
  }

  get isDirty(): boolean {
    return this.autosave.dirty;
  }

  get dirty(): boolean {
    return this.autosave.dirty;
  }

  get sync(): DocumentSync {
    return this.autosave.sync;
  }

  /** The editor-document form of the last text known on disk. */
  get baseDoc(): Text {
    return this.view.state.toText(this.autosave.sync.baseText);
  }

  get spellMode(): SpellMode {
    return spellModeFor(this.modeInfo.mode, this.modeInfo.fileType);
  }

  get renderHtml(): boolean {
    return this.htmlOwn ?? this.app.options.renderHtml;
  }

  get hasOwnRenderHtml(): boolean {
    return this.htmlOwn !== null;
  }

  get fileName(): string {
    return this.path === null ? uiText("ui.state.untitled") : lastComponent(this.path);
  }

  /** Where the document's file is, for the parts that show it. */
  get place(): { path: string | null; dir: string | null } {
    return { path: this.path, dir: this.dir };
  }

  // ---- Modes and options ----

  /** Takes a mode from the host; nothing happens when it names the mode in force. */
  setMode(source: Readonly<Record<string, unknown>>): void {
    const next = resolveMode(source, this.path, this.view.state.doc.length);
    if (sameMode(next, this.modeInfo)) return;
    const typeChanged = next.fileType !== this.modeInfo.fileType;
    const keep = this.view.scrollSnapshot();
    this.modeInfo = next;
    if (typeChanged) this.language = this.loadedLanguage();
    if (next.mode === "table") this.sniffDialect(this.view.state.doc.toString());
    this.setHostClasses();
    this.view.dispatch({
      effects: [
        this.modeSlot.reconfigure(this.modeExtension()),
        this.spellSlot.reconfigure(this.spellExtension()),
        this.noticeSlot.reconfigure(this.noticeExtension()),
        this.gutterSlot.reconfigure(this.gutterExtension()),
        this.countSlot.reconfigure(this.countExtension()),
      ],
    });
    // Keep the position after a mode switch.
    this.view.dispatch({ effects: keep });
    void this.loadLanguage();
  }

  /** Follows the global options: only the slots whose option changed. */
  applyOptions(): void {
    const options = this.app.options;
    const shown = this.shownOptions;
    const effects: StateEffect<unknown>[] = [];
    this.shownOptions = { ...options };
    if (options.lineNumbers !== shown.lineNumbers) effects.push(this.gutterSlot.reconfigure(this.gutterExtension()));
    if (options.wordCount !== shown.wordCount) effects.push(this.countSlot.reconfigure(this.countExtension()));
    if (this.renderHtml !== this.shownHtml) {
      this.shownHtml = this.renderHtml;
      effects.push(this.htmlSlot.reconfigure(renderHtmlFlag.of(this.shownHtml)));
    }
    if (effects.length) this.view.dispatch({ effects });
  }

  setRenderHtml(value: boolean | null): void {
    this.htmlOwn = value;
    if (this.renderHtml !== this.shownHtml) {
      this.shownHtml = this.renderHtml;
      this.view.dispatch({ effects: this.htmlSlot.reconfigure(renderHtmlFlag.of(this.shownHtml)) });
    }
    this.app.parts.selectionChanged?.(this);
  }

  private setHostClasses(): void {
    this.host.dataset["mode"] = this.modeInfo.mode;
    this.host.classList.toggle("font-code", usesCodeFont(this.modeInfo));
  }

  private modeExtension(): Extension {
    const parts = this.app.parts;
    switch (this.modeInfo.mode) {
      case "markdown":
        return [
          isMarkdownView.of(true),
          markdownEditorExtension(),
          markdownHighlighting,
          linkClicks(this.context),
          parts.markdownMode?.(this) ?? [],
        ];
      case "plain":
        return [plainHighlighting, this.language ?? []];
      case "table":
        return parts.tableMode?.(this) ?? [];
    }
  }

  private spellExtension(): Extension {
    const mode = this.spellMode;
    if (mode === "off") return [];
    return [spellModeFacet.of(mode), this.app.parts.spell?.(mode, this) ?? []];
  }

  private noticeExtension(): Extension {
    return this.modeInfo.tooLarge && this.modeInfo.mode === "plain" ? tooLargeNotice() : [];
  }

  private gutterExtension(): Extension {
    return this.app.options.lineNumbers && this.modeInfo.mode !== "table" ? (this.app.parts.lineNumbers?.() ?? []) : [];
  }

  private countExtension(): Extension {
    return this.app.options.wordCount ? (this.app.parts.countBar?.(this) ?? []) : [];
  }

  private sniffDialect(text: string): void {
    const type = this.modeInfo.fileType;
    if (this.modeInfo.mode !== "table" || (this.dialect && this.dialectType === type)) return;
    this.dialect = CsvDialect(sniffDelimiter(text, type !== null && TABLE_TYPES.has(type) ? type : null));
    this.dialectType = type;
  }

  /** The syntax language for the mode's type when CodeMirror has it loaded already. */
  private loadedLanguage(): LanguageSupport | null {
    const name = syntaxLanguageName(this.modeInfo);
    if (name === null) return null;
    return languages.find((candidate) => candidate.name === name)?.support ?? null;
  }

  private async loadLanguage(): Promise<void> {
    const name = syntaxLanguageName(this.modeInfo);
    const description = name === null ? undefined : languages.find((candidate) => candidate.name === name);
    if (!description || this.language) return;
    const type = this.modeInfo.fileType;
    let support: LanguageSupport;
    try {
      support = await description.load();
    } catch (error) {
      this.app.log.warn("[tessaravine] could not load the language for", type, error);
      return;
    }
    if (this.destroyed || this.modeInfo.fileType !== type) return;
    this.language = support;
    if (this.modeInfo.mode === "plain") this.view.dispatch({ effects: this.modeSlot.reconfigure(this.modeExtension()) });
  }

  /**
   * The keys of the document's tables, in order: the one table of table mode, every pipe table
   * of Markdown; null (all tables) when the Markdown parse does not end in time.
   */
  tableKeys(): string[] | null {
    const state = this.view.state;
    const keyOf = (index: number, from: number) => tableKey(index, state.doc.lineAt(from).text.trim().slice(0, TABLE_KEY_LINE));
    if (this.modeInfo.mode === "table") return [keyOf(0, 0)];
    if (this.modeInfo.mode !== "markdown") return [];
    const tree = ensureSyntaxTree(state, state.doc.length, TABLE_PARSE_MS);
    if (!tree) return null;
    const keys: string[] = [];
    tree.iterate({
      enter: (node) => {
        if (node.name !== "Table") return true;
        keys.push(keyOf(keys.length, node.from));
        return false;
      },
    });
    return keys;
  }

  /** Whether the end of the text is in sight. */
  showsEnd(): boolean {
    const scroller = this.view.scrollDOM;
    if (scroller.clientHeight === 0) return false;
    const last = this.view.lineBlockAt(this.view.state.doc.length);
    const bottom = last.bottom + this.view.documentTop - scroller.getBoundingClientRect().top;
    return bottom <= scroller.clientHeight + 2;
  }

  scrollToLine(n: number): void {
    const doc = this.view.state.doc;
    const line = doc.line(Math.min(Math.max(1, Math.floor(n)), doc.lines));
    this.view.dispatch({ effects: EditorView.scrollIntoView(line.from, { y: "start", yMargin: 24 }) });
  }

  // ---- Saving ----

  takePlace(path: string | null, dir: string | null): void {
    const moved = dir !== this.dir;
    this.path = path;
    this.dir = dir;
    if (moved) this.media.changed();
  }

  save(): void {
    this.autosave.save();
  }

  flush(): void {
    this.autosave.flush();
  }

  written(seq: number): void {
    this.autosave.written(seq);
  }

  writeFailed(seq: number, _error?: string): void {
    this.autosave.writeFailed(seq);
  }

  saved(path: string, dir: string | null): void {
    this.takePlace(path, dir);
    this.autosave.saved(path);
  }

  /**
   * Takes a text from outside (the disk, a reopened file): merged with the edits the disk lacks,
   * put in as an outside change; gives the number of conflicts, where the user's text stayed.
   */
  external(text: string, version: number, ackSeq: number | null): number {
    const merge = this.autosave.external(text, version, ackSeq);
    this.outside.merged(text, merge.conflicts);
    return merge.conflicts;
  }

  /** Puts `text` in place of the editor's text as an outside change, outside the undo history. */
  private replaceText(text: string, kind: "external" | "agent"): void {
    this.outside.applyText(text, kind);
    this.remember(text, this.view.state.doc);
  }

  /** Puts in the disk text the last merge left out; whether the text changed. */
  useDiskVersion(): boolean {
    return this.outside.useDiskVersion();
  }

  /** Puts back the text from before a round of outside changes. */
  restore(round: OutsideRound): boolean {
    return this.outside.restore(round);
  }

  outsideStep(direction: "undo" | "redo"): OutsideStep {
    return this.outside.outsideStep(direction);
  }

  runOutsideStep(direction: "undo" | "redo"): OutsideStep {
    return this.outside.runOutsideStep(direction);
  }

  showBarNote(text: string): void {
    this.outside.showBarNote(text);
  }

  dismissBar(): void {
    this.outside.dismissBar();
  }

  // ---- Recovery ----

  offerRecovery(offer: RecoveryOffer): void {
    this.offer = { text: offer.text, cause: offer.cause ?? null };
    const run = (action: RecoveryAction) => this.app.recoveryAction(this, action);
    this.view.dispatch({ effects: this.recoverySlot.reconfigure(recoveryBar(this.offer.cause, run)) });
  }

  endRecovery(): void {
    if (!this.offer) return;
    this.offer = null;
    this.view.dispatch({ effects: this.recoverySlot.reconfigure([]) });
  }

  // ---- Agent requests ----

  /** Runs an editor request's op; throws with the error's message. */
  runAgentOp(op: string, args?: Readonly<Record<string, unknown>>): unknown {
    return runAgentOp(this.agentTarget(), op, args ?? {});
  }

  /** What the ops work on: the editor as it stands, its changes made as an agent's. */
  private agentTarget(): AgentOpTarget {
    const view = this;
    return {
      get state() {
        return view.view.state;
      },
      get dirty() {
        return view.isDirty;
      },
      get markdown() {
        return view.modeInfo.mode === "markdown";
      },
      applyAgentChanges: (changes) => this.outside.applyChanges(changes, "agent"),
      select: (anchor, head) =>
        this.view.dispatch({
          selection: { anchor, head },
          effects: EditorView.scrollIntoView(head, { y: "center" }),
          userEvent: "select.agent",
        }),
      scrollToLine: (line) =>
        this.view.dispatch({
          effects: EditorView.scrollIntoView(this.view.state.doc.line(line).from, { y: "start", yMargin: AGENT_SCROLL_MARGIN_PX }),
        }),
      flush: () => this.flush(),
    };
  }

  // ---- Placing and showing ----

  /** Moves the view into another pane's body. */
  mountIn(parent: HTMLElement): void {
    if (this.host.parentElement === parent) return;
    parent.append(this.host);
    this.view.requestMeasure();
  }

  show(): void {
    this.host.classList.add("is-active");
    this.host.inert = false;
    this.view.requestMeasure();
  }

  hide(): void {
    this.host.classList.remove("is-active");
    this.host.inert = true;
  }

  focus(): void {
    this.view.focus();
  }

  get isShown(): boolean {
    return this.host.classList.contains("is-active");
  }

  scrollSnapshot(): unknown {
    return this.view.scrollSnapshot();
  }

  restoreScroll(snapshot: unknown): void {
    if (snapshot) this.view.dispatch({ effects: snapshot as StateEffect<unknown> });
  }

  destroy(): void {
    this.destroyed = true;
    this.autosave.destroy();
    this.outside.destroy();
    this.media.destroy();
    this.app.parts.destroyed?.(this);
    this.view.destroy();
    this.host.remove();
  }

  // ---- Changes ----

  private updated(update: ViewUpdate): void {
    if (update.geometryChanged) this.app.geometryChanged(this);
    if (update.selectionSet) this.app.parts.selectionChanged?.(this);
    if (!update.docChanged) return;
    const byUser = !update.transactions.some((transaction) => transaction.annotation(outsideChange) !== undefined);
    if (byUser) this.app.parts.userEdited?.(this);
    this.autosave.documentChanged(byUser);
  }

  /** The whole text, remembered with its document so that the dirty check need not make it again. */
  private readText(): string {
    const doc = this.view.state.doc;
    const text = doc.toString();
    this.remember(text, doc);
    return text;
  }

  private remember(text: string, doc: Text): void {
    this.known = [{ text, doc }, ...this.known.filter((entry) => entry.doc !== doc)].slice(0, KNOWN_TEXTS);
  }

  /**
   * Whether the editor's text differs from `text`, without making the editor's text: a text the
   * view read or put in is compared as documents, which share every unchanged part.
   */
  private differsFrom(text: string): boolean {
    const doc = this.view.state.doc;
    if (doc.length !== text.length) return true;
    for (const entry of this.known) if (entry.text === text) return !doc.eq(entry.doc);
    return doc.toString() !== text;
  }
}

/** A view constructor, as the shell makes one for each new document. */
export type DocumentViewFactory = (init: DocumentViewInit) => DocumentView;

export const createDocumentView: DocumentViewFactory = (init) => new DocumentView(init);
