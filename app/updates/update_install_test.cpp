// The downloaded update at start, the install job and the pending files, over temporary data and
// install folders; installs run in child processes, since a good one replaces the process.

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "app/testing/tree_digest.h"
#include "app/testing/update_fixture.h"
#include "app/testing/update_shell.h"
#include "app/updates/pending_update.h"
#include "app/updates/update_jobs.h"
#include "app/updates/update_state.h"
#include "app/updates/updater.h"
#include "core/documents/unsaved_store.h"
#include "core/testing/capture_logger.h"
#include "core/testing/child_process.h"
#include "core/testing/files.h"
#include "core/testing/temp_dir.h"

namespace tv::app {
namespace {

using testing::make_package;
using testing::PackageEntry;
using testing::SigningKey;
using testing::tree_digest;
using testing::update_messages;
using testing::update_shell;
using Type = PackageEntry::Type;
using tv::testing::CaptureLogger;
using tv::testing::names_in;
using tv::testing::read_file;
using tv::testing::run_in_child;
using tv::testing::TempDir;
using tv::testing::write_file;

// Three temporary folders keep the traces apart: root_ holds the install folder, data_ the
// settings and the update folder, and files_ the packages to be signed. What an install leaves
// beside the install folder can therefore be seen by listing root_.
class UpdateInstallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { key_ = new SigningKey(); }
  static void TearDownTestSuite() { delete key_; }

  void SetUp() override {
    // The running version is 1.0.1, so of the stored versions used below only 1.0.2 is newer.
    // Packages reach the code from the disk or as arguments, not from the endpoint.
    set_updater_config_for_tests(tvfw::UpdaterConfig{.endpoint = "https://127.0.0.1:1/A/latest.json",
                                                     .pubkey = key_->config_pubkey(),
                                                     .current_version = "1.0.1",
                                                     .platform = "linux-x86_64"});
    std::filesystem::create_directory(install_dir());
    // The old program has a text of its own, so a test can tell by reading the file whether it was
    // replaced.
    write_file(install_dir() + "/tessaravine", "#!/bin/sh\necho old\n");
    std::filesystem::permissions(install_dir() + "/tessaravine", std::filesystem::perms(0755));
    write_file(install_dir() + "/.tessaravine-install", "");
  }
  // The override is global to the process and would otherwise carry this suite's key into later
  // tests.
  void TearDown() override { set_updater_config_for_tests(std::nullopt); }

  [[nodiscard]] std::string install_dir() const { return root_.file("app"); }
  [[nodiscard]] std::string update_dir() const { return data_.file("update"); }
  // Naming the target keeps an install away from the folder of the test program itself.
  [[nodiscard]] InstallTarget target() const {
    return InstallTarget{.install_dir = install_dir(), .args = {"--instance=blue", "--background"}};
  }

  // A package whose program records its arguments beside the install folder, or one that
  // cannot start.
  [[nodiscard]] std::string package(bool starts = true) const {
    // The new program replaces the process that started it and cannot report back, so it writes
    // its arguments to ran.txt, one on each line. The other variant names an interpreter that does
    // not exist, which makes the exec fail although the file itself is in place.
    const std::string program = starts ? fmt::format("#!/bin/sh\nprintf '%s\\n' \"$@\" > '{}'\n", root_.file("ran.txt"))
                                       : std::string("#!/nonexistent/interpreter\n");
    return make_package({{"t", Type::Folder, "", 0755},
                         {"t/tessaravine", Type::File, program, 0755},
                         {"t/.tessaravine-install", Type::File, ""}});
  }

