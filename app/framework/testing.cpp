#include "app/framework/testing.h"

#include "app/framework/gtk_core.h"

namespace tvfw::testing {

AppHandle detached_app() {
  auto core = std::make_shared<AppCore>();
  core->main_thread = std::this_thread::get_id();
  return AppHandle(std::move(core));
}

std::optional<MenuBar> menu_bar_of(const AppHandle& app) {
  return app.run_on_main_sync<std::optional<MenuBar>>([&] { return app.core()->menu_bar; });
}

}  // namespace tvfw::testing
