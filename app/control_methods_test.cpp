/*
 * Calls the control API directly, without a server, and changes the shared settings between calls
 * to show that answers follow their current values.
 */
#include "app/control_methods.h"

#include <unistd.h>

#include <gtest/gtest.h>

namespace tv::app {
namespace {

TEST(ControlMethods, PingReportsTheProtocolThePidAndTheWidth) {
  auto settings = std::make_shared<Guarded<AppSettings>>(default_settings());
  AppControlApi api(settings);
  EXPECT_EQ(api.handle(ControlMethod::Ping, Json::object()),
            (Json{{"version", "1.0.0"}, {"pid", ::getpid()}, {"contentWidth", 750.0}, {"shell", "gtk"}}));
  // The temporary guard gives the lock back at the end of this statement, before handle reads the
  // settings. A width that is not set must appear as an explicit null, not as a missing member.
  lock(*settings)->content_width = std::nullopt;
  EXPECT_EQ(api.handle(ControlMethod::Ping, Json::object())->at("contentWidth"), Json(nullptr)) << "full width";
}

TEST(ControlMethods, OtherMethodsAreNotAvailableYet) {
  auto settings = std::make_shared<Guarded<AppSettings>>(default_settings());
  AppControlApi api(settings);
  const auto listed = api.handle(ControlMethod::ListTabs, Json::object());
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error(), control_error(ErrorCode::None, "The method \"listTabs\" is not available."));
}

TEST(ControlMethods, PermissionsComeFromTheStoredSettings) {
  auto settings = std::make_shared<Guarded<AppSettings>>(default_settings());
  AppControlApi api(settings);
  EXPECT_TRUE(api.is_allowed("read"));
  EXPECT_FALSE(api.is_allowed("keymap"));
  // Both values are the opposite of their defaults, so neither answer below can come from the
  // fallback.
  lock(*settings)->agent_permissions = Json{{"read", false}, {"keymap", true}};
  EXPECT_FALSE(api.is_allowed("read"));
  EXPECT_TRUE(api.is_allowed("keymap"));
}

}  // namespace
}  // namespace tv::app
