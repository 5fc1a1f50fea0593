import { javascriptLanguage } from "@codemirror/lang-javascript";
import { Tree, TreeFragment } from "@lezer/common";
import { parseCode } from "@lezer/markdown";
import { describe, expect, it } from "vitest";
import { treeShape } from "../../tests/tree_shape";
import { standaloneParser } from "./dialect";
import { FragmentAdaptingParser } from "./fragment_parser";
import { reusablePieces } from "./reuse_pieces";

// The dialect with a nested language for "js" code, as the editor's language has.
const withCode = standaloneParser.configure(parseCode({ codeParser: (info) => (info === "js" ? javascriptLanguage.parser : null) }));
const parser = new FragmentAdaptingParser(withCode, (_, fragments) => reusablePieces(fragments));

function section(n: number): string {
  return [
    `# Section ${n}`,
    `Setext ${n}\n---------`,
    `A paragraph with *emphasis*, \`code\`, a [link](https://example.com/${n}) and $x_${n}$,\nand a second line <span>raw</span>.`,
    `> [!note]- A callout ${n}\n> with a body`,
    `- a bullet\n- [ ] a task\n  1. numbered\n\n  2. loose`,
    "```js\nfunction f(a) {\n  return a + 1;\n}\n```",
    `| a | b |\n|---|---|\n| ${n} | y |`,
    "$$\nx^2\n$$",
    "    indented code\n    more",
    `<div>\nhtml ${n}\n</div>`,
  ].join("\n\n");
}

/** The anonymous runs of `old` that `tree` holds as they were, and their summed length. */
function sharedRuns(tree: Tree, old: Tree): number {
  const runs = new Set<Tree>();
  const collect = (node: Tree) => {
    for (const child of node.children) {
      if (!(child instanceof Tree)) continue;
      if (child.type.isAnonymous) runs.add(child);
      collect(child);
    }
  };
  collect(old);
  let length = 0;
  const find = (node: Tree) => {
    for (const child of node.children) {
      if (!(child instanceof Tree)) continue;
      if (runs.has(child)) length += child.length;
      else if (child.type.isAnonymous) find(child);
    }
  };
  find(tree);
  return length;
}

describe("incremental parses over pieces of the old tree", () => {
  const text = `---\ntitle: x\n---\n\n${Array.from({ length: 120 }, (_, n) => section(n)).join("\n\n")}\n`;

  it("give the tree of a whole parse after each of many edits", () => {
    const inserts = ["x", "\n", "\n\n", "```", "---", "> ", "- ", "$$", "|", "    ", "===", "<div>", "*", "[", "](u)", "\n# h\n"];
    let seed = 5;
    const random = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    let doc = text;
    let tree = parser.parse(doc);
    for (let step = 0; step < 150; step++) {
      const from = random(doc.length + 1);
      const to = random(3) === 0 ? Math.min(doc.length, from + random(40)) : from;
      const insert = random(4) === 0 ? "" : inserts[random(inserts.length)]!;
      const next = doc.slice(0, from) + insert + doc.slice(to);
      const fragments = TreeFragment.applyChanges(TreeFragment.addTree(tree), [
        { fromA: from, toA: to, fromB: from, toB: from + insert.length },
      ]);
      tree = parser.parse(next, fragments);
      doc = next;
      expect(treeShape(tree), `edit ${step} at ${from}`).toEqual(treeShape(withCode.parse(doc)));
    }
  });

  it("take the blocks above an edit near the end as whole runs of the old tree", () => {
    const old = parser.parse(text);
    const at = text.lastIndexOf("A paragraph with");
    const next = `${text.slice(0, at)}x${text.slice(at)}`;
    const fragments = TreeFragment.applyChanges(TreeFragment.addTree(old), [{ fromA: at, toA: at, fromB: at, toB: at + 1 }]);
    const tree = parser.parse(next, fragments);
    // Taken block by block, as the parser does by itself, next to nothing of the old runs stays.
    expect(sharedRuns(tree, old)).toBeGreaterThan(at / 2);
  });
});
