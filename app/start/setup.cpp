#include "app/start/setup.h"

#include "app/editor/editor_link.h"
#include "app/editor/page_start.h"
#include "app/shell/document_shell.h"
#include "app/start/setup_steps.h"
#include "app/start/shell_creation.h"
#include "app/start/start_failure.h"
#include "app/start/start_tabs.h"
#include "app/start/system_language.h"
#include "app/start/test_hooks.h"
#include "app/start/version.h"
#include "app/updates/updater.h"
#include "app/window/main_window.h"
#include "app/window/menu_bar.h"
#include "app/window/run_events.h"
#include "core/base/log.h"
#include "core/i18n/translations.h"

namespace tv::app {

namespace {

bool german_from_settings(Shell& shell) {
  const auto language = lock(shell.state)->settings.language;
  return ui_language_is_german(language, first_preferred_language());
}

}  // namespace

std::optional<std::string> instance_data_dir(const tvfw::AppHandle& app, const std::optional<std::string>& instance) {
  auto dir = app.paths().data_dir;
  if (dir && instance) *dir += "/instances/" + *instance;
  return dir;
}

tvfw::Result<void> setup_app(std::unique_ptr<StartupState> state, const tvfw::AppHandle& app) {
  // Setup runs on the main thread, whose event loop must never block on the page.
  if (app.on_main_thread()) refuse_page_waits_on_this_thread();
  // The data folder, the settings and the version records, before any thread exists.
  auto records = read_start_records(state->instance, app_version_text());
  if (!records) return std::unexpected(records.error());

  // The shell, with the spell worker, then the threads that keep it going.
  const auto shell = create_shell({.app = app,
                                   .settings = std::move(records->settings),
                                   .settings_path = std::move(records->folders.settings_path),
                                   .documents_dir = std::move(records->folders.documents_dir),
                                   .instance = state->instance,
                                   .updated_from = std::move(records->history.updated_from),
                                   .privacy_notice_seen = std::move(records->history.privacy_notice_seen),
                                   .settings_saves_allowed = records->settings_saves_allowed});
  start_settings_saver(shell);
  start_shell_watcher(shell);
  start_default_instance_refreshes(shell->instance);
  restore_downloaded_update(*shell);

  // The window; a start that cannot show it is reported in the language the settings ask for.
  const bool german = german_from_settings(*shell);
  const auto window = create_main_window(app, *shell);
  if (!window) show_start_failure(app, window.error(), german);
  const bool dark = system_dark_mode(app);
  lock(shell->state)->system_dark = dark;

  // The page's first messages wait in the editor link's queue until it is ready.
  send_host_info(*shell);
  set_ui_language_german(german_from_settings(*shell));
  {
    auto shell_state = lock(shell->state);
    spawn_menu_bar_rebuild(app, shell_state->keymap);
  }
  // Full screen is followed through the window's state events (the window-event handler).
  start_spell_checking(shell);

  std::vector<std::string> files = std::move(state->file_paths);
  for (std::string& path : take_pending_system_opens()) files.push_back(std::move(path));
  restore_start_tabs(*shell, files);

  start_update_schedule(shell);
  start_control_server_for(shell, *state);

  if (test_hooks::enabled("workspace")) {
    log::info("tessaravine_lib::test_hooks", "Workspace: {}", workspace_summary(*shell).dump());
  }
  return {};
}

}  // namespace tv::app
