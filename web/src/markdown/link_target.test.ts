import { describe, expect, it } from "vitest";
import { linkTarget } from "./link_target";

describe("link targets of written destinations", () => {
  it.each([
    ["#Part", { kind: "anchor", target: "Part" }],
    ["#caf%C3%A9", { kind: "anchor", target: "café" }],
    ["#50%", { kind: "anchor", target: "50%" }],
    ["mailto:a@example.org", { kind: "url", target: "mailto:a@example.org" }],
    ["https://example.org/a b", { kind: "url", target: "https://example.org/a" }],
    ["HTTPS://example.org/%20", { kind: "url", target: "HTTPS://example.org/%20" }],
    ["x-note+1.b:thing", { kind: "url", target: "x-note+1.b:thing" }],
    // A drive letter is no scheme.
    ["C:/notes/a.md", { kind: "file", target: "C:/notes/a.md" }],
    ["C:\\notes\\a.md", { kind: "file", target: "C:\\notes\\a.md" }],
    ["1a:b", { kind: "file", target: "1a:b" }],
    ["notes/my%20note.md#Intro", { kind: "file", target: "notes/my note.md#Intro" }],
    ["<notes/my note.md> \"A title\"", { kind: "file", target: "notes/my note.md" }],
    ["  other.md 'title'  ", { kind: "file", target: "other.md" }],
    ["<unclosed note.md", { kind: "file", target: "unclosed note.md" }],
    ["bad%zz.md", { kind: "file", target: "bad%zz.md" }],
  ])("%s", (written, expected) => {
    expect(linkTarget(written)).toEqual(expected);
  });
});
