/*
 * Checks where the main window opens, given a saved placement and the list of monitors. A table
 * drives `plan_initial_placement` through its three outcomes: the default size when nothing usable
 * was saved, the saved place when the title bar can be reached, and a centred window of limited
 * size otherwise. A second test calls `title_bar_on_a_monitor` directly for a window too narrow
 * for the planner to accept. Coordinates are logical points, and many cases come in pairs one
 * point apart to fix the exact edge.
 */
#include "app/window/window_placement.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace tv::app {
namespace {

using Monitors = std::optional<std::vector<MonitorRect>>;

const std::vector<MonitorRect> laptop{{0, 0, 1440, 900}};
// The second monitor covers 1440 to 3360 across, so a window at 3000 is reachable with both and
// lost with the laptop alone.
const std::vector<MonitorRect> two_side_by_side{{0, 0, 1440, 900}, {1440, 0, 1920, 1080}};

WindowPlacement saved_at(double left, double top, double width, double height, bool maximized = false) {
  return {.left = left, .top = top, .width = width, .height = height, .maximized = maximized, .dark = std::nullopt};
}

// Left and top stay none, which means centred, and `maximize` stays false. Cases that expect this
// from a maximised placement therefore also check that the maximised state is dropped with the
// position.
InitialPlacement centred(double width, double height) {
  return {.width = width, .height = height};
}

InitialPlacement at(double left, double top, double width, double height, bool maximize = false) {
  return {.width = width, .height = height, .left = left, .top = top, .maximize = maximize};
}

// `monitors` tells a list that could not be read (none) from an empty one; both end in a centred
// window.
struct Case {
  std::string name;
  std::optional<WindowPlacement> saved;
  Monitors monitors;
  InitialPlacement expected;
};

TEST(PlanInitialPlacement, FollowsTheSavedPlacementOnlyWhereItCanBeReached) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // For a width of 1000 the strip runs from left + 40 to left + 960 and is 32 high. At left 1399
  // it starts at 1439, inside the 1440 wide screen; at 1400 it merely touches the edge, which does
  // not count. At left -959 it ends at 1, and at top -31 it reaches down to 1, so one point is
  // enough. Sizes below 480 by 320 fall back to the defaults before monitors are considered.
  const std::vector<Case> cases{
      {"nothing saved", std::nullopt, laptop, centred(1100, 760)},
      {"saved on screen", saved_at(100, 100, 1200, 800), laptop, at(100, 100, 1200, 800)},
      {"on the second monitor", saved_at(3000, 100, 1200, 800), two_side_by_side, at(3000, 100, 1200, 800)},
      {"second monitor gone", saved_at(3000, 100, 1200, 800), laptop, centred(1200, 800)},
      {"larger than the screen and off it", saved_at(-5000, -5000, 2400, 1400), laptop, centred(1600, 1000)},
      {"larger than the screen but reachable", saved_at(10, 10, 2400, 1400), laptop, at(10, 10, 2400, 1400)},
      {"too narrow", saved_at(100, 100, 400, 900), laptop, centred(1100, 760)},
      {"too low", saved_at(100, 100, 900, 319), laptop, centred(1100, 760)},
      {"exactly the minimum", saved_at(100, 100, 480, 320), laptop, at(100, 100, 480, 320)},
      // The strip ends 40 points before the window's right edge, so 30 visible points are not enough.
      {"only the rightmost 30 points on screen", saved_at(30 - 1000, 100, 1000, 600), laptop, centred(1000, 600)},
      {"only the leftmost 30 points on screen", saved_at(1440 - 30, 100, 1000, 600), laptop, centred(1000, 600)},
      {"title bar starts just left of the screen's right edge", saved_at(1440 - 41, 100, 1000, 600), laptop,
       at(1399, 100, 1000, 600)},
      {"strip left edge at the screen's right edge", saved_at(1440 - 40, 100, 1000, 600), laptop, centred(1000, 600)},
      {"strip right edge at the screen's left edge", saved_at(-960, 100, 1000, 600), laptop, centred(1000, 600)},
      {"strip right edge just inside", saved_at(-959, 100, 1000, 600), laptop, at(-959, 100, 1000, 600)},
      {"title bar just above the top", saved_at(100, -32, 1000, 600), laptop, centred(1000, 600)},
      {"title bar one point on the top", saved_at(100, -31, 1000, 600), laptop, at(100, -31, 1000, 600)},
      {"title bar at the bottom edge", saved_at(100, 900, 1000, 600), laptop, centred(1000, 600)},
      {"position not finite", saved_at(nan, 100, 1000, 600), laptop, centred(1000, 600)},
      {"position infinite", saved_at(100, inf, 1000, 600), laptop, centred(1000, 600)},
      {"monitors unknown", saved_at(100, 100, 1200, 800), std::nullopt, centred(1200, 800)},
      {"no monitor at all", saved_at(100, 100, 1200, 800), std::vector<MonitorRect>{}, centred(1200, 800)},
      {"maximised and reachable", saved_at(100, 100, 1200, 800, true), laptop, at(100, 100, 1200, 800, true)},
      {"maximised but off screen", saved_at(3000, 100, 1200, 800, true), laptop, centred(1200, 800)},
      {"maximised but too small", saved_at(100, 100, 300, 200, true), laptop, centred(1100, 760)},
      {"scaled monitor in logical points", saved_at(1500, 100, 800, 600), std::vector<MonitorRect>{{1440, 0, 960, 540}},
       at(1500, 100, 800, 600)},
      // Far beyond what a window can be (a hand-edited file): as large as a window can be.
      {"a width of 1e12", saved_at(100, 100, 1e12, 800), laptop, at(100, 100, max_window_extent, 800)},
      {"an infinite height", saved_at(100, 100, 1200, inf), laptop, at(100, 100, 1200, max_window_extent)},
      {"recentred from 1e12", saved_at(5000, 100, 1e12, 1e12), laptop, centred(1600, 1000)},
      // Reachable as saved, but not once the position is held to what a window can take.
      {"a position of -1e12 and a width to match", saved_at(-1e12, 100, 2e12, 800), laptop, centred(1600, 800)},
  };
  for (const auto& c : cases) {
    // Equality covers size, position and `maximize` together, so a right size with a leftover
    // position still fails.
    EXPECT_EQ(plan_initial_placement(c.saved, c.monitors), c.expected) << c.name;
  }
}

// With a width of 60, taking 40 off would put the strip's right end at left + 20, before its start
// at left + 40, so the right end is held at left + 40 too. At left -40 that line lies on the
// screen's edge at 0 and does not count; at -39 it lies at 1 and does.
TEST(TitleBarOnAMonitor, NeedsTheStripStrictlyInsideOnEverySide) {
  // A window as narrow as the strip's insets: its strip is the single line at left + 40.
  const auto narrow = saved_at(-40, 0, 60, 600);
  EXPECT_FALSE(title_bar_on_a_monitor(narrow, laptop));
  EXPECT_TRUE(title_bar_on_a_monitor(saved_at(-39, 0, 60, 600), laptop));
}

}  // namespace
}  // namespace tv::app
