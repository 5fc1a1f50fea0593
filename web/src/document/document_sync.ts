// What the page believes is on disk for one document, and the numbering of the texts it sends.
// The page never writes files: it sends the whole text in a `changed` message and learns from the
// host's `written` or `writeFailed` whether the write succeeded.
import type { PageMessage } from "../bridge/host_bridge";
import { mergeThreeWay, type Clock } from "../merge";

/** The first retry after a failed write, doubled after each further failure. */
export const FIRST_RETRY_MS = 2_000;
/** The longest wait between two retries: the page never gives up while the document is open. */
export const LONGEST_RETRY_MS = 60_000;

export interface DocumentSyncOptions {
  readonly docId: string;
  /** The text the document was opened with: what is on disk. */
  readonly text: string;
  /** The host's document version from `open` (0 when not given). */
  readonly version?: number;
  /**
   * Whether the host acknowledges writes (the host message's `writeAcks`). Read at every save:
   * after a reload the documents open before the host message arrives.
   */
  readonly writeAcks: () => boolean;
  /** The clock the merge of an outside change keeps its time limit on. */
  readonly clock: Clock;
}

/** What an outside change leaves in the editor. */
export interface ExternalMerge {
  readonly target: string;
  readonly conflicts: number;
  /** The target holds edits the disk does not: it has to be saved. */
  readonly needsSave: boolean;
}

export class DocumentSync {
  readonly docId: string;
  private base: string;
  private version: number;
  private seq = 0;
  /** Texts sent and not yet acknowledged, by number, in sending order. */
  private readonly pending = new Map<number, string>();
  /** The last text sent with acknowledgements; null after a failure or an outside change. */
  private lastSent: string | null = null;
  private failures = 0;
  private readonly writeAcks: () => boolean;
  private readonly clock: Clock;

  constructor(options: DocumentSyncOptions) {
    this.docId = options.docId;
    this.base = options.text;
    this.version = options.version ?? 0;
    this.writeAcks = options.writeAcks;
    this.clock = options.clock;
  }

  /** The text last known to be on disk. */
  get baseText(): string {
    return this.base;
  }

  /** Whether a text was sent and its acknowledgement has not come. */
  get waiting(): boolean {
    return this.pending.size > 0;
  }

  isDirty(text: string): boolean {
    return text !== this.base;
  }

  /**
   * The `changed` message that saves `text`, or null when nothing needs sending. While a text
   * waits for its acknowledgement the file may soon hold that text rather than `base`: a new
   * text is then compared with the last one sent, so that undoing back to `base` is sent too.
   */
  save(text: string): PageMessage | null {
    if (!this.writeAcks()) {
      if (text === this.base) return null;
      this.base = text;
      return { type: "changed", docId: this.docId, text };
    }
    if (this.waiting ? text === this.lastSent : text === this.base) return null;
    this.seq += 1;
    this.pending.set(this.seq, text);
    this.lastSent = text;
    return { type: "changed", docId: this.docId, text, seq: this.seq, version: this.version };
  }

  /** The host wrote text `seq`: true when it was pending; it and every older text are done. */
  written(seq: number): boolean {
    const text = this.pending.get(seq);
    if (text === undefined) return false;
    this.base = text;
    for (const number of [...this.pending.keys()]) {
      if (number <= seq) this.pending.delete(number);
    }
    this.failures = 0;
    return true;
  }

  /** The host could not write text `seq`: the delay before the retry, or null when it was not pending. */
  writeFailed(seq: number): number | null {
    if (!this.pending.delete(seq)) return null;
    this.lastSent = null;
    const delay = Math.min(LONGEST_RETRY_MS, FIRST_RETRY_MS * 2 ** this.failures);
    this.failures += 1;
    return delay;
  }

  /**
   * The disk holds `theirs` now (version `version`); `mine` is the editor's text. The edits the
   * disk lacks are merged into theirs, against the text they were made from: the pending text the
   * host had acknowledged (`ackSeq`) when it still waits, else the last text known on disk.
   */
  external(mine: string, theirs: string, version: number | null, ackSeq: number | null): ExternalMerge {
    const acknowledged = ackSeq === null ? undefined : this.pending.get(ackSeq);
    const mergeBase = acknowledged ?? this.base;
    const merged =
      mine === mergeBase ? { text: theirs, conflicts: 0 } : mergeThreeWay(mergeBase, mine, theirs, this.clock);
    this.base = theirs;
    if (typeof version === "number") this.version = version;
    this.pending.clear();
    this.lastSent = null;
    return { target: merged.text, conflicts: merged.conflicts, needsSave: merged.text !== theirs };
  }
}
