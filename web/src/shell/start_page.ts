// The page's start, in its fixed order: every part is built and every handler installed before
// the page connects to the host, so nothing the host sends finds a part missing.
import { EditorView } from "@codemirror/view";
import { findFramework, HostBridge } from "../bridge/host_bridge";
import type { Timers } from "../bridge/shell_client";
import type { ChromeContext } from "../chrome/chrome_context";
import { TitleBar } from "../chrome/title_bar";
import { installCounts } from "../count/count_parts";
import { CsvDialect } from "../tables/csv_dialect";
import { markdownTables } from "../tables/table_blocks";
import { tableModeExtension } from "../tables/table_mode";
import { createDocumentView, type DocumentView } from "../document/document_view";
import { createOutsideParts } from "../document/outside_wiring";
import type { ViewParts } from "../document/view_parts";
import { copyToClipboard } from "../dom/clipboard";
import { CloseCheck, DialogQueue, RecoveryDialogs } from "../dialogs";
import { closeMenu, contextMenuTaken, takeContextMenu } from "../dom/popup_menu";
import { installFind } from "../find/find_parts";
import { createFormatParts } from "../format/format_parts";
import { setHostLocale } from "../i18n/date_time";
import { bindLanguageRoot, onUiLanguageChange, resolveUiLanguage, setUiLanguage } from "../i18n/ui_text";
import { isEditorAction } from "../keys/keymap";
import { installWindowKeyHandler } from "../keys/key_handler";
import { richTextOf } from "../markdown";
import { previewParts } from "../markdown/preview_parts";
import { PageZoom, WheelZoom } from "../markdown/zoom";
import { viewStateParts } from "../document/view_state_parts";
import { PanesView } from "../panes/panes_view";
import { SettingsDialog } from "../settings";
import type { Palette } from "../settings/dialog_kit";
import { UiState } from "../state/ui_state";
import { PageAppearance } from "../theme/appearance";
import { installDebugGlobal } from "./debug_global";
import { handleHostMessage } from "./dispatcher";
import { PageShell } from "./page_shell";
import { standIns } from "./slots";

/** The page's timers, looked up on each call so that a clock installed over them is used. */
const pageTimers: Timers = {
  setTimeout: (callback, ms) => window.setTimeout(callback, ms),
  clearTimeout: (handle) => window.clearTimeout(handle as number),
};

/** The edit menu opens for a right click in a document view. */
function onContextMenu(shell: PageShell, event: MouseEvent): void {
  if (!(shell.customTitleBar() || shell.ui.host?.editorMenu) || contextMenuTaken(event)) return;
  const target = event.target instanceof Element ? event.target : null;
  const editor = target?.closest<HTMLElement>(".tv-view .cm-editor");
  const view = editor ? EditorView.findFromDOM(editor) : null;
  if (!view || !shell.container.contains(editor!)) return;
  takeContextMenu(event);
  shell.parts.formatBar.hide();
  shell.editMenu.show(view, event.clientX, event.clientY);
}

/** Ctrl and the wheel zoom the documents, never the page itself. */
function onWheel(shell: PageShell, event: WheelEvent): void {
  if (!event.ctrlKey || !(event.target instanceof Node) || !shell.container.contains(event.target)) return;
  event.preventDefault();
  const step = shell.parts.wheelZoom.feed(event.deltaY, event.deltaMode, event.timeStamp);
  if (step !== 0) shell.send({ type: "zoom", step });
}

