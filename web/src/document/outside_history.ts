// The in-memory record of a document's outside changes, in rounds: changes of one kind that come
// less than 5 s apart, with no user edit between them, make one entry, so that the history shows
// what an agent did in one go. Nothing of it is stored; it lives as long as its view.

/** Who made an outside change: an agent through the host, or another program on disk. */
export type OutsideKind = "agent" | "external";

export interface OutsideRound {
  readonly id: number;
  readonly kind: OutsideKind;
  /** When the round began and when its last change came, in ms since 1970. */
  readonly start: number;
  readonly end: number;
  /** The whole text before the round's first change and after its last. */
  readonly before: string;
  readonly after: string;
  /** How many changes were folded into the round. */
  readonly edits: number;
}

/** The most rounds kept. */
export const HISTORY_MAX_ROUNDS = 20;
/** The most characters the kept texts may hold together; a larger single change is not kept. */
export const HISTORY_MAX_CHARS = 20_000_000;
/** Changes of one kind closer together than this make one round. */
export const ROUND_GAP_MS = 5_000;

type MutableRound = { -readonly [K in keyof OutsideRound]: OutsideRound[K] };

export class OutsideHistory {
  private readonly list: MutableRound[] = [];
  private nextId = 1;
  private open = false;

  /** The rounds, oldest first. */
  rounds(): readonly OutsideRound[] {
    return this.list;
  }

  newest(): OutsideRound | null {
    return this.list.at(-1) ?? null;
  }

  /**
   * Records a change; gives the round it made or extended, or null when nothing was kept (too
   * large, or trimmed away at once).
   */
  record(kind: OutsideKind, before: string, after: string, time: number): OutsideRound | null {
    const last = this.list.at(-1);
    if (this.open && last && last.kind === kind && time - last.end < ROUND_GAP_MS) {
      last.after = after;
      last.end = time;
      last.edits += 1;
      this.trim();
      return this.list.includes(last) ? last : null;
    }
    if (before.length + after.length > HISTORY_MAX_CHARS) return null;
    const round: MutableRound = { id: this.nextId++, kind, start: time, end: time, before, after, edits: 1 };
    this.list.push(round);
    this.open = true;
    this.trim();
    return round;
  }

  /** A user edit: the next outside change starts a new round. */
  closeRound(): void {
    this.open = false;
  }

  private trim(): void {
    while (this.list.length > HISTORY_MAX_ROUNDS) this.list.shift();
    let chars = this.list.reduce((sum, round) => sum + round.before.length + round.after.length, 0);
    while (this.list.length > 1 && chars > HISTORY_MAX_CHARS) {
      const dropped = this.list.shift()!;
      chars -= dropped.before.length + dropped.after.length;
    }
  }
}
