// The page's one spell client: it sends the texts the views want checked, takes the host's answers
// into the shared cache and tells the views to redraw. Ids: checks "r" and suggestions "s" share
// one counter of the page; chunks are "c" and the cache's own counter. They look like the host's
// request ids but live in another name space: only spell answers are matched against them.
import type { HostMessage } from "../bridge/host_messages";
import type { Timers } from "../bridge/shell_client";
import { SpellCache, type SpellChunk } from "./spell_cache";

/** A suggestion request that got no answer by then resolves with none. */
export const SUGGEST_TIMEOUT_MS = 2_000;
/** A check the host never answers (its work thread could not start) is given up after this. */
export const CHECK_EXPIRY_MS = 10_000;
/** The submenu shows at most this many suggestions. */
export const MAX_SUGGESTIONS = 8;

/** A view's spell checking, as the client drives it. */
export interface SpellView {
  /** Redraws the underlines; with `recheck`, asks for a check soon. */
  refresh(recheck: boolean): void;
}

export interface SpellClientHost {
  send(message: Record<string, unknown>): void;
  readonly timers: Timers;
}

export class SpellClient {
  readonly cache = new SpellCache();
  enabled = true;
  /** Words ignored or added in this page: hidden at once, before the host's `spellChanged`. */
  readonly ignored = new Set<string>();
  readonly views = new Set<SpellView>();
  private counter = 1;
  private readonly waiting = new Map<string, (suggestions: string[]) => void>();
  private readonly expiries = new Map<string, unknown>();

  constructor(private readonly host: SpellClientHost) {}

  /** The page's timers, which the views' check delays use too. */
  get timers(): Timers {
    return this.host.timers;
  }

  take(message: HostMessage): void {
    switch (message.type) {
      case "spellResult": {
        const reqId = String(message["reqId"]);
        this.stopExpiry(reqId);
        const results = Array.isArray(message["results"]) ? (message["results"] as { id: string; errors: unknown[] }[]) : [];
        if (this.cache.accept(reqId, results) && this.enabled) this.refreshAll(false);
        break;
      }
      case "spellSuggestResult": {
        const resolve = this.waiting.get(String(message["reqId"]));
        if (!resolve) break;
        const suggestions = Array.isArray(message["suggestions"]) ? (message["suggestions"] as unknown[]) : [];
        resolve(suggestions.filter((item): item is string => typeof item === "string").slice(0, MAX_SUGGESTIONS));
        break;
      }
      case "spellChanged":
        this.reset();
        this.ignored.clear();
        this.refreshAll(true);
        break;
    }
  }

  setEnabled(on: boolean): void {
    if (on === this.enabled) return;
    this.enabled = on;
    this.reset();
    this.refreshAll(on);
  }

  /** Asks the host to check the chunks; none sends nothing. */
  check(chunks: readonly SpellChunk[]): void {
    if (chunks.length === 0) return;
    const reqId = `r${this.counter++}`;
    this.cache.sent(reqId, chunks);
    this.expiries.set(
      reqId,
      this.host.timers.setTimeout(() => {
        this.expiries.delete(reqId);
        this.cache.forget(reqId);
      }, CHECK_EXPIRY_MS),
    );
    this.host.send({ type: "spell", reqId, chunks: chunks.map((chunk) => ({ id: chunk.id, text: chunk.text })) });
  }

  /** The host's suggestions for the word (at most 8), or none after 2 s without an answer. */
  requestSuggestions(word: string): Promise<string[]> {
    const reqId = `s${this.counter++}`;
    return new Promise((resolve) => {
      const handle = this.host.timers.setTimeout(() => {
        this.waiting.delete(reqId);
        resolve([]);
      }, SUGGEST_TIMEOUT_MS);
      this.waiting.set(reqId, (suggestions) => {
        this.host.timers.clearTimeout(handle);
        this.waiting.delete(reqId);
        resolve(suggestions);
      });
      this.host.send({ type: "spellSuggest", reqId, word });
    });
  }

  /** "Add to dictionary" and "Ignore": the word is hidden here at once and the host told. */
  accept(word: string, how: "add" | "ignore"): void {
    this.ignored.add(word);
    this.host.send({ type: how === "add" ? "spellAdd" : "spellIgnore", word });
    this.refreshAll(false);
  }

  refreshAll(recheck: boolean): void {
    for (const view of [...this.views]) view.refresh(recheck);
  }

  private reset(): void {
    this.cache.reset();
    for (const handle of this.expiries.values()) this.host.timers.clearTimeout(handle);
    this.expiries.clear();
  }

  private stopExpiry(reqId: string): void {
    const handle = this.expiries.get(reqId);
    if (handle === undefined) return;
    this.host.timers.clearTimeout(handle);
    this.expiries.delete(reqId);
  }
}
