/*
 * Drives the load and the write of the settings file with real files in temporary folders, and
 * judges them by the settings returned, the warnings logged and the names and bytes left behind.
 * Expected settings go through the same cleaning that the load applies last, or they could differ
 * from what it returns. Conditions that would spoil the test process, such as a dropped user id or
 * a full disk, are made in a child, which reports a failed step as its exit number. The stop
 * before the rename is a flag of the whole process, so the test that sets it must clear it again.
 */
#include "core/settings/settings_file.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/testing/child_process.h"
#include "core/testing/files.h"
#include "core/testing/scoped_env.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <thread>

#include "core/agents/agent_permissions.h"
#include "core/settings/settings_sanitize.h"
#include "core/testing/capture_logger.h"
#include "core/testing/temp_dir.h"

namespace tv {
namespace {

using tv::testing::write_file;
using tv::testing::read_file;
using tv::testing::names_in;

using testing::CapturedRecord;
using ::testing::MatchesRegex;

// The same text as `log_target` in settings_file.cpp, which sits in an unnamed namespace and
// cannot be used from here. A change there has to be repeated here, since the tests compare log
// records whole.
constexpr std::string_view target = "tessaravine_core::settings";

CapturedRecord warning(std::string message) {
  return {log::Level::Warn, std::string(target), std::move(message)};
}

// Takes a copy, so that a temporary such as `default_settings()` can be passed and changed in
// place.
AppSettings sanitized(AppSettings settings) {
  sanitize_settings(settings);
  return settings;
}

// Follows a link to its target, as `::stat` does. The mask drops the file type and keeps the
// permission bits, so 0100640 becomes 0640. If the call fails, the zeroed struct gives mode 0 and
// the test goes on.
mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The one kept-aside file in the folder, checked for its name's form.
std::string kept_aside_path(const testing::TempDir& dir) {
  // Counts all names in the folder, so a test that calls this may have no other file beside the
  // one kept aside.
  const auto names = names_in(dir.path());
  EXPECT_EQ(names.size(), 1u);
  // The expectation above records a failure but does not stop the function; without this return an
  // empty folder would be indexed at 0.
  if (names.size() != 1) return {};
  // The digits come from the clock at the moment of the load, so the form of the name is checked
  // and not a fixed name.
  EXPECT_THAT(names[0], MatchesRegex("settings\\.json\\.bad-[0-9]+"));
  return dir.file(names[0]);
}

TEST(SettingsLoad, MissingFileGivesTheDefaultsQuietly) {
  const testing::TempDir dir;
  const testing::CaptureLogger logger;
  EXPECT_EQ(load_settings(dir.file("settings.json")).settings, sanitized(default_settings()));
  EXPECT_TRUE(logger.records().empty());
  EXPECT_TRUE(names_in(dir.path()).empty()) << "the load creates nothing";
  // A missing parent folder is reported as ENOENT too, so it counts as a missing file. A parent
  // that is a plain file gives another error and ends in the locked-down settings.
  EXPECT_EQ(load_settings(dir.file("no/such/folder/settings.json")).settings, sanitized(default_settings()));
}

TEST(SettingsLoad, GoodFileIsReadAndCleaned) {
  const testing::TempDir dir;
  const std::string path = dir.file("settings.json");
  write_file(path, R"({"theme": "dark", "zoom": 7, "agentPermissions": {"read": false}, "mine": [1]})");
  const testing::CaptureLogger logger;
  const AppSettings settings = load_settings(path).settings;
  EXPECT_EQ(settings.theme, "dark");
  // 7 is a valid number, so the file loads as a whole; the cleaning afterwards brings it down to
  // 2.0. A rejected value would have given the default 1.0 instead.
  EXPECT_EQ(settings.zoom, 2.0);
  EXPECT_FALSE(agent_permission_allowed(settings.agent_permissions, "read"));
  // A key the settings do not know is carried along in `other_keys`, from where a later write puts
  // it back into the file.
  EXPECT_EQ(settings.other_keys, (Json{{"mine", Json::array({1})}}));
  EXPECT_TRUE(logger.records().empty());
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"settings.json"});
}

