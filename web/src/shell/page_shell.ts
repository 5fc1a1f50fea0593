// The page shell's state: the open documents' views, the active one, the view options and the
// keymap, with the parts the start-up built. The dispatcher and the handlers work on it.
import type { PageMessage } from "../bridge/host_bridge";
import type { Timers } from "../bridge/shell_client";
import {
  DEFAULT_VIEW_OPTIONS,
  type DocumentHost,
  type DocumentView,
  type DocumentViewFactory,
  type ViewOptions,
} from "../document/document_view";
import type { ViewParts } from "../document/view_parts";
import { readClipboardText, type ClipboardAccess } from "../dom/clipboard";
import { EditMenu } from "../dom/edit_menu";
import { isMenuOpen } from "../dom/popup_menu";
import { runEditorAction, type EditorActionContext, type EditorActionHooks } from "../keys/editor_actions";
import type { KeyHandlerContext } from "../keys/key_handler";
import { resolveKeymap, routeKeyEvent, type EditorAction, type Keymap } from "../keys/keymap";
import type { Clock } from "../merge";
import { clipboardHtmlToText } from "../paste/inert_html";
import type { Settings } from "../state/settings";
import type { UiState } from "../state/ui_state";
import type { FlashMarks } from "../theme/flash";
import type { PanesView, StandIns } from "./slots";

/** Where the shell writes its console lines. */
export interface ShellLog {
  warn(...items: unknown[]): void;
  debug(...items: unknown[]): void;
}

export interface PageShellOptions {
  readonly container: HTMLElement;
  readonly ui: UiState;
  readonly send: (message: PageMessage) => void;
  readonly parts: StandIns;
  readonly panes: (shell: PageShell) => PanesView;
  readonly createView: DocumentViewFactory;
  /** The parts other parts of the page add to every document view. */
  readonly viewParts: ViewParts;
  readonly flashes: FlashMarks;
  readonly clock: Clock;
  readonly timers: Timers;
  /** Runs `callback` before the next paint. */
  readonly nextFrame: (callback: () => void) => void;
  readonly log: ShellLog;
}

function viewOptionsOf(settings: Settings): ViewOptions {
  return {
    lineNumbers: settings.lineNumbers ?? DEFAULT_VIEW_OPTIONS.lineNumbers,
    wordCount: settings.wordCount ?? DEFAULT_VIEW_OPTIONS.wordCount,
    renderHtml: settings.renderHtml ?? DEFAULT_VIEW_OPTIONS.renderHtml,
  };
}

export class PageShell {
  readonly container: HTMLElement;
  readonly ui: UiState;
  readonly send: (message: PageMessage) => void;
  readonly parts: StandIns;
  readonly panes: PanesView;
  readonly docs = new Map<string, DocumentView>();
  activeDocId: string | null = null;
  viewOptions: ViewOptions = DEFAULT_VIEW_OPTIONS;
  keymap: Keymap;
  keymapReceived = false;
  readonly editMenu: EditMenu;
  readonly editorHooks: EditorActionHooks = {};
  readonly documentHost: DocumentHost;
  readonly clipboard: ClipboardAccess;
  readonly log: ShellLog;
  private readonly createView: DocumentViewFactory;
  private readonly timers: Timers;
  private readonly nextFrame: (callback: () => void) => void;

  constructor(options: PageShellOptions) {
    this.container = options.container;
    this.ui = options.ui;
    this.send = options.send;
    this.parts = options.parts;
    this.createView = options.createView;
    this.timers = options.timers;
    this.nextFrame = options.nextFrame;
    this.log = options.log;
    this.panes = options.panes(this);
    this.keymap = resolveKeymap(null, false);
    const ui = this.ui;
    this.clipboard = {
      hostReads: () => this.customTitleBar(),
      windows: () => ui.host?.platform === "windows",
      shellCall: (method, params) => ui.shellCall(method, params),
      htmlToText: (html) => clipboardHtmlToText(html),
    };
    this.editMenu = new EditMenu({
      mac: () => this.mac,
      keymap: () => ui.currentSettings().keymap,
      shellCall: (method, params) => ui.shellCall(method, params),
      clipboard: this.clipboard,
      log: this.log,
    });
    const shell = this;
    const parts = this.parts;
    this.documentHost = {
      get options() {
        return shell.viewOptions;
      },
      get writeAcks() {
        return ui.host?.writeAcks === true;
      },
      extensions: {
        editor: parts.formatBar.extension,
        editMenu: this.editMenu,
        hideFormatBar: () => parts.formatBar.hide(),
      },
      parts: options.viewParts,
      flashes: options.flashes,
      send: (message) => this.send(message),
      timers: options.timers,
      clock: options.clock,
      log: options.log,
      hostInfo: ui,
      geometryChanged: (view) => {
        if (view.id === this.activeDocId) parts.width.placeWithLayout();
      },
      undoOutside: (view) => this.runEditorActionOn("undoAgentChange", view),
      showHistory: (view) => parts.history.open(view, null),
      agentChanged: (view) => {
        if (view.id !== this.activeDocId && ui.tabs.markChanged(view.id)) this.panes.render();
        parts.closeCheck.refresh(view);
      },
      recoveryAction: (view, action) => parts.recovery.run(view, action),
    };
  }

