/*
 * Checks that acknowledging the privacy notice changes the file beside the settings and the
 * shell's field together, or changes neither. Each test builds a shell around a temporary folder
 * with a known earlier version, makes the call and then looks at the reply, the file, the field
 * and often the folder's listing, where a leftover temporary file would show. The failure cases
 * need a folder that refuses the write, which one of them gets by acting as another user in a
 * child process.
 */
#include "app/start/privacy_notice.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "app/editor/shell_calls.h"
#include "app/framework/testing.h"
#include "core/testing/child_process.h"
#include "core/testing/files.h"
#include "core/testing/temp_dir.h"

namespace tv::app {
namespace {

using tv::testing::read_file;
using tv::testing::TempDir;
using tv::testing::write_file;

// Serves as both the user id and the group id that the child process switches to.
constexpr uid_t nobody = 65534;

// For these tests only the settings path and the version already seen matter; the other fields are
// there to complete the shell.
std::shared_ptr<Shell> shell_with_settings_at(std::string settings_path, std::string seen) {
  auto [sender, receiver] = make_channel<SpellRequest>();
  auto shell = std::make_shared<Shell>(ShellInit{.app = tvfw::testing::detached_app(),
                                                 .spell_requests = std::move(sender),
                                                 .state = {},
                                                 .settings_path = std::move(settings_path),
                                                 .unsaved_dir = "/d/unsaved",
                                                 .documents_dir = "/d",
                                                 .instance = std::nullopt,
                                                 .updated_from = std::nullopt,
                                                 .privacy_notice_seen = std::move(seen),
                                                 .chrome = {}});
  shell->app.manage(shell);
  return shell;
}

// The value is copied out while the guard is still held; the lock ends with the statement.
std::string seen_in(Shell& shell) {
  return *lock(shell.privacy_notice_seen);
}

TEST(PrivacyNoticeSeen, RecordsTheVersionAloneInTheFileAndTheShell) {
  TempDir dir;
  // The data folder does not exist yet: the call makes it.
  const std::string folder = dir.file("config/Tessaravine");
  // settings.json is never created: its path only tells the call which folder to use.
  const auto shell = shell_with_settings_at(folder + "/settings.json", "1.0.0");
  EXPECT_EQ(privacy_notice_seen(*shell, Json{{"version", "1.0.1"}}), (Json{{"ok", true}}));
  EXPECT_EQ(read_file(folder + "/privacy-notice-seen.txt"), "1.0.1");
  EXPECT_EQ(seen_in(*shell), "1.0.1");
  // The listing also proves that the temporary file was renamed and not left behind.
  EXPECT_EQ(tv::testing::names_in(folder), std::vector<std::string>{"privacy-notice-seen.txt"});

  // The page's shell call reaches it.
  EXPECT_EQ(dispatch_shell_call(*shell, "privacyNoticeSeen", Json{{"version", "1.1.0"}}), (Json{{"ok", true}}));
  EXPECT_EQ(read_file(folder + "/privacy-notice-seen.txt"), "1.1.0");
  const auto refused = dispatch_shell_call(*shell, "privacyNoticeSeen", Json::object());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "Parameter version is required.");
  // The refused call in between must not have touched the version stored by the one before it.
  EXPECT_EQ(seen_in(*shell), "1.1.0");
}

TEST(PrivacyNoticeSeen, RefusesWhatIsNoVersionAndChangesNothing) {
  TempDir dir;
  write_file(dir.file("privacy-notice-seen.txt"), "1.0.0");
  const auto shell = shell_with_settings_at(dir.file("settings.json"), "1.0.0");
  // A string that is no version gets one message, while a missing member, a number and null all
  // count as not given. The leading space in " 1.0.1" is not trimmed away.
  const std::pair<Json, std::string_view> cases[] = {
      {Json{{"version", "latest"}}, "Parameter version must be a version such as 1.0.0."},
      {Json{{"version", ""}}, "Parameter version must be a version such as 1.0.0."},
      {Json{{"version", " 1.0.1"}}, "Parameter version must be a version such as 1.0.0."},
      {Json::object(), "Parameter version is required."},
      {Json{{"version", 101}}, "Parameter version is required."},
      {Json{{"version", nullptr}}, "Parameter version is required."},
  };
  for (const auto& [params, message] : cases) {
    const auto result = privacy_notice_seen(*shell, params);
    ASSERT_FALSE(result.has_value()) << params.dump();
    EXPECT_EQ(result.error(), control_error(ErrorCode::None, std::string(message))) << params.dump();
  }
  // Checked once after all the cases, since any one of them that wrote would leave its trace here.
  EXPECT_EQ(read_file(dir.file("privacy-notice-seen.txt")), "1.0.0");
  EXPECT_EQ(seen_in(*shell), "1.0.0");
}

// The file is replaced, not truncated and written over: a crash between the two would leave it
// empty, and the notice would show again. A second name for the old file shows which happened.
TEST(PrivacyNoticeSeen, ReplacesTheFileInsteadOfWritingItOver) {
  TempDir dir;
  const std::string path = dir.file("privacy-notice-seen.txt");
  write_file(path, "1.0.0");
  // A hard link makes both names point to the same file. Writing in place would change the text
  // under "old" as well; a rename moves only the first name to the new file, so "old" still reads
  // 1.0.0.
  ASSERT_EQ(::link(path.c_str(), dir.file("old").c_str()), 0);
  const auto shell = shell_with_settings_at(dir.file("settings.json"), "1.0.0");
  ASSERT_TRUE(privacy_notice_seen(*shell, Json{{"version", "1.2.0"}}).has_value());
  EXPECT_EQ(read_file(path), "1.2.0");
  EXPECT_EQ(read_file(dir.file("old")), "1.0.0");
  EXPECT_EQ(tv::testing::names_in(dir.path()), (std::vector<std::string>{"old", "privacy-notice-seen.txt"}));
}

TEST(PrivacyNoticeSeen, AFailedWriteLeavesFileAndShellAsTheyWere) {
  TempDir dir;
  // A data folder only its owner (root, running the tests) may write in; the call runs as
  // another user in a child process.
  const std::string folder = dir.file("data");
  // Mode 0755 on both folders lets the other user reach the data folder but create nothing in it,
  // so it is the write that fails and not the lookup.
  std::filesystem::create_directory(folder);
  ::chmod(dir.path().c_str(), 0755);
  ::chmod(folder.c_str(), 0755);
  write_file(folder + "/privacy-notice-seen.txt", "1.0.0");
  // The child reports through its exit status, where 1 to 4 name the check that failed: the call
  // succeeded, wrong message, wrong code, changed field.
  const int status = tv::testing::run_in_child([&] {
    // The group has to change first: once the process has given up root as its user, it may no
    // longer switch groups.
    if (::getuid() != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) return tv::testing::child_cannot;
    const auto shell = shell_with_settings_at(folder + "/settings.json", "1.0.0");
    const auto result = privacy_notice_seen(*shell, Json{{"version", "1.0.1"}});
    if (result) return 1;
    // The message names the temporary file because creating it is the first step that needs write
    // access to the folder.
    if (result.error().message != "Cannot write " + folder + "/privacy-notice-seen.txt.tmp: Permission denied") {
      return 2;
    }
    if (result.error().code != ErrorCode::None) return 3;
    return seen_in(*shell) == "1.0.0" ? 0 : 4;
  });
  // The skip leaves the whole test, including the part below that needs no other user.
  if (status == tv::testing::child_cannot) GTEST_SKIP() << "needs root to act as another user";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_file(folder + "/privacy-notice-seen.txt"), "1.0.0");
  EXPECT_EQ(tv::testing::names_in(folder), std::vector<std::string>{"privacy-notice-seen.txt"});

  // A data folder that cannot be made, in this process.
  write_file(dir.file("blocked"), "");
  const auto shell = shell_with_settings_at(dir.file("blocked/Tessaravine/settings.json"), "1.0.0");
  const auto result = privacy_notice_seen(*shell, Json{{"version", "1.0.1"}});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message,
            "Cannot create the folder " + dir.file("blocked/Tessaravine") + ": Not a directory");
  // The field is set only after the write has succeeded, so it still holds the earlier version.
  EXPECT_EQ(seen_in(*shell), "1.0.0");
}

}  // namespace
}  // namespace tv::app
