/*
 * Runs the connect command on real files in a temporary home and compares its output and the files
 * left behind. Environment variables point the agent home and the program search at empty folders,
 * so agents set up on the machine do not count. A test makes an agent present by adding its folder
 * or program. Files carry over from one `connect` call to the next within a test, so the order of
 * the calls matters.
 */
#include "tvine/commands/connect.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "core/agents/skills.h"
#include "core/testing/files.h"
#include "core/testing/scoped_env.h"
#include "core/testing/temp_dir.h"

namespace tv::cli {
namespace {

using tv::testing::read_file;
using tv::testing::ScopedEnv;
using tv::testing::TempDir;
using tv::testing::write_file;

// A home with no agent and a search path with no program of one.
class ConnectTest : public ::testing::Test {
 protected:
  std::expected<int, CliError> connect(std::vector<std::string> words) {
    // Cleared on each call, so `out_` holds the output of the latest one alone.
    out_.clear();
    std::vector<std::string> args;
    args.reserve(words.size() + 1);
    args.emplace_back("connect");
    for (auto& word : words) args.push_back(std::move(word));
    // The words pass through the real parser, so a test also covers how options reach the command.
    auto line = parse_args(args);
    if (!line) return std::unexpected(line.error());
    // The error stream and the link fail the test if they are used, and the input is no valid
    // descriptor: the command should need none of the three.
    CommandIo io{.out = [this](std::string_view piece) { out_ += piece; },
                 .err = [](std::string_view) { ADD_FAILURE() << "connect writes no standard error"; },
                 .input_fd = -1,
                 .make_link = [] {
                   ADD_FAILURE() << "connect makes no link";
                   return AppLink{};
                 }};
    return connect_agents(*line, io);
  }
  std::string path_of(std::string_view agent) const { return skill_path(home_.path(), agent); }

  TempDir home_;
  TempDir bin_;
  // Declared after the two folders because the initializers read their paths. Members are
  // destroyed in reverse, so the folders outlive both variables.
  ScopedEnv agent_home_{"TESSARAVINE_AGENT_HOME", home_.path()};
  ScopedEnv path_{"PATH", "\"" + bin_.path() + "\""};
  std::string out_;
};

TEST_F(ConnectTest, TheStateOfEveryAgent) {
  // The names are padded to 12 characters and the detection to 10, with one more space after each:
  // "Claude Code" has 11, hence the two spaces behind it.
  ASSERT_EQ(connect({}), 0);
  EXPECT_EQ(out_, "Claude Code  not found  not connected  " + path_of("claude") +
                      "\nCodex        not found  not connected  " + path_of("codex") +
                      "\nOpenCode     not found  not connected  " + path_of("opencode") +
                      "\nConnect with: tvine connect --claude, --codex, --opencode, or --all.\n");

  // Codex by its program on the (quoted) search path, OpenCode by its folder, Claude by the
  // folder its skill made; Claude's copy only differs in line ends, Codex's was edited.
  write_file(bin_.path() + "/codex", "");
  std::filesystem::create_directories(home_.path() + "/.config/opencode");
  // Each LF of the skill becomes CR LF. The copy must still count as current, so line ends do not
  // make it out of date.
  ASSERT_TRUE(write_skill_file(path_of("claude"), [] {
    std::string crlf;
    for (const char c : skill_text()) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return crlf;
  }()));
  // One added line is enough to make the copy out of date, though it still counts as installed.
  ASSERT_TRUE(write_skill_file(path_of("codex"), std::string(skill_text()) + "my own line\n"));
  // `--remove` names no agent, so this shows the state and deletes nothing. The JSON check below
  // relies on both files still being there.
  ASSERT_EQ(connect({"--remove"}), 0);
  EXPECT_EQ(out_, "Claude Code  found      connected  " + path_of("claude") +
                      "\nCodex        found      connected, the skill is out of date (run tvine connect again)  " +
                      path_of("codex") + "\nOpenCode     found      not connected  " + path_of("opencode") +
                      "\nConnect with: tvine connect --claude, --codex, --opencode, or --all.\n");

  ASSERT_EQ(connect({"--json"}), 0);
  EXPECT_EQ(out_, R"([{"agent":"claude","name":"Claude Code","detected":true,"installed":true,"current":true,"path":")" +
                      path_of("claude") +
                      R"("},{"agent":"codex","name":"Codex","detected":true,"installed":true,"current":false,"path":")" +
                      path_of("codex") +
                      R"("},{"agent":"opencode","name":"OpenCode","detected":true,"installed":false,"current":false,"path":")" +
                      path_of("opencode") + "\"}]\n");
}

TEST_F(ConnectTest, AllNeedsADetectedAgentAndInstallsForEach) {
  // Nothing is detected yet, so `--all` is refused instead of showing the state.
  const auto none = connect({"--all"});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), usage_error("No coding agent was found (Claude Code, Codex, or OpenCode). Name one with "
                                      "--claude, --codex, or --opencode."));

  std::filesystem::create_directories(home_.path() + "/.claude");
  std::filesystem::create_directories(home_.path() + "/.config/opencode");
  // Codex is named but not detected, and `--all` decides alone, so no file may appear for it.
  ASSERT_EQ(connect({"--all", "--codex"}), 0);
  EXPECT_EQ(out_, "Claude Code: installed the skill at " + path_of("claude") +
                      "\nOpenCode: installed the skill at " + path_of("opencode") + "\n");
  EXPECT_EQ(read_file(path_of("opencode")), skill_text());
  EXPECT_FALSE(std::filesystem::exists(path_of("codex")));
}

