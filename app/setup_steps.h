#pragma once
// The steps of the setup that need no window: where this start keeps its files, the settings
// and version records read before anything else runs, and the starting of the threads the
// application cannot run without.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/version_record.h"
#include "core/settings.h"

namespace tv::app {

// Where a start keeps its files.
struct StartFolders {
  // The data folder: "Tessaravine" (or "Tessaravine-<instance>") in the configuration folder.
  std::string data_folder;
  std::string settings_path;
  // The unsaved store: the folder "unsaved" beside the settings.
  std::string unsaved_dir;
  // The user's documents folder, or the configuration folder when there is no home folder.
  std::string documents_dir;
};

// The folders of `instance`; an error when the configuration folder cannot be determined.
[[nodiscard]] std::expected<StartFolders, std::string> start_folders(const std::optional<std::string>& instance);

// What the setup reads before the shell exists.
struct StartRecords {
  StartFolders folders;
  AppSettings settings;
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

}  // namespace tv::app
