import { describe, expect, it } from "vitest";
import { parseCalloutLine } from "./callout";
import { parseWikiTarget } from "./wiki_target";

describe("wiki targets", () => {
  it.each([
    ["Note#^block|Label", { target: "Note#^block", display: "Label", file: "Note", heading: "block" }],
    ["Note#Intro", { target: "Note#Intro", display: "Note > Intro", file: "Note", heading: "Intro" }],
    ["#Intro", { target: "#Intro", display: "Intro", file: "", heading: "Intro" }],
    [" Note | Shown ", { target: "Note", display: "Shown", file: "Note", heading: "" }],
    ["Note|", { target: "Note", display: "Note", file: "Note", heading: "" }],
    ["a|b|c", { target: "a", display: "b|c", file: "a", heading: "" }],
    ["Note#a#b", { target: "Note#a#b", display: "Note > a#b", file: "Note", heading: "a#b" }],
  ])("%s", (inner, expected) => {
    expect(parseWikiTarget(inner)).toEqual(expected);
  });
});

describe("callout lines", () => {
  it.each([
    ["> [!note] Title", { type: "note", fold: "", title: "Title" }],
    ["> [!FAQ]- ", { type: "FAQ", fold: "-", title: "" }],
    ["  >[!my-type]+\tA title", { type: "my-type", fold: "+", title: "A title" }],
    [">   [!tip]", { type: "tip", fold: "", title: "" }],
    ["> [!] x", null],
    ["> [note] x", null],
    ["> [!a b] x", null],
    ["[!note] x", null],
  ])("%s", (line, expected) => {
    expect(parseCalloutLine(line)).toEqual(expected);
  });
});
