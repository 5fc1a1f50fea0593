/*
 * Builds the running application from what start-up prepared: it finds the data folder, loads the
 * settings, creates the shell from them, opens the main window and then starts the control server.
 * The shell comes before both the window and the server because each is given it. The startup
 * state supplies the instance name and the control channel, and goes to the framework last, when
 * nothing here reads it any more.
 */
#include "app/setup.h"

#include "app/app_config.h"
#include "app/control_methods.h"
#include "app/main_window.h"
#include "app/setup_steps.h"
#include "app/shell_creation.h"
#include "app/start_failure.h"
#include "app/system_language.h"
#include "core/control_server.h"
#include "core/settings_file.h"
#include "core/translations.h"
#include "core/xdg_dirs.h"

namespace tv::app {

namespace {

// Hands the claimed socket and lock to the thread "tessaravine-control"; without them (another
// process owns the channel, or it could not be set up) the application runs without a server.
void start_control_server_from(StartupState& state, std::shared_ptr<Shell> shell) {
  // Taking the owner out under the lock leaves the state empty, so a second call would find
  // nothing and return.
  std::optional<ControlChannelOwner> owner = std::exchange(*lock(state.control), std::nullopt);
  if (!owner) return;
  ControlServer server{.socket = std::move(owner->socket),
                       .lock_file = std::move(owner->lock_file),
                       .api = std::make_shared<AppControlApi>(std::move(shell))};
  spawn_required_thread(
      "tessaravine-control", [server = std::move(server)]() mutable { control_server_thread_main(std::move(server)); },
      control_thread_fatal);
}

}  // namespace

// Without a data folder the result is none, whatever the instance; "/d" and "work" give
// "/d/instances/work".
std::optional<std::string> instance_data_dir(const tvfw::AppHandle& app, const std::optional<std::string>& instance) {
  auto dir = app.paths().data_dir;
  if (dir && instance) *dir += "/instances/" + *instance;
  return dir;
}

tvfw::Result<void> setup_app(std::unique_ptr<StartupState> state, const tvfw::AppHandle& app) {
  const auto folder = data_folder(state->instance);
  if (!folder) return std::unexpected("No home folder was found for the application's data.");
  auto settings_path = settings_file_path(*folder);
  auto settings = load_settings(settings_path);
  const auto home = home_dir();
  auto documents_dir = home ? *home + "/Documents" : *folder;

  const auto shell = create_shell({.app = app,
                                   .settings = std::move(settings),
                                   .settings_path = std::move(settings_path),
                                   .documents_dir = std::move(documents_dir),
                                   .instance = state->instance,
                                   .updated_from = std::nullopt,
                                   .privacy_notice_seen = std::string(kVersion)});

  // Settled before the window is created, so that a failure can be shown in this language.
  bool german = false;
  {
    auto shell_state = lock(shell->state);
    german = ui_language_is_german(shell_state->settings.language, first_preferred_language());
  }
  const auto window = create_main_window(app, *shell);
  if (!window) show_start_failure(app, window.error(), german);
  {
    // The system is asked before the lock is taken, so the state is locked just for the
    // assignment.
    const bool dark = system_dark_mode(app);
    lock(shell->state)->system_dark = dark;
  }

  start_control_server_from(*state, shell);
  app.manage(std::shared_ptr<StartupState>(std::move(state)));
  return {};
}

}  // namespace tv::app
