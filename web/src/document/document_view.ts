// What the page shell asks of the view of one open document, and what it hands every view.
import type { Extension } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import type { EditMenu } from "../dom/edit_menu";
import type { ViewMode } from "../state/tabs_state";

/** The global view options. */
export interface ViewOptions {
  readonly lineNumbers: boolean;
  readonly wordCount: boolean;
  readonly renderHtml: boolean;
}

export const DEFAULT_VIEW_OPTIONS: ViewOptions = { lineNumbers: false, wordCount: false, renderHtml: true };

/** The mode of a view: what the host said, or what its file type gives. */
export interface ModeInfo {
  readonly mode: ViewMode;
  readonly fileType: string | null;
  readonly tooLarge: boolean;
}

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
  geometryChanged(view: DocumentView): void;
  undoOutside(view: DocumentView): void;
  showHistory(view: DocumentView): void;
  agentChanged(view: DocumentView): void;
  recoveryAction(view: DocumentView, action: string): void;
}

export interface DocumentView {
  readonly id: string;
  /** The `tv-view` element. */
  readonly host: HTMLElement;
  readonly view: EditorView;
  readonly mode: ModeInfo;
  readonly text: string;
  readonly isDirty: boolean;
  takePlace(path: string | null, dir: string | null): void;
  setMode(source: Readonly<Record<string, unknown>>): void;
  applyOptions(): void;
  /** Takes a text from outside (the disk, a reopened file); gives the number of conflicts. */
  external(text: string, version: number, ackSeq: number | null): number;
  flush(): void;
  written(seq: number): void;
  writeFailed(seq: number, error: string): void;
  saved(path: string, dir: string | null): void;
  offerRecovery(offer: RecoveryOffer): void;
  endRecovery(): void;
  /** Runs an editor request's op; throws (or rejects) with the error's message. */
  runAgentOp(op: string, args: Readonly<Record<string, unknown>>): unknown;
  scrollSnapshot(): unknown;
  restoreScroll(snapshot: unknown): void;
  show(): void;
  hide(): void;
  destroy(): void;
  // The record of outside changes; absent until views keep one.
  outsideStep?(direction: "undo" | "redo"): OutsideStepState;
  runOutsideStep?(direction: "undo" | "redo"): OutsideStepState;
  showBarNote?(text: string): void;
}

/** A view constructor, as the shell makes one for each new document. */
export type DocumentViewFactory = (init: {
  readonly docId: string;
  readonly text: string;
  readonly path: string | null;
  readonly dir: string | null;
  readonly parent: HTMLElement;
  readonly host: DocumentHost;
  readonly viewState: unknown;
  readonly modeSource: Readonly<Record<string, unknown>>;
  readonly version: number;
}) => DocumentView;
