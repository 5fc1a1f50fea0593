/*
 * Checks how stored permission values and defaults combine, for single keys and for the whole
 * objects built from the permission table.
 */
#include "core/agents/agent_permissions.h"

#include "core/agents/agent_tables.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

TEST(AgentPermissions, DefaultsAreOnButKeymap) {
  EXPECT_TRUE(agent_permission_allowed(std::nullopt, "read"));
  EXPECT_FALSE(agent_permission_allowed(std::nullopt, "keymap"));
  EXPECT_TRUE(agent_permission_allowed(Json{{"keymap", true}}, "keymap"));
  EXPECT_FALSE(agent_permission_allowed(Json{{"read", false}}, "read"));
  EXPECT_TRUE(agent_permission_allowed(Json{{"read", "no"}}, "read")) << "not a boolean: the default";
  // Reading 1 as true would switch the key on; it falls back to the keymap default, false.
  EXPECT_FALSE(agent_permission_allowed(Json{{"keymap", 1}}, "keymap"));
}

TEST(AgentPermissions, EffectiveObjectHoldsEveryKeyInOrder) {
  const Json effective =
      effective_agent_permissions(Json{{"zzz", true}, {"read", false}, {"keymap", "yes"}, {"window", false}});
  ASSERT_EQ(effective.size(), 24u);
  std::size_t i = 0;
  for (const auto& [key, value] : effective.items()) {
    // The table is not alphabetical, so this holds only while Json keeps insertion order.
    EXPECT_EQ(key, agent_permission_table[i++].key);
    // These three come out false by two routes: read and window are stored as false, while the
    // "yes" of keymap is no boolean and gives its default.
    const bool expected = key != "read" && key != "keymap" && key != "window";
    EXPECT_EQ(value, expected) << key;
  }
  EXPECT_FALSE(effective.contains("zzz"));
  EXPECT_EQ(effective_agent_permissions(std::nullopt)["setText"], true);

  const Json locked = locked_down_agent_permissions();
  ASSERT_EQ(locked.size(), 24u);
  for (const auto& [key, value] : locked.items()) EXPECT_EQ(value, false) << key;
}

}  // namespace
}  // namespace tv