TEST_F(ConnectTest, InstallOnceRewriteOursRefuseAForeignFile) {
  // Naming an agent twice must give one install and one line.
  ASSERT_EQ(connect({"--claude", "--claude"}), 0);
  EXPECT_EQ(out_, "Claude Code: installed the skill at " + path_of("claude") + "\n");

  // The edited text still begins with our skill, so it is replaced without a refusal and the added
  // line is lost.
  write_file(path_of("claude"), std::string(skill_text()) + "edited\n");
  ASSERT_EQ(connect({"--json", "--claude"}), 0);
  EXPECT_EQ(out_, R"([{"agent":"claude","path":")" + path_of("claude") + "\"}]\n");
  EXPECT_EQ(read_file(path_of("claude")), skill_text());

  // Codex before Claude: the one handled first stays installed.
  const std::string foreign = "# my own skill\n";
  write_file(path_of("claude"), foreign);
  // The refusal comes at the second agent, after Codex was installed, and must leave the foreign
  // text untouched.
  const auto refused = connect({"--codex", "--claude"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            failure(path_of("claude") + " exists and was not written by Tessaravine. Remove or rename it first."));
  EXPECT_EQ(read_file(path_of("claude")), foreign);
  EXPECT_EQ(read_file(path_of("codex")), skill_text());

  // Three outcomes meet in one successful call: a foreign file is kept, our file is removed, and
  // an absent one is no error.
  ASSERT_EQ(connect({"--remove", "--claude", "--codex", "--opencode"}), 0);
  EXPECT_EQ(out_, "Claude Code: no skill from Tessaravine to remove\nCodex: removed " + path_of("codex") +
                      "\nOpenCode: no skill from Tessaravine to remove\n");
  EXPECT_EQ(read_file(path_of("claude")), foreign);
  // Removing the skill takes the folder that held it as well.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(path_of("codex")).parent_path()));

  // The foreign file is still in the way, so installing fails again.
  ASSERT_FALSE(connect({"--claude"}));
  // Codex was removed above, so both entries are null. They come in the order of the options,
  // OpenCode first.
  ASSERT_EQ(connect({"--remove", "--opencode", "--codex", "--json"}), 0);
  EXPECT_EQ(out_, R"([{"agent":"opencode","removed":null},{"agent":"codex","removed":null}])" "\n");
}

TEST_F(ConnectTest, PrintOnlyPrintsTheSkill) {
  // With this folder Claude is detected, so `--all` would install a skill if it were acted on; the
  // last check shows that it was not.
  std::filesystem::create_directories(home_.path() + "/.claude");
  ASSERT_EQ(connect({"--print", "--all"}), 0);
  EXPECT_EQ(out_, skill_text());
  EXPECT_FALSE(std::filesystem::exists(path_of("claude")));
}

}  // namespace
}  // namespace tv::cli
