#pragma once
// The steps of the setup that need no window: where this start keeps its files, the settings
// and version records read before anything else runs, and the starting of the threads the
// application cannot run without.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/shell.h"
#include "app/start/startup_state.h"
#include "app/start/version_record.h"
#include "core/settings/settings.h"

namespace tv::app {

// Where a start keeps its files.
struct StartFolders {
  // The data folder: "Tessaravine" (or "Tessaravine-<instance>") in the configuration folder.
  std::string data_folder;
  std::string settings_path;
  // The user's documents folder, or the configuration folder when there is no home folder.
  std::string documents_dir;
};

// The documents folder: the desktop's documents folder when it is set and absolute, else
// "Documents" in the home folder; none without either.
[[nodiscard]] std::optional<std::string> documents_folder(const std::optional<std::string>& desktop_documents,
                                                          const std::optional<std::string>& home);

// The folders of `instance`; an error when the configuration folder cannot be determined.
[[nodiscard]] std::expected<StartFolders, std::string> start_folders(const std::optional<std::string>& instance);

// What the setup reads before the shell exists.
struct StartRecords {
  StartFolders folders;
  AppSettings settings;
  // False when the settings file could not be read this time and must not be written over.
  bool settings_saves_allowed = true;
  VersionHistory history;
};

// Finds the folders, loads the settings (with their fallbacks) and brings the version records
// up to date for `running_version`. Fails only when the folders cannot be determined.
[[nodiscard]] std::expected<StartRecords, std::string> read_start_records(const std::optional<std::string>& instance,
                                                                          std::string_view running_version);

// What the process could not do without a required thread; the fatal text names it.
inline constexpr std::string_view spell_thread_fatal = "the spell thread starts";
inline constexpr std::string_view settings_thread_fatal = "the settings thread starts";
inline constexpr std::string_view watch_thread_fatal = "the watch thread starts";
inline constexpr std::string_view update_thread_fatal = "the update thread starts";
inline constexpr std::string_view control_thread_fatal = "the control thread starts";

// Starts a thread that the application cannot run without. When the system refuses it, the
// process ends at once with "<fatal_text>: <the system's reason>" and status 101.
void spawn_required_thread(std::string name, std::move_only_function<void()> body, std::string_view fatal_text);

// The threads that setup starts, one step each, in setup's order. A required thread that cannot
// start ends the process; the others are logged and skipped.

// The settings saver "tessaravine-settings" with a new save signal in the shell's slot.
void start_settings_saver(const std::shared_ptr<Shell>& shell);
// The file watcher: "tessaravine-watch" (the event loop on the shell), the system watcher,
// "tessaravine-poll" and "tessaravine-watch-start"; its handle goes into the watcher slot.
void start_shell_watcher(const std::shared_ptr<Shell>& shell);
// For the default instance only: "tessaravine-skills" and "tessaravine-app-menu".
void start_default_instance_refreshes(const std::optional<std::string>& instance);
// Configures the spell worker and starts "tessaravine-spell-languages".
void start_spell_checking(const std::shared_ptr<Shell>& shell);
// The update schedule "tessaravine-updates" with a new waker in the shell's slot.
void start_update_schedule(const std::shared_ptr<Shell>& shell);
// Hands the claimed socket and lock to "tessaravine-control" around the shell; without them
// (another process owns the channel, or it could not be set up) there is no control server.
void start_control_server_for(const std::shared_ptr<Shell>& shell, StartupState& state);

// The shell's workspace as it would be saved: tabs, activeTab and windows of the settings
// snapshot. Logged for the tests when the test hook "workspace" is on.
[[nodiscard]] Json workspace_summary(Shell& shell);

}  // namespace tv::app
