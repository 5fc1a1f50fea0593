/*
 * Checks the skill files end to end: the exact texts, the home folder and path of each agent,
 * detection, and installing, refreshing and removing. The file tests build an agent tree in a
 * TempDir, put something at the skill path (a plain file, a link, a FIFO or nothing) and then look
 * at both the result value and what is left on disk. They pass the home folder in themselves, so
 * they do not depend on HOME.
 */
#include "core/agents/skills.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "core/testing/files.h"
#include "core/testing/scoped_env.h"
#include "core/testing/temp_dir.h"

namespace tv {
namespace {

using testing::read_file;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

// Reads the reference text in binary mode, so that line endings reach the comparison unchanged. A
// path that cannot be opened gives an empty string, and the comparison with the skill text then
// fails.
std::string golden_skill() {
  std::ifstream in(TESSARAVINE_SKILL_GOLDEN, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Asks the password database directly, so the expected value does not depend on HOME; empty when
// the user has no entry.
std::string password_home() {
  const passwd* entry = ::getpwuid(::getuid());
  return entry ? entry->pw_dir : "";
}

// Sorted because a directory iterator gives names in no fixed order. Callers compare the whole
// list, so a left-over temporary file shows up as an extra name.
std::vector<std::string> entries_of(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SkillText, MatchesTheGoldenFileLineForLine) {
  const std::string_view text = skill_text();
  EXPECT_EQ(text, golden_skill());
  // A change to the skill text that adds or drops a line needs this count changed together with
  // the golden file.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 153);
  EXPECT_EQ(text.find('\r'), std::string_view::npos);
  EXPECT_TRUE(text.ends_with("\n"));
  // The search starts before the closing line feed, so it finds the one that ends the line before:
  // in "a\nb\n" it starts at index 2, finds index 1 and leaves "b\n".
  const auto last_line = text.substr(text.rfind('\n', text.size() - 2) + 1);
  EXPECT_TRUE(last_line.starts_with(SKILL_MARKER)) << last_line;
  EXPECT_TRUE(text.starts_with("---\nname: tessaravine\ndescription: Show and edit markdown"));
}

TEST(SkillText, AgentsMdAndMcpJsonAreTheirExactTexts) {
  EXPECT_EQ(agents_md_text(),
            "## Tessaravine\n"
            "\n"
            "Tessaravine, a markdown editor with live preview, runs on this computer. Use the `tvine` command line\n"
            "to show files to me and to edit files that I have open: `tvine open <file>`, `tvine read <file>`,\n"
            "`tvine replace <file> --old <file> --new <file>`. Text for edits comes from a file or stdin.\n"
            "Run `tvine help` for all commands.\n");
  EXPECT_EQ(mcp_json_text("/opt/Tessa \"ravine\"/tvine"),
            "{\n"
            "  \"mcpServers\": {\n"
            "    \"tessaravine\": {\n"
            "      \"command\": \"/opt/Tessa \\\"ravine\\\"/tvine\",\n"
            "      \"args\": [\n"
            "        \"mcp\"\n"
            "      ]\n"
            "    }\n"
            "  }\n"
            "}");
}

// Each case falls through in order: the agent variable, then HOME, then the password database,
// with empty and relative values treated like unset ones. For example "relative/home" with
// "/home/u" gives "/home/u".
TEST(AgentHome, TakesOnlyAbsoluteFoldersAndNeverTheWorkingFolder) {
  struct Case {
    std::optional<std::string> agent_home;
    std::optional<std::string> home;
    std::string expected;  // "<passwd>" for the password database's home
  };
  const Case cases[] = {
      {"/agents", "/home/u", "/agents"},
      {"", "/home/u", "/home/u"},
      {"relative/home", "/home/u", "/home/u"},
      {std::nullopt, "/home/u", "/home/u"},
      {std::nullopt, std::nullopt, "<passwd>"},
      {"", "", "<passwd>"},
      {"agents", "home", "<passwd>"},
  };
  for (const auto& c : cases) {
    ScopedEnv agent_env("TESSARAVINE_AGENT_HOME", c.agent_home);
    ScopedEnv home_env("HOME", c.home);
    const auto home = agent_home();
    ASSERT_TRUE(home.has_value());
    EXPECT_EQ(*home, c.expected == "<passwd>" ? password_home() : c.expected)
        << c.agent_home.value_or("(unset)") << " / " << c.home.value_or("(unset)");
    EXPECT_NE(*home, ".");
  }
}

TEST(SkillPaths, EachAgentHasItsOwnPlace) {
  EXPECT_EQ(skill_path("/h", "claude"), "/h/.claude/skills/tessaravine/SKILL.md");
  EXPECT_EQ(skill_path("/h", "codex"), "/h/.agents/skills/tessaravine/SKILL.md");
  EXPECT_EQ(skill_path("/h", "opencode"), "/h/.config/opencode/skills/tessaravine/SKILL.md");
  EXPECT_EQ(skill_path("/h", "other"), "/h/.config/opencode/skills/tessaravine/SKILL.md");
  EXPECT_TRUE(is_known_agent("codex"));
  EXPECT_FALSE(is_known_agent("Codex"));
  EXPECT_FALSE(is_known_agent(""));
}

TEST(AgentState, CodexIsFoundByDotCodexButWrittenToDotAgents) {
  TempDir home;
  const AgentRow& codex = AGENTS[1];
  // Without a PATH value only a folder can show the agent, so these checks isolate the folder
  // rule: .agents, where the skill is written, must not count, and .codex must.
  EXPECT_FALSE(agent_state_json(codex, home.path(), std::nullopt)["detected"]);
  std::filesystem::create_directories(home.path() + "/.agents");
  EXPECT_FALSE(agent_state_json(codex, home.path(), std::nullopt)["detected"]);
  std::filesystem::create_directories(home.path() + "/.codex");

  ASSERT_EQ(install_skill(skill_path(home.path(), "codex")), SkillChange::Written);
  const Json state = agent_state_json(codex, home.path(), std::nullopt);
  EXPECT_EQ(state.dump(), Json({{"id", "codex"},
                                {"name", "Codex"},
                                {"detected", true},
                                {"installed", true},
                                {"current", true},
                                {"path", home.path() + "/.agents/skills/tessaravine/SKILL.md"}})
                              .dump());
  EXPECT_EQ(read_file(home.path() + "/.agents/skills/tessaravine/SKILL.md"), std::string(skill_text()));
  EXPECT_FALSE(std::filesystem::exists(home.path() + "/.codex/skills"));
}

TEST(AgentState, FindsTheProgramInAQuotedPathEntry) {
  TempDir home;
  TempDir tools;
  std::filesystem::create_directories(tools.path() + "/bin");
  std::filesystem::create_directories(tools.path() + "/dir/opencode");  // a folder is no program
  write_file(tools.path() + "/bin/claude", "#!/bin/sh\n");
  // The quotes surround the first entry only, so its folder is found only if they are taken off
  // before the program name is joined on. The temporary home holds no agent folders, which leaves
  // PATH as the sole evidence.
  const std::string quoted = "\"" + tools.path() + "/bin\":/nonexistent";
  EXPECT_TRUE(agent_detected(quoted, home.path(), "claude"));
  EXPECT_FALSE(agent_detected(quoted, home.path(), "codex"));
  EXPECT_FALSE(agent_detected(tools.path() + "/dir", home.path(), "opencode"));
  // A relative entry is not looked up in the working folder.
  EXPECT_FALSE(agent_detected("bin", tools.path(), "claude"));
}

TEST(SkillFile, ACrlfCopyIsCurrentAndTheRefreshLeavesIt) {
  TempDir home;
  const std::string path = skill_path(home.path(), "claude");
  std::string crlf;
  for (char c : skill_text()) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  write_file(path, crlf);
  EXPECT_TRUE(agent_state_json(AGENTS[0], home.path(), std::nullopt)["current"]);

  refresh_skills(home.path());
  // Byte equality matters here: a rewrite would put LF endings back, so unchanged CR LF text shows
  // that the refresh took the copy as current.
  EXPECT_EQ(read_file(path), crlf);
}

TEST(SkillFile, RefreshRewritesOnlyOutdatedFilesOfOurs) {
  TempDir home;
  const std::string ours = skill_path(home.path(), "claude");
  const std::string foreign = skill_path(home.path(), "codex");
  std::filesystem::create_directories(std::filesystem::path(ours).parent_path());
  std::filesystem::create_directories(std::filesystem::path(foreign).parent_path());
  // The marker stands on the second line, so finding it must not depend on the start of the file.
  // The codex file lacks it and must survive the refresh.
  write_file(ours, "old text\n" + std::string(SKILL_MARKER) + " -->\n");
  write_file(foreign, "my own skill\n");

  refresh_skills(home.path());
  EXPECT_EQ(read_file(ours), std::string(skill_text()));
  EXPECT_EQ(read_file(foreign), "my own skill\n");
  EXPECT_FALSE(std::filesystem::exists(skill_path(home.path(), "opencode")));
  // The new text is written beside the file and renamed over it, so no other name may remain in
  // the folder.
  EXPECT_EQ(entries_of(std::filesystem::path(ours).parent_path()), std::vector<std::string>{"SKILL.md"});
}

TEST(SkillFile, NothingIsWrittenThroughALinkOrAPlantedNameAndNothingHangs) {
  TempDir home;
  const std::string path = skill_path(home.path(), "claude");
  const std::string folder = std::filesystem::path(path).parent_path();
  std::filesystem::create_directories(folder);
  const std::string target = home.path() + "/target.md";
  // The target carries the marker, so only the check for a link keeps the calls below from
  // treating the file as one of ours.
  write_file(target, "keep\n" + std::string(SKILL_MARKER) + "\n");

  // A link named SKILL.md, even to a file with the marker, is not ours.
  std::filesystem::create_symlink(target, path);
  EXPECT_FALSE(has_skill_marker(path));
  EXPECT_EQ(install_skill(path), SkillChange::NotOurs);
  EXPECT_EQ(remove_skill(path), SkillChange::NotThere);
  refresh_skills(home.path());
  EXPECT_TRUE(std::filesystem::is_symlink(path));

  // A FIFO would block a plain open for ever.
  std::filesystem::remove(path);
  // No process has the other end open, so a blocking open would hang the test instead of failing
  // it.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_FALSE(has_skill_marker(path));
  EXPECT_FALSE(agent_state_json(AGENTS[0], home.path(), std::nullopt)["installed"]);
  EXPECT_EQ(install_skill(path), SkillChange::NotOurs);
  refresh_skills(home.path());
  EXPECT_EQ(std::filesystem::status(path).type(), std::filesystem::file_type::fifo);

  // A name planted where a fixed temporary file would go is never used.
  std::filesystem::remove(path);
  std::filesystem::create_symlink(target, folder + "/SKILL.md.tmp");
  // With the FIFO gone the path is free, so the install goes ahead. Had it written through the
  // planted link, the text would have ended up in target.md, which is read back below.
  ASSERT_EQ(install_skill(path), SkillChange::Written);
  EXPECT_EQ(read_file(path), std::string(skill_text()));
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_EQ(read_file(target), "keep\n" + std::string(SKILL_MARKER) + "\n");
  EXPECT_EQ(entries_of(folder), (std::vector<std::string>{"SKILL.md", "SKILL.md.tmp"}));
}

TEST(SkillFile, InstallAndRemoveTouchOnlyFilesWithTheMarker) {
  TempDir home;
  const std::string path = skill_path(home.path(), "opencode");
  const std::string folder = std::filesystem::path(path).parent_path();

  EXPECT_EQ(remove_skill(path), SkillChange::NotThere);
  ASSERT_EQ(install_skill(path), SkillChange::Written);
  EXPECT_EQ(install_skill(path), SkillChange::Written);  // ours: replaced
  EXPECT_EQ(remove_skill(path), SkillChange::Removed);
  EXPECT_FALSE(std::filesystem::exists(folder));
  // Only the tessaravine folder goes; the skills folder above it stays, since other skills may
  // live there.
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder).parent_path()));

  // Another file in the folder keeps the folder.
  ASSERT_EQ(install_skill(path), SkillChange::Written);
  write_file(folder + "/notes.md", "mine\n");
  EXPECT_EQ(remove_skill(path), SkillChange::Removed);
  EXPECT_EQ(entries_of(folder), std::vector<std::string>{"notes.md"});

  // A file without the marker is neither replaced nor removed.
  write_file(path, "hand-written skill\n");
  EXPECT_EQ(install_skill(path), SkillChange::NotOurs);
  EXPECT_EQ(remove_skill(path), SkillChange::NotThere);
  EXPECT_EQ(read_file(path), "hand-written skill\n");
}

TEST(SkillFile, AWriteThatCannotMakeTheFolderGivesTheSystemText) {
  TempDir home;
  // A plain file in place of .claude makes creating the folders under it fail with ENOTDIR,
  // whatever rights the test runs with.
  write_file(home.path() + "/.claude", "a file where the folder should be");
  const auto written = write_skill_file(skill_path(home.path(), "claude"), skill_text());
  ASSERT_FALSE(written);
  EXPECT_EQ(format_os_error(written.error()), "Not a directory");
}

}  // namespace
}  // namespace tv
