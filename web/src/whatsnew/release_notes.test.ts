import { describe, expect, it } from "vitest";
import { PROMO_FILES, PROMO_IMAGES, RELEASE_NOTES } from "./carried";
import {
  compareVersions,
  findPromo,
  findReleaseNotes,
  parseFrontMatter,
  parseInlineMarkdown,
  parsePromo,
  parseReleaseNotes,
  pendingPrivacyNotices,
  promoImage,
  splitPrivacyLine,
  whatsNewMode,
} from "./release_notes";

const notes = (version: string, extra = "", items = "- One\n") => `---\nversion: ${version}\n${extra}---\n${items}`;

describe("front matter", () => {
  it.each([
    ["double quotes go", 'title: "a b"', "a b"],
    ["single quotes go", "title: 'a b'", "a b"],
    ["one quote character stays", 'title: "', '"'],
    ["mixed quotes stay", "title: \"a'", "\"a'"],
    ["white space around goes", "TITLE:    x y   ", "x y"],
  ])("%s", (_, line, value) => {
    expect(parseFrontMatter(`---\n${line}\n---\nbody`)?.keys["title"]).toBe(value);
  });

  it("reads a byte-order mark, CRLF and a closing line with spaces; without a close there is none", () => {
    const parsed = parseFrontMatter("\uFEFF --- \r\nversion: 1\r\n---  \r\nbody");
    expect(parsed).toEqual({ keys: { version: "1" }, body: ["body"] });
    expect(parseFrontMatter("---\nversion: 1\nbody")).toBeNull();
    expect(parseFrontMatter("version: 1\n---\n")).toBeNull();
  });

  it("closes at the exact line before a trimmed one", () => {
    expect(parseFrontMatter("---\na: 1\n --- \nb: 2\n---\nrest")).toEqual({ keys: { a: "1", b: "2" }, body: ["rest"] });
  });
});

describe("release notes", () => {
  it("joins continued items, squeezes white space and drops empty items", () => {
    const text = notes("1.0.1", "date: 2026-12-11\n", "- First   item\n  goes on\n    - deeper\nplain\n* Second\n+ \n   + Third\n");
    expect(parseReleaseNotes(text)).toEqual({
      version: "1.0.1",
      date: "2026-12-11",
      privacyChanged: false,
      privacyLine: "",
      highlights: ["First item goes on - deeper", "Second", "Third"],
    });
  });

  it("keeps the privacy line only while the privacy notice changed", () => {
    expect(parseReleaseNotes(notes("1", "privacy_changed: TRUE\nprivacy_line: New\n"))).toMatchObject({
      privacyChanged: true,
      privacyLine: "New",
      date: null,
    });
    expect(parseReleaseNotes(notes("1", "privacy_changed: yes\nprivacy_line: New\n"))).toMatchObject({
      privacyChanged: false,
      privacyLine: "",
    });
  });

  it.each([
    ["no front matter", "- One\n"],
    ["no version", "---\ndate: 1\n---\n- One\n"],
    ["no item", notes("1", "", "text only\n")],
  ])("gives none with %s", (_, text) => {
    expect(parseReleaseNotes(text)).toBeNull();
  });

  const files = {
    "x/1.0.1.en.md": notes("1.0.1", "", "- English\n"),
    "1.0.1.de.md": notes("1.0.0", "", "- Falsche Version\n"),
    "1.0.0.de.md": notes("1.0.0", "", "- Deutsch\n"),
    "1.0.0.en.md": notes("1.0.0"),
  };

  it("falls back to English when the German file is missing or names another version", () => {
    expect(findReleaseNotes(files, "1.0.1", "de")?.highlights).toEqual(["English"]);
    expect(findReleaseNotes(files, "1.0.0", "de")?.highlights).toEqual(["Deutsch"]);
    expect(findReleaseNotes(files, "1.0.2", "de")).toBeNull();
    expect(findReleaseNotes(files, null, "en")).toBeNull();
  });

  it("carries 1.0.0 with five highlights and 1.0.1 with four, in both languages, without a privacy change", () => {
    for (const language of ["en", "de"]) {
      const old = findReleaseNotes(RELEASE_NOTES, "1.0.0", language);
      const now = findReleaseNotes(RELEASE_NOTES, "1.0.1", language);
      expect([old?.date, old?.highlights.length, old?.privacyChanged]).toEqual(["2026-11-29", 5, false]);
      expect([now?.date, now?.highlights.length, now?.privacyChanged]).toEqual(["2026-12-11", 4, false]);
    }
    expect(findReleaseNotes(RELEASE_NOTES, "1.0.1", "de")?.highlights).not.toEqual(
      findReleaseNotes(RELEASE_NOTES, "1.0.1", "en")?.highlights,
    );
  });
});

