#pragma once
// The page's and the agents' view of the settings: the settings object, and the host messages
// `settingsChanged`, `settings` and `layout` that carry it or parts of it to the page, and the
// broadcast that every settings change ends with.
//
// Every builder reads the shell's state under its main lock, held by the caller.

#include "app/shell/shell.h"
#include "core/base/strict_json.h"

namespace tv::app {

// The settings object that `getSettings` answers and `settingsChanged` carries: the stored
// settings with what the shell adds (the effective spell languages and keymap, the folder for new
// sheets, the running version, the updater's state, every agent permission). Takes the
// update-status lock briefly.
[[nodiscard]] Json settings_json(Shell& shell, const ShellState& state);

// The settings object with `type` "settingsChanged" after its members.
[[nodiscard]] Json settings_changed_message(Shell& shell, const ShellState& state);

// Every accepted settings change ends here: schedules a save, then sends the page the whole
// settings object as `settingsChanged`. The caller holds the main lock.
void broadcast_settings_changed(Shell& shell, ShellState& state);

// {type "settings", spellcheck (whether it is on), colors, flashSeconds, formatToolbar, zoom}.
[[nodiscard]] Json settings_message(const ShellState& state);

// {type "layout", contentWidth (null for full width)}.
[[nodiscard]] Json layout_message(const ShellState& state);

}  // namespace tv::app
