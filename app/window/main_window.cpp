/*
 * Makes the main window in two stages. `plan_main_window` turns the saved placement, the monitors
 * and the first frame's look into a window specification, without needing the app handle or the
 * shell. `create_main_window` gathers those inputs, adds what depends on the settings and the
 * instance (decorations, data and cache directories), creates the window and maximises it last.
 */
#include "app/window/main_window.h"

#include "app/config/app_config.h"
#include "app/start/background_start.h"
#include "app/start/setup.h"
#include "app/start/test_hooks.h"
#include "core/base/log.h"

namespace tv::app {

std::vector<MonitorRect> logical_monitors(const std::vector<tvfw::Monitor>& monitors) {
  std::vector<MonitorRect> rects;
  rects.reserve(monitors.size());
  for (const auto& m : monitors) {
    // A scale that is not above zero counts as 1, which avoids dividing by zero or mirroring the
    // rectangle. A width of 2880 at scale 2 becomes 1440.
    const double scale = m.scale > 0 ? m.scale : 1.0;
    rects.push_back({.left = m.position.x / scale,
                     .top = m.position.y / scale,
                     .width = m.size.width / scale,
                     .height = m.size.height / scale});
  }
  return rects;
}

MainWindowPlan plan_main_window(const std::optional<WindowPlacement>& saved,
                                const std::optional<std::vector<MonitorRect>>& monitors, const FirstFrame& frame,
                                bool take_focus) {
  const auto placement = plan_initial_placement(saved, monitors);
  tvfw::WindowSpec spec;
  spec.label = std::string(kMainWindowLabel);
  spec.page = "index.html";
  spec.title = std::string(kProductName);
  spec.width = placement.width;
  spec.height = placement.height;
  spec.min_width = min_window_width;
  spec.min_height = min_window_height;
  spec.x = placement.left;
  spec.y = placement.top;
  spec.center_margin = centre_margin;
  // The page draws the title bar and its caption buttons itself.
  spec.decorated = false;
  spec.take_focus = take_focus;
  spec.visible = true;
  // Without a colour for the first frame both the background and the theme script are left out, so
  // the two cannot disagree.
  if (const auto colour = first_frame_background(frame)) {
    spec.background = tvfw::Rgba{colour->red, colour->green, colour->blue, 255};
    spec.init_scripts.push_back(theme_script(frame));
  }
  spec.init_scripts.emplace_back(context_menu_script);
  return {.spec = std::move(spec), .maximize = placement.maximize};
}

bool system_dark_mode(const tvfw::AppHandle& app) {
  return app.system_dark();
}

tvfw::Result<tvfw::Window> create_main_window(const tvfw::AppHandle& app, Shell& shell) {
  std::optional<WindowPlacement> saved;
  std::string theme;
  std::string theme_name;
  bool system_title_bar = false;
  {
    // The settings are copied in this block so that the main lock is released before the calls
    // into the framework below.
    auto state = lock(shell.state);
    saved = state->settings.window;
    theme = state->settings.theme;
    theme_name = state->settings.theme_name;
    system_title_bar = state->settings.system_title_bar;
  }
  std::optional<std::vector<MonitorRect>> monitors;
  // A failed query leaves the monitors unset, which the plan takes as unknown rather than as an
  // empty list.
  if (auto listed = app.monitors()) monitors = logical_monitors(*listed);
  const auto frame = first_frame(theme, theme_name, system_dark_mode(app));
  auto plan = plan_main_window(saved, monitors, frame, !started_in_background());
  // Who draws the title bar is the user's choice; a change later goes through
  // `apply_title_bar_setting`.
  plan.spec.decorated = system_title_bar;
  plan.spec.data_dir = instance_data_dir(app, shell.instance);
  if (auto cache = app.paths().cache_dir) {
    // A named instance gets a cache directory of its own below the shared one: instance `a` uses
    // `/instances/a`.
    plan.spec.cache_dir = shell.instance ? *cache + "/instances/" + *shell.instance : *cache;
  }

  if (test_hooks::enabled("fail-web-view")) return std::unexpected("the test hooks refuse the web view");
  // The specification is moved away here; of the plan, only `maximize` is read afterwards.
  auto window = app.create_window(std::move(plan.spec));
  if (!window) return window;
  if (plan.maximize) (void)window->maximize();  // a failure leaves the restored size, which is fine
  return window;
}

}  // namespace tv::app
