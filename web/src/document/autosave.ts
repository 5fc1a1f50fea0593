// A document view's saving: the autosave after typing stops, the retry after a failed write, the
// flush before the host acts, and the dirty flag the view reports. The view plugs in its text,
// the sender of page messages, its timers and the host's `writeAcks`; no DOM here.
import type { PageMessage } from "../bridge/host_bridge";
import type { Timers } from "../bridge/shell_client";
import type { Clock } from "../merge";
import { DocumentSync, type ExternalMerge } from "./document_sync";

/** How long typing has to stop before the text is saved. */
export const AUTOSAVE_DELAY_MS = 300;

export interface DocumentAutosaveOptions {
  readonly docId: string;
  /** The text the document was opened with. */
  readonly text: string;
  /** The host's document version from `open`. */
  readonly version?: number;
  /** The document's file, null for an untitled document. */
  readonly path: string | null;
  /** The editor's current text. */
  readonly currentText: () => string;
  /**
   * Whether the editor's text differs from `text`, and whether it is empty: the dirty check runs
   * on every change, so an editor can answer these without making the whole text (by default
   * they compare `currentText()`).
   */
  readonly differsFrom?: (text: string) => boolean;
  readonly isEmpty?: () => boolean;
  /** Puts a text into the editor in place of its current one (an outside change). */
  readonly replaceText: (text: string) => void;
  readonly send: (message: PageMessage) => void;
  readonly timers: Timers;
  /** The host's `writeAcks`, read when a text is sent. */
  readonly writeAcks: () => boolean;
  readonly clock: Clock;
}

export class DocumentAutosave {
  readonly sync: DocumentSync;
  private path: string | null;
  private isDirty = false;
  /** The last text an untitled document handed to the host. */
  private sentUntitled: string;
  private autosaveTimer: unknown = null;
  private retryTimer: unknown = null;
  private readonly options: DocumentAutosaveOptions;

  constructor(options: DocumentAutosaveOptions) {
    this.options = options;
    this.path = options.path;
    this.sentUntitled = options.text;
    this.sync = new DocumentSync({
      docId: options.docId,
      text: options.text,
      ...(options.version === undefined ? {} : { version: options.version }),
      writeAcks: options.writeAcks,
      clock: options.clock,
    });
  }

  get dirty(): boolean {
    return this.isDirty;
  }

  get filePath(): string | null {
    return this.path;
  }

  /** The editor's text changed; `byUser` for every change but an outside one. */
  documentChanged(byUser: boolean): void {
    this.updateDirty();
    if (byUser) this.scheduleAutosave();
  }

  /** (Re)starts the autosave timer. */
  scheduleAutosave(): void {
    this.stopAutosave();
    this.autosaveTimer = this.options.timers.setTimeout(() => {
      this.autosaveTimer = null;
      this.save();
    }, AUTOSAVE_DELAY_MS);
  }

  save(): void {
    this.stopAutosave();
    const text = this.options.currentText();
    if (this.path === null) {
      if (text !== this.sentUntitled) {
        this.options.send({ type: "changed", docId: this.sync.docId, text });
        this.sentUntitled = text;
      }
      return;
    }
    this.stopRetry();
    const message = this.sync.save(text);
    if (message) this.options.send(message);
    this.updateDirty();
  }

  /** Saves now what is waiting to be saved, before the host acts on the document. */
  flush(): void {
    if (this.autosaveTimer !== null || this.retryTimer !== null || (this.path !== null && this.isDirty)) this.save();
  }

  written(seq: number): void {
    if (this.sync.written(seq)) this.updateDirty();
  }

  writeFailed(seq: number | null): void {
    // A refusal without a number is not an answer to any text this page sent.
    if (seq === null) return;
    const delay = this.sync.writeFailed(seq);
    if (delay === null) return;
    this.stopRetry();
    this.retryTimer = this.options.timers.setTimeout(() => {
      this.retryTimer = null;
      this.save();
    }, delay);
    this.updateDirty();
  }

  /** The untitled document got a file. */
  saved(path: string): void {
    this.path = path;
    this.save();
  }

  /** The disk holds `theirs` now: merges the editor's edits into it and puts the result in the editor. */
  external(theirs: string, version: number | null, ackSeq: number | null): ExternalMerge {
    const merge = this.sync.external(this.options.currentText(), theirs, version, ackSeq);
    if (merge.target !== this.options.currentText()) this.options.replaceText(merge.target);
    if (merge.needsSave) this.scheduleAutosave();
    this.updateDirty();
    return merge;
  }

  /** The view goes: edits not yet sent are not sent. */
  destroy(): void {
    this.stopAutosave();
    this.stopRetry();
  }

  updateDirty(): void {
    const options = this.options;
    const dirty =
      this.path === null
        ? !(options.isEmpty ? options.isEmpty() : options.currentText() === "")
        : options.differsFrom
          ? options.differsFrom(this.sync.baseText)
          : this.sync.isDirty(options.currentText());
    if (dirty === this.isDirty) return;
    // The host keeps an untitled text as soon as it holds anything: hand it over first.
    if (this.path === null) this.save();
    this.isDirty = dirty;
    this.options.send({ type: "dirty", docId: this.sync.docId, dirty });
  }

  private stopAutosave(): void {
    if (this.autosaveTimer === null) return;
    this.options.timers.clearTimeout(this.autosaveTimer);
    this.autosaveTimer = null;
  }

  private stopRetry(): void {
    if (this.retryTimer === null) return;
    this.options.timers.clearTimeout(this.retryTimer);
    this.retryTimer = null;
  }
}
