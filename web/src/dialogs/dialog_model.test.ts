import { describe, expect, it } from "vitest";
import { readHostDialog, type DialogSpec } from "./dialog_model";

function specOf(message: Record<string, unknown>): DialogSpec | null {
  const read = readHostDialog(message);
  return read.ok ? read.dialog.view() : null;
}

const SAVE_SET = [
  { choice: "save", label: "Save", primary: true },
  { choice: "discard", label: "Don't save" },
  { choice: "cancel", label: "Cancel" },
];

describe("readHostDialog", () => {
  it("builds each kind's title, text, level, buttons and Escape choice", () => {
    const cases: [Record<string, unknown>, Partial<DialogSpec>][] = [
      [
        { kind: "unsavedClose", name: "a.md" },
        { title: "Save changes?", text: "Do you want to save a.md?", level: "question", buttons: SAVE_SET, cancel: "cancel" },
      ],
      [
        { kind: "deletedOnDisk", name: "a.md" },
        { title: "File deleted", text: "a.md was deleted on disk. Save it again?", level: "question", buttons: SAVE_SET },
      ],
      [
        { kind: "saveFailed", path: "/d/a.md", error: "Disk full" },
        { title: "Cannot save", text: "/d/a.md\nDisk full\n\nSave it somewhere else?", level: "error", buttons: SAVE_SET },
      ],
      [{ kind: "saveFailed", path: "/d/a.md", error: "  " }, { text: "/d/a.md\nThe write failed.\n\nSave it somewhere else?" }],
      [
        { kind: "unsavedQuit", names: ["a.md", "   "] },
        { text: "Do you want to save a.md before you quit?", buttons: SAVE_SET },
      ],
      [
        { kind: "unsavedQuit", names: ["a.md", "b.md"] },
        {
          text: "Do you want to save these documents before you quit?\n\na.md\nb.md",
          buttons: [{ ...SAVE_SET[0]!, label: "Save all" }, SAVE_SET[1]!, SAVE_SET[2]!],
        },
      ],
      [
        { kind: "message", text: "Too large." },
        { title: "Tessaravine", text: "Too large.", level: "error", buttons: [{ choice: "ok", label: "OK", primary: true }], cancel: "ok" },
      ],
      [{ kind: "message", level: "warning", title: "Cannot open", text: "x" }, { title: "Cannot open", level: "error" }],
      [{ kind: "message", level: "info", text: "x" }, { level: "info" }],
    ];
    for (const [message, expected] of cases) {
      expect(specOf({ type: "dialog", dialogId: "d1", ...message }), JSON.stringify(message)).toMatchObject(expected);
    }
  });

  it("refuses what a kind lacks and keeps the id only when it can carry an answer", () => {
    const cases: [Record<string, unknown>, string | number | null][] = [
      [{ dialogId: "d1", kind: "unsavedClose", name: " " }, "d1"],
      [{ dialogId: 7, kind: "unsavedClose" }, 7],
      [{ dialogId: "d2", kind: "unsavedQuit", names: [" ", 3] }, "d2"],
      [{ dialogId: "d3", kind: "saveFailed", error: "x" }, "d3"],
      [{ dialogId: "d4", kind: "message", title: "t" }, "d4"],
      [{ dialogId: "d5", kind: "somethingNew", name: "a.md" }, "d5"],
      [{ dialogId: true, kind: "unsavedClose", name: "a.md" }, null],
      [{ kind: "unsavedClose", name: "a.md" }, null],
    ];
    for (const [message, dialogId] of cases) {
      expect(readHostDialog(message), JSON.stringify(message)).toEqual({ ok: false, dialogId });
    }
  });
});
