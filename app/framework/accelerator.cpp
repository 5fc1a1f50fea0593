/*
 * Turns a menu accelerator's text into a key symbol and a modifier mask, and decides whether a key
 * press runs it. Parsing walks the text from left to right: a part followed by a plus sign goes
 * through the modifier lookup, the last part through the key lookup. Matching then compares
 * numbers only. Both halves rely on one rule: letters are stored as lower-case keysyms, so the
 * matcher folds the press before it compares.
 */
#include "app/framework/accelerator.h"
#include "core/base/ascii.h"

#include <array>
#include <charconv>
#include <utility>

#include <fmt/format.h>
#include <gdk/gdkkeysyms.h>

namespace tvfw {

namespace {


// The names must be in lower case, because key() lowers its input before the search and compares
// exactly.
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 38> named_keys{{
    {"equal", GDK_KEY_equal},
    {"plus", GDK_KEY_plus},
    {"minus", GDK_KEY_minus},
    {"comma", GDK_KEY_comma},
    {"period", GDK_KEY_period},
    {"slash", GDK_KEY_slash},
    {"backslash", GDK_KEY_backslash},
    {"semicolon", GDK_KEY_semicolon},
    {"quote", GDK_KEY_apostrophe},
    {"backquote", GDK_KEY_grave},
    {"bracketleft", GDK_KEY_bracketleft},
    {"bracketright", GDK_KEY_bracketright},
    {"arrowleft", GDK_KEY_Left},
    {"arrowright", GDK_KEY_Right},
    {"arrowup", GDK_KEY_Up},
    {"arrowdown", GDK_KEY_Down},
    {"left", GDK_KEY_Left},
    {"right", GDK_KEY_Right},
    {"up", GDK_KEY_Up},
    {"down", GDK_KEY_Down},
    {"enter", GDK_KEY_Return},
    {"return", GDK_KEY_Return},
    {"escape", GDK_KEY_Escape},
    {"esc", GDK_KEY_Escape},
    {"space", GDK_KEY_space},
    {"tab", GDK_KEY_Tab},
    {"backspace", GDK_KEY_BackSpace},
    {"delete", GDK_KEY_Delete},
    {"insert", GDK_KEY_Insert},
    {"home", GDK_KEY_Home},
    {"end", GDK_KEY_End},
    {"pageup", GDK_KEY_Page_Up},
    {"pagedown", GDK_KEY_Page_Down},
    {"printscreen", GDK_KEY_Print},
    {"+", GDK_KEY_plus},
    {"=", GDK_KEY_equal},
    {"-", GDK_KEY_minus},
    {",", GDK_KEY_comma},
}};

std::optional<std::uint32_t> modifier(std::string_view name) {
  const std::string n = tv::ascii_lowercase(name);
  if (n == "ctrl" || n == "control" || n == "cmdorctrl" || n == "commandorcontrol") return ModCtrl;
  if (n == "shift") return ModShift;
  if (n == "alt" || n == "option") return ModAlt;
  if (n == "cmd" || n == "command" || n == "super" || n == "meta") return ModSuper;
  return std::nullopt;
}

std::optional<std::uint32_t> key(std::string_view name) {
  if (name.size() == 1) {
    const char c = name.front();
    // Keysyms of letters are their lower-case ASCII codes; GTK adds Shift itself when asked.
    if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c);
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c - 'A' + 'a');
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c);
  }
  const std::string n = tv::ascii_lowercase(name);
  // "F12" becomes "f12", the digits give 12, and the result is GDK_KEY_F1 + 11, since these
  // keysyms are consecutive. The digits must fill the rest of the name, so "f1x" fails here, as do
  // "f0", "f01" and "f25"; they fall through to the table, which has no such names. A lone "f" was
  // already answered as a letter.
  if (n.size() >= 2 && n.front() == 'f') {
    unsigned number = 0;
    const auto [end, error] = std::from_chars(n.data() + 1, n.data() + n.size(), number);
    if (error == std::errc() && end == n.data() + n.size() && number >= 1 && number <= 24 && n[1] != '0') {
      return static_cast<std::uint32_t>(GDK_KEY_F1 + (number - 1));
    }
  }
  for (const auto& [key_name, keyval] : named_keys) {
    if (n == key_name) return keyval;
  }
  return std::nullopt;
}

}  // namespace

Result<Accelerator> parse_accelerator(std::string_view text) {
  Accelerator accelerator;
  std::string_view rest = text;
  if (rest.empty()) return std::unexpected(fmt::format("The accelerator \"{}\" has no key.", text));
  while (true) {
    // Searching from index 1 lets a part begin with the separator: "Ctrl++" yields "Ctrl" and
    // leaves "+", where no further plus is found, so it is read as the key.
    const auto plus = rest.find('+', 1);  // a lone "+" key stays a key
    const std::string_view part = rest.substr(0, plus);
    if (part.empty()) return std::unexpected(fmt::format("The accelerator \"{}\" has an empty part.", text));
    if (plus == std::string_view::npos) {
      const auto keyval = key(part);
      if (!keyval) return std::unexpected(fmt::format("The accelerator \"{}\" has an unknown key \"{}\".", text, part));
      accelerator.keyval = *keyval;
      return accelerator;
    }
    const auto bit = modifier(part);
    if (!bit) return std::unexpected(fmt::format("The accelerator \"{}\" has an unknown modifier \"{}\".", text, part));
    // Bits are joined with OR, so order and repetition do not matter: "Ctrl+Ctrl+S" equals
    // "Ctrl+S".
    accelerator.modifiers |= *bit;
    rest.remove_prefix(plus + 1);
    if (rest.empty()) return std::unexpected(fmt::format("The accelerator \"{}\" has no key.", text));
  }
}

bool accelerator_matches(const Accelerator& accelerator, const KeyPress& press) {
  // A keyval of 0 is the default of an accelerator that was never filled in; without this test it
  // would match a press whose symbol is also 0.
  if (accelerator.keyval == 0 || press.modifiers != accelerator.modifiers) return false;
  // Shift or Caps Lock delivers "S" where the parser stored "s". Only the press is folded, so an
  // accelerator built by hand with a capital keysym never matches.
  const auto lowered = [](std::uint32_t keyval) {
    return keyval >= 'A' && keyval <= 'Z' ? keyval - 'A' + 'a' : keyval;
  };
  if (lowered(press.keyval) == accelerator.keyval || lowered(press.base_keyval) == accelerator.keyval) return true;
  return accelerator.keyval == GDK_KEY_Tab && press.keyval == GDK_KEY_ISO_Left_Tab;
}

}  // namespace tvfw
