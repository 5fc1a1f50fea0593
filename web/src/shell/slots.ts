// The parts of the page that the start-up builds and the dispatcher talks to, by what the shell
// asks of each. A part not built yet has a stand-in here that does nothing, so the start order
// and the dispatcher stay whole while the parts arrive one by one.
import type { Extension } from "@codemirror/state";
import type { HostMessage } from "../bridge/host_messages";
import type { DocumentView } from "../document/document_view";
import type { FocusArea, FocusAreaName } from "../keys/focus_areas";

/** The drop place of a file dragged in from outside. */
export interface DropPlacement {
  readonly paneId: string | null;
  readonly side: string | null;
  readonly index?: number;
}

/** The panes: where views live, and which of them shows. */
export interface PanesView {
  /** The pane body that new views go into. */
  defaultPaneBody(): HTMLElement;
  render(): void;
  showDropTarget(x: number, y: number): void;
  hideDropTarget(): void;
  dropPlacement(x: number, y: number): DropPlacement;
  /** Makes the tab's pane show it (the close check's "show"). */
  activateTab(tabId: string): void;
}

/** The text column's width handles and the width actions. */
export interface ContentWidthHandles {
  place(): void;
  /** Places them with the active editor's next layout read, not by forcing a layout now. */
  placeWithLayout(): void;
  /** Takes the host's width without reporting it back. */
  setContentWidth(width: number | null): void;
  run(action: "widthNarrower" | "widthWider" | "widthFull"): void;
}

/** Focus areas and the keyboard-use marker. */
export interface KeyboardNavigation {
  install(): void;
  /** Moves the focus to the next area (the previous with `back`); whether it moved. */
  cycle(back: boolean): boolean;
  /** Registers the part that owns an area of F6's cycle (the first-start panel, the release notes). */
  registerArea(name: FocusAreaName, area: FocusArea): void;
}

export interface SettingsDialog {
  readonly isOpen: boolean;
  toggle(): void;
  render(): void;
  openSection(section: string): void;
}

export interface DialogQueue {
  readonly isOpen: boolean;
  onMessage(message: HostMessage): void;
}

export interface CloseCheck {
  forget(docId: string): void;
  refresh(view: DocumentView): void;
  ask(view: DocumentView, textBefore: string, conflicts: number): void;
}

export interface RecoveryDialogs {
  forget(docId: string): void;
  run(view: DocumentView, action: string): void;
}

export interface HistoryDialog {
  readonly isOpen: boolean;
  open(view: DocumentView, note: string | null): void;
}

export interface TitleBar {
  render(): void;
  /** Whether the title bar took the key. */
  handleKey(event: KeyboardEvent): boolean;
  /** Whether the keyboard is on the tab strip. */
  readonly keyboardActive: boolean;
  captionHover(message: HostMessage): void;
}

export interface FirstStart {
  render(): void;
}

export interface ReleaseNotes {
  /** Shown as a modal dialog: the page's keys wait. */
  readonly isModal: boolean;
}

export interface FormatBar {
  readonly extension: Extension;
  hide(): void;
  reset(): void;
}

export interface SpellClient {
  take(message: HostMessage): void;
  setEnabled(on: boolean): void;
}

/** Themes, colours, flashes and zoom. */
export interface Appearance {
  applySystemScheme(dark: boolean): void;
  /** Whether the mode or name changed. */
  applyTheme(mode: "light" | "dark", name: string | null): boolean;
  applyColors(colors: Readonly<Record<string, unknown>> | null): void;
  applyFlashSeconds(seconds: number): void;
  /** Whether the zoom changed. */
  applyZoom(zoom: number): boolean;
  /** The `palette` message of the stylesheet's themes and colours, or null for none. */
  palette(): HostMessage | null;
}

export interface WheelZoom {
  /** The zoom step a wheel turn makes (0 for none). */
  feed(deltaY: number, deltaMode: number, timeStamp: number): number;
}

export interface StandIns {
  readonly width: ContentWidthHandles;
  readonly keyboard: KeyboardNavigation;
  readonly settings: SettingsDialog & { readonly toggles: number };
  readonly dialogs: DialogQueue;
  readonly closeCheck: CloseCheck;
  readonly recovery: RecoveryDialogs;
  readonly history: HistoryDialog;
  readonly titleBar: TitleBar;
  readonly firstStart: FirstStart;
  readonly releaseNotes: ReleaseNotes;
  readonly formatBar: FormatBar;
  readonly spell: SpellClient;
  readonly appearance: Appearance;
  readonly wheelZoom: WheelZoom;
}

/** The parts still to come, each doing nothing. */
export function standIns(): StandIns {
  const nothing = () => {};
  // The settings dialog counts what it was asked, so its command can be followed.
  const settings = {
    isOpen: false,
    toggles: 0,
    toggle() {
      settings.toggles += 1;
    },
    render: nothing,
    openSection: nothing,
  };
  return {
    width: { place: nothing, placeWithLayout: nothing, setContentWidth: nothing, run: nothing },
    keyboard: { install: nothing, cycle: () => false, registerArea: nothing },
    settings,
    dialogs: { isOpen: false, onMessage: nothing },
    closeCheck: { forget: nothing, refresh: nothing, ask: nothing },
    recovery: { forget: nothing, run: nothing },
    history: { isOpen: false, open: nothing },
    titleBar: { render: nothing, handleKey: () => false, keyboardActive: false, captionHover: nothing },
    firstStart: { render: nothing },
    releaseNotes: { isModal: false },
    formatBar: { extension: [], hide: nothing, reset: nothing },
    spell: { take: nothing, setEnabled: nothing },
    appearance: {
      applySystemScheme: nothing,
      applyTheme: () => false,
      applyColors: nothing,
      applyFlashSeconds: nothing,
      applyZoom: () => false,
      palette: () => null,
    },
    wheelZoom: { feed: () => 0 },
  };
}
