#pragma once
// Writing `settings.json` in the background: every change schedules a save with a signal, and
// the thread "tessaravine-settings" writes the whole file once the signals have been quiet for
// 800 ms. The file holds the settings together with the workspace (tabs, panes, view states),
// recomputed from the live state at each save.

#include <chrono>
#include <memory>

#include "app/shell/shell.h"
#include "core/base/channel.h"

namespace tv::app {

// How long the signals must be quiet before the file is written.
inline constexpr std::chrono::milliseconds settings_save_quiet{800};

// The settings as they are written now: the stored settings with the workspace entries (tabs,
// activeTab, windows with the pane layout, viewStates, viewModes, keymap) taken from the state.
[[nodiscard]] AppSettings settings_snapshot(const ShellState& state);

// Writes `settings.json` now (a snapshot under the main lock, the file without it). A failure is
// logged as "Cannot save settings: {}" and the earlier file stays. Does nothing in a run whose
// settings file could not be read (`Shell::settings_saves_allowed`).
void save_settings(Shell& shell);

// The body of "tessaravine-settings": waits for a signal, then until none has come for 800 ms,
// then saves; ends when every sender is gone (after a last save when a signal was pending).
void settings_saver_thread(std::shared_ptr<Shell> shell, Receiver<Signal> signals);

}  // namespace tv::app
