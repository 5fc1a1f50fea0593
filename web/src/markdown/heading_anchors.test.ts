import { describe, expect, it } from "vitest";
import { findAnchor, headingAnchors, headingPlainText } from "./heading_anchors";

describe("heading anchors", () => {
  it("numbers repeated slugs from 1, skipping one that a heading has already", () => {
    expect(headingAnchors(["Intro", "Intro", "Intro"])).toEqual(["intro", "intro-1", "intro-2"]);
    expect(headingAnchors(["Intro 1", "Intro", "Intro-1", "Intro"])).toEqual(["intro-1", "intro", "intro-1-1", "intro-2"]);
  });

  it.each([
    ["[Tom](https://x.org 'title') &amp; *Jerry*", "Tom & Jerry", "tom--jerry"],
    ["Café &eacute; `code` ==mark== ~~gone~~", "Café é code mark gone", "café-é-code-mark-gone"],
    ["Use \\*stars\\* and <b>tags</b><!-- c -->", "Use *stars* and tags", "use-stars-and-tags"],
    ["![Logo|20](logo.png) and <https://a.org>", "Logo|20 and https://a.org", "logo20-and-httpsaorg"],
    ["1. Not a list", "1. Not a list", "1-not-a-list"],
    ["Straße_2 — done?", "Straße_2 — done?", "straße_2--done"],
  ])("reads %s as plain text", (text, plain, slug) => {
    expect(headingPlainText(text)).toBe(plain);
    expect(headingAnchors([text])).toEqual([slug]);
  });

  it("finds the first heading with the anchor", () => {
    expect(findAnchor(["A", "Intro", "Intro"], "intro-1")).toBe(2);
    expect(findAnchor(["A"], "b")).toBe(-1);
  });
});
