/*
 * Guards the rules that tie the two agent tables together and that the compiler does not check.
 * The first test walks the permission rows, the second the setting rows, and each row must be
 * found again by its own key. The second also checks that a setting's permission exists in the
 * other table, then pins chosen rows to exact values.
 */
#include "core/agents/agent_tables.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tv {
namespace {

TEST(AgentTables, PermissionRowsAreFoundByKeyAndQuoteTheirCommands) {
  std::set<std::string_view> keys;
  for (const auto& row : agent_permission_table) {
    EXPECT_TRUE(keys.insert(row.key).second) << row.key << " twice";
    // Compares addresses, not contents: the lookup returns the first match, so a second row with
    // the same key would fail here as well.
    EXPECT_EQ(find_agent_permission(row.key), &row);
    const std::set<std::string_view> groups{"Read", "Edit", "Navigate", "Files", "App"};
    EXPECT_TRUE(groups.contains(row.group)) << row.key;
    // Only three keys are typed differently in the command-line tool.
    if (row.key == "setText") {
      EXPECT_EQ(row.command, "set-text");
    } else if (row.key == "arrange") {
      EXPECT_EQ(row.command, "open --right");
    } else if (row.key == "keymap") {
      EXPECT_EQ(row.command, "set keymap");
    } else {
      EXPECT_EQ(row.command, row.key);
    }
  }
  EXPECT_EQ(agent_permission_table.front().key, "tabs");
  EXPECT_EQ(agent_permission_table.back().key, "window");
  EXPECT_EQ(find_agent_permission("Tabs"), nullptr) << "byte for byte";
  EXPECT_EQ(find_agent_permission("agentPermissions"), nullptr);
}

TEST(AgentTables, EverySettingNeedsAKnownPermission) {
  std::set<std::string_view> keys;
  for (const auto& row : agent_setting_table) {
    EXPECT_TRUE(keys.insert(row.key).second) << row.key << " twice";
    EXPECT_EQ(find_agent_setting(row.key), &row);
    EXPECT_NE(find_agent_permission(row.permission), nullptr) << row.key;
    // Comparing two booleans checks both directions: a Word row without words fails, and so does a
    // row of another kind that lists some.
    EXPECT_EQ(row.kind == AgentSettingKind::Word, !row.allowed_words.empty()) << row.key;
    // Also in both directions: a restricted row must carry a message, and an unrestricted one must
    // not.
    EXPECT_EQ(row.restriction == AgentSettingRestriction::None, row.restriction_message.empty()) << row.key;
  }
  EXPECT_EQ(find_agent_setting("agentPermissions"), nullptr) << "agents can never change it";

  struct Case {
    std::string_view key;
    std::string_view permission;
    AgentSettingRestriction restriction;
  };
  for (const auto& [key, permission, restriction] : {
           Case{"mode", "theme", AgentSettingRestriction::None},
           Case{"name", "theme", AgentSettingRestriction::None},
           Case{"showLogo", "set", AgentSettingRestriction::None},
           Case{"keymap", "keymap", AgentSettingRestriction::None},
           Case{"zoom", "zoom", AgentSettingRestriction::None},
           Case{"contentWidth", "width", AgentSettingRestriction::None},
           Case{"flashSeconds", "set", AgentSettingRestriction::WhenZero},
           Case{"updateMode", "set", AgentSettingRestriction::Always},
       }) {
    const auto* row = find_agent_setting(key);
    // Ends the test on a missing row, since the next lines dereference it.
    ASSERT_NE(row, nullptr) << key;
    EXPECT_EQ(row->permission, permission) << key;
    EXPECT_EQ(row->restriction, restriction) << key;
  }
  const auto* update_mode = find_agent_setting("updateMode");
  // `std::span` has no ==, so both sides are compared as vectors, which also checks the order of
  // the words.
  EXPECT_EQ(std::vector<std::string_view>(update_mode->allowed_words.begin(), update_mode->allowed_words.end()),
            (std::vector<std::string_view>{"manual", "notify", "automatic"}));
  EXPECT_FALSE(update_mode->description);
  EXPECT_EQ(find_agent_setting("spellcheck")->sub_fields.size(), 3u);
  EXPECT_EQ(find_agent_setting("newSheet")->sub_fields.front().name, "location");
}

}  // namespace
}  // namespace tv
