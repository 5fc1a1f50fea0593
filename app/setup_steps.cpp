/*
 * Works out the folders of a start and reads the settings and version records found there; folders
 * that cannot be found come back as an error value, while a required thread that cannot start ends
 * the process.
 */
#include "app/setup_steps.h"

#include <fmt/format.h>

#include "core/fatal.h"
#include "core/paths.h"
#include "core/settings_file.h"
#include "core/sync.h"
#include "core/user_folders.h"

namespace tv::app {

std::expected<StartFolders, std::string> start_folders(const std::optional<std::string>& instance) {
  auto data = data_folder(instance);
  auto config = config_home();
  if (!data || !config) return std::unexpected(std::string("Cannot find the configuration folder: no home folder."));
  StartFolders folders;
  folders.data_folder = std::move(*data);
  // Built from the member, since the local text was moved away in the line above.
  folders.settings_path = settings_file_path(folders.data_folder);
  folders.unsaved_dir = beside_settings(folders.settings_path, "unsaved");
  const auto home = home_folder();
  folders.documents_dir = home ? join_path(*home, "Documents") : *config;
  return folders;
}

std::expected<StartRecords, std::string> read_start_records(const std::optional<std::string>& instance,
                                                            std::string_view running_version) {
  auto folders = start_folders(instance);
  if (!folders) return std::unexpected(folders.error());
  StartRecords records;
  records.settings = load_settings(folders->settings_path);
  records.history = record_version_history(folders->settings_path, running_version);
  // The folders move last, because both calls above read the settings path from them.
  records.folders = std::move(*folders);
  return records;
}

void spawn_required_thread(std::string name, std::move_only_function<void()> body, std::string_view fatal_text) {
  if (!spawn_named_thread(std::move(name), std::move(body))) {
    // The message joins both parts, as in "the settings thread starts: Resource temporarily
    // unavailable".
    fatal_error(fmt::format("{}: {}", fatal_text, last_thread_start_error()));
  }
}

}  // namespace tv::app
