import { describe, expect, it } from "vitest";
import { linkTarget } from "./link_target";
import { safeLinkUrl } from "./safe_url";

describe("safe link URLs", () => {
  it.each([
    ["https://example.com/a?b#c", { url: "https://example.com/a?b#c", absolute: true }],
    ["HTTP://X", { url: "HTTP://X", absolute: true }],
    ["mailto:a@b.c", { url: "mailto:a@b.c", absolute: true }],
    ["<https://x/>", { url: "https://x/", absolute: true }],
    ["  https://x/ \u0001", { url: "https://x/", absolute: true }],
    ["notes/a b.md", { url: "notes/a b.md", absolute: false }],
    ["/abs:olute", { url: "/abs:olute", absolute: false }],
    ["?q=a:b", { url: "?q=a:b", absolute: false }],
    ["#a:b", { url: "#a:b", absolute: false }],
    ["ht\ntp://x", { url: "http://x", absolute: true }],
  ])("passes %j", (written, expected) => {
    expect(safeLinkUrl(written)).toEqual(expected);
  });

  it.each([
    "javascript:alert(1)",
    "JAVASCRIPT:alert(1)",
    "java\tscript:alert(1)",
    "java\r\nscript:alert(1)",
    "\u0001javascript:alert(1)",
    " vbscript:x",
    "data:text/html,<script>alert(1)</script>",
    "file:///etc/passwd",
    "a:b",
    "1a:b/c",
    ":x",
    "https://x/\u0000y",
    "https://x/\u007fy",
    "https://x/\u0085y",
  ])("refuses %j", (written) => {
    expect(safeLinkUrl(written)).toBeNull();
  });
});

describe("link targets of written destinations", () => {
  it.each([
    ["#Some%20part", { kind: "anchor", target: "Some part" }],
    ["mailto:a@b.c", { kind: "url", target: "mailto:a@b.c" }],
    ["C:/notes/a.md", { kind: "file", target: "C:/notes/a.md" }],
    ["<my file.md> \"title\"", { kind: "file", target: "my file.md" }],
    ["a%20b.md 'title'", { kind: "file", target: "a b.md" }],
    ["bad%zz.md", { kind: "file", target: "bad%zz.md" }],
  ])("%s", (written, expected) => {
    expect(linkTarget(written)).toEqual(expected);
  });
});