// Two kinds of text end here with the same warning: text that is valid JSON but no object, such as
// `[]` and `42`, and text that strict JSON refuses, such as a byte order mark, a trailing comma, a
// comment or a second value.
TEST(SettingsLoad, TextThatIsNoJsonObjectIsKeptAsideWithEveryAgentActionOff) {
  const std::vector<std::string> contents{
      "", "  \n", "[]", "42", "\"x\"", "\xEF\xBB\xBF{}", "{\"theme\": \"dark\",}", "{\n// c\n}", "{} {}",
  };
  for (const auto& content : contents) {
    // A new folder for each text, because the check of the kept file expects to find it alone.
    const testing::TempDir dir;
    const std::string path = dir.file("settings.json");
    write_file(path, content);
    const testing::CaptureLogger logger;
    const AppSettings settings = load_settings(path).settings;
    EXPECT_EQ(settings, sanitized(locked_down_settings())) << content;
    EXPECT_EQ(settings.agent_permissions, locked_down_agent_permissions());
    const std::string aside = kept_aside_path(dir);
    EXPECT_EQ(read_file(aside), content);
    // The order counts: the file is moved aside before its text is parsed a second time, so that
    // warning comes first.
    EXPECT_EQ(logger.records(),
              (std::vector{warning(fmt::format("Settings: kept the settings that did not load as {}", aside)),
                           warning(fmt::format(
                               "Settings: {} is not JSON. The defaults load, with every agent action off.", path))}))
        << content;
  }
}

// `zoom` as text and `tabs` with a number in it make the whole parse fail. The load then tries
// each key alone in an object of one member and leaves out those that fail.
TEST(SettingsLoad, OneBadValueCostsOnlyItsKey) {
  const testing::TempDir dir;
  const std::string path = dir.file("settings.json");
  const std::string content =
      R"({"z": 1, "zoom": "big", "theme": "dark", "tabs": [3], "agentPermissions": {"open": false}, "a": 2})";
  write_file(path, content);
  const testing::CaptureLogger logger;
  const AppSettings settings = load_settings(path).settings;
  EXPECT_EQ(settings.theme, "dark");
  EXPECT_EQ(settings.zoom, 1.0);
  EXPECT_TRUE(settings.tabs.empty());
  // Unknown keys pass the test of one key at a time and are kept like the known good ones.
  EXPECT_EQ(settings.other_keys, (Json{{"z", 1}, {"a", 2}}));
  EXPECT_FALSE(agent_permission_allowed(settings.agent_permissions, "open")) << "this branch does not lock down";
  // The file says nothing about `read`, so it has its default, which is allowed. Under the
  // locked-down settings it would be off.
  EXPECT_TRUE(agent_permission_allowed(settings.agent_permissions, "read"));
  const std::string aside = kept_aside_path(dir);
  EXPECT_EQ(read_file(aside), content);
  // One warning for the move and one for each bad key, in the order of the file: `zoom` stands
  // before `tabs`, which sorting by name would turn round.
  EXPECT_EQ(
      logger.records(),
      (std::vector{warning(fmt::format("Settings: kept the settings that did not load as {}", aside)),
                   warning(fmt::format("Settings: {}: the value of zoom is not valid. It gets its default.", path)),
                   warning(fmt::format("Settings: {}: the value of tabs is not valid. It gets its default.", path))}));
}

// The bad `zoom` is there to force the reading key by key. That path builds the settings from
// values, where 1.10 and 1e2 are just numbers, and must hand over their original texts separately
// for the next write to repeat them.
TEST(SettingsLoad, ADamagedFileReadKeyByKeyKeepsHowItsNumbersStood) {
  const testing::TempDir dir;
  const std::string path = dir.file("settings.json");
  write_file(path, R"({"zoom": "big", "mine": [1.10, 1e2], "theme": "dark"})");
  const testing::CaptureLogger logger;
  const AppSettings settings = load_settings(path).settings;
  EXPECT_EQ(settings.theme, "dark");
  EXPECT_THAT(write_settings_json(settings), ::testing::HasSubstr("\"mine\": [\n    1.10,\n    1e2\n  ]"));
}

