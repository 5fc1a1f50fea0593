/*
 * Runs activation and the window method on a bare shell, which has no main window: activation
 * passes quietly, while control_window answers each action with an error.
 */
#include "app/window/window_actions.h"

#include <gtest/gtest.h>

#include "app/agents/window_method.h"
#include "app/testing/test_shell.h"

namespace tv::app {
namespace {

TEST(WindowActions, WithoutAMainWindowActivationDoesNothingAndTheWindowMethodSaysSo) {
  const auto shell = testing::bare_shell();
  EXPECT_FALSE(main_window(shell->app));
  activate_main_window(shell->app, "token");
  EXPECT_TRUE(window_action_activate(shell->app, Json{{"startupId", "token"}}));
  EXPECT_TRUE(window_action_activate(shell->app, Json{{"startupId", 3}})) << "a startupId that is no text is left out";
  // "activate" belongs in this list because window_action_activate succeeds without a window, so
  // the error has to come from control_window.
  for (const char* action : {"show", "activate", "minimize", "maximize", "restore"}) {
    const auto answer = control_window(*shell, Json{{"action", action}});
    ASSERT_FALSE(answer) << action;
    EXPECT_EQ(answer.error().message, "The window is not open.") << action;
  }
}

}  // namespace
}  // namespace tv::app
