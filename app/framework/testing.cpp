/*
 * Builds an application handle around a bare core and reads its menu bar back on the main thread.
 */
#include "app/framework/testing.h"

#include "app/framework/gtk_core.h"

namespace tvfw::testing {

AppHandle detached_app(std::vector<std::shared_ptr<Plugin>> plugins) {
  auto core = std::make_shared<AppCore>();
  core->main_thread = std::this_thread::get_id();
  core->plugins = std::move(plugins);
  AppHandle app(std::move(core));
  // Goes through the core's list, since the `plugins` parameter has been moved from.
  for (const auto& plugin : app.core()->plugins) plugin->setup(app);
  return app;
}

std::optional<MenuBar> menu_bar_of(const AppHandle& app) {
  return app.run_on_main_sync<std::optional<MenuBar>>([&] { return app.core()->menu_bar; });
}

}  // namespace tvfw::testing
