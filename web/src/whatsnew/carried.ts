// The release notes, the promotion and its images as the page carries them: built into the page,
// so nothing is fetched to decide what to show.
import type { CarriedFiles } from "./release_notes";

const texts = import.meta.glob<string>("../publishing/release-notes/*.md", {
  query: "?raw",
  import: "default",
  eager: true,
});

const isPromo = (path: string) => /promo\.[A-Za-z]+\.md$/.test(path);

/** Path → text of every version's notes. */
export const RELEASE_NOTES: CarriedFiles = Object.fromEntries(
  Object.entries(texts).filter(([path]) => !isPromo(path)),
);

export const PROMO_FILES: CarriedFiles = Object.fromEntries(Object.entries(texts).filter(([path]) => isPromo(path)));

/** Path → address of the promotion's images. */
export const PROMO_IMAGES: CarriedFiles = import.meta.glob<string>("../publishing/release-notes/*.{svg,webp}", {
  query: "?url",
  import: "default",
  eager: true,
});
