/*
 * Checks the setup steps against real files: the tests of folders and records point HOME and
 * XDG_CONFIG_HOME at a temporary folder, run a step and compare the returned values and the files
 * left behind. The version history runs as a table, with a new home for each case so that no
 * record carries over to the next. The last test makes a thread start fail and watches the process
 * end.
 */
#include "app/setup_steps.h"

#include <errno.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/settings_file.h"
#include "core/sync.h"
#include "core/testing/capture_logger.h"
#include "core/testing/scoped_env.h"
#include "core/testing/temp_dir.h"

namespace tv::app {
namespace {

using testing::CapturedRecord;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::string_view running = "1.0.1";

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A folder at the path gives none, just as a missing file does; the table relies on this for
// records that could not be written.
std::optional<std::string> read_file(const std::string& path) {
  if (!std::filesystem::is_regular_file(path)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A home with its own configuration folder, for one test.
class TempHome {
 public:
  TempHome() : home_("HOME", dir_.path()), config_("XDG_CONFIG_HOME", dir_.file("config")) {}
  [[nodiscard]] std::string config(std::string_view rest) const { return dir_.file("config/") + std::string(rest); }
  [[nodiscard]] const std::string& path() const { return dir_.path(); }

 private:
  // Must stay the first member: members are built in this order, and the two variables below take
  // their values from this folder.
  testing::TempDir dir_;
  testing::ScopedEnv home_;
  testing::ScopedEnv config_;
};

// A file's content before the start; a folder in its place stands for a file that cannot be
// read or written.
struct Before {
  // Empty text still means a file, of zero bytes; none with `folder` false means that nothing is
  // at the path.
  std::optional<std::string_view> text;
  bool folder = false;
};
constexpr Before missing{};
constexpr Before folder{.text = std::nullopt, .folder = true};
constexpr Before holding(std::string_view text) {
  return {.text = text};
}

void put(const std::string& path, const Before& before) {
  if (before.folder) std::filesystem::create_directories(path);
  if (before.text) write_file(path, *before.text);
}

TEST(SetupSteps, KeepsItsFilesInTheConfigurationFolder) {
  TempHome home;
  const auto folders = start_folders(std::nullopt);
  ASSERT_TRUE(folders);
  EXPECT_EQ(folders->data_folder, home.config("Tessaravine"));
  EXPECT_EQ(folders->settings_path, home.config("Tessaravine/settings.json"));
  EXPECT_EQ(folders->unsaved_dir, home.config("Tessaravine/unsaved"));
  EXPECT_EQ(folders->documents_dir, home.path() + "/Documents");

  const auto work = start_folders("work");
  ASSERT_TRUE(work);
  EXPECT_EQ(work->data_folder, home.config("Tessaravine-work"));
  EXPECT_EQ(work->unsaved_dir, home.config("Tessaravine-work/unsaved"));
}

TEST(SetupSteps, RecordsTheVersionHistory) {
  struct Case {
    std::string_view what;
    Before last_version;
    Before privacy;
    std::optional<std::string_view> updated_from;
    std::string_view seen;
    // The files afterwards (none: not a regular file).
    std::optional<std::string_view> last_version_after;
    std::optional<std::string_view> privacy_after;
    bool logs_update;
  };
  // The byte 0xff cannot occur in UTF-8, so this text is not valid in that encoding.
  const std::string_view bad_utf8 = "1.0.\xff";
  // A record that equals the running version once trimmed stays as it is on disk, spaces included.
  // A missing or unusable notice takes the version of the last record when that is an older
  // version, so "1.0.0" gives "1.0.0"; after "garbage" it takes the running "1.0.1" instead.
  const Case cases[] = {
      {"fresh install", missing, missing, std::nullopt, "1.0.1", "1.0.1", "1.0.1", false},
      {"same version", holding("1.0.1"), holding("1.0.1"), std::nullopt, "1.0.1", "1.0.1", "1.0.1", false},
      {"same version with spaces", holding("  1.0.1 \n"), holding("1.0.1"), std::nullopt, "1.0.1", "  1.0.1 \n",
       "1.0.1", false},
      {"older version", holding("1.0.0\n"), missing, "1.0.0", "1.0.0", "1.0.1", "1.0.0", true},
      {"older version, notice seen before", holding("1.0.0"), holding("0.9.0"), "1.0.0", "0.9.0", "1.0.1", "0.9.0",
       true},
      {"notice with white space", holding("1.0.1"), holding(" 0.9.0\n"), std::nullopt, "0.9.0", "1.0.1", " 0.9.0\n",
       false},
      {"empty record", holding(""), missing, std::nullopt, "1.0.1", "1.0.1", "1.0.1", false},
      {"white space only", holding(" \n\t"), missing, std::nullopt, "1.0.1", "1.0.1", "1.0.1", false},
      {"a word that is no version", holding("garbage"), missing, "garbage", "1.0.1", "1.0.1", "1.0.1", true},
      {"a notice that is no version", holding("1.0.0"), holding("soon"), "1.0.0", "1.0.0", "1.0.1", "1.0.0", true},
      {"unreadable record", holding(bad_utf8), holding(bad_utf8), std::nullopt, "1.0.1", "1.0.1", "1.0.1", false},
      {"records that cannot be read or written", folder, folder, std::nullopt, "1.0.1", std::nullopt, std::nullopt,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempHome home;
    const std::string last_version = home.config("Tessaravine/last-version.txt");
    const std::string privacy = home.config("Tessaravine/privacy-notice-seen.txt");
    // A case without records gets no data folder either, so the start has to create it before it
    // can write them.
    if (c.last_version.text || c.last_version.folder || c.privacy.text || c.privacy.folder) {
      std::filesystem::create_directories(home.config("Tessaravine"));
    }
    put(last_version, c.last_version);
    put(privacy, c.privacy);
    testing::CaptureLogger log;

    const auto records = read_start_records(std::nullopt, running);

    ASSERT_TRUE(records);
    EXPECT_EQ(records->history.updated_from, c.updated_from);
    EXPECT_EQ(records->history.privacy_notice_seen, c.seen);
    EXPECT_EQ(read_file(last_version), c.last_version_after);
    EXPECT_EQ(read_file(privacy), c.privacy_after);
    // The row "garbage" expects "Updated from garbage to 1.0.1.", so a record need not be a
    // version to count as an update.
    if (c.logs_update) {
      EXPECT_THAT(log.records(),
                  ElementsAre(CapturedRecord{log::Level::Info, "tessaravine_lib",
                                             fmt::format("Updated from {} to 1.0.1.", *c.updated_from)}));
    } else {
      EXPECT_THAT(log.records(), IsEmpty());
    }
  }
}

TEST(SetupSteps, LoadsTheSettingsOfTheInstance) {
  TempHome home;
  std::filesystem::create_directories(home.config("Tessaravine-work"));
  write_file(home.config("Tessaravine-work/settings.json"), R"({"theme": "dark", "tabs": ["/n/a.md"]})");
  const auto records = read_start_records("work", running);
  ASSERT_TRUE(records);
  EXPECT_EQ(records->settings.theme, "dark");
  EXPECT_EQ(records->settings.tabs, std::vector<std::string>{"/n/a.md"});
  // The version record lands beside the settings of the instance, even though no record was there
  // before.
  EXPECT_EQ(read_file(home.config("Tessaravine-work/last-version.txt")), "1.0.1");
  // The default instance's folder is not touched.
  EXPECT_FALSE(std::filesystem::exists(home.config("Tessaravine")));
}

// The ending DeathTest in the suite name makes GoogleTest run this suite ahead of the ordinary
// ones.
TEST(SetupStepsDeathTest, ARequiredThreadThatCannotStartEndsTheProcess) {
  // The threadsafe style starts the test binary anew for the child, so threads of the parent do
  // not matter to it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The failure is set inside the statement, so it applies in the child process alone and cannot
  // reach other tests. The text is matched against the child's standard error, and its last part
  // is the system's message for EAGAIN.
  EXPECT_EXIT(
      {
        tv::testing::fail_next_thread_starts(1, EAGAIN);
        spawn_required_thread(
            "tessaravine-settings", [] {}, settings_thread_fatal);
      },
      ::testing::ExitedWithCode(101), "the settings thread starts: Resource temporarily unavailable");
}

}  // namespace
}  // namespace tv::app
