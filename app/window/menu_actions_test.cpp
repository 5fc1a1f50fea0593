#include "app/window/menu_actions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/testing/test_shell.h"
#include "core/testing/capture_logger.h"

namespace tv::app {
namespace {

// The "page" test hook reports each menu action with the thread it runs on.
class MenuActions : public ::testing::Test {
 protected:
  void SetUp() override { setenv("TESSARAVINE_TEST_HOOKS", "page", 1); }
  void TearDown() override { unsetenv("TESSARAVINE_TEST_HOOKS"); }

  // Waits for a record whose message is `text`; false after a limit that only a fault reaches.
  bool wait_for(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      for (const auto& record : logger_.records()) {
        if (record.message == text) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  tv::testing::CaptureLogger logger_;
};

TEST_F(MenuActions, AnActionRunsOnItsOwnThreadAndPageActionsReachThePage) {
  const auto shell = testing::bare_shell();
  struct Case {
    std::string id;
    std::optional<std::string_view> command;  // what the page is sent, if anything
  };
  const Case cases[] = {
      {"action:bold", R"({"type":"command","action":"bold"})"},
      {"action:heading3", R"({"type":"command","action":"heading3"})"},
      {"action:undoAgentChange", R"({"type":"command","action":"undoAgentChange"})"},
      // The settings dialog needs a page that is ready.
      {"action:settings", std::nullopt},
      // Actions of the host, and names the keymap does not know.
      {"action:save", std::nullopt},
      {"action:nothing", std::nullopt},
      {"action:", std::nullopt},
  };
  for (const Case& c : cases) {
    lock(shell->editor.link)->queue.clear();
    on_menu_event(shell->app, c.id);
    const std::string name = c.id.substr(std::string_view("action:").size());
    ASSERT_TRUE(wait_for(fmt::format("Action \"{}\" ran on tessaravine-menu-action", name))) << c.id;
    const auto messages = testing::queued_messages(*shell);
    if (c.command) {
      ASSERT_EQ(messages.size(), 1U) << c.id;
      EXPECT_EQ(messages[0].dump(), *c.command) << c.id;
    } else {
      EXPECT_TRUE(messages.empty()) << c.id;
    }
  }
}

TEST_F(MenuActions, OtherIdsQuitAndEventsBeforeTheSetupStartNoActionThread) {
  const auto shell = testing::bare_shell();
  // The quit path runs already, so the quit item starts nothing either.
  shell->exiting = true;
  ::tv::testing::fail_next_thread_starts(1, EAGAIN);
  for (const auto id : {"quit", "about", "actionbold", "Action:bold", ""}) on_menu_event(shell->app, id);
  on_menu_event(tvfw::testing::detached_app(), "action:bold");
  ::tv::testing::fail_next_thread_starts(0, 0);
  EXPECT_TRUE(logger_.records().empty());
}

TEST_F(MenuActions, AnActionWhoseThreadCannotStartDoesNotRun) {
  const auto shell = testing::bare_shell();
  ::tv::testing::fail_next_thread_starts(1, EAGAIN);
  on_menu_event(shell->app, "action:bold");
  ::tv::testing::fail_next_thread_starts(0, 0);
  const auto records = logger_.records();
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records[0].message, "Cannot start the thread tessaravine-menu-action: Resource temporarily unavailable");
  EXPECT_TRUE(testing::queued_messages(*shell).empty());
}

}  // namespace
}  // namespace tv::app
