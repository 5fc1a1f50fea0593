import { describe, expect, it } from "vitest";
import type { KeyData } from "./chords";
import { DEFAULT_FORWARD_CHORDS, EDITOR_ACTIONS, resolveKeymap, routeKeyEvent } from "./keymap";

function press(key: string, code: string, held = ""): KeyData {
  const mods = new Set(held.split("+").filter(Boolean));
  return {
    key,
    code,
    ctrlKey: mods.has("ctrl"),
    altKey: mods.has("alt"),
    shiftKey: mods.has("shift"),
    metaKey: mods.has("meta"),
  };
}

describe("resolveKeymap", () => {
  it("takes the defaults without a message, in the host's platform's forms", () => {
    const linux = resolveKeymap(null, false);
    expect([...linux.forward]).toEqual(DEFAULT_FORWARD_CHORDS);
    expect(linux.editor.get("ctrl+f")).toBe("find");
    expect(linux.editor.get("ctrl+h")).toBe("findReplace");
    expect(linux.editor.get("ctrl+shift+period")).toBe("quote");
    expect(linux.editor.size).toBe(EDITOR_ACTIONS.length - 3);
    const mac = resolveKeymap(null, true);
    expect(mac.forward.has("cmd+s") && mac.forward.has("ctrl+tab") && !mac.forward.has("ctrl+s")).toBe(true);
    expect(mac.editor.get("cmd+f")).toBe("find");
    expect(mac.editor.get("cmd+alt+f")).toBe("findReplace");
    expect(mac.editor.get("cmd+alt+w")).toBe("widthFull");
    expect(mac.editor.get("cmd+alt+1")).toBe("heading1");
  });

  it("takes the message's forward list as it stands and its editor chords over the defaults", () => {
    const keymap = resolveKeymap(
      {
        type: "keymap",
        forward: ["Ctrl+J", "ctrl++", ""],
        editor: { find: null, bold: "Control+Shift+B", agentHistory: "ctrl+alt+h", unknownAction: "ctrl+u" },
      },
      true,
    );
    expect([...keymap.forward]).toEqual(["ctrl+j", "ctrl+plus"]);
    // The other editor chords keep their defaults, in the Mac's forms.
    expect(keymap.editor.get("cmd+f")).toBeUndefined();
    expect(keymap.editor.get("cmd+b")).toBeUndefined();
    expect(keymap.editor.get("ctrl+shift+b")).toBe("bold");
    expect(keymap.editor.get("ctrl+alt+h")).toBe("agentHistory");
    expect(keymap.editor.get("cmd+i")).toBe("italic");
    expect(keymap.editor.get("ctrl+u")).toBeUndefined();
  });

  it("gives a chord two actions share to the later one in the table", () => {
    const keymap = resolveKeymap({ type: "keymap", editor: { find: "ctrl+q", quote: "ctrl+q" } }, false);
    expect(keymap.editor.get("ctrl+q")).toBe("quote");
  });
});

describe("routeKeyEvent", () => {
  const linux = resolveKeymap(null, false);
  const mac = resolveKeymap(null, true);
  const remapped = resolveKeymap({ type: "keymap", forward: ["ctrl+j"], editor: { find: "ctrl+3", bold: "cmd+3" } }, false);

  it.each([
    ["Ctrl+F runs find", press("f", "KeyF", "ctrl"), linux, false, { kind: "editor", action: "find" }],
    ["Ctrl+S goes to the host", press("s", "KeyS", "ctrl"), linux, false, { kind: "forward", chord: "ctrl+s" }],
    ["Ctrl+Shift+1 is heading 1", press("!", "Digit1", "ctrl+shift"), linux, false, { kind: "editor", action: "heading1" }],
    ["Ctrl+3 picks a tab", press("3", "Digit3", "ctrl"), linux, false, { kind: "forward", chord: "ctrl+3" }],
    ["a tab key wins over the keymap", press("3", "Digit3", "ctrl"), remapped, false, { kind: "forward", chord: "ctrl+3" }],
    ["Cmd+3 on a Mac is always forwarded", press("3", "Digit3", "meta"), resolveKeymap({ editor: { bold: "cmd+3" } }, true), true, { kind: "forward", chord: "cmd+3" }],
    ["a chord in neither goes on", press("q", "KeyQ", "ctrl"), linux, false, null],
    ["plain typing goes on", press("a", "KeyA"), linux, false, null],
    ["Cmd+F on a Mac runs find", press("f", "KeyF", "meta"), mac, true, { kind: "editor", action: "find" }],
    ["Ctrl+F on a Mac goes on", press("f", "KeyF", "ctrl"), mac, true, null],
    ["a re-mapped forward chord", press("j", "KeyJ", "ctrl"), remapped, false, { kind: "forward", chord: "ctrl+j" }],
    ["a forward chord the host took back", press("s", "KeyS", "ctrl"), remapped, false, null],
    ["the modifier alone", press("Control", "ControlLeft", "ctrl"), linux, false, null],
  ] as const)("%s", (_what, data, keymap, isMac, route) => {
    expect(routeKeyEvent(data, keymap, isMac)).toEqual(route);
  });
});
