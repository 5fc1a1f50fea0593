#include "app/window/window_placement.h"

#include <algorithm>
#include <cmath>

namespace tv::app {
namespace {

// The strip of the title bar that must be reachable: it leaves room for the window's buttons
// at both ends, so that a sliver of frame alone does not count as "on screen".
constexpr double strip_height = 32;
constexpr double strip_inset = 40;

}  // namespace

bool title_bar_on_a_monitor(const WindowPlacement& saved, const std::vector<MonitorRect>& monitors) {
  const double strip_left = saved.left + strip_inset;
  const double strip_right = saved.left + std::max(saved.width - strip_inset, strip_inset);
  const double strip_top = saved.top;
  const double strip_bottom = saved.top + strip_height;
  return std::ranges::any_of(monitors, [&](const MonitorRect& m) {
    return m.top < strip_bottom && m.left < strip_right && m.left + m.width > strip_left &&
           m.top + m.height > strip_top;
  });
}

InitialPlacement plan_initial_placement(const std::optional<WindowPlacement>& saved,
                                        const std::optional<std::vector<MonitorRect>>& monitors) {
  if (!saved || saved->width < min_window_width || saved->height < min_window_height) return {};
  // What the window system can make of the saved numbers; the title bar must be reachable on
  // the window as it will be, not as it was saved.
  WindowPlacement fitted = *saved;
  fitted.width = std::min(saved->width, max_window_extent);
  fitted.height = std::min(saved->height, max_window_extent);
  fitted.left = std::clamp(saved->left, -max_window_extent, max_window_extent);
  fitted.top = std::clamp(saved->top, -max_window_extent, max_window_extent);
  const bool usable =
      std::isfinite(saved->left) && std::isfinite(saved->top) && monitors && title_bar_on_a_monitor(fitted, *monitors);
  if (usable) {
    return {.width = fitted.width,
            .height = fitted.height,
            .left = fitted.left,
            .top = fitted.top,
            .maximize = saved->maximized};
  }
  return {.width = std::min(saved->width, max_recentred_width),
          .height = std::min(saved->height, max_recentred_height)};
}

}  // namespace tv::app
