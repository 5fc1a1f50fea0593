#pragma once
// Menu accelerators written as text ("CmdOrCtrl+Q", "Ctrl+Shift+S", "Cmd+Alt+ArrowLeft"):
// modifiers joined with "+", the key last.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/framework/result.h"

namespace tvfw {

enum Modifier : std::uint32_t {
  ModShift = 1U << 0,
  ModCtrl = 1U << 1,
  ModAlt = 1U << 2,
  ModSuper = 1U << 3,
};

struct Accelerator {
  std::uint32_t keyval = 0;     // an X keysym
  std::uint32_t modifiers = 0;  // Modifier bits
  friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

// Modifiers: "Ctrl"/"Control", "Shift", "Alt"/"Option", "Cmd"/"Command"/"Super"/"Meta" (the
// Super key on Linux), "CmdOrCtrl"/"CommandOrControl" (Ctrl on Linux); case does not matter.
// Keys: a letter, a digit, F1 to F24, and the names of the named keys ("Equal", "Minus",
// "ArrowLeft", "PageDown", "Space", ...). An unknown modifier or key, an empty part or a text
// without a key is an error naming the accelerator.
[[nodiscard]] Result<Accelerator> parse_accelerator(std::string_view text);

// A key press as the menu bar sees it: the key's symbol with the modifiers applied, the symbol
// of the same key without any modifier (the key as it is labelled), and the Modifier bits held.
struct KeyPress {
  std::uint32_t keyval = 0;
  std::uint32_t base_keyval = 0;
  std::uint32_t modifiers = 0;
};

// Whether a press runs the accelerator: exactly its modifiers, and its key either as typed or as
// labelled. The second form is what makes Ctrl+Shift+1 work, where Shift turns the key's "1"
// into "!"; for the same reason Shift+Tab, which X reports as ISO_Left_Tab, matches Tab.
[[nodiscard]] bool accelerator_matches(const Accelerator& accelerator, const KeyPress& press);

}  // namespace tvfw
