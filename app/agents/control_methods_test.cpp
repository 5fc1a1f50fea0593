#include "app/agents/control_methods.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "app/testing/test_shell.h"

namespace tv::app {
namespace {

std::shared_ptr<Shell> shell_with(AppSettings settings) {
  ShellState state;
  state.settings = std::move(settings);
  return testing::bare_shell(std::move(state));
}

TEST(ControlMethods, PingReportsTheProtocolThePidAndTheWidth) {
  const auto shell = shell_with(default_settings());
  AppControlApi api(shell);
  EXPECT_EQ(api.handle(ControlMethod::Ping, Json::object()),
            (Json{{"version", "1.0.0"}, {"pid", ::getpid()}, {"contentWidth", 750.0}, {"shell", "gtk"}}));
  lock(shell->state)->settings.content_width = std::nullopt;
  EXPECT_EQ(api.handle(ControlMethod::Ping, Json::object())->at("contentWidth"), Json(nullptr)) << "full width";
}

TEST(ControlMethods, OtherMethodsAreNotAvailableYet) {
  AppControlApi api(shell_with(default_settings()));
  const auto listed = api.handle(ControlMethod::ListTabs, Json::object());
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error(), control_error(ErrorCode::None, "The method \"listTabs\" is not available."));
}

TEST(ControlMethods, PermissionsComeFromTheShellsSettings) {
  const auto shell = shell_with(default_settings());
  AppControlApi api(shell);
  EXPECT_TRUE(api.is_allowed("read"));
  EXPECT_FALSE(api.is_allowed("keymap"));
  lock(shell->state)->settings.agent_permissions = Json{{"read", false}, {"keymap", true}};
  EXPECT_FALSE(api.is_allowed("read"));
  EXPECT_TRUE(api.is_allowed("keymap"));
}

}  // namespace
}  // namespace tv::app
