#include "app/setup.h"

#include "app/main_window.h"

namespace tv::app {

std::optional<std::string> instance_data_dir(const tvfw::AppHandle& app, const std::optional<std::string>& instance) {
  auto dir = app.paths().data_dir;
  if (dir && instance) *dir += "/instances/" + *instance;
  return dir;
}

tvfw::Result<void> setup_app(std::unique_ptr<StartupState> state, const tvfw::AppHandle& app) {
  create_main_window(app, state->instance);
  // The control descriptors stay open for the life of the process until the control server
  // takes them over.
  app.manage(std::shared_ptr<StartupState>(std::move(state)));
  return {};
}

}  // namespace tv::app
