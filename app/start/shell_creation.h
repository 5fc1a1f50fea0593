#pragma once
// Creating the `Shell` at start, from what setup has gathered.

#include <memory>
#include <optional>
#include <string>

#include "app/shell/shell.h"

namespace tv::app {

struct ShellStart {
  tvfw::AppHandle app;
  AppSettings settings;  // as loaded
  std::string settings_path;
  std::string documents_dir;
  std::optional<std::string> instance;
  // The version that ran before, when this start is the first after an update.
  std::optional<std::string> updated_from;
  std::string privacy_notice_seen;
  // False when the settings file could not be read and must not be written over in this run.
  bool settings_saves_allowed = true;
};

// `unsaved` beside the settings file.
[[nodiscard]] std::string unsaved_dir_for(std::string_view settings_path);

// Builds the keymap and the remembered view modes from the settings, starts the spell worker
// (its thread is required: without it the process ends), allocates the `Shell` with an empty
// tab list and the default pane layout, and registers it as the application's managed state.
[[nodiscard]] std::shared_ptr<Shell> create_shell(ShellStart start);

}  // namespace tv::app