describe("versions", () => {
  it.each([
    ["1.0.10", "1.0.9", 1],
    ["1.0", "1.0.0", 0],
    ["1.0.1-beta", "1.0.1", 0],
    ["1.0.1+build", "1.0.2", -1],
    ["1.x", "1.0", 0],
    ["2", "1.9.9", 1],
  ])("%s against %s is %i", (a, b, result) => {
    expect(compareVersions(a, b)).toBe(result);
  });

  it.each([
    ["full after an update with highlights on", true, "1.0.0", true, false, "full"],
    ["nothing with highlights off and no notice", true, "1.0.0", false, false, "none"],
    ["the privacy card with highlights off and a notice", true, "1.0.0", false, true, "privacy"],
    ["nothing at a first start", true, null, true, false, "none"],
    ["nothing when updated from the same version", true, "1.0.1", true, false, "none"],
    ["the card without notes", false, "1.0.0", true, true, "privacy"],
  ] as const)("%s", (_, hasNotes, from, on, waiting, mode) => {
    const running = hasNotes ? parseReleaseNotes(notes("1.0.1")) : null;
    expect(whatsNewMode(running, from, on, waiting)).toBe(mode);
  });

  it("lists the privacy changes after the seen version up to the running one, newest first", () => {
    const files = {
      "1.0.0.en.md": notes("1.0.0", "privacy_changed: true\n"),
      "1.0.1.en.md": notes("1.0.1", "privacy_changed: true\n"),
      "1.0.2.en.md": notes("1.0.2"),
      "1.0.3.en.md": notes("1.0.3", "privacy_changed: true\n"),
      "1.0.4.en.md": notes("1.0.4", "privacy_changed: true\n"),
    };
    expect(pendingPrivacyNotices(files, "1.0.3", "1.0.0", "de").map((n) => n.version)).toEqual(["1.0.3", "1.0.1"]);
    expect(pendingPrivacyNotices(files, null, "1.0.0", "en")).toEqual([]);
  });
});

describe("inline text", () => {
  it("finds bold, code and https links; other links and loose marks stay text", () => {
    expect(parseInlineMarkdown("a **b** `c` [d](https://x.test/p) [e](http://x.test) ** f**")).toEqual([
      { kind: "text", text: "a " },
      { kind: "bold", text: "b" },
      { kind: "text", text: " " },
      { kind: "code", text: "c" },
      { kind: "text", text: " " },
      { kind: "link", text: "d", href: "https://x.test/p" },
      { kind: "text", text: " [e](http://x.test) ** f**" },
    ]);
  });

  it("splits the last link off a privacy line and writes the rest back as Markdown", () => {
    expect(
      splitPrivacyLine("  We **now** keep [logs](https://a.test/1)   in `x`. [Read it](https://a.test/2) "),
    ).toEqual({
      text: "We **now** keep [logs](https://a.test/1) in `x`.",
      link: { text: "Read it", href: "https://a.test/2" },
    });
    expect(splitPrivacyLine("  No link here ")).toEqual({ text: "No link here", link: null });
  });
});

describe("promotion", () => {
  const images = {
    "../publishing/release-notes/light.svg": "/assets/light.svg",
    "../publishing/release-notes/dark.webp": "/assets/dark.webp",
  };
  const promo = (keys: string, body = "Help **us**\n  today.") =>
    `---\nbutton_label: Support\n${keys}\n---\n${body}\n`;
  const both = "image_light: publishing/release-notes/light.svg\nimage_dark: ./publishing/release-notes/dark.webp";

  it("resolves both images and joins the body into one text", () => {
    expect(parsePromo(promo(`${both}\nbutton_url: https://x.test/s?ref=app\nad: True`), images)).toEqual({
      imageLight: "/assets/light.svg",
      imageDark: "/assets/dark.webp",
      text: "Help **us** today.",
      label: "Support",
      url: "https://x.test/s?ref=app",
      ad: true,
    });
  });

  it("uses the only image for both looks", () => {
    const parsed = parsePromo(promo("image_dark: /publishing/release-notes/dark.webp\nbutton_url: https://x.test/"), images);
    expect([parsed?.imageLight, parsed?.imageDark, parsed?.ad]).toEqual(["/assets/dark.webp", "/assets/dark.webp", false]);
  });

  it.each([
    ["an http address", `${both}\nbutton_url: http://x.test/`],
    ["a utm_source parameter", `${both}\nbutton_url: https://x.test/?a=1&UTM_Source=app`],
    ["an fbclid parameter", `${both}\nbutton_url: https://x.test/?fbclid=1`],
    ["white space in the address", `${both}\nbutton_url: https://x.test/a b`],
    ["no image that the page carries", "image_light: publishing/other.svg\nbutton_url: https://x.test/"],
    ["an empty label", `${both}\nbutton_url: https://x.test/\nbutton_label:`],
  ])("is not shown with %s", (_, keys) => {
    expect(parsePromo(promo(keys), images)).toBeNull();
  });

  it("is not shown with an empty body", () => {
    expect(parsePromo(promo(`${both}\nbutton_url: https://x.test/`, "   "), images)).toBeNull();
  });

  it.each([
    ["../publishing/release-notes/light.svg", null],
    ["publishing/release-notes/light.png", null],
    ["publishing/release-notes/light svg.svg", null],
    ["", null],
    ["./publishing/release-notes/light.svg", "/assets/light.svg"],
    ["PUBLISHING/release-notes/light.svg", null],
  ])("image path %j gives %j", (path, address) => {
    expect(promoImage(path, images)).toBe(address);
  });

  it("carries one promotion per language that points at the support page with both images", () => {
    const en = findPromo(PROMO_FILES, PROMO_IMAGES, "en");
    const de = findPromo(PROMO_FILES, PROMO_IMAGES, "de");
    expect(en?.url).toMatch(/^https:\/\/[^/]+\/support\/$/);
    expect(de?.url).toMatch(/^https:\/\/[^/]+\/de\/unterstuetzen\/$/);
    expect(en?.imageLight).not.toBe(en?.imageDark);
    expect([en?.ad, de?.ad]).toEqual([false, false]);
  });
});