// The strict whole parse refuses a repeated key, while the second, generic parse accepts it and
// the later `theme` wins. Each key left is valid by itself, so the move aside is the one thing
// logged.
TEST(SettingsLoad, RepeatedKeyIsKeptAsideButItsLastValueUsed) {
  const testing::TempDir dir;
  const std::string path = dir.file("settings.json");
  write_file(path, R"({"theme": "light", "zoom": 1.5, "theme": "dark"})");
  const testing::CaptureLogger logger;
  const AppSettings settings = load_settings(path).settings;
  EXPECT_EQ(settings.theme, "dark");
  EXPECT_EQ(settings.zoom, 1.5);
  const std::string aside = kept_aside_path(dir);
  EXPECT_EQ(logger.records(),
            std::vector{warning(fmt::format("Settings: kept the settings that did not load as {}", aside))});
}

TEST(SettingsLoad, UnreadableFileIsKeptAsideWithEveryAgentActionOff) {
  struct Case {
    std::string name;
    // Returns nothing because `ASSERT_EQ` in one of the makers needs a void function; a failure
    // there leaves the maker, not the test.
    std::function<void(const std::string&)> make;
    std::string error;
  };
  const std::vector<Case> cases{
      {"invalid UTF-8", [](const std::string& p) { write_file(p, "{\"theme\": \"\xFF\"}"); },
       "the file is not valid UTF-8 text"},
      {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }, "Is a directory"},
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "not a regular file"},
  };
  for (const auto& c : cases) {
    const testing::TempDir dir;
    const std::string path = dir.file("settings.json");
    c.make(path);
    const testing::CaptureLogger logger;
    EXPECT_EQ(load_settings(path).settings, sanitized(locked_down_settings())) << c.name;
    const std::string aside = kept_aside_path(dir);
    // Here the read error is logged before the move, the other way round from text that was read
    // but is not JSON: without any text there is nothing to parse afterwards.
    EXPECT_EQ(logger.records(),
              (std::vector{warning(fmt::format("Settings: cannot read {}: {}", path, c.error)),
                           warning(fmt::format("Settings: kept the settings that did not load as {}", aside))}))
        << c.name;
  }
}

// With a plain file where the folder should be, the read fails with "Not a directory", which is
// neither a missing file nor an error that may pass. The load therefore tries the rename, which
// fails for the same reason, and still returns settings.
TEST(SettingsLoad, AFileThatCannotBeKeptAsideStaysWhereItIs) {
  const testing::TempDir dir;
  write_file(dir.file("plain-file"), "x");
  const std::string path = dir.file("plain-file/settings.json");
  const testing::CaptureLogger logger;
  EXPECT_EQ(load_settings(path).settings, sanitized(locked_down_settings()));
  EXPECT_EQ(logger.records(),
            (std::vector{warning(fmt::format("Settings: cannot read {}: Not a directory", path)),
                         warning(fmt::format("Settings: cannot keep {} aside: Not a directory", path))}));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"plain-file"});
}

