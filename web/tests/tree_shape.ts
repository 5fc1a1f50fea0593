// A syntax tree written out for comparison in tests.
import { NodeProp, type Tree } from "@lezer/common";

/** Every named node with its place, nested trees included: what a parse yields. */
export function treeShape(tree: Tree): string[] {
  const out: string[] = [];
  const walk = (tree: Tree, offset: number, depth: number) => {
    tree.iterate({
      enter: (node) => {
        out.push(`${depth} ${node.name} ${node.from + offset}-${node.to + offset}`);
        const mounted = node.tree?.prop(NodeProp.mounted);
        if (mounted) walk(mounted.tree, node.from + offset + (mounted.overlay?.[0]?.from ?? 0), depth + 1);
      },
    });
  };
  walk(tree, 0, 0);
  return out;
}
