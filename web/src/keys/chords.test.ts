import { describe, expect, it } from "vitest";
import { chordFromEvent, macChord, normalizeChord, tabNumberChord, type KeyData } from "./chords";

/** A key press: the key, its physical code, and the modifiers held ("ctrl+shift"). */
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

describe("chordFromEvent", () => {
  it.each([
    // [what, key data, on macOS, on Linux]
    ["Option+Shift+2 names the key, not the character", press("€", "Digit2", "alt+shift"), "alt+shift+2", "alt+€"],
    ["Option+Cmd+F names the key", press("ƒ", "KeyF", "meta+alt"), "cmd+alt+f", null],
    ["Ctrl+Shift+1 on a US layout", press("!", "Digit1", "ctrl+shift"), "ctrl+shift+1", "ctrl+shift+1"],
    ["Cmd+Shift+1 on a Mac", press("!", "Digit1", "meta+shift"), "cmd+shift+1", null],
    ["Ctrl+Shift+. is the period key", press(">", "Period", "ctrl+shift"), "ctrl+shift+period", "ctrl+shift+period"],
    ["Shift+Equal is plus without shift", press("+", "Equal", "shift"), "plus", "plus"],
    ["Ctrl+= is ctrl+plus", press("=", "Equal", "ctrl"), "ctrl+plus", "ctrl+plus"],
    ["Ctrl+- is ctrl+minus", press("-", "Minus", "ctrl"), "ctrl+minus", "ctrl+minus"],
    ["the keypad's plus ignores shift", press("+", "NumpadAdd", "ctrl+shift"), "ctrl+plus", "ctrl+plus"],
    ["the keypad's minus", press("-", "NumpadSubtract", "ctrl"), "ctrl+minus", "ctrl+minus"],
    ["Ctrl+, is ctrl+comma", press(",", "Comma", "ctrl"), "ctrl+comma", "ctrl+comma"],
    ["Shift+Space keeps shift", press(" ", "Space", "shift"), "shift+space", "shift+space"],
    ["Shift+ArrowLeft keeps shift", press("ArrowLeft", "ArrowLeft", "shift"), "shift+arrowleft", "shift+arrowleft"],
    ["a shifted letter keeps shift", press("X", "KeyX", "ctrl+shift"), "ctrl+shift+x", "ctrl+shift+x"],
    ["a shifted symbol drops shift", press("?", "Slash", "ctrl+shift"), "ctrl+?", "ctrl+?"],
    ["a letter of another script", press("Ä", "Quote", "ctrl+shift"), "ctrl+shift+ä", "ctrl+shift+ä"],
    ["all four modifiers in their order", press("Z", "KeyZ", "shift+alt+meta+ctrl"), "ctrl+cmd+alt+shift+z", null],
    ["a function key", press("F2", "F2", "alt"), "alt+f2", "alt+f2"],
    ["Ctrl+Tab", press("Tab", "Tab", "ctrl"), "ctrl+tab", "ctrl+tab"],
    ["Ctrl+Shift+Tab as WebKitGTK reports it", press("Unidentified", "Tab", "ctrl+shift"), "ctrl+shift+tab", "ctrl+shift+tab"],
    ["Meta off a Mac makes none", press("f", "KeyF", "meta"), "cmd+f", null],
    ["a modifier alone makes none", press("Control", "ControlLeft", "ctrl"), null, null],
    ["a dead key makes none", press("Dead", "Quote", "alt"), null, null],
    ["an unidentified key makes none", press("Unidentified", "", "ctrl"), null, null],
  ])("%s", (_what, data, mac, linux) => {
    expect(chordFromEvent(data, true)).toBe(mac);
    expect(chordFromEvent(data, false)).toBe(linux);
  });
});

/** A key event as the browser makes it: its fields are getters on the prototype. */
class EventLike implements KeyData {
  constructor(private readonly data: KeyData) {}
  get key(): string {
    return this.data.key;
  }
  get code(): string {
    return this.data.code;
  }
  get ctrlKey(): boolean {
    return this.data.ctrlKey;
  }
  get altKey(): boolean {
    return this.data.altKey;
  }
  get shiftKey(): boolean {
    return this.data.shiftKey;
  }
  get metaKey(): boolean {
    return this.data.metaKey;
  }
}

describe("chordFromEvent on a real event", () => {
  it("keeps the modifiers of WebKitGTK's Shift+Tab", () => {
    expect(chordFromEvent(new EventLike(press("Unidentified", "Tab", "ctrl+shift")), false)).toBe("ctrl+shift+tab");
  });
});

describe("tabNumberChord", () => {
  it.each([
    [press("3", "Digit3", "ctrl"), null, "ctrl+3"],
    [press("3", "Digit3", "meta"), "cmd+3", null],
    [press("7", "Numpad7", "ctrl"), null, "ctrl+7"],
    [press("0", "Digit0", "ctrl"), null, null],
    [press("#", "Digit3", "ctrl+shift"), null, null],
    [press("3", "Digit3", "ctrl+alt"), null, null],
    [press("3", "Digit3", "ctrl+meta"), null, null],
  ])("%o gives %s on macOS and %s on Linux", (data, mac, linux) => {
    expect(tabNumberChord(data, true)).toBe(mac);
    expect(tabNumberChord(data, false)).toBe(linux);
  });
});

describe("macChord", () => {
  it.each([
    ["ctrl+f", "cmd+f"],
    ["ctrl+h", "cmd+alt+f"],
    ["ctrl+alt+f", "cmd+alt+w"],
    ["ctrl+shift+1", "cmd+alt+1"],
    ["ctrl+shift+6", "cmd+alt+6"],
    ["ctrl+shift+0", "cmd+alt+0"],
    ["ctrl+shift+7", "cmd+shift+7"],
    ["ctrl+tab", "ctrl+tab"],
    ["ctrl+shift+tab", "ctrl+shift+tab"],
    ["alt+f", "alt+f"],
    ["", ""],
  ])("%s is %s on a Mac", (chord, mac) => {
    expect(macChord(chord, true)).toBe(mac);
    expect(macChord(chord, false)).toBe(chord);
  });
});

describe("normalizeChord", () => {
  it.each([
    ["Ctrl + Shift + .", "ctrl+shift+period"],
    ["ctrl++", "ctrl+plus"],
    ["Option+Cmd+F", "cmd+alt+f"],
    ["Shift+Control+Meta+Alt+K", "ctrl+cmd+alt+shift+k"],
    ["Command+,", "cmd+comma"],
    ["ctrl+=", "ctrl+plus"],
    ["ctrl+-", "ctrl+minus"],
    ["Hyper+Ctrl+ArrowLeft", "ctrl+arrowleft"],
    ["F5", "f5"],
    ["", null],
    ["ctrl+", null],
  ])("%j is %j", (text, chord) => {
    expect(normalizeChord(text)).toBe(chord);
  });
});