  // The release of `bytes`, signed for `signed_version`.
  OfferedUpdate release(const std::string& version, const std::string& bytes, const std::string& signed_version) {
    // The signer works on a file, so the bytes are written out first. The signed version is a
    // separate parameter so that a test can make it differ from the announced one.
    write_file(files_.file("pkg"), bytes);
    const auto signature = testing::base64(key_->sign(files_.file("pkg"), "version:" + signed_version));
    // This has the shape of the endpoint's answer, from which the URL and the signature are read
    // again by platform.
    Json raw = {{"version", version}, {"notes", "Fixes"}, {"platforms", Json::object()}};
    raw["platforms"]["linux-x86_64"] = {{"url", "https://127.0.0.1:1/pkg"}, {"signature", signature}};
    return OfferedUpdate{.version = version, .notes = "Fixes", .raw_json = raw};
  }

  // Leaves the update in the update folder as a download would.
  void keep(const OfferedUpdate& update, const std::string& bytes) {
    // Going through the real function gives the folder and the record the form they have after a
    // download.
    ASSERT_TRUE(keep_pending_update(update_dir(), {.version = update.version, .raw_json = update.raw_json},
                                    std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
  }

  static std::vector<std::uint8_t> vec(const std::string& bytes) { return {bytes.begin(), bytes.end()}; }

  static SigningKey* key_;
  TempDir root_;
  TempDir data_;
  TempDir files_;
};
SigningKey* UpdateInstallTest::key_ = nullptr;

// Each row prepares the update folder, runs the restore and then compares what can be seen of it:
// the log, the files, the update and package in memory, and the message to the page. An offered
// update shows in all but the log; one that is not offered leaves neither files nor a message.
TEST_F(UpdateInstallTest, AStoredUpdateIsOfferedKeptOrRemovedAsItDeserves) {
  const std::string bytes = package();
  const auto good = release("1.0.2", bytes, "1.0.2");
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::optional<std::string> mode;
    bool offered;
    std::optional<std::string> warning;  // the start of the one log line
  };
  // The rows without a warning that are not offered stop early: there is no whole record, or the
  // version is not newer than the running one. Only a newer update that then fails, by its
  // platform or its signature, is worth a log line.
  const std::vector<Case> cases{
      {"nothing stored", [] {}, "notify", false, std::nullopt},
      {"only the package",
       [&] {
         std::filesystem::create_directory(update_dir());
         write_file(update_dir() + "/pending.bin", bytes);
       },
       "notify", false, std::nullopt},
      {"a record that is not JSON",
       [&] {
         keep(good, bytes);
         write_file(update_dir() + "/pending.json", "{not json");
       },
       "notify", false, std::nullopt},
      {"a record with a repeated key",
       [&] {
         keep(good, bytes);
         write_file(update_dir() + "/pending.json", R"({"version":"1.0.2","version":"1.0.3","raw_json":{}})");
       },
       "notify", false, std::nullopt},
      {"the running version", [&] { keep(release("1.0.1", bytes, "1.0.1"), bytes); }, "notify", false, std::nullopt},
      {"an older version", [&] { keep(release("1.0.0", bytes, "1.0.0"), bytes); }, "notify", false, std::nullopt},
      {"a package changed after the download",
       [&] {
         keep(good, bytes);
         // One more byte is enough: the record is still good, but the signature no longer fits the
         // package.
         write_file(update_dir() + "/pending.bin", bytes + "x");
       },
       "notify", false, "The stored update 1.0.2 fails its signature check and goes: "},
      {"a release without this platform",
       [&] {
         auto other = good;
         // The entry itself is valid but filed under another platform than the configured
         // linux-x86_64, so no release can be made from it.
         other.raw_json["platforms"] = {{"darwin-x86_64", good.raw_json["platforms"]["linux-x86_64"]}};
         keep(other, bytes);
       },
       "notify", false, "Cannot restore the downloaded update 1.0.2: "},
      {"a good one in the mode notify", [&] { keep(good, bytes); }, "notify", true, std::nullopt},
      {"a good one before a mode is chosen", [&] { keep(good, bytes); }, std::nullopt, true, std::nullopt},
      {"a good one in the mode automatic on a copy that cannot install itself", [&] { keep(good, bytes); }, "automatic",
       true, std::nullopt},
      {"the array form of the record",
       [&] {
         keep(good, bytes);
         // The same good update with its record rewritten as [version, raw_json], the second form
         // that read_pending_record takes.
         write_file(update_dir() + "/pending.json", Json::array({"1.0.2", good.raw_json}).dump());
       },
       "notify", true, std::nullopt},
  };
  for (const auto& c : cases) {
    // The rows share one data folder, so the files of the row before must go first.
    std::filesystem::remove_all(update_dir());
    c.arrange();
    // Each row runs as a copy that cannot install itself. That is why the automatic row is merely
    // offered, and why the restore can run in this process without replacing it.
    const auto shell = update_shell(data_.path(), c.mode, InstallKind::ReadOnly);
    // Made after the shell, the logger holds the lines of the restore alone.
    CaptureLogger logger;
    restore_downloaded_update(*shell, target());
    std::vector<std::string> lines;
    for (const auto& record : logger.records()) lines.push_back(record.message);
    if (c.warning) {
      // This has to stop the test, since the next line reads the first element.
      ASSERT_EQ(lines.size(), 1U) << c.name;
      EXPECT_TRUE(lines[0].starts_with(*c.warning)) << c.name << ": " << lines[0];
    } else {
      EXPECT_TRUE(lines.empty()) << c.name << ": " << (lines.empty() ? "" : lines[0]);
    }
    // The record stands for both files here, as it is written last and removed first.
    const bool files_stay = std::filesystem::exists(update_dir() + "/pending.json");
    EXPECT_EQ(files_stay, c.offered) << c.name;
    // The folder itself may remain, but nothing may be left in it, not even a package without a
    // record.
    if (!c.offered && std::filesystem::exists(update_dir())) {
      EXPECT_TRUE(names_in(update_dir()).empty()) << c.name;
    }
    EXPECT_EQ(lock_available_update(*shell)->has_value(), c.offered) << c.name;
    EXPECT_EQ(lock_downloaded_update(*shell)->has_value(), c.offered) << c.name;
    const auto messages = update_messages(*shell);
    if (c.offered) {
      ASSERT_EQ(messages.size(), 1U) << c.name;
      EXPECT_EQ(messages[0]["state"], "ready") << c.name;
      EXPECT_EQ(messages[0]["version"], "1.0.2") << c.name;
    } else {
      EXPECT_TRUE(messages.empty()) << c.name;
    }
    // Whatever the row, a restore on such a copy must not touch the installed program.
    EXPECT_EQ(read_file(install_dir() + "/tessaravine"), "#!/bin/sh\necho old\n") << c.name;
  }
}

// The whole path of an automatic update at start: stored files, restore, install, exec. It runs in
// a child because success replaces the process, and the parent then looks at what is left on disk.
TEST_F(UpdateInstallTest, AnAutomaticInstallAtStartRunsNoQuitWorkAndStartsTheNewProgram) {
  const std::string bytes = package();
  keep(release("1.0.2", bytes, "1.0.2"), bytes);
  const int status = run_in_child([&] {
    const auto shell = update_shell(data_.path(), "automatic", InstallKind::CanInstall);
    restore_downloaded_update(*shell, target());
    return 9;  // only when the new program did not start
  });
  // The 0 is the exit status of the new program's script, which took over the child's process; a
  // restore that returned would have given 9.
  ASSERT_EQ(status, 0);
  // The arguments arrive unchanged and in order, without the program name, which "$@" leaves out.
  EXPECT_EQ(read_file(root_.file("ran.txt")), "--instance=blue\n--background\n");
  // Before any tab is open the quit work would have written settings.json without the tabs.
  EXPECT_FALSE(std::filesystem::exists(data_.file("settings.json")));
  EXPECT_TRUE(names_in(update_dir()).empty());
  // Only the new program's text mentions ran.txt, so finding it shows that the file was replaced.
  EXPECT_TRUE(read_file(install_dir() + "/tessaravine")->find("ran.txt") != std::string::npos);
  // Leftovers of the swap may take a moment to go, so this waits up to 200 times 50 ms, ten
  // seconds. Running out of time is not an error here; the comparison below then fails.
  for (int i = 0; i < 200 && names_in(root_.path()).size() != 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(names_in(root_.path()), (std::vector<std::string>{"app", "ran.txt"}));
}

TEST_F(UpdateInstallTest, AFailedInstallLeavesTheFolderAsItWasClearsExitingAndReportsFailed) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string signed_version;
    bool at_start;
  };
  // Each row fails at another step. The first has a genuine signature for 1.0.3 on a release
  // announced as 1.0.2. The second is signed correctly, so only unpacking can refuse it. The last
  // two pass both steps and fail when the program is started, once from a running session and once
  // at start.
  const std::vector<Case> cases{
      {"a signature for another version", package(), "1.0.3", false},
      {"a package that does not unpack", "not a package", "1.0.2", false},
      {"a program that cannot start", package(false), "1.0.2", false},
      {"a program that cannot start, at start", package(false), "1.0.2", true},
  };
  // Taken once before the rows, so each of them is held to the same untouched folder.
  const std::string before = tree_digest(install_dir());
  for (const auto& c : cases) {
    const auto update = release("1.0.2", c.bytes, c.signed_version);
    // The exit codes tell the failures apart: 2 for an exiting flag left set, 3 for a missing or
    // wrong last message. If the first row were installed by mistake, the new program would also
    // end with 0, and the digest below would reveal it.
    const int status = run_in_child([&] {
      const auto shell = update_shell(data_.path(), "automatic", InstallKind::CanInstall);
      install_update(*shell, update, vec(c.bytes), c.at_start, target());
      if (shell->exiting.load()) return 2;
      const auto messages = update_messages(*shell);
      if (messages.empty() || messages.back()["state"] != "error" || messages.back()["errorCode"] != "failed") return 3;
      return 0;
    });
    EXPECT_EQ(status, 0) << c.name;
    EXPECT_EQ(tree_digest(install_dir()), before) << c.name;
    // The same wait as after a good install, but here only the install folder may remain, with
    // neither ran.txt nor unpacked files beside it.
    for (int i = 0; i < 200 && names_in(root_.path()).size() != 1; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(names_in(root_.path()), std::vector<std::string>{"app"}) << c.name;
  }
}

// Each step notes its name and then calls the real one, so the order and the resulting files are
// checked in one run.
TEST(PendingUpdateFiles, ThePackageGoesFirstAndTheFolderIsFlushedAfterEveryRename) {
  const TempDir data;
  std::vector<std::string> steps;
  const auto& real = real_pending_file_ops();
  const PendingFileOps ops{
      .write_atomic =
          [&](std::string_view path, std::string_view bytes) {
            steps.push_back("write " + std::filesystem::path(path).filename().string());
            return real.write_atomic(path, bytes);
          },
      .sync_folder =
          [&](std::string_view folder) {
            steps.push_back("sync");
            return real.sync_folder(folder);
          },
      .remove =
          [&](std::string_view path) {
            steps.push_back("remove " + std::filesystem::path(path).filename().string());
            real.remove(path);
          },
  };
  // The folder does not exist yet. keep_pending_update makes it without going through the given
  // steps, so it does not show in the list.
  const std::string dir = data.file("update");
  const std::string bytes = "package";
  ASSERT_TRUE(keep_pending_update(dir, {.version = "1.0.2", .raw_json = {{"version", "1.0.2"}}},
                                  std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), ops));
  EXPECT_EQ(steps, (std::vector<std::string>{"remove pending.json", "sync", "write pending.bin", "sync",
                                             "write pending.json", "sync"}));
  // No temporary file may be left from the two atomic writes.
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"pending.bin", "pending.json"}));
  // The keys stand in the order in which they were set; sorted by name, raw_json would come first.
  EXPECT_EQ(read_file(dir + "/pending.json"), R"({"version":"1.0.2","raw_json":{"version":"1.0.2"}})");
}

}  // namespace
}  // namespace tv::app