export function startPage(): void {
  const bridge = new HostBridge(window, console);
  const send = bridge.sendToHost.bind(bridge);
  const root = document.documentElement;
  bindLanguageRoot(root);

  // 1. The container.
  const container = document.getElementById("app") ?? document.body;
  container.classList.add("tv-app");

  // 2. The documents, the width handles and the panes (their focus sets the active document).
  const ui = new UiState({ send, timers: pageTimers, root, log: console });
  // The title bar and the panes reach the shell's parts only once it is built.
  let shellRef: PageShell | null = null;
  // The live region and the history dialog: like the title bar.
  const outside = createOutsideParts<DocumentView>({
    container,
    timers: pageTimers,
    mac: () => shellRef?.mac ?? false,
    view: (docId) => shellRef?.docs.get(docId) ?? null,
    activeView: () => shellRef?.activeView() ?? null,
    outsideOf: (view) => view.outside,
    titleOf: (view) => (view.place.path === null ? null : view.fileName),
    focus: (view) => view.view.focus(),
    runEditorActionOn: (action, view) => shellRef?.runEditorActionOn(action, view),
  });
  const chrome: ChromeContext = {
    ui,
    log: console,
    get editMenu() {
      return shellRef!.editMenu;
    },
    renderHtml: null,
    copyText: (text) => copyToClipboard(text),
    focusEditor: () => shellRef?.activeView()?.view.focus(),
  };
  const appearance = new PageAppearance(root, pageTimers, new PageZoom(root.style));
  const formatting = createFormatParts(
    () => shellRef,
    () => ui.currentSettings().formatToolbar !== false,
  );
  const stand = { ...standIns(), appearance, wheelZoom: new WheelZoom(), formatBar: formatting.formatBar };
  // Filled by the parts of the views that register themselves.
  const viewParts: ViewParts = {
    announce: (text) => outside.announcer.announce(text),
    ...previewParts(),
    ...viewStateParts({ send, timers: pageTimers }),
  };
  const flashing = () => appearance.flashes.length > 0;
  viewParts.tableMode = (view) => tableModeExtension(view.dialect ?? CsvDialect(","), { flashing });
  const previewMode = viewParts.markdownMode;
  viewParts.markdownMode = (view) => [previewMode?.(view) ?? [], markdownTables({ flashing })];
  installCounts(viewParts);
  const titleBar = new TitleBar({
    container,
    chrome,
    panes: () => shellRef!.panes as PanesView,
    send,
    toggleSettings: () => parts.settings.toggle(),
  });
  // The dialogs' key listener goes in before the page's key routing (step 10).
  const dialogs = new DialogQueue({
    window,
    platform: () => ui.host?.platform ?? null,
    send,
    closeMenu: () => closeMenu(false),
    log: console,
  });
  const closeCheck = new CloseCheck(
    dialogs,
    {
      close: (tabId) =>
        void ui.shellCall("closeTab", { tabId }).catch((error: unknown) => console.warn("[tessaravine] closeTab failed", error)),
      show: (tabId) => shellRef?.panes.activateTab(tabId),
    },
    () => Date.now(),
  );
  const recovery = new RecoveryDialogs({
    queue: dialogs,
    shellCall: (method, params) => ui.shellCall(method, params),
    log: console,
  });
  const settings = new SettingsDialog({
    window,
    ui,
    timers: pageTimers,
    onClose: () => shellRef?.activeView()?.view.focus(),
    palette: () => appearance.palette() as unknown as Palette,
    copyText: (text) => copyToClipboard(text),
    otherDialogOpen: () => dialogs.isOpen,
  });
  const parts = { ...stand, titleBar, history: outside.history, dialogs, closeCheck, recovery, settings };
  const focusTab = (s: PageShell, tabId: string) => {
    const view = s.docs.get(tabId);
    if (!view) return;
    s.activeDocId = tabId;
    container.dataset["activeMode"] = view.mode.mode;
  };
  const shell = new PageShell({
    container,
    ui,
    send,
    parts,
    panes: (s) =>
      new PanesView({
        container,
        chrome,
        docs: () => s.docs,
        activeDocId: () => s.activeDocId,
        onFocusTab: (tabId) => focusTab(s, tabId),
        onLayout: () => parts.width.place(),
        onRowChange: () => titleBar.render(),
        rowReserve: () => titleBar.rowReserve(),
      }),
    createView: createDocumentView,
    viewParts,
    flashes: appearance.flashes,
    clock: () => Date.now(),
    timers: pageTimers,
    nextFrame: (callback) => window.requestAnimationFrame(() => callback()),
    log: console,
  });

  // 3. The system's colour scheme until the host names a theme; the keyboard-use marker.
  parts.appearance.applySystemScheme(window.matchMedia("(prefers-color-scheme: dark)").matches);
  parts.keyboard.install();

  shellRef = shell;

  // 4. The settings dialog, and the host's commands.
  ui.onUiChange((topic, value) => {
    if (topic !== "command") return;
    if (value === "settings") parts.settings.toggle();
    else if (isEditorAction(value)) shell.runEditorAction(value);
  });

  // 5. The tab menu's render-HTML item, and the edit menu's hooks that the page has now.
  chrome.renderHtml = {
    get: (tabId) => shell.docs.get(tabId)?.renderHtml ?? null,
    toggle: (tabId) => {
      const view = shell.docs.get(tabId);
      if (view) view.setRenderHtml(!view.renderHtml);
    },
  };
  shell.editMenu.hooks.copyRichText = (view) => {
    const { from, to } = view.state.selection.main;
    const rich = richTextOf(view.state.sliceDoc(from, to));
    void copyToClipboard(rich.text, rich.html).catch((error: unknown) =>
      console.warn("[tessaravine] copy as rich text failed", error),
    );
  };
  shell.editMenu.hooks.pastePlainText = (view) => {
    const docView = [...shell.docs.values()].find((candidate) => candidate.view === view);
    if (docView) shell.runEditorActionOn("pastePlainText", docView);
  };
  outside.hookEditMenu(shell.editMenu.hooks);
  formatting.install(shell);
  installFind(viewParts, shell);

  // 6. The panes follow the tabs, the title bar the tabs and the window. First start and release
  //    notes are the stand-ins' for now; the document host is the shell's.
  const panes = shell.panes as PanesView;
  ui.onUiChange((topic) => {
    if (topic === "tabs") panes.render();
    if (topic === "window" || topic === "host" || topic === "settings" || topic === "tabs" || topic === "update") {
      titleBar.render();
    }
  });

  // 7. The default keymap until the host sends its own.
  shell.keymapReceived = false;

  // 8. What the host says about itself and the settings.
  ui.onUiChange((topic) => {
    if (topic === "host") shell.defaultKeymapForHost();
    if (topic === "settings") {
      const settings = ui.currentSettings();
      if (settings.flashSeconds !== undefined) parts.appearance.applyFlashSeconds(settings.flashSeconds);
      const snapshots = shell.scrollSnapshots();
      if (parts.appearance.applyZoom(settings.zoom)) {
        shell.restoreScrolls(snapshots);
        parts.width.place();
      }
      shell.applyViewOptions(settings);
    }
    if (topic === "settings" || topic === "host") {
      const locale = ui.host?.locale ?? null;
      setHostLocale(locale);
      setUiLanguage(resolveUiLanguage(ui.settings?.language, locale ?? navigator.language));
    }
  });

  // 9. A new language redraws what shows texts.
  onUiLanguageChange(() => {
    parts.settings.render();
    parts.titleBar.render();
    parts.formatBar.reset();
  });

  // 10. Keys, the context menu and Ctrl with the wheel.
  installWindowKeyHandler(window, shell.keyHandlerContext());
  container.addEventListener("contextmenu", (event) => onContextMenu(shell, event));
  container.addEventListener("wheel", (event) => onWheel(shell, event), { passive: false });

  // 11. The debug global: at once without the framework, else once the host names an instance.
  const debug = () => installDebugGlobal(window, shell);
  const framework = findFramework(window) !== null;
  if (!framework) debug();

  // 12. Connect, then say ready and send the palette; both wait for the connect to settle.
  void bridge.connectHost((message) => {
    handleHostMessage(shell, message);
    if (framework && message.type === "host" && typeof message["instance"] === "string" && message["instance"] !== "") {
      debug();
    }
  });
  send({ type: "ready" });
  send(appearance.palette());
}
