#include "app/setup.h"

#include <fmt/format.h>

#include "app/control_methods.h"
#include "app/main_window.h"
#include "core/control_server.h"
#include "core/fatal.h"

namespace tv::app {

namespace {

// Hands the claimed socket and lock to the thread "tessaravine-control"; without them (another
// process owns the channel, or it could not be set up) the application runs without a server.
void start_control_server_from(StartupState& state, std::shared_ptr<Guarded<AppSettings>> settings) {
  std::optional<ControlChannelOwner> owner = std::exchange(*lock(state.control), std::nullopt);
  if (!owner) return;
  ControlServer server{.socket = std::move(owner->socket),
                       .lock_file = std::move(owner->lock_file),
                       .api = std::make_shared<AppControlApi>(std::move(settings))};
  if (!start_control_server(std::move(server))) {
    fatal_error(fmt::format("the control thread starts: {}", last_thread_start_error()));
  }
}

}  // namespace

std::optional<std::string> instance_data_dir(const tvfw::AppHandle& app, const std::optional<std::string>& instance) {
  auto dir = app.paths().data_dir;
  if (dir && instance) *dir += "/instances/" + *instance;
  return dir;
}

tvfw::Result<void> setup_app(std::unique_ptr<StartupState> state, const tvfw::AppHandle& app) {
  create_main_window(app, state->instance);
  // Until the settings are loaded here, the control methods see the defaults.
  auto settings = std::make_shared<Guarded<AppSettings>>(default_settings());
  start_control_server_from(*state, std::move(settings));
  app.manage(std::shared_ptr<StartupState>(std::move(state)));
  return {};
}

}  // namespace tv::app
