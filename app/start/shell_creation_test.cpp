/*
 * Runs `create_shell` on a detached application and checks the resulting shell field by field,
 * then its spell channel, then the exit when the spell thread cannot start. Each creation begins
 * with `start_with`, whose fixed paths and versions are what the first test expects back. The path
 * helper is tested on its own.
 */
#include "app/start/shell_creation.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include "app/framework/testing.h"
#include "core/settings/settings.h"

namespace tv::app {
namespace {

ShellStart start_with(AppSettings settings) {
  return {.app = tvfw::testing::detached_app(),
          .settings = std::move(settings),
          .settings_path = "/data/Tessaravine-work/settings.json",
          .documents_dir = "/home/u/Documents",
          .instance = "work",
          .updated_from = "1.0.0",
          .privacy_notice_seen = "0.9.0"};
}

TEST(CreateShell, HoldsWhatSetupGatheredAndAnEmptyWorkspace) {
  auto settings = default_settings();
  settings.theme_name = "moos";
  settings.keymap = Json{{"find", "ctrl+alt+f"}};
  settings.view_modes = Json{{"/notes/a.md", "plain"}};
  // The window chrome is taken from the environment during creation, so the variable is set before
  // the call and removed right after; the expected style "yaru" rests on it.
  setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", 1);
  auto start = start_with(settings);
  // Copied before `start` is moved away, so that the managed state can still be looked up
  // afterwards.
  const auto app = start.app;
  const auto shell = create_shell(std::move(start));
  unsetenv("XDG_CURRENT_DESKTOP");

  EXPECT_EQ(app.try_state<Shell>(), shell);  // registered as the managed state
  EXPECT_EQ(shell->settings_path, "/data/Tessaravine-work/settings.json");
  EXPECT_EQ(shell->unsaved_dir, "/data/Tessaravine-work/unsaved");
  EXPECT_EQ(shell->documents_dir, "/home/u/Documents");
  EXPECT_EQ(shell->instance, "work");
  EXPECT_EQ(shell->updated_from, "1.0.0");
  EXPECT_EQ(*lock(shell->privacy_notice_seen), "0.9.0");
  EXPECT_EQ(shell->chrome, (WindowChrome{.style = "yaru"}));
  EXPECT_FALSE(shell->exiting);
  EXPECT_EQ(shell->next_drop_id, 1U);
  EXPECT_FALSE(*lock_watcher(*shell));
  EXPECT_FALSE(*lock_signal_sender(shell->settings_signal));
  EXPECT_EQ(lock(shell->update_status)->state, "");

  const auto state = lock(shell->state);
  // `start_with` received a copy, so `settings` still holds the values to compare with.
  EXPECT_EQ(state->settings, settings);
  EXPECT_TRUE(state->tabs.tabs.empty());
  EXPECT_EQ(state->tabs.active, std::nullopt);
  EXPECT_EQ(state->panes, default_layout());
  EXPECT_EQ(state->keymap, keymap_from_settings(settings.keymap, this_chord_platform));
  EXPECT_EQ(chord_of(state->keymap, "find"), "ctrl+alt+f");
  EXPECT_EQ(state->view_modes, view_modes_from_settings(settings.view_modes));
  EXPECT_EQ(state->view_modes.size(), 1U);
  EXPECT_TRUE(state->kept_edits.empty());
  EXPECT_FALSE(state->system_dark);
}

TEST(CreateShell, TheSpellWorkerServesTheShellsSender) {
  const auto shell = create_shell(start_with(default_settings()));
  auto [reply, answer] = make_channel<std::vector<std::string>>();
  ASSERT_TRUE(shell->spell_requests.send(SpellLanguages{reply}));
  // The wait is bounded: without an answer the test stops waiting after ten seconds.
  EXPECT_EQ(answer.recv_for(std::chrono::seconds(10)), std::vector<std::string>{});
}

TEST(CreateShellDeathTest, WithoutTheSpellThreadTheProcessEnds) {
  // The failure is armed inside the statement, which runs in the death test's child process, so
  // thread starts in the other tests are not affected. The count of 1 hits the first thread start,
  // which here has to be the spell worker's.
  EXPECT_EXIT(
      {
        tv::testing::fail_next_thread_starts(1, EAGAIN);
        (void)create_shell(start_with(default_settings()));
      },
      ::testing::ExitedWithCode(101), "the spell thread starts");
}

TEST(UnsavedDirFor, IsBesideTheSettingsFile) {
  EXPECT_EQ(unsaved_dir_for("/a/b/settings.json"), "/a/b/unsaved");
  EXPECT_EQ(unsaved_dir_for("settings.json"), "unsaved");
}

}  // namespace
}  // namespace tv::app
