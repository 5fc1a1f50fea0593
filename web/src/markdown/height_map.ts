// CodeMirror's height map brings the height of every one of its nodes up to date after each edit
// and in each measure: a branch calls both its children, down to every leaf, also where nothing
// changed. With the live preview's block widgets a long document holds thousands of nodes, and
// every keystroke paid for all of them, twice. A branch that is not outdated, that no measured
// line falls in and that no forced refresh reaches keeps its height (its leaves would do nothing),
// so the walk skips it; every other call runs as it did.
import { ViewPlugin, type EditorView } from "@codemirror/view";

/** What the skip reads of a height map node; a library whose nodes differ is left alone. */
interface HeightNode {
  readonly length: number;
  readonly outdated: boolean;
  readonly left: unknown;
  readonly right: unknown;
}

interface Measured {
  readonly from: number;
  readonly more: boolean;
}

type UpdateHeight = (this: HeightNode, oracle: unknown, offset?: number, force?: boolean, measured?: Measured) => HeightNode;

/** The branch class's prototype, once its walk skips unchanged parts. */
let skipping: object | null = null;

function isBranch(node: unknown): node is HeightNode {
  if (typeof node !== "object" || node === null) return false;
  const candidate = node as Partial<Record<keyof HeightNode | "updateHeight", unknown>>;
  return (
    typeof candidate.length === "number" &&
    typeof candidate.outdated === "boolean" &&
    typeof candidate.left === "object" &&
    typeof candidate.right === "object" &&
    typeof candidate.updateHeight === "function"
  );
}

function skipUnchanged(view: EditorView): void {
  if (skipping) return;
  const root = (view as unknown as { viewState?: { heightMap?: unknown } }).viewState?.heightMap;
  if (!isBranch(root)) return;
  const proto = Object.getPrototypeOf(root) as { updateHeight: UpdateHeight };
  const walk = proto.updateHeight;
  proto.updateHeight = function (oracle, offset = 0, force = false, measured) {
    const reached = measured !== undefined && measured.more && measured.from <= offset + this.length;
    if (!force && !reached && !this.outdated) return this;
    return walk.call(this, oracle, offset, force, measured);
  };
  skipping = proto;
}

/** Makes the height map skip its unchanged parts, once the first editor's map has branches. */
export const heightMapSkip = ViewPlugin.define((view) => {
  skipUnchanged(view);
  return { update: (update) => skipUnchanged(update.view) };
});
