#include "app/window/actions.h"

#include <gtest/gtest.h>

#include "app/testing/test_shell.h"

namespace tv::app {
namespace {

TEST(RunMenuAction, TheZoomItemsStepTheZoomAndSendNothingAtItsLimit) {
  struct Case {
    std::string action;
    double before;
    double after;
  };
  const Case cases[] = {
      {"zoomIn", 1.0, 1.1}, {"zoomOut", 1.0, 0.9}, {"zoomReset", 1.6, 1.0}, {"zoomIn", 2.0, 2.0}, {"zoomOut", 0.5, 0.5},
  };
  for (const Case& c : cases) {
    const auto shell = testing::bare_shell();
    lock(shell->state)->settings.zoom = c.before;
    run_menu_action(*shell, c.action);
    EXPECT_DOUBLE_EQ(lock(shell->state)->settings.zoom, c.after) << c.action << " at " << c.before;
    const auto messages = testing::queued_messages(*shell);
    if (c.before == c.after) {
      EXPECT_TRUE(messages.empty()) << c.action << " at " << c.before;
    } else {
      ASSERT_EQ(messages.size(), 2U) << c.action << " at " << c.before;
      EXPECT_EQ(messages[0]["type"], "settings");
      EXPECT_EQ(messages[1]["type"], "settingsChanged");
    }
  }
}

}  // namespace
}  // namespace tv::app
