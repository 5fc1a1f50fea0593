import { history, undo, redo } from "@codemirror/commands";
import { EditorState, Transaction, type TransactionSpec } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import {
  TableSizeStore,
  applySizeEdits,
  fitSizes,
  insertAt,
  isEmptySizes,
  moveRange,
  remapWidthsByHeader,
  removeRange,
  tableKey,
  tableSizeEdit,
  tableSizeHistory,
  type TableSizes,
} from "./table_sizes";

const sized = (w: (number | null)[], h: (number | null)[] = []): TableSizes => ({ w, h });

describe("table keys", () => {
  it("keep the index and the first 200 characters of the trimmed header", () => {
    const header = "| " + "é".repeat(150) + "😀".repeat(150) + " |";
    const key = tableKey(3, `   ${header}   `);
    expect(key).toBe("3|" + Array.from(header).slice(0, 200).join(""));
    expect(Array.from(key.slice(2))).toHaveLength(200);
    expect(key.endsWith("\ud83d")).toBe(false);
  });

  it("tell two tables with one header apart by their index", () => {
    const store = new TableSizeStore();
    store.set(tableKey(0, "| a |"), sized([50]));
    store.set(tableKey(1, "| a |"), sized([70]));
    expect(store.get(tableKey(0, "| a |"))).toEqual(sized([50]));
    expect(store.get(tableKey(1, "| a |"))).toEqual(sized([70]));
    expect(store.get(tableKey(2, "| a |"))).toBeNull();
  });
});

describe("TableSizeStore", () => {
  it("loads only sizes it can keep: rounded, clamped, at most 1000 each", () => {
    const store = new TableSizeStore();
    store.set("0|old", sized([5]));
    store.load({
      "0|a": { w: [-5, 0, 5000, "90", 12.6, null, Infinity], h: [30.4] },
      "1|b": { w: Array.from({ length: 1200 }, (_v, i) => i + 1), h: "tall" },
      "2|nulls": { w: [null, "x"], h: [] },
      "3|no lists": { w: 7 },
      "4|not an object": [1, 2],
      "5|text": "wide",
    });
    expect(store.toJSON()).toEqual({
      "0|a": { w: [1, 1, 4000, null, 13, null, null], h: [30] },
      "1|b": { w: Array.from({ length: 1000 }, (_v, i) => i + 1), h: [] },
    });
    expect(store.size).toBe(2);

    for (const bad of [null, undefined, [], "x", 3]) {
      store.load(bad);
      expect(store.size).toBe(0);
    }
  });

  it("finds a moved table by its header when that header is unique", () => {
    const store = new TableSizeStore();
    store.load({ "0|| a | b |": { w: [80, 90], h: [] }, "1|| c |": { w: [40], h: [] } });
    // A table inserted above: both tables now sit one place lower.
    expect(store.get("1|| a | b |")).toEqual(sized([80, 90]));
    expect(Object.keys(store.toJSON())).toEqual(["1|| c |", "1|| a | b |"]);
    expect(store.get("2|| c |")).toEqual(sized([40]));
    expect(store.get("0|| c |")).toEqual(sized([40]));
    expect(store.size).toBe(2);
  });

  it("does not guess between two stored tables with the same header", () => {
    const store = new TableSizeStore();
    store.load({ "0|h": { w: [10], h: [] }, "1|h": { w: [20], h: [] } });
    expect(store.get("2|h")).toBeNull();
    expect(Object.keys(store.toJSON())).toEqual(["0|h", "1|h"]);
  });

  it("hands out and keeps copies", () => {
    const store = new TableSizeStore();
    const sizes = sized([50]);
    store.set("0|a", sizes);
    sizes.w[0] = 999;
    const got = store.get("0|a")!;
    got.w.push(7);
    store.toJSON()["0|a"]!.w[0] = 1;
    expect(store.get("0|a")).toEqual(sized([50]));
  });

  it("drops a key set to empty sizes and renames only what is there", () => {
    const store = new TableSizeStore();
    store.set("0|a", sized([50]));
    store.set("1|b", sized([null], [null]));
    expect(store.size).toBe(1);
    store.set("0|a", null);
    expect(store.size).toBe(0);

    store.set("0|a", sized([50]));
    store.rename("0|a", "0|a");
    store.rename("9|none", "0|a");
    expect(store.toJSON()).toEqual({ "0|a": sized([50]) });
    store.rename("0|a", "1|a");
    expect(store.toJSON()).toEqual({ "1|a": sized([50]) });
  });

  it("reports only the tables still in the document when given their keys", () => {
    const store = new TableSizeStore();
    store.load({ "0|a": { w: [10], h: [] }, "1|b": { w: [20], h: [] }, "2|c": { w: [30], h: [] } });
    expect(store.toJSON(new Set(["2|c", "0|a", "9|gone"]))).toEqual({ "0|a": sized([10]), "2|c": sized([30]) });
    expect(store.toJSON(new Set())).toEqual({});
    expect(Object.keys(store.toJSON())).toEqual(["0|a", "1|b", "2|c"]);
  });
});