// A file that cannot be read now, for a reason that may pass, says nothing about its settings:
// it stays where it is, and the run saves none, since a save would write the fallback over it.
// Each condition is made for real in a child: another user id, no descriptor left.
TEST(SettingsLoad, AFileThatCannotBeReadForNowStaysAndTurnsSavesOff) {
  struct Case {
    std::string name;
    // False means that the condition could not be made on this machine; the case is then skipped
    // and not failed.
    std::function<bool()> make_unreadable;
    std::string error;
  };
  // Changing all three user ids takes root, so this case is skipped for an ordinary user. Root
  // itself could read the file whatever its mode, hence the switch to an id that does not own it.
  const std::vector<Case> cases{
      {"no permission", [] { return ::geteuid() == 0 && ::setresuid(65534, 65534, 65534) == 0; }, "Permission denied"},
      {"no descriptor left",
       [] {
         // The limit stops new descriptors, while those already open go on working. It is hit when
         // the load opens the file.
         const rlimit none{0, 0};
         return ::setrlimit(RLIMIT_NOFILE, &none) == 0;
       },
       "Too many open files"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TempDir dir;
    // Anyone may rename in the folder, so that keeping the file aside would work if tried.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::string path = dir.file("settings.json");
    const std::string content = R"({"theme": "dark", "agentPermissions": {"read": true}})";
    write_file(path, content);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    // The child has its own memory, so a failed expectation in it would not reach this process. It
    // returns a number for the step instead: 10 for saves left on, 11 for wrong settings, 12 for
    // wrong log records.
    const int status = testing::run_in_child([&] {
      const testing::CaptureLogger logger;
      if (!c.make_unreadable()) return testing::child_cannot;
      const SettingsLoad load = load_settings(path);
      if (load.saves_allowed) return 10;
      if (load.settings != sanitized(locked_down_settings())) return 11;
      const auto expected = warning(fmt::format(
          "Settings: cannot read {}: {}. It stays where it is, and no settings are saved during this run. The "
          "defaults load, with every agent action off.",
          path, c.error));
      if (logger.records() != std::vector{expected}) return 12;
      return 0;
    });
    if (status == testing::child_cannot) {
      std::cout << "[  SKIPPED ] " << c.name << ": the condition cannot be made here\n";
      continue;
    }
    EXPECT_EQ(status, 0) << "step that failed in the child";
    // No ".bad-" name appeared, although the folder's mode would have let the child rename the
    // file.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"settings.json"});
    EXPECT_EQ(read_file(path), content);
  }
}

TEST(SettingsLoad, AReadableFileLetsTheRunSave) {
  const testing::TempDir dir;
  const std::string path = dir.file("settings.json");
  // The three steps share one path and depend on their order: this one needs the file not to exist
  // yet, and the last one moves it away.
  EXPECT_TRUE(load_settings(path).saves_allowed) << "missing";
  write_file(path, "{}");
  EXPECT_TRUE(load_settings(path).saves_allowed) << "good";
  write_file(path, "{");
  EXPECT_TRUE(load_settings(path).saves_allowed) << "kept aside: nothing left to write over";
}

TEST(SettingsWrite, WritesTheWholeFileThroughATemporaryOne) {
  const testing::TempDir dir;
  // Neither of the two folders exists yet; the write has to make both.
  const std::string path = dir.file("Tessaravine/nested/settings.json");
  AppSettings settings = default_settings();
  settings.theme = "dark";
  settings.other_keys = Json{{"foo", 1}};
  ASSERT_TRUE(write_settings_file(path, settings).has_value());
  EXPECT_EQ(read_file(path), write_settings_json(settings));
  EXPECT_EQ(names_in(dir.file("Tessaravine/nested")), std::vector<std::string>{"settings.json"});
  EXPECT_EQ(load_settings(path).settings.other_keys, settings.other_keys);

  settings.theme = "light";
  // The second write meets an existing file and so takes the branch that reads its mode and
  // replaces it.
  ASSERT_TRUE(write_settings_file(path, settings).has_value());
  EXPECT_EQ(parse_settings(read_file(path).value_or(""))->theme, "light");
}

TEST(SettingsWrite, AWriteStoppedBeforeItsRenameLeavesTheOldFileWhole) {
  const testing::TempDir dir;
  const std::string path = dir.file("settings.json");
  AppSettings old_settings = default_settings();
  old_settings.theme = "dark";
  ASSERT_TRUE(write_settings_file(path, old_settings).has_value());
  const std::string before = read_file(path).value_or("");

  AppSettings new_settings = old_settings;
  new_settings.theme = "light";
  testing::stop_settings_writes_before_rename(true);
  const auto written = write_settings_file(path, new_settings);
  // Cleared before the first assertion that can leave the test; otherwise a failure would make
  // later writes in this process stop as well.
  testing::stop_settings_writes_before_rename(false);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(read_file(path), before);
  EXPECT_EQ(load_settings(path).settings.theme, "dark");
  // The half-done temporary file is what the next write removes and replaces.
  EXPECT_EQ(read_file(path + ".tmp"), write_settings_json(new_settings));
  ASSERT_TRUE(write_settings_file(path, new_settings).has_value());
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"settings.json"});
}

