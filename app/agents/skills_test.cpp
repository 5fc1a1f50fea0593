/*
 * Tests the agents' skill files with a temporary folder as the agents' home, so the real home
 * stays untouched. They cover the answer for the dialog, installing and removing, the strict
 * reading of the call's parameters, and the refresh. `ScopedEnv` sets the variables for the length
 * of a test. The case without any home runs in a child process, because it changes the user id and
 * the working folder.
 */
#include "app/agents/skills.h"

#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "core/agents/skills.h"
#include "core/testing/child_process.h"
#include "core/testing/files.h"
#include "core/testing/scoped_env.h"
#include "core/testing/temp_dir.h"

namespace tv::app {
namespace {

using testing::read_file;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

// Reads the same link as `agents_info`, so the expected tool path fits wherever the test program
// lies.
std::string this_program_folder() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

TEST(AgentsInfo, ListsTheAgentsAndTheToolBesideTheProgram) {
  TempDir home;
  ScopedEnv agent_home_env("TESSARAVINE_AGENT_HOME", home.path());
  // With PATH unset no agent can be found through its program. What is left is the folder made
  // below, so claude is detected and codex is not.
  ScopedEnv path_env("PATH", std::nullopt);
  std::filesystem::create_directories(home.path() + "/.claude");

  const auto info = agents_info();
  ASSERT_TRUE(info) << info.error().message;
  std::vector<std::string> keys;
  // Gathered in the object's own order, so the test fixes the order of the members as well as
  // their names.
  for (const auto& [key, value] : info->items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"agents", "cli", "skill", "agentsMd", "mcpJson"}));

  const std::string cli = this_program_folder() + "/tvine";
  EXPECT_EQ((*info)["cli"], cli);
  EXPECT_EQ((*info)["skill"], std::string(skill_text()));
  EXPECT_EQ((*info)["agentsMd"], std::string(agents_md_text()));
  EXPECT_EQ((*info)["mcpJson"], mcp_json_text(cli));
  ASSERT_EQ((*info)["agents"].size(), 3U);
  // Compared as text, which also pins the order of the members.
  EXPECT_EQ((*info)["agents"][0].dump(),
            Json({{"id", "claude"},
                  {"name", "Claude Code"},
                  {"detected", true},
                  {"installed", false},
                  {"current", false},
                  {"path", home.path() + "/.claude/skills/tessaravine/SKILL.md"}})
                .dump());
  EXPECT_EQ((*info)["agents"][1]["id"], "codex");
  EXPECT_EQ((*info)["agents"][1]["detected"], false);
  EXPECT_EQ((*info)["agents"][2]["name"], "OpenCode");
}

TEST(AgentsInfo, TheToolPathFallsBackToTheBareName) {
  EXPECT_EQ(cli_path_beside("/opt/tessaravine/tessaravine"), "/opt/tessaravine/tvine");
  // A program directly under the root must give one slash, not two.
  EXPECT_EQ(cli_path_beside("/tessaravine"), "/tvine");
  EXPECT_EQ(cli_path_beside(std::nullopt), "tvine");
}

// The steps build on each other: removing with no file gives null, installing writes the file and
// gives its path, removing gives the path once more, and a second removal is back at null.
TEST(AgentConnect, InstallsAndRemovesTheSkillUnderTheAgentHome) {
  TempDir home;
  ScopedEnv agent_home_env("TESSARAVINE_AGENT_HOME", home.path());
  const std::string path = home.path() + "/.agents/skills/tessaravine/SKILL.md";

  EXPECT_EQ(agent_connect("codex", true), Json(nullptr));
  EXPECT_EQ(agent_connect("codex", false), Json(path));
  EXPECT_EQ(read_file(path), std::string(skill_text()));
  EXPECT_EQ(agent_connect("codex", true), Json(path));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(agent_connect("codex", true), Json(nullptr));
}