  /** Whether the host is a Mac one: its chords use cmd. */
  get mac(): boolean {
    return this.ui.host?.platform === "macos";
  }

  /** Whether the page draws its own title bar. */
  customTitleBar(): boolean {
    return this.ui.chromeActive && this.ui.window.titleBar !== "system";
  }

  activeView(): DocumentView | null {
    return this.activeDocId === null ? null : (this.docs.get(this.activeDocId) ?? null);
  }

  /** The settings, history or modal release-notes dialog holds the keys. */
  blocked(): boolean {
    const parts = this.parts;
    return parts.settings.isOpen || parts.history.isOpen || parts.releaseNotes.isModal;
  }

  /** Makes the document's view the visible, focused one. */
  showDocument(docId: string): void {
    const view = this.docs.get(docId);
    if (!view) return;
    this.activeDocId = docId;
    this.ui.tabs.activate(docId);
    this.panes.render();
    this.container.dataset["activeMode"] = view.mode.mode;
    view.show();
    if (!this.parts.titleBar.keyboardActive) view.view.focus();
    const width = this.parts.width;
    this.nextFrame(() => width.place());
    this.timers.setTimeout(() => width.place(), 50);
  }

  /** Makes the view of a new document. */
  createDocument(message: Readonly<Record<string, unknown>>): DocumentView {
    const docId = message["docId"] as string;
    const version = message["version"];
    const view = this.createView({
      docId,
      text: message["text"] as string,
      path: (message["path"] as string | null) ?? null,
      dir: (message["dir"] as string | null) ?? null,
      parent: this.panes.defaultPaneBody(),
      host: this.documentHost,
      viewState: message["viewState"] ?? null,
      modeSource: message,
      version: typeof version === "number" ? version : 0,
    });
    this.docs.set(docId, view);
    this.panes.render();
    return view;
  }

  /** Every view's scroll position, to put back after a change of the look. */
  scrollSnapshots(): Map<DocumentView, unknown> {
    return new Map([...this.docs.values()].map((view) => [view, view.scrollSnapshot()]));
  }

  restoreScrolls(snapshots: ReadonlyMap<DocumentView, unknown>): void {
    for (const [view, snapshot] of snapshots) if (this.docs.get(view.id) === view) view.restoreScroll(snapshot);
  }

  /** Takes the view options of the settings; every view follows a change. */
  applyViewOptions(settings: Settings): void {
    const next = viewOptionsOf(settings);
    const now = this.viewOptions;
    if (next.lineNumbers === now.lineNumbers && next.wordCount === now.wordCount && next.renderHtml === now.renderHtml) {
      return;
    }
    this.viewOptions = next;
    for (const view of this.docs.values()) view.applyOptions();
  }

  takeKeymap(message: unknown): void {
    this.keymap = resolveKeymap(message, this.mac);
    this.keymapReceived = true;
  }

  /** The defaults in the host's platform's forms, until the host sends a keymap. */
  defaultKeymapForHost(): void {
    if (!this.keymapReceived) this.keymap = resolveKeymap(null, this.mac);
  }

  private actionContext(target: () => DocumentView | null): EditorActionContext {
    const parts = this.parts;
    const ui = this.ui;
    return {
      blocked: () => this.blocked(),
      activeView: target,
      hooks: this.editorHooks,
      hideFormatBar: () => parts.formatBar.hide(),
      runWidth: (action) => parts.width.run(action),
      openHistory: (view, note) => parts.history.open(view, note),
      readClipboardText: () => readClipboardText(this.clipboard),
      settings: () => ui.currentSettings(),
      shellCall: (method, params) => ui.shellCall(method, params),
      log: this.log,
    };
  }

  runEditorAction(action: EditorAction): void {
    runEditorAction(action, this.actionContext(() => this.activeView()));
  }

  /** An editor action for one view, active or not. */
  runEditorActionOn(action: EditorAction, view: DocumentView): void {
    runEditorAction(action, this.actionContext(() => view));
  }

  keyHandlerContext(): KeyHandlerContext {
    const parts = this.parts;
    return {
      blocked: () => this.blocked(),
      dialogOrMenuOpen: () => parts.dialogs.isOpen || isMenuOpen(),
      cycleFocus: (back) => parts.keyboard.cycle(back),
      titleBarTakes: (event) => parts.titleBar.handleKey(event),
      route: (event) => routeKeyEvent(event, this.keymap, this.mac),
      runEditorAction: (action) => this.runEditorAction(action),
      flushActiveView: () => this.activeView()?.flush(),
      sendShortcut: (chord) => this.send({ type: "shortcut", key: chord }),
    };
  }
}
