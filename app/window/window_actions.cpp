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

}  // namespace tv::app
