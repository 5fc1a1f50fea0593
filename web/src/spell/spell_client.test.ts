import { describe, expect, it } from "vitest";
import type { Timers } from "../bridge/shell_client";
import { CACHE_DROP, CACHE_LIMIT, MAX_CHUNKS, SpellCache, validErrors } from "./spell_cache";
import { CHECK_EXPIRY_MS, SpellClient, SUGGEST_TIMEOUT_MS } from "./spell_client";

/** Timers that run only when the test moves the clock. */
class FakeTimers implements Timers {
  now = 0;
  private next = 1;
  private readonly due = new Map<number, { at: number; callback: () => void }>();
  setTimeout(callback: () => void, ms: number): unknown {
    const id = this.next++;
    this.due.set(id, { at: this.now + ms, callback });
    return id;
  }
  clearTimeout(handle: unknown): void {
    this.due.delete(handle as number);
  }
  advance(ms: number): void {
    this.now += ms;
    for (const [id, entry] of [...this.due].sort((a, b) => a[1].at - b[1].at)) {
      if (entry.at > this.now) continue;
      this.due.delete(id);
      entry.callback();
    }
  }
}

function client() {
  const sent: Record<string, unknown>[] = [];
  const timers = new FakeTimers();
  const spell = new SpellClient({ send: (message) => sent.push(message), timers });
  const refreshes: boolean[] = [];
  spell.views.add({ refresh: (recheck) => refreshes.push(recheck) });
  return { spell, sent, timers, refreshes };
}

describe("the spell cache", () => {
  it("asks for each text with a letter once, in order, at most 400 at a time", () => {
    const cache = new SpellCache();
    const texts = ["eins", "      ", "12 + 3 = 15.", "eins", ...Array.from({ length: 450 }, (_, i) => `wort${i}`)];
    const first = cache.newChunks(texts);
    expect(first).toHaveLength(MAX_CHUNKS);
    expect(first.slice(0, 2)).toEqual([
      { id: "c1", text: "eins" },
      { id: "c2", text: "wort0" },
    ]);
    // What did not fit waits for the next check; what is in flight is not asked again.
    const second = cache.newChunks(texts);
    expect(second.map((chunk) => chunk.text)).toEqual(Array.from({ length: 51 }, (_, i) => `wort${399 + i}`));
    expect(second[0]!.id).toBe("c401");
  });

  it.each([
    ["a zero length", [{ start: 0, length: 0 }], []],
    ["a range past the text", [{ start: 3, length: 3 }], []],
    ["a negative start", [{ start: -1, length: 2 }], []],
    ["a fractional start", [{ start: 0.5, length: 2 }], []],
    ["unsorted ranges come sorted", [{ start: 3, length: 2 }, { start: 0, length: 2 }], [{ start: 0, length: 2 }, { start: 3, length: 2 }]],
    ["a range ending at the end", [{ start: 1, length: 4 }], [{ start: 1, length: 4 }]],
  ])("keeps only whole ranges inside the text: %s", (_name, errors, kept) => {
    expect(validErrors("abcde", errors)).toEqual(kept);
  });

  it("drops its 1,000 oldest texts when it holds 4,000", () => {
    const cache = new SpellCache();
    for (let i = 0; i < CACHE_LIMIT; i++) {
      const [chunk] = cache.newChunks([`text${i}`]);
      cache.sent(`r${i}`, [chunk!]);
      cache.accept(`r${i}`, [{ id: chunk!.id, errors: [] }]);
    }
    expect(cache.cache.size).toBe(CACHE_LIMIT);
    const [chunk] = cache.newChunks(["newest"]);
    cache.sent("rx", [chunk!]);
    cache.accept("rx", [{ id: chunk!.id, errors: [] }]);
    expect(cache.cache.size).toBe(CACHE_LIMIT - CACHE_DROP + 1);
    expect(cache.cache.has("text999")).toBe(false);
    expect(cache.cache.has("text1000")).toBe(true);
    expect(cache.cache.has("newest")).toBe(true);
  });

  it("lets chunks a request left unanswered be asked again", () => {
    const cache = new SpellCache();
    const chunks = cache.newChunks(["alpha", "beta"]);
    cache.sent("r1", chunks);
    cache.accept("r1", [{ id: chunks[0]!.id, errors: [] }]);
    expect(cache.pending.size).toBe(0);
    expect(cache.inFlight.size).toBe(0);
    expect(cache.newChunks(["alpha", "beta"]).map((chunk) => chunk.text)).toEqual(["beta"]);
  });
});

