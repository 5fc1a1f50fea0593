#include "app/window/window_actions.h"

#include "app/config/app_config.h"

namespace tv::app {

std::optional<tvfw::Window> main_window(const tvfw::AppHandle& app) {
  auto window = app.get_window(kMainWindowLabel);
  if (!window || !window->has_web_view()) return std::nullopt;
  return window;
}

void activate_main_window(const tvfw::AppHandle& app) {
  const auto window = main_window(app);
  if (!window) return;
  (void)window->unminimize();
  (void)window->show();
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

tvfw::Result<void> window_action_activate(const tvfw::AppHandle& app, const Json&) {
  activate_main_window(app);
  return {};
}

}  // namespace tv::app