// A full disk, made for real: a small tmpfs in a child's own mount namespace.
TEST(SettingsWrite, AWriteThatDoesNotFitLeavesNoTemporaryFileTakingTheSpace) {
  const testing::TempDir dir;
  const int status = testing::run_in_child([&] {
    if (!testing::mount_small_tmpfs(dir.path(), "256k")) return testing::child_cannot;
    const std::string path = dir.file("settings.json");
    // Puts a small good file in place first, so that there is something the failed write must
    // leave alone.
    if (!write_settings_file(path, default_settings())) return 10;
    AppSettings too_large = default_settings();
    // Each path has 43 bytes, so the tabs alone need 860,000 bytes, far above the 262,144 of the
    // 256k file system.
    too_large.tabs.assign(20'000, "/home/user/notes/a-file-with-a-long-name.md");
    const auto written = write_settings_file(path, too_large);
    if (written || !written.error().is(ENOSPC)) return 11;
    if (read_file(path) != write_settings_json(default_settings())) return 12;
    if (names_in(dir.path()) != std::vector<std::string>{"settings.json"}) return 13;
    // The disk's last free bytes are free again for the other files of the data folder.
    std::ofstream copy(dir.file("copy"), std::ios::binary);
    // 200,000 bytes fit beside the small settings file, but not beside a leftover temporary file
    // that had filled the disk.
    copy << std::string(200'000, 'x');
    // Closing flushes what the stream still buffers, so a lack of space shows in its state before
    // the check that follows.
    copy.close();
    if (!copy) return 14;
    return 0;
  });
  if (status == testing::child_cannot) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(status, 0) << "step that failed in the child";
}

TEST(SettingsWrite, NeverWritesThroughWhatIsPlantedAtTheTemporaryName) {
  const testing::TempDir dir;
  const std::string path = dir.file("settings.json");
  const std::string victim = dir.file("victim");
  write_file(victim, "keep me");
  // Opening this name in the ordinary way would follow the link and overwrite `victim`, and the
  // rename would then put the link itself at the settings path. The temporary file has to be a new
  // one in place of the link.
  std::filesystem::create_symlink(victim, path + ".tmp");
  ASSERT_TRUE(write_settings_file(path, default_settings()).has_value());
  EXPECT_EQ(read_file(victim), "keep me");
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_EQ(read_file(path), write_settings_json(default_settings()));
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"settings.json", "victim"}));
}

TEST(SettingsWrite, ALinkedSettingsFileStaysALinkAndFilesKeepTheirMode) {
  const testing::TempDir dir;
  AppSettings settings = default_settings();
  settings.theme = "dark";

  // Kept with the user's other dotfiles: the link stays, its target takes the text.
  std::filesystem::create_directory(dir.file("dotfiles"));
  std::filesystem::create_directory(dir.file("Tessaravine"));
  const std::string dotfile = dir.file("dotfiles/tessaravine.json");
  const std::string link = dir.file("Tessaravine/settings.json");
  write_file(dotfile, "{}");
  ASSERT_EQ(::chmod(dotfile.c_str(), 0640), 0);
  // The link's text is relative to the folder it stands in, not to the working directory of the
  // test, so the write has to resolve it from there to find the file in `dotfiles`.
  std::filesystem::create_symlink("../dotfiles/tessaravine.json", link);
  ASSERT_TRUE(write_settings_file(link, settings).has_value());
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(std::filesystem::read_symlink(link), "../dotfiles/tessaravine.json");
  EXPECT_EQ(read_file(dotfile), write_settings_json(settings));
  // The replacement is a new file and gets the old mode explicitly. Made with the mode for a first
  // write, 0666 less a umask of 022, it would have become 0644.
  EXPECT_EQ(mode_of(dotfile), 0640U);
  // The temporary file was made here, beside the target, and the rename took its name away again.
  EXPECT_EQ(names_in(dir.file("dotfiles")), std::vector<std::string>{"tessaravine.json"});
  EXPECT_EQ(names_in(dir.file("Tessaravine")), std::vector<std::string>{"settings.json"});

  // A plain file that the user made private stays private.
  const std::string plain = dir.file("settings.json");
  write_file(plain, "{}");
  ASSERT_EQ(::chmod(plain.c_str(), 0600), 0);
  ASSERT_TRUE(write_settings_file(plain, settings).has_value());
  EXPECT_EQ(mode_of(plain), 0600U);
  EXPECT_EQ(read_file(plain), write_settings_json(settings));
}

