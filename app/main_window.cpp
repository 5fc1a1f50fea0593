/*
 * Builds the specification of the one window, with its fixed sizes, its start script and the
 * folders that belong to the instance, and has the framework make the window from it.
 */
#include "app/main_window.h"

#include "app/app_config.h"
#include "app/background_start.h"
#include "app/setup.h"
#include "core/fatal.h"
#include "core/log.h"

namespace tv::app {

tvfw::Window create_main_window(const tvfw::AppHandle& app, const std::optional<std::string>& instance) {
  tvfw::WindowSpec spec;
  spec.label = kMainWindowLabel;
  spec.page = "index.html";
  spec.title = kProductName;
  spec.width = 1100;
  spec.height = 760;
  spec.min_width = 480;
  spec.min_height = 320;
  spec.center_margin = 16;
  spec.take_focus = !started_in_background();
  spec.data_dir = instance_data_dir(app, instance);
  // With a cache folder /c, instance "a" gets /c/instances/a and no instance gets /c; with no
  // cache folder the field keeps its default.
  if (auto cache = app.paths().cache_dir) spec.cache_dir = instance ? *cache + "/instances/" + *instance : *cache;
  spec.init_scripts.emplace_back(context_menu_script);
  auto window = app.create_window(std::move(spec));
  if (!window) {
    log::error("tessaravine_lib::start_failure", "The window could not get its web view (Other): {}", window.error());
    app.exit(101);
  }
  return *window;
}

}  // namespace tv::app
