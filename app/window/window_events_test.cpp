/*
 * Covers the parts of window event handling that can run without a real window: which placement is
 * worth saving, how dropped paths are sorted into files and refused names, and what a change of
 * the system's appearance sets off. Placement cases are plain values, while the drop tests create
 * real files, folders and links because `file_drop_paths` asks the file system. The tests that
 * need a shell use a bare one and read the messages queued for the page. Refusal messages come
 * from another thread, so that test waits for them.
 */
#include "app/window/window_events.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "app/shell/error_message.h"
#include "app/testing/test_shell.h"
#include "app/window/appearance.h"
#include "core/base/sync.h"
#include "core/testing/capture_logger.h"

namespace tv::app {
namespace {

using testing::bare_shell;

std::vector<Json> queued(Shell& shell) {
  return testing::queued_messages(shell);
}

// Readings of an ordinary window, neither minimised nor maximised. At the default scale of 1
// physical pixels equal points; at scale 2, 200, 100 and 2400 by 1600 become 100, 50 and 1200 by
// 800.
WindowReadings at(int x, int y, int width, int height, double scale = 1.0) {
  return {.minimized = false,
          .maximized = false,
          .scale = scale,
          .outer_position = {{x, y}},
          .inner_size = {{width, height}}};
}

TEST(PlacementToSave, FollowsTheWindowUnlessThereIsNothingToKeep) {
  const WindowPlacement saved{.left = 100, .top = 50, .width = 900, .height = 700, .maximized = false, .dark = true};
  // The geometry differs from the saved one, so the maximised case shows that the saved numbers
  // are kept and not the screen-filling ones.
  WindowReadings maximized = at(0, 0, 1280, 800);
  maximized.maximized = true;
  WindowReadings minimized = at(10, 10, 900, 700);
  minimized.minimized = true;
  // The unreadable variants sit at left 300 where the saved placement has 100. A result of none
  // therefore comes from the missing reading and not from an unchanged window.
  WindowReadings unreadable_minimized = at(300, 50, 900, 700);
  unreadable_minimized.minimized = std::nullopt;
  WindowReadings no_size = at(300, 50, 900, 700);
  no_size.inner_size = std::nullopt;
  WindowReadings no_scale = at(300, 50, 900, 700);
  no_scale.scale = std::nullopt;
  WindowReadings unknown_maximized = at(300, 50, 900, 700);
  unknown_maximized.maximized = std::nullopt;

  struct Case {
    std::string_view name;
    std::optional<WindowPlacement> current;
    WindowReadings readings;
    std::optional<WindowPlacement> expected;
  };
  // Expected placements list left, top, width, height, maximized and dark. The dark value is
  // carried over from the current placement, and is none without one. Width alone decides whether
  // a window is too small to store, so 480 by 10 passes here; the minimum height is applied when
  // the next window is planned.
  const Case cases[] = {
      {"moved", saved, at(300, 80, 900, 700), WindowPlacement{300, 80, 900, 700, false, true}},
      {"first placement", std::nullopt, at(20, 30, 1100, 760), WindowPlacement{20, 30, 1100, 760, false, std::nullopt}},
      {"scale 2", std::nullopt, at(200, 100, 2400, 1600, 2.0),
       WindowPlacement{100, 50, 1200, 800, false, std::nullopt}},
      {"unchanged", saved, at(100, 50, 900, 700), std::nullopt},
      {"narrower than 480", saved, at(100, 50, 479, 700), std::nullopt},
      {"480 wide and very low", saved, at(100, 50, 480, 10), WindowPlacement{100, 50, 480, 10, false, true}},
      {"maximised keeps the geometry", saved, maximized, WindowPlacement{100, 50, 900, 700, true, true}},
      {"maximised without a placement", std::nullopt, maximized, std::nullopt},
      {"restored records the new geometry", WindowPlacement{100, 50, 900, 700, true, std::nullopt},
       at(120, 60, 1000, 700), WindowPlacement{120, 60, 1000, 700, false, std::nullopt}},
      {"minimised", saved, minimized, std::nullopt},
      {"minimised unknown goes on", saved, unreadable_minimized, WindowPlacement{300, 50, 900, 700, false, true}},
      {"maximised unknown counts as not", saved, unknown_maximized, WindowPlacement{300, 50, 900, 700, false, true}},
      {"size unknown", saved, no_size, std::nullopt},
      {"scale unknown", saved, no_scale, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(placement_to_save(c.current, c.readings), c.expected) << c.name;
  }
}

// Gives each test a fresh directory under /tmp and removes it afterwards.
class FileDropPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    // `mkdtemp` writes the generated name over the X characters, so this must be a writable array
    // and not a pointer to a literal.
    char name[] = "/tmp/tv-drop-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override { (void)std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string make_file(const std::string& name) {
    const std::string path = dir_ + "/" + name;
    // The temporary stream closes at the end of this statement, so the file is complete before
    // anything looks at it.
    std::ofstream(path) << "text";
    return path;
  }
  std::string dir_;
};

TEST_F(FileDropPaths, KeepsRegularFilesInOrderAndLeavesOutTheRest) {
  const auto b = make_file("b.md");
  const auto a = make_file("a.txt");
  const auto folder = dir_ + "/folder";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const auto to_file = dir_ + "/to-file";
  ASSERT_EQ(symlink(a.c_str(), to_file.c_str()), 0);
  const auto to_folder = dir_ + "/to-folder";
  ASSERT_EQ(symlink(folder.c_str(), to_folder.c_str()), 0);
  const auto dangling = dir_ + "/dangling";
  ASSERT_EQ(symlink((dir_ + "/gone").c_str(), dangling.c_str()), 0);

  // b comes before a, so a sorted result would fail. The link to a file stays under its own path
  // and is not replaced by its target; the dangling link fails `stat` just as the missing path
  // does.
  const std::vector<std::string> dropped{b, folder, dir_ + "/missing.md", to_file, to_folder, dangling, a};
  EXPECT_EQ(file_drop_paths(dropped).files, (std::vector<std::string>{b, to_file, a}));
  EXPECT_TRUE(file_drop_paths({folder}).files.empty());
}

TEST_F(FileDropPaths, SkipsANameThatIsNotUtf8WithALogLine) {
  tv::testing::CaptureLogger logger;
  // Read as text, the first name is the second one, which the tab would then read and write.
  const auto odd = make_file("notes\xFF.md");
  // EF BF BD is the UTF-8 form of U+FFFD, the character that replaces the stray FF byte. This name
  // is valid and must be accepted, although the refused one looks the same in the log.
  const auto replaced = make_file("notes\xEF\xBF\xBD.md");
  const auto latin1 = make_file("caf\xE9.md");
  // The files have to exist, since paths that fail `stat` are dropped before the UTF-8 check and
  // would be neither logged nor refused.
  const DroppedFiles dropped = file_drop_paths({odd, latin1, replaced});
  EXPECT_EQ(dropped.files, std::vector<std::string>{replaced});
  EXPECT_EQ(dropped.not_utf8, (std::vector<std::string>{odd, latin1}));
  std::vector<std::string> lines;
  for (const auto& record : logger.records()) lines.push_back(record.message);
  const std::vector<std::string> expected{
      fmt::format("The dropped file {}/notes\xEF\xBF\xBD.md is not valid UTF-8 and is skipped.", dir_),
      fmt::format("The dropped file {}/caf\xEF\xBF\xBD.md is not valid UTF-8 and is skipped.", dir_),
  };
  EXPECT_EQ(lines, expected);
}

// The user learns why a dropped file did not open; the page's drop ends as a drag that left.
TEST_F(FileDropPaths, ADroppedNameThatIsNotUtf8IsRefusedWithCannotOpen) {
  const auto odd = make_file("notes\xFF.md");
  const auto folder = dir_ + "/folder";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  // The refusal is reported on a thread of its own while the test polls, so the list needs a lock.
  Guarded<std::vector<std::string>> told;
  testing::capture_error_messages(
      [&](std::string title, std::string text) { lock(told)->push_back(title + ": " + text); });
  const auto shell = bare_shell();
  // The folder is left out and the odd name refused, which leaves no file to open and leads to the
  // "leave" branch.
  drop_files(shell, {odd, folder}, 10, 10);
  // Waits up to 1000 times 10 ms, about ten seconds, and stops at the first message.
  for (int tries = 0; tries < 1000 && lock(told)->empty(); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The capturing function refers to `told`, so it is taken out before that list goes away.
  testing::capture_error_messages({});
  EXPECT_EQ(*lock(told), std::vector<std::string>{"Cannot open: notes\uFFFD.md has a name that is not UTF-8, so "
                                                  "Tessaravine cannot open it."});
  EXPECT_FALSE(lock(shell->pending_drop)->has_value());
  const auto messages = queued(*shell);
  ASSERT_EQ(messages.size(), 1U);
  EXPECT_EQ(messages[0].dump(), R"({"type":"fileDrag","phase":"leave"})");
}

TEST(ApplySystemTheme, BroadcastsOnlyAChangeWhileTheThemeFollowsTheSystem) {
  struct Case {
    std::string_view theme;
    bool was_dark;
    bool dark;
    bool broadcast;
  };
  // A broadcast needs both a changed value and the theme "system"; the third row lacks the change,
  // the last two lack the theme.
  const Case cases[] = {
      {"system", false, true, true}, {"system", true, false, true}, {"system", true, true, false},
      {"light", false, true, false}, {"dark", false, true, false},
  };
  for (const Case& c : cases) {
    const auto shell = bare_shell();
    // The receiving end shows whether a settings save was asked for, without anything being
    // written.
    auto [sender, receiver] = make_channel<Signal>();
    *lock_signal_sender(shell->settings_signal) = std::move(sender);
    {
      // This block releases the state before `apply_system_theme`, which takes the same lock
      // itself.
      auto state = lock(shell->state);
      state->settings.theme = c.theme;
      state->system_dark = c.was_dark;
      state->settings.window = WindowPlacement{.width = 900, .height = 700, .dark = c.was_dark};
    }
    apply_system_theme(*shell, c.dark);
    // The new value is recorded in both places even when the theme is fixed and nothing is sent.
    EXPECT_EQ(lock(shell->state)->system_dark, c.dark) << c.theme;
    EXPECT_EQ(lock(shell->state)->settings.window->dark, c.dark) << c.theme;
    const auto messages = queued(*shell);
    if (c.broadcast) {
      ASSERT_EQ(messages.size(), 2U) << c.theme;
      // The theme message carries the resolved mode, dark or light, while `settingsChanged` after
      // it still says "system", the user's choice.
      EXPECT_EQ(messages[0].dump(),
                fmt::format(R"({{"type":"theme","mode":"{}","name":"blatt"}})", c.dark ? "dark" : "light"));
      EXPECT_EQ(messages[1]["type"], "settingsChanged");
      EXPECT_EQ(messages[1]["mode"], "system");
      EXPECT_TRUE(receiver.try_recv()) << "a settings save is scheduled";
    } else {
      EXPECT_TRUE(messages.empty()) << c.theme << " " << c.dark;
      EXPECT_FALSE(receiver.try_recv());
    }
  }
}

}  // namespace
}  // namespace tv::app
