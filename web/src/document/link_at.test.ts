import { EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { markdownLanguageSupport } from "../markdown";
import { linkAtPosition } from "./link_at";

/** The text with "‸" marking the position, and the link found there. */
function linkAt(marked: string): unknown {
  const pos = marked.indexOf("‸");
  const state = EditorState.create({ doc: marked.slice(0, pos) + marked.slice(pos + 1), extensions: markdownLanguageSupport() });
  return linkAtPosition(state, pos);
}

describe("the link at a position", () => {
  it.each([
    ["See [the ‸notes](other.md) here.", { kind: "file", target: "other.md" }],
    ["See [notes](other‸.md) here.", { kind: "file", target: "other.md" }],
    ["[a](<my ‸note.md> \"T\")", { kind: "file", target: "my note.md" }],
    ["[a](#Part‸)", { kind: "anchor", target: "Part" }],
    ["‸[a](https://example.org)", { kind: "url", target: "https://example.org" }],
    // Right after the link, its left side still counts.
    ["[a](mailto:x@example.org)‸ and more", { kind: "url", target: "mailto:x@example.org" }],
    ["Go to [[No‸te#Part]].", { kind: "wiki", target: "Note#Part" }],
    ["Go to [[Note#Part|Sho‸wn]].", { kind: "wiki", target: "Note#Part" }],
    ["Go to [[#Pa‸rt]].", { kind: "heading", target: "Part" }],
    ["![[pic‸.png]]", { kind: "wiki", target: "pic.png" }],
    ["Mail <https://exa‸mple.org/a>.", { kind: "url", target: "https://example.org/a" }],
    ["Bare https://exam‸ple.org/x here.", { kind: "url", target: "https://example.org/x" }],
    // A picture inside a link follows the link; a picture alone is no link.
    ["[![pic](i‸mg.png)](target.md)", { kind: "file", target: "target.md" }],
    ["![pic](i‸mg.png)", null],
    ["Plain te‸xt.", null],
    ["[ref‸][r]\n\n[r]: x.md", null],
    ["`[a](‸b.md)`", null],
  ])("%s", (marked, expected) => {
    expect(linkAt(marked)).toEqual(expected);
  });
});
