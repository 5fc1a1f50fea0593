#include "app/window/shortcuts.h"

#include <optional>
#include <string>

#include <fmt/format.h>

#include "app/start/test_hooks.h"
#include "app/window/actions.h"
#include "core/base/sync.h"
#include "core/settings/keymap.h"

namespace tv::app {

void run_shortcut(Shell& shell, std::string_view key) {
  const std::string chord = normalize_chord(key, this_chord_platform);
  if (chord.empty()) return;
  // The primary modifier and a digit pick a tab; no action can have those chords.
  if (reserved_tab_chord(chord, this_chord_platform)) return;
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
