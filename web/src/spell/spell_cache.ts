// The page-wide memory of spell answers: masked line text → the host's error ranges, plus what is
// asked and not answered yet. The host checks; this only remembers, so a line typed or scrolled
// past twice costs one question.

/** One misspelt range in UTF-16 code units of the text that was sent. */
export interface SpellError {
  readonly start: number;
  readonly length: number;
}

/** One text sent to the host under its chunk id. */
export interface SpellChunk {
  readonly id: string;
  readonly text: string;
}

/** At most this many texts are asked in one request; the rest wait for the next check. */
export const MAX_CHUNKS = 400;
/** When the cache holds this many texts, the oldest `CACHE_DROP` leave before the next is stored. */
export const CACHE_LIMIT = 4_000;
export const CACHE_DROP = 1_000;

const LETTER = /\p{L}/u;

export class SpellCache {
  generation = 0;
  nextId = 1;
  /** Insertion order is the age. */
  readonly cache = new Map<string, readonly SpellError[]>();
  readonly pending = new Map<string, { readonly text: string; readonly generation: number }>();
  readonly requests = new Map<string, readonly string[]>();
  readonly inFlight = new Set<string>();

  /**
   * The chunks to ask for among `texts` (in order): those with a letter, neither cached nor asked
   * already, at most `MAX_CHUNKS`. Each is recorded as pending and in flight.
   */
  newChunks(texts: Iterable<string>): SpellChunk[] {
    const chunks: SpellChunk[] = [];
    for (const text of texts) {
      if (chunks.length >= MAX_CHUNKS) break;
      if (this.cache.has(text) || this.inFlight.has(text) || !LETTER.test(text)) continue;
      const id = `c${this.nextId++}`;
      this.pending.set(id, { text, generation: this.generation });
      this.inFlight.add(text);
      chunks.push({ id, text });
    }
    return chunks;
  }

  /** Remembers which chunks went out with a request. */
  sent(reqId: string, chunks: readonly SpellChunk[]): void {
    this.requests.set(
      reqId,
      chunks.map((chunk) => chunk.id),
    );
  }

  /** Takes a request's answer; whether any text was stored. */
  accept(reqId: string, results: readonly { readonly id: string; readonly errors: readonly unknown[] }[]): boolean {
    let stored = false;
    for (const result of results) {
      const entry = this.pending.get(result.id);
      if (!entry) continue;
      this.pending.delete(result.id);
      this.inFlight.delete(entry.text);
      if (entry.generation !== this.generation) continue;
      this.store(entry.text, validErrors(entry.text, result.errors));
      stored = true;
    }
    this.forget(reqId);
    return stored;
  }

  /**
   * Drops what a request still waits for: its chunks leave pending and in flight, so a later
   * check asks for those texts again.
   */
  forget(reqId: string): void {
    for (const id of this.requests.get(reqId) ?? []) {
      const entry = this.pending.get(id);
      if (!entry) continue;
      this.pending.delete(id);
      this.inFlight.delete(entry.text);
    }
    this.requests.delete(reqId);
  }

  reset(): void {
    this.generation += 1;
    this.cache.clear();
    this.pending.clear();
    this.requests.clear();
    this.inFlight.clear();
  }

  private store(text: string, errors: readonly SpellError[]): void {
    if (this.cache.size >= CACHE_LIMIT) {
      let dropped = 0;
      for (const key of this.cache.keys()) {
        if (dropped++ >= CACHE_DROP) break;
        this.cache.delete(key);
      }
    }
    this.cache.set(text, errors);
  }
}

/** The errors that are whole, non-empty ranges inside the text, sorted by start. */
export function validErrors(text: string, errors: readonly unknown[]): SpellError[] {
  const kept: SpellError[] = [];
  for (const error of errors) {
    if (typeof error !== "object" || error === null) continue;
    const { start, length } = error as { start?: unknown; length?: unknown };
    if (!Number.isInteger(start) || !Number.isInteger(length)) continue;
    const from = start as number;
    const size = length as number;
    if (from < 0 || size <= 0 || from + size > text.length) continue;
    kept.push({ start: from, length: size });
  }
  return kept.sort((a, b) => a.start - b.start);
}
