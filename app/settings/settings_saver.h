#pragma once
// Writing `settings.json` in the background: every change schedules a save with a signal, and
// the thread "tessaravine-settings" writes the whole file once the signals have been quiet for
// 800 ms. The file holds the settings together with the workspace (tabs, panes, view states),
// recomputed from the live state at each save.

#include <chrono>
#include <functional>
#include <memory>

#include "app/shell/shell.h"
#include "core/base/channel.h"

namespace tv::app {

// How long the signals must be quiet before the file is written.
inline constexpr std::chrono::milliseconds settings_save_quiet{800};

// The settings as they are written now: the stored settings with the workspace entries (tabs,
// activeTab, windows with the pane layout, viewStates, viewModes, keymap) taken from the state,
// and the window placement's `dark` flag from the appearance the page shows now.
[[nodiscard]] AppSettings settings_snapshot(const ShellState& state);

// Writes `settings.json` now (a snapshot under the main lock, the file without it, both under the
// settings-write lock, so the last save to take its snapshot is the one that stays). A failure
// is logged as "Cannot save settings: {}" and the earlier file stays. Does nothing in a run whose
// settings file could not be read (`Shell::settings_saves_allowed`).
void save_settings(Shell& shell);

// What the saver waits on: the save signal, or in tests a script on a clock of their own.
class SaveSignals {
 public:
  virtual ~SaveSignals() = default;
  // Blocks until a signal comes; false once every sender is gone and none is left.
  virtual bool wait() = 0;
  // Waits at most `timeout` for a signal.
  virtual RecvStatus wait_for(std::chrono::milliseconds timeout) = 0;
};

// The saver's loop: after a signal, waits until none has come for 800 ms (or every sender is
// gone), then calls `save`; returns once every sender is gone.
void run_settings_saver(SaveSignals& signals, const std::function<void()>& save);

// The body of "tessaravine-settings": waits for a signal, then until none has come for 800 ms,
// then saves; ends when every sender is gone (after a last save when a signal was pending).
void settings_saver_thread(std::shared_ptr<Shell> shell, Receiver<Signal> signals);

}  // namespace tv::app
