import { describe, expect, it } from "vitest";
import { MediaResolver, type MediaHostSource } from "./media_resolver";
import type { MediaHost } from "./media_url";

class FakeUi implements MediaHostSource {
  host: MediaHost | null = null;
  private readonly listeners = new Set<(topic: string, value: unknown) => void>();
  onUiChange(listener: (topic: string, value: unknown) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
  announce(topic: string): void {
    for (const listener of this.listeners) listener(topic, null);
  }
  get listening(): number {
    return this.listeners.size;
  }
}

describe("a view's media resolver", () => {
  it("resolves with the host's values of the moment and says when they change", () => {
    const ui = new FakeUi();
    let folder: string | null = "/notes/x";
    const resolver = new MediaResolver(() => folder, ui);
    let changes = 0;
    resolver.onChange(() => changes++);
    // Before the host message: the Windows style.
    expect(resolver.resolve("<pics/a b.png>")).toBe(`tessaravinefile://localhost/${encodeURIComponent("notes\\x\\pics\\a b.png")}`);
    ui.announce("settings");
    expect(changes).toBe(0);
    ui.host = { platform: "linux", fileUrlBase: "tessaravinefile://localhost/" };
    ui.announce("host");
    expect(changes).toBe(1);
    expect(resolver.resolve("<pics/a b.png>")).toBe("tessaravinefile://localhost/%2Fnotes%2Fx%2Fpics%2Fa%20b.png");
    folder = null;
    resolver.changed();
    expect(changes).toBe(2);
    expect(resolver.resolve("pics/a.png")).toBeNull();
    resolver.destroy();
    expect(ui.listening).toBe(0);
  });
});
