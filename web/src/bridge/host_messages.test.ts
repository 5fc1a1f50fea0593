import { describe, expect, it } from "vitest";
import { hostMessageNormalizers, parseHostMessage } from "./host_messages";

const open = { type: "open", docId: "t1", text: "# Hi", path: "/a/b.md", dir: "/a" };

// [what, what arrives, what the page's dispatcher gets (null: dropped)]
const CASES: [string, unknown, unknown][] = [
  // Arrival and envelope
  ["JSON text", '{"type":"show","docId":"t1"}', { type: "show", docId: "t1" }],
  ["the same message as an object", { type: "show", docId: "t1" }, { type: "show", docId: "t1" }],
  ["text that is not JSON", '{"type":"show"', null],
  ["JSON text of an array", '[{"type":"show","docId":"t1"}]', null],
  ["null", null, null],
  ["an array", [{ type: "show", docId: "t1" }], null],
  ["a type that is not text", { type: 7, docId: "t1" }, null],
  ["an unknown type", { type: "reload" }, null],
  ['type "__proto__"', '{"type":"__proto__","docId":"t1"}', null],
  ['type "toString"', { type: "toString" }, null],
  ['type "constructor"', { type: "constructor" }, null],
  ["a type only inherited", Object.create({ type: "spellChanged" }), null],
  ["a field only inherited", Object.assign(Object.create({ docId: "t1" }), { type: "show" }), null],
  // Passed on whole
  ["host as sent", { type: "host", platform: "beos", extra: [1] }, { type: "host", platform: "beos", extra: [1] }],
  ["dialog as sent", { type: "dialog", dialogId: "d1", kind: "x" }, { type: "dialog", dialogId: "d1", kind: "x" }],
  // Copied fields
  ["captionHover, never sent by this host", { type: "captionHover", button: "close", hover: true, pressed: 1, x: 2 },
    { type: "captionHover", button: "close", hover: true, pressed: 1 }],
  ["command with any action", { type: "command", action: 3, more: 1 }, { type: "command", action: 3 }],
  ["shellReply", { type: "shellReply", callId: "3", error: { message: "x" }, extra: 1 },
    { type: "shellReply", callId: "3", error: { message: "x" } }],
  // keymap
  ["keymap reduced", { type: "keymap", forward: ["ctrl+n", 3, null], editor: { bold: "ctrl+b", link: null, find: 2 } },
    { type: "keymap", forward: ["ctrl+n"], editor: { bold: "ctrl+b", link: null } }],
  ["keymap without valid parts", { type: "keymap", forward: "ctrl+n", editor: [] }, { type: "keymap" }],
  // open
  ["open", { ...open, viewState: null, mode: "plain", fileType: null, tooLarge: false, version: 3, x: 1 },
    { ...open, viewState: null, mode: "plain", fileType: null, tooLarge: false, version: 3 }],
  ["open with path a number", { ...open, path: 3 }, null],
  ["open without dir", { type: "open", docId: "t1", text: "", path: null }, null],
  ["open with mode a number", { ...open, mode: 3 }, open],
  ["open with a recovery of an unknown cause", { ...open, recovery: { text: "x", cause: "flood", y: 1 } },
    { ...open, recovery: { text: "x", cause: null } }],
  ["open with a recovery without text", { ...open, recovery: { cause: "writeFailed" } }, open],
  ["open with a known recovery cause", { ...open, recovery: { text: "", cause: "fileDeleted" } },
    { ...open, recovery: { text: "", cause: "fileDeleted" } }],
  // mode, show, close, recoveryDone
  ["mode", { type: "mode", docId: "t1", mode: "table", fileType: "csv", tooLarge: true },
    { type: "mode", docId: "t1", mode: "table", fileType: "csv", tooLarge: true }],
  ["mode without tooLarge", { type: "mode", docId: "t1", mode: "table", fileType: "csv" }, null],
  ["show with a numeric docId", { type: "show", docId: 1 }, null],
  ["close", { type: "close", docId: "t2", x: 1 }, { type: "close", docId: "t2" }],
  ["recoveryDone", { type: "recoveryDone", docId: "t2" }, { type: "recoveryDone", docId: "t2" }],
  // external, written, writeFailed, saved
  ["external with reason close", { type: "external", docId: "t1", text: "a", version: 2, ackSeq: null, reason: "close" },
    { type: "external", docId: "t1", text: "a", version: 2, ackSeq: null, reason: "close" }],
  ["external with another reason", { type: "external", docId: "t1", text: "a", version: 2, ackSeq: 4, reason: "x" },
    { type: "external", docId: "t1", text: "a", version: 2, ackSeq: 4 }],
  ["external with version not finite", { type: "external", docId: "t1", text: "a", version: "2", ackSeq: null }, null],
  ["written with seq null", { type: "written", docId: "t1", seq: null }, null],
  ["written", { type: "written", docId: "t1", seq: 4 }, { type: "written", docId: "t1", seq: 4 }],
  ["writeFailed with seq null", { type: "writeFailed", docId: "t1", seq: null, error: "full" },
    { type: "writeFailed", docId: "t1", seq: null, error: "full" }],
  ["saved", { type: "saved", docId: "t1", path: "/b.md", dir: null, x: 1 },
    { type: "saved", docId: "t1", path: "/b.md", dir: null }],
  // theme, settings, layout
  ["theme", { type: "theme", mode: "dark", name: "blatt" }, { type: "theme", mode: "dark", name: "blatt" }],
  ["theme without a name", { type: "theme", mode: "light", name: 3 }, { type: "theme", mode: "light" }],
  ["theme of an unknown mode", { type: "theme", mode: "system", name: "blatt" }, null],
  ["settings never carry formatToolbar",
    { type: "settings", spellcheck: true, colors: { links: "#112233", bold: null, code: 3 }, flashSeconds: 2,
      formatToolbar: false, zoom: 1.1 },
    { type: "settings", spellcheck: true, flashSeconds: 2, zoom: 1.1, colors: { links: "#112233", bold: null } }],
  ["settings with colors null and bad numbers", { type: "settings", colors: null, zoom: Infinity, spellcheck: "yes" },
    { type: "settings", colors: null }],
  ["layout with full width", { type: "layout", contentWidth: null }, { type: "layout", contentWidth: null }],
  ["layout without contentWidth", { type: "layout" }, null],
  // request
  ["request with a numeric reqId", { type: "request", reqId: 5, op: "read", docId: "t1", args: { a: 1 } },
    { type: "request", docId: "t1", reqId: 5, op: "read", args: { a: 1 } }],
  ["request with args an array", { type: "request", reqId: "r1", op: "read", docId: "t1", args: [] },
    { type: "request", docId: "t1", reqId: "r1", op: "read" }],
  ["request without op", { type: "request", reqId: "r1", docId: "t1" }, null],
  // spelling
  ["spellResult with the numeric reqId 7",
    { type: "spellResult", reqId: 7,
      results: [{ id: 3, errors: [{ start: 1, length: 2, x: 0 }, { start: "1", length: 2 }] }, "c2", { id: "c4" }] },
    { type: "spellResult", reqId: "7",
      results: [{ id: "3", errors: [{ start: 1, length: 2 }] }, { id: "c4", errors: [] }] }],
  ["spellResult without results", { type: "spellResult", reqId: "r1" }, null],
  ["spellSuggestResult", { type: "spellSuggestResult", reqId: "s1", suggestions: ["a", 1, "b"] },
    { type: "spellSuggestResult", reqId: "s1", suggestions: ["a", "b"] }],
  ["spellSuggestResult with reqId null", { type: "spellSuggestResult", reqId: null, suggestions: [] }, null],
  ["spellChanged with anything", { type: "spellChanged", x: 1 }, { type: "spellChanged" }],
  // fileDrag
  ["fileDrag drop", { type: "fileDrag", phase: "drop", x: 10, y: null, dropId: "d1" },
    { type: "fileDrag", phase: "drop", x: 10, dropId: "d1" }],
  ["fileDrag of an unknown phase", { type: "fileDrag", phase: "enter", x: 1, y: 1 }, null],
];

describe("parseHostMessage", () => {
  it.each(CASES)("%s", (_what, data, expected) => {
    expect(parseHostMessage(data)).toEqual(expected);
  });

  it("knows the 27 host message types", () => {
    expect(Object.keys(hostMessageNormalizers)).toHaveLength(27);
  });
});
