#include "app/start/entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/testing/capture_logger.h"

namespace tv::app {
namespace {

namespace fs = std::filesystem;

TEST(Entry, CollectsValidArgumentsAfterTheProgram) {
  testing::CaptureLogger logger;
  const std::vector<std::string> process = {"/usr/bin/tessaravine", "a.md", std::string("bad\xff.md"), "--background"};
  EXPECT_EQ(collect_args_from(process), (std::vector<std::string>{"a.md", "--background"}));
  const auto records = logger.records();
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records[0].level, log::Level::Warn);
  EXPECT_EQ(records[0].target, "tessaravine_lib");
  // The byte 0xFF cannot occur in UTF-8, so the message carries U+FFFD (EF BF BD) in its place.
  EXPECT_EQ(records[0].message, "The argument bad\xef\xbf\xbd.md is not valid UTF-8 and is skipped.");
}

TEST(Entry, RecognisesOnlyTheWholeRegistrationOptions) {
  // "--register=yes" and "--registered" both begin with the real option, so a prefix comparison
  // would fail here.
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"--register"}, true},    {{"x.md", "--unregister"}, true}, {{"--register=yes"}, false},
      {{"--registered"}, false}, {{"-register"}, false},           {{}, false},
  };
  for (const auto& [args, expected] : cases) EXPECT_EQ(asks_for_registration(args), expected) << args.size();
}

TEST(Entry, MakesFileArgumentsAbsoluteAndNormal) {
  struct Case {
    std::string folder;
    std::vector<std::string> args;
    std::vector<std::string> expected;
  };
  // A single "-" counts as a file name, while "--" is already an option and is dropped. Climbing
  // above the root stays at the root: "/../../y.md" gives "/y.md".
  const Case cases[] = {
      {"/home/u", {"notes.md"}, {"/home/u/notes.md"}},
      {"/home/u", {"docs/../notes.md", "./a//b.md"}, {"/home/u/notes.md", "/home/u/a/b.md"}},
      {"/home/u", {"/abs/./x.md", "/../../y.md"}, {"/abs/x.md", "/y.md"}},
      {"/home/u", {"-", "--", "--instance=work", "--background", "--x", "b.md"}, {"/home/u/-", "/home/u/b.md"}},
      {"/home/u/", {"a"}, {"/home/u/a"}},
      {"", {"relative.md", "/kept.md"}, {"/kept.md"}},
      {"/", {".."}, {"/"}},
  };
  for (const Case& c : cases) EXPECT_EQ(file_arguments(c.folder, c.args), c.expected) << c.folder;
}

class ForeignPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's tree.
    root_ = fs::temp_directory_path() / ("tv-package-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "appdata");
    fs::create_directories(root_ / "local" / "Packages" / "Other.App" / "LocalCache");
    fs::create_directories(root_ / "local" / "Packages" / "Empty.App");
    setenv("APPDATA", (root_ / "appdata").c_str(), 1);
    setenv("LOCALAPPDATA", (root_ / "local").c_str(), 1);
    // An instance name inherited from the caller's environment would silence the check and fail
    // the warning test.
    unsetenv("TESSARAVINE_INSTANCE");
  }
  void TearDown() override {
    unsetenv("APPDATA");
    unsetenv("LOCALAPPDATA");
    fs::remove_all(root_);
  }
  // A package whose redirected folder is our APPDATA sees the probe: we run inside it.
  void redirect_into_package() {
    // Call it once per test at most: creating the link throws when it already exists.
    fs::create_directory_symlink(root_ / "appdata",
                                 root_ / "local" / "Packages" / "Other.App" / "LocalCache" / "Roaming");
  }
  std::vector<testing::CapturedRecord> check(const std::vector<std::string>& args) {
    testing::CaptureLogger logger;
    check_foreign_package(args);
    return logger.records();
  }
  fs::path root_;
};

TEST_F(ForeignPackage, WarnsInsideAnotherApplicationsPackage) {
  redirect_into_package();
  const auto records = check({});
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records[0].level, log::Level::Warn);
  EXPECT_EQ(records[0].target, "tessaravine_lib");
  // Only the two ends of the message are compared, as the text between them is not fixed here.
  EXPECT_TRUE(records[0].message.starts_with("Only Windows starts /")) << records[0].message;
  EXPECT_TRUE(records[0].message.ends_with(
      " through the desktop shell. Tessaravine runs inside the package of the app that started it."))
      << records[0].message;
  EXPECT_TRUE(fs::is_empty(root_ / "appdata")) << "the probe file stays behind";
}

TEST_F(ForeignPackage, StaysQuietWhereItMustNotRelaunch) {
  // This must come before the redirect, while no package folder leads to APPDATA.
  EXPECT_TRUE(check({}).empty()) << "no package sees the probe";
  redirect_into_package();
  EXPECT_TRUE(check({"--relaunched"}).empty());
  setenv("TESSARAVINE_INSTANCE", "work", 1);
  EXPECT_TRUE(check({}).empty());
  // Cleared again so that the next case is quiet because of the unset LOCALAPPDATA alone.
  unsetenv("TESSARAVINE_INSTANCE");
  unsetenv("LOCALAPPDATA");
  EXPECT_TRUE(check({}).empty());
  EXPECT_TRUE(fs::is_empty(root_ / "appdata"));
}

TEST_F(ForeignPackage, AnUnwritableAppDataEndsTheCheck) {
  redirect_into_package();
  // The folder was never created, so no probe file can be written there.
  setenv("APPDATA", (root_ / "missing").c_str(), 1);
  EXPECT_TRUE(check({}).empty());
}

}  // namespace
}  // namespace tv::app