describe("size helpers", () => {
  it("know empty sizes", () => {
    expect(isEmptySizes(null)).toBe(true);
    expect(isEmptySizes(sized([], []))).toBe(true);
    expect(isEmptySizes(sized([null, null], [null]))).toBe(true);
    expect(isEmptySizes(sized([null], [24]))).toBe(false);
  });

  it("fit widths with 120 once any is set, else null, and heights with null", () => {
    expect(fitSizes(sized([80, null], [30]), 4, 3)).toEqual(sized([80, null, 120, 120], [30, null, null]));
    expect(fitSizes(sized([null], [30, 40, 50]), 3, 1)).toEqual(sized([null, null, null], [30]));
    expect(fitSizes(sized([80, 90, 100], []), 2, 0)).toEqual(sized([80, 90], []));
  });

  it("insert, remove and move entries as the grid moves its rows and columns", () => {
    const list = [10, 20, 30, 40, 50];
    expect(insertAt(list, 2, null)).toEqual([10, 20, null, 30, 40, 50]);
    expect(insertAt(list, 9, 60)).toEqual([10, 20, 30, 40, 50, 60]);
    expect(removeRange(list, 1, 2)).toEqual([10, 40, 50]);
    const moves: [number, number, number, (number | null)[]][] = [
      [1, 2, 0, [20, 30, 10, 40, 50]],
      [1, 2, 5, [10, 40, 50, 20, 30]],
      [0, 0, 4, [20, 30, 40, 10, 50]],
      [1, 2, 3, list],
      [1, 2, 1, list],
      [3, 4, 7, [10, 20, 30, null, null, 40, 50]],
    ];
    for (const [from, to, target, expected] of moves) {
      expect(moveRange(list, from, to, target), `${from}-${to} before ${target}`).toEqual(expected);
    }
    expect(list).toEqual([10, 20, 30, 40, 50]);
  });

  it("remap widths by unique headers, then by position, else the default", () => {
    expect(remapWidthsByHeader(["a", "b", "c"], [10, 20, 30], ["c", " a ", "new"])).toEqual([30, 10, 120]);
    // "x" is not unique in the old headers, so the one at the same place keeps its width.
    expect(remapWidthsByHeader(["x", "x", "y"], [10, 20, 30], ["x", "y", "x"])).toEqual([10, 30, 120]);
    expect(remapWidthsByHeader(["", "b"], [10, 20], ["", "c", "b"])).toEqual([10, 120, 20]);
    expect(remapWidthsByHeader(["a"], [null], ["b", "a"])).toEqual([null, null]);
  });
});

describe("the undoable size edit", () => {
  const before = sized([80]);
  const after = sized([80, 120]);

  // Where the edits of a transaction land: a widget sits at `widgetFrom`, elsewhere the store.
  function landing(tr: Transaction, widgetFrom = -1) {
    const store = new TableSizeStore();
    const restored: (TableSizes | null)[] = [];
    applySizeEdits(tr, {
      widgetAt: (from) => (from === widgetFrom ? { restoreSizes: (sizes) => restored.push(sizes) } : null),
      tableKeyAt: (from) => `0|at ${from}`,
      store,
    });
    return { store: store.toJSON(), restored };
  }

  function editorWith(doc: string) {
    let state = EditorState.create({ doc, extensions: [history(), tableSizeHistory] });
    let last: Transaction | null = null;
    const target = {
      get state() {
        return state;
      },
      dispatch(tr: Transaction) {
        last = tr;
        state = tr.state;
      },
    };
    return {
      target,
      apply(spec: TransactionSpec) {
        target.dispatch(state.update(spec));
        return last!;
      },
      undo() {
        expect(undo(target)).toBe(true);
        return last!;
      },
      redo() {
        expect(redo(target)).toBe(true);
        return last!;
      },
    };
  }

  it("gives the table its sizes from before on undo and the later ones on redo, where the table now is", () => {
    const editor = editorWith("intro\n| a |\n");
    const edit = editor.apply({
      changes: { from: 10, insert: " b |" },
      effects: tableSizeEdit.of({ from: 6, sizes: after, prev: before }),
    });
    expect(landing(edit).store).toEqual({ "0|at 6": after });

    // A change from outside (not in the history) inserts a line above the table.
    editor.apply({ changes: { from: 0, insert: "new\n" }, annotations: Transaction.addToHistory.of(false) });

    const undone = editor.undo();
    expect(undone.state.doc.toString()).toBe("new\nintro\n| a |\n");
    expect(landing(undone).store).toEqual({ "0|at 10": before });
    expect(landing(editor.redo()).store).toEqual({ "0|at 10": after });
  });

  it("lands in the widget of the table when there is one", () => {
    const editor = editorWith("| a |\n");
    editor.apply({
      changes: { from: 5, insert: " b |" },
      effects: tableSizeEdit.of({ from: 0, sizes: after, prev: before }),
    });
    // Text inserted right at the table's start pushes the table, and the edit with it.
    editor.apply({ changes: { from: 0, insert: "# T\n" }, annotations: Transaction.addToHistory.of(false) });
    const undone = landing(editor.undo(), 4);
    expect(undone.restored).toEqual([before]);
    expect(undone.store).toEqual({});
  });
});
