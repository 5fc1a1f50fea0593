#include "app/window/shortcuts.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "app/shell/tabs_panes.h"
#include "app/start/test_hooks.h"
#include "app/window/actions.h"
#include "core/base/sync.h"
#include "core/settings/keymap.h"

namespace tv::app {

void show_tab_number(Shell& shell, int number) {
  auto state = lock(shell.state);
  const auto& tabs = state->tabs.tabs;
  if (tabs.empty() || number < 1) return;
  // 9 is always the last tab, and so is any number past it.
  const auto wanted = static_cast<std::size_t>(number);
  const std::size_t position = number >= 9 ? tabs.size() - 1 : std::min(wanted, tabs.size()) - 1;
  const std::string id = tabs[position].id;
  show_tab(shell, *state, id);
}

void run_shortcut(Shell& shell, std::string_view key) {
  const std::string chord = normalize_chord(key, this_chord_platform);
  if (chord.empty()) return;
  // The primary modifier and a digit pick a tab; no action can have those chords.
  if (const auto number = reserved_tab_chord(chord, this_chord_platform)) {
    show_tab_number(shell, *number);
    return;
  }
  std::optional<std::string> action;
  {
    auto state = lock(shell.state);
    for (const KeymapEntry& entry : state->keymap.entries) {
      if (entry_has_chord(entry, chord)) {
        action = entry.id;
        break;
      }
    }
  }
  if (!action) return;
  run_menu_action(shell, *action);
  test_hooks::report(fmt::format("Action \"{}\" ran on {}", *action, current_thread_name()));
}

}  // namespace tv::app
