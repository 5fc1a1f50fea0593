// One view's media URLs. They depend on the host message, which on a reload arrives after the
// views were made, and on the document's folder, which a save as moves: URLs use the values of
// the moment, and whoever shows media hears when they change and resolves again.
import { mediaPlaceOf, mediaUrl, type MediaHost } from "./media_url";

/** Where the host's values come from: the page's UI state. */
export interface MediaHostSource {
  readonly host: MediaHost | null;
  onUiChange(listener: (topic: string, value: unknown) => void): () => void;
}

export class MediaResolver {
  private readonly listeners = new Set<() => void>();
  private readonly stopHost: () => void;

  constructor(
    private readonly folder: () => string | null,
    private readonly source: MediaHostSource,
  ) {
    this.stopHost = source.onUiChange((topic) => {
      if (topic === "host") this.changed();
    });
  }

  /** The URL for a written source as things stand now; null when there is none. */
  resolve(written: string): string | null {
    return mediaUrl(this.folder(), written, mediaPlaceOf(this.source.host));
  }

  /** Calls `listener` whenever earlier answers may have changed; the result stops that. */
  onChange(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** Tells the listeners that the folder or the host changed. */
  changed(): void {
    for (const listener of [...this.listeners]) listener();
  }

  destroy(): void {
    this.stopHost();
    this.listeners.clear();
  }
}
