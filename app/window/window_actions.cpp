/*
 * Finds the main window and passes requests on to it. Activation looks the window up itself and
 * drops the results of its steps, while the other actions work on a window the caller already
 * holds and return the framework's result.
 */
#include "app/window/window_actions.h"

#include <fmt/format.h>

#include "app/config/app_config.h"
#include "app/start/test_hooks.h"
#include "core/base/json_read.h"

namespace tv::app {

std::optional<tvfw::Window> main_window(const tvfw::AppHandle& app) {
  auto window = app.get_window(kMainWindowLabel);
  if (!window || !window->has_web_view()) return std::nullopt;
  return window;
}

void activate_main_window(const tvfw::AppHandle& app, std::optional<std::string> startup_id) {
  const auto window = main_window(app);
  if (!window) return;
  (void)window->unminimize();
  (void)window->show();
  // An empty token counts as none. The report comes before the presentation because that call
  // moves the string away.
  if (startup_id && !startup_id->empty()) {
    test_hooks::report(fmt::format("Window: presented with the startup id {}", *startup_id));
    (void)window->present(std::move(startup_id));
  }
  (void)window->set_focus();
}

tvfw::Result<void> window_action_show(const tvfw::Window& window) {
  return window.show();
}

tvfw::Result<void> window_action_minimize(const tvfw::Window& window) {
  return window.minimize();
}

tvfw::Result<void> window_action_maximize(const tvfw::Window& window) {
  return window.maximize();
}

tvfw::Result<void> window_action_restore(const tvfw::Window& window) {
  if (auto left = window.unmaximize(); !left) return left;
  return window.show();
}

tvfw::Result<void> window_action_activate(const tvfw::AppHandle& app, const Json& params) {
  std::optional<std::string> startup_id;
  // A startupId that is missing or no string, such as 3, leaves the token unset and does not fail
  // the action.
  if (const Json* given = find_member(params, "startupId"); given && given->is_string()) {
    startup_id = given->get<std::string>();
  }
  activate_main_window(app, std::move(startup_id));
  return {};
}

}  // namespace tv::app