TEST(SettingsWrite, FailuresNameWhatFailed) {
  const testing::TempDir dir;
  write_file(dir.file("plain-file"), "x");
  const auto under_file = write_settings_file(dir.file("plain-file/settings.json"), default_settings());
  ASSERT_FALSE(under_file.has_value());
  EXPECT_THAT(format_os_error(under_file.error()), ::testing::StartsWith("cannot create the folder "));

  std::filesystem::create_directory(dir.file("settings.json"));
  std::filesystem::create_directory(dir.file("settings.json/inner"));
  // The temporary file is written without trouble, and then the rename fails because a plain file
  // cannot replace a folder. This reaches the step that removes the temporary file.
  const auto onto_folder = write_settings_file(dir.file("settings.json"), default_settings());
  ASSERT_FALSE(onto_folder.has_value());
  EXPECT_THAT(format_os_error(onto_folder.error()), ::testing::StartsWith("cannot replace "));
  EXPECT_FALSE(std::filesystem::exists(dir.file("settings.json.tmp"))) << "a failed rename leaves no temporary file";

  // The explicit length keeps the NUL byte in the name. A system call would end the path there and
  // act on `a`, so the write refuses such a path before it touches the disk.
  EXPECT_FALSE(write_settings_file(dir.file(std::string("a\0b", 3)), default_settings()).has_value());
}

TEST(SettingsWrite, WritersMeetingOnTheTemporaryFileNeverMixTheirTexts) {
  const testing::TempDir dir;
  const std::string path = dir.file("settings.json");
  // Gives the reader below a file to find from its first look on.
  ASSERT_TRUE(write_settings_file(path, default_settings()).has_value());
  std::atomic<int> running{4};
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w) {
    // `w` is copied because the loop goes on changing it while the thread runs; the rest is shared
    // and outlives the threads, which are joined below.
    writers.emplace_back([&, w] {
      AppSettings settings = default_settings();
      // The writers have 2,000, 4,000, 6,000 and 8,000 tabs, so their texts differ in length and a
      // mix of two would be unlikely to parse.
      settings.tabs.assign(static_cast<std::size_t>(2000 * (w + 1)), fmt::format("/writer/{}.md", w));
      for (int i = 0; i < 20; ++i) (void)write_settings_file(path, settings);
      --running;
    });
  }
  // Every file a reader can see is one writer's whole text.
  int torn = 0;
  // Reads as fast as it can while any writer is left. A rename swaps the file in one step, so an
  // open finds the old text or the new one, never a part.
  while (running > 0) {
    if (!parse_settings(read_file(path).value_or("")).has_value()) ++torn;
  }
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(torn, 0);
  EXPECT_TRUE(parse_settings(read_file(path).value_or("")).has_value());
}

// A second window of the same data folder (one that ran without the control channel) is
// another process: the in-process guard does not reach it, yet the temporary file is shared.
TEST(SettingsWrite, WritersInTwoProcessesNeverMixTheirTexts) {
  const testing::TempDir dir;
  const std::string path = dir.file("settings.json");
  ASSERT_TRUE(write_settings_file(path, default_settings()).has_value());
  std::vector<pid_t> children;
  for (int w = 0; w < 2; ++w) {
    // The parent's write has returned, so its lock is free when the child copies it. From here
    // each process has a lock of its own, and what keeps the writes apart is the lock on the
    // folder.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      AppSettings settings = default_settings();
      settings.tabs.assign(static_cast<std::size_t>(20000 * (w + 1)), fmt::format("/writer/{}.md", w));
      for (int i = 0; i < 40; ++i) {
        // Unlike in the test with threads, a failed write counts: it ends the child with status 1.
        // `_exit` skips destructors and exit handlers, so the child does not tidy up what belongs
        // to the parent.
        if (!write_settings_file(path, settings)) ::_exit(1);
      }
      ::_exit(0);
    }
    children.push_back(child);
  }
  int torn = 0;
  for (const pid_t child : children) {
    int status = 0;
    // With WNOHANG the call returns 0 at once while the child still runs, so each turn of the wait
    // is also one more look at the file.
    while (::waitpid(child, &status, WNOHANG) == 0) {
      if (!parse_settings(read_file(path).value_or("")).has_value()) ++torn;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(torn, 0);
  EXPECT_TRUE(parse_settings(read_file(path).value_or("")).has_value());
}

TEST(SettingsFile, DataFolderOfEachInstance) {
  // The value has no trailing slash, so the expected paths also show that `data_folder` adds one
  // between the folder and the name.
  const testing::ScopedEnv config("XDG_CONFIG_HOME", "/cfg");
  EXPECT_EQ(data_folder(std::nullopt), "/cfg/Tessaravine");
  EXPECT_EQ(data_folder("work"), "/cfg/Tessaravine-work");
  EXPECT_EQ(settings_file_path("/cfg/Tessaravine"), "/cfg/Tessaravine/settings.json");
}

}  // namespace
}  // namespace tv