describe("the spell client", () => {
  it("sends page ids of its own: checks r, suggestions s from one counter, chunks c", () => {
    const { spell, sent } = client();
    spell.check(spell.cache.newChunks(["eins"]));
    void spell.requestSuggestions("zwei");
    spell.check(spell.cache.newChunks(["drei"]));
    expect(sent).toEqual([
      { type: "spell", reqId: "r1", chunks: [{ id: "c1", text: "eins" }] },
      { type: "spellSuggest", reqId: "s2", word: "zwei" },
      { type: "spell", reqId: "r3", chunks: [{ id: "c2", text: "drei" }] },
    ]);
  });

  it("spreads more than 400 new texts over checks, each text asked once", () => {
    const { spell, sent } = client();
    const texts = Array.from({ length: 1_000 }, (_, i) => `line ${i} with wordz`);
    for (let round = 0; round < 3; round++) spell.check(spell.cache.newChunks(texts));
    const asked = sent.flatMap((message) => (message["chunks"] as { text: string }[]).map((chunk) => chunk.text));
    expect(sent.map((message) => (message["chunks"] as unknown[]).length)).toEqual([400, 400, 200]);
    expect(new Set(asked).size).toBe(1_000);
  });

  it("stores an answer, redraws without a new check, and ignores answers of before a reset", () => {
    const { spell, sent, refreshes } = client();
    spell.check(spell.cache.newChunks(["I recieve it"]));
    spell.take({ type: "spellResult", reqId: "r1", results: [{ id: "c1", errors: [{ start: 2, length: 7 }] }] });
    expect(spell.cache.cache.get("I recieve it")).toEqual([{ start: 2, length: 7 }]);
    expect(refreshes).toEqual([false]);

    spell.check(spell.cache.newChunks(["teh end"]));
    spell.setEnabled(false);
    spell.setEnabled(true);
    expect(refreshes).toEqual([false, false, true]);
    spell.take({ type: "spellResult", reqId: String((sent[1] as { reqId: string }).reqId), results: [{ id: "c2", errors: [{ start: 0, length: 3 }] }] });
    expect(spell.cache.cache.size).toBe(0);
    expect(refreshes).toEqual([false, false, true]);
  });

  it("gives up a check the host never answers after 10 s, so the texts are asked again", () => {
    const { spell, timers } = client();
    spell.check(spell.cache.newChunks(["lost text"]));
    timers.advance(CHECK_EXPIRY_MS - 1);
    expect(spell.cache.newChunks(["lost text"])).toEqual([]);
    timers.advance(1);
    expect(spell.cache.requests.size).toBe(0);
    expect(spell.cache.newChunks(["lost text"]).map((chunk) => chunk.text)).toEqual(["lost text"]);
    // A late answer to the given-up request changes nothing.
    spell.take({ type: "spellResult", reqId: "r1", results: [{ id: "c1", errors: [] }] });
    expect(spell.cache.cache.size).toBe(0);
  });

  it("resolves suggestions with at most 8, or with none after 2 s", async () => {
    const { spell, timers } = client();
    const answered = spell.requestSuggestions("recieve");
    spell.take({ type: "spellSuggestResult", reqId: "s1", suggestions: Array.from({ length: 10 }, (_, i) => `s${i}`) });
    expect(await answered).toHaveLength(8);

    const silent = spell.requestSuggestions("wrod");
    timers.advance(SUGGEST_TIMEOUT_MS - 1);
    let done = false;
    void silent.then(() => (done = true));
    await Promise.resolve();
    expect(done).toBe(false);
    timers.advance(1);
    expect(await silent).toEqual([]);
    // The answer after the time-out finds nobody waiting.
    spell.take({ type: "spellSuggestResult", reqId: "s2", suggestions: ["word"] });
  });

  it("hides an ignored word at once and forgets the page's list when the host says the lists changed", () => {
    const { spell, sent, refreshes } = client();
    spell.accept("Tessaravine", "ignore");
    spell.accept("Wohnug", "add");
    expect(sent).toEqual([
      { type: "spellIgnore", word: "Tessaravine" },
      { type: "spellAdd", word: "Wohnug" },
    ]);
    expect([...spell.ignored]).toEqual(["Tessaravine", "Wohnug"]);
    spell.check(spell.cache.newChunks(["x Wohnug"]));
    spell.take({ type: "spellChanged" });
    expect(spell.ignored.size).toBe(0);
    expect(spell.cache.inFlight.size).toBe(0);
    expect(refreshes).toEqual([false, false, true]);
  });
});
