/*
 * Checks the window plan and the monitor conversion as plain values, so no app handle, shell or
 * real window is needed. The plans are all made against one monitor of 1440 by 900 and vary the
 * saved placement, the first frame and the focus flag.
 */
#include "app/window/main_window.h"

#include <gtest/gtest.h>

namespace tv::app {
namespace {

const std::vector<MonitorRect> screen{{0, 0, 1440, 900}};

TEST(PlanMainWindow, IsTheMainPageWithItsFixedSizes) {
  const auto plan = plan_main_window(std::nullopt, screen, first_frame("light", "blatt", false), true);
  EXPECT_EQ(plan.spec.label, "main");
  EXPECT_EQ(plan.spec.page, "index.html");
  EXPECT_EQ(plan.spec.title, "Tessaravine");
  EXPECT_EQ(plan.spec.width, 1100);
  EXPECT_EQ(plan.spec.height, 760);
  EXPECT_EQ(plan.spec.min_width, 480);
  EXPECT_EQ(plan.spec.min_height, 320);
  EXPECT_EQ(plan.spec.x, std::nullopt);  // centred
  EXPECT_EQ(plan.spec.y, std::nullopt);
  EXPECT_EQ(plan.spec.center_margin, 16);
  // This is the plan's own value; `create_main_window` overwrites it with the title-bar setting.
  EXPECT_FALSE(plan.spec.decorated);
  EXPECT_TRUE(plan.spec.take_focus);
  EXPECT_TRUE(plan.spec.visible);
  EXPECT_FALSE(plan.maximize);
}

TEST(PlanMainWindow, OpensAtTheSavedPlacementAndMaximisesWhenSavedSo) {
  const WindowPlacement saved{.left = 100, .top = 80, .width = 1200, .height = 800, .maximized = true, .dark = {}};
  const auto plan = plan_main_window(saved, screen, first_frame("light", "blatt", false), true);
  EXPECT_EQ(plan.spec.x, 100);
  EXPECT_EQ(plan.spec.y, 80);
  EXPECT_EQ(plan.spec.width, 1200);
  EXPECT_EQ(plan.spec.height, 800);
  EXPECT_TRUE(plan.maximize);

  // A left edge of 5100 lies far beyond the monitor's 1440, so the saved position is dropped, and
  // the maximised flag with it.
  const auto off_screen = plan_main_window(WindowPlacement{saved.left + 5000, saved.top, 1200, 800, true, {}}, screen,
                                           first_frame("light", "blatt", false), true);
  EXPECT_EQ(off_screen.spec.x, std::nullopt);
  EXPECT_FALSE(off_screen.maximize);
}

TEST(PlanMainWindow, PaintsTheThemeBackgroundAndTellsThePageBeforeItRuns) {
  const auto plan = plan_main_window(std::nullopt, screen, first_frame("system", "moos", true), false);
  // Must hold before the colour is read through the optional below.
  ASSERT_TRUE(plan.spec.background);
  EXPECT_EQ(plan.spec.background->r, 0x1b);
  EXPECT_EQ(plan.spec.background->g, 0x1f);
  EXPECT_EQ(plan.spec.background->b, 0x1e);
  EXPECT_EQ(plan.spec.background->a, 255);
  ASSERT_EQ(plan.spec.init_scripts.size(), 2U);
  // The "system" theme on a dark desktop has to give the same script as a frame that is dark
  // outright. The theme script comes before the context-menu script.
  EXPECT_EQ(plan.spec.init_scripts[0], theme_script({true, "moos"}));
  EXPECT_EQ(plan.spec.init_scripts[1], context_menu_script);
  EXPECT_FALSE(plan.spec.take_focus);
}

TEST(LogicalMonitors, DividesByTheScale) {
  // Each monitor is divided by its own scale, the position included: the second keeps its left
  // edge at 2880 although the first now ends at 1440.
  const std::vector<tvfw::Monitor> monitors{{"a", {0, 0}, {2880, 1800}, 2.0}, {"b", {2880, 0}, {1920, 1080}, 1.0}};
  const auto rects = logical_monitors(monitors);
  ASSERT_EQ(rects.size(), 2U);
  EXPECT_EQ(rects[0].width, 1440);
  EXPECT_EQ(rects[0].height, 900);
  EXPECT_EQ(rects[1].left, 2880);
  EXPECT_EQ(rects[1].width, 1920);
}

}  // namespace
}  // namespace tv::app
