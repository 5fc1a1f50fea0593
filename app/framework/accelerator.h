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

}  // namespace tvfw