TEST(AgentConnect, TheShellCallReadsItsParamsStrictly) {
  TempDir home;
  ScopedEnv agent_home_env("TESSARAVINE_AGENT_HOME", home.path());
  const std::string path = home.path() + "/.claude/skills/tessaravine/SKILL.md";
  // The string "true" is not the boolean, so this call installs. So does the number 1 below, which
  // also shows that installing over our own file succeeds.
  EXPECT_EQ(agent_connect_call(Json{{"agent", "claude"}, {"remove", "true"}}), Json({{"ok", true}, {"path", path}}));
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(agent_connect_call(Json{{"agent", "claude"}, {"remove", 1}}), Json({{"ok", true}, {"path", path}}));
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(agent_connect_call(Json{{"agent", "claude"}, {"remove", true}}), Json({{"ok", true}, {"path", path}}));
  EXPECT_FALSE(std::filesystem::exists(path));
  // The answer is still ok, with a null path, as the call before has already removed the file.
  EXPECT_EQ(agent_connect_call(Json{{"agent", "claude"}, {"remove", true}}), Json({{"ok", true}, {"path", nullptr}}));
  // A number counts as no agent given, so it ends in the same message as an empty object.
  EXPECT_EQ(agent_connect_call(Json{{"agent", 7}}).error().message, "agent must be claude, codex, or opencode.");
  EXPECT_EQ(agent_connect_call(Json::object()).error().message, "agent must be claude, codex, or opencode.");
}

TEST(AgentConnect, RefusesUnknownAgentsForeignFilesAndAMissingHome) {
  TempDir home;
  ScopedEnv agent_home_env("TESSARAVINE_AGENT_HOME", home.path());
  // Names are matched with their case, so "Claude" is unknown.
  const auto unknown = agent_connect("Claude", false);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message, "agent must be claude, codex, or opencode.");
  EXPECT_EQ(unknown.error().code, ErrorCode::None);

  const std::string path = home.path() + "/.claude/skills/tessaravine/SKILL.md";
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // A file without the skill marker, which counts as the user's own.
  write_file(path, "my own\n");
  const auto foreign = agent_connect("claude", false);
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error().message, path + " exists and was not written by Tessaravine. Remove or rename it first.");
  EXPECT_EQ(foreign.error().translation_key, "native.app_menu.x_exists_and_was_not");
  // Removing treats such a file as if none of ours were there: null and no error, and the text
  // stays.
  EXPECT_EQ(agent_connect("claude", true), Json(nullptr));
  EXPECT_EQ(read_file(path), "my own\n");
}

TEST(AgentConnect, WithNoHomeAtAllNothingLandsInTheWorkingFolder) {
  TempDir work;
  // Open to every user, so the child could write here under its new id. Otherwise an empty folder
  // at the end would prove nothing.
  std::filesystem::permissions(work.path(), std::filesystem::perms::all);
  // A user id without a password entry, no HOME and a relative agent home: no home is left.
  const int status = testing::run_in_child([&] {
    // The numbers tell the failures apart: 1 for the folder change, 2 for `agent_connect`, 3 for
    // `agents_info`.
    if (::chdir(work.path().c_str()) != 0) return 1;
    ::setenv("TESSARAVINE_AGENT_HOME", "relative", 1);
    ::unsetenv("HOME");
    // Changing the user id needs rights that a normal test run lacks. The child then reports
    // `child_cannot` and the test is skipped.
    if (::setresuid(54321, 54321, 54321) != 0) return testing::child_cannot;
    // If a home is found all the same, the situation under test does not exist here, so this is a
    // skip too.
    if (agent_home()) return testing::child_cannot;
    const auto refused = agent_connect("claude", false);
    if (refused || refused.error().message != no_agent_home_text) return 2;
    if (agents_info()) return 3;
    // Gives no result to check. The empty folder below shows that it wrote nothing.
    refresh_agent_skills();
    return 0;
  });
  if (status == testing::child_cannot) GTEST_SKIP() << "cannot take a user id without a home here";
  EXPECT_EQ(status, 0);
  // A relative path taken as a home would have left a "relative" folder here.
  EXPECT_TRUE(std::filesystem::is_empty(work.path()));
}

TEST(RefreshAgentSkills, RewritesAnOutdatedSkillOfOurs) {
  TempDir home;
  ScopedEnv agent_home_env("TESSARAVINE_AGENT_HOME", home.path());
  const std::string path = home.path() + "/.config/opencode/skills/tessaravine/SKILL.md";
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The marker makes the file ours, and the text after it differs from the current one, so the
  // refresh has to replace it.
  write_file(path, std::string(SKILL_MARKER) + " an older version -->\n");
  refresh_agent_skills();
  EXPECT_EQ(read_file(path), std::string(skill_text()));
}

}  // namespace
}  // namespace tv::app
