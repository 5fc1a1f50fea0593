#pragma once
// Where the main window opens: the placement saved at the end of the last run when it still
// fits the monitors, otherwise a centred window of a sensible size.

#include <optional>
#include <vector>

#include "core/settings/settings.h"

namespace tv::app {

inline constexpr double default_window_width = 1100;
inline constexpr double default_window_height = 760;
inline constexpr double min_window_width = 480;
inline constexpr double min_window_height = 320;
// The largest size restored when the saved position cannot be used.
inline constexpr double max_recentred_width = 1600;
inline constexpr double max_recentred_height = 1000;
// Kept free between a centred window and the screen's edges.
inline constexpr double centre_margin = 16;
// The largest window edge and the farthest position the window takes from a saved placement.
// X11 holds a window's size in 16 bits (GDK makes no native window over 65535 pixels); at a
// scale factor of 2 that is this many points. It also keeps every value far inside the range
// of the int that the window system is handed, where a saved width of 1e12 would wrap.
inline constexpr double max_window_extent = 32767;

// A monitor's rectangle in logical points.
struct MonitorRect {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
};

struct InitialPlacement {
  double width = default_window_width;  // inner size, logical points
  double height = default_window_height;
  // Outer position, logical points; none: centred on the screen.
  std::optional<double> left;
  std::optional<double> top;
  // Maximise once the window exists.
  bool maximize = false;
  friend bool operator==(const InitialPlacement&, const InitialPlacement&) = default;
};

// Whether a window's title bar would lie at least partly on one of the monitors: the user must
// be able to grab it to move the window.
[[nodiscard]] bool title_bar_on_a_monitor(const WindowPlacement& saved, const std::vector<MonitorRect>& monitors);

// The placement for the new window. `monitors` is none when the system could not list them.
[[nodiscard]] InitialPlacement plan_initial_placement(const std::optional<WindowPlacement>& saved,
                                                      const std::optional<std::vector<MonitorRect>>& monitors);

}  // namespace tv::app
