/*
 * Checks the order in which the shell's locks may be taken, and the signal that wakes the settings
 * saver. One test takes ten locks in the permitted sequence, and three death tests each take two
 * of them the wrong way round, which must end the process with a message naming both. The last
 * test asks for a settings save before and after a sender is installed.
 */
#include "app/shell/shell.h"

#include <gtest/gtest.h>

#include "app/testing/test_shell.h"

namespace tv::app {
namespace {

using testing::bare_shell;

TEST(ShellLocks, FollowTheLockOrder) {
  const auto shell = bare_shell();
  auto recovery = lock(shell->recovery_lock);
  auto write = lock(shell->write_lock);
  auto state = lock(shell->state);
  auto last_tab_state = lock(shell->last_tab_state);
  auto dialogs = lock(shell->dialogs);
  auto watchers = lock_watcher(*shell);
  auto signal = lock_signal_sender(shell->settings_signal);
  auto available = lock_available_update(*shell);
  auto downloaded = lock_downloaded_update(*shell);
  // The guards live to the end of the test, so this lock is taken while the other nine are still
  // held.
  auto editor = lock(shell->editor.link);
  EXPECT_FALSE(editor->ready);
}

TEST(ShellLocksDeathTest, TheWriteLockAfterTheMainLockEndsTheProcess) {
  const auto shell = bare_shell();
  // The block runs in a child process, so the exit with code 101 leaves the test program running;
  // the text is matched against what the child wrote to stderr.
  EXPECT_EXIT(
      {
        auto state = lock(shell->state);
        auto write = lock(shell->write_lock);
      },
      ::testing::ExitedWithCode(101), "the lock write is taken while the lock state is held");
}

TEST(ShellLocksDeathTest, TheMainLockUnderTheWatcherLockEndsTheProcess) {
  const auto shell = bare_shell();
  EXPECT_EXIT(
      {
        auto watchers = lock_watcher(*shell);
        auto state = lock(shell->state);
      },
      ::testing::ExitedWithCode(101), "the lock state is taken while the lock watchers is held");
}

TEST(ShellLocksDeathTest, TheUpdateAfterItsPackageEndsTheProcess) {
  const auto shell = bare_shell();
  EXPECT_EXIT(
      {
        auto downloaded = lock_downloaded_update(*shell);
        auto available = lock_available_update(*shell);
      },
      ::testing::ExitedWithCode(101), "the lock available update is taken while the lock downloaded update is held");
}

TEST(ScheduleSettingsSave, WakesTheSaverOnceItsSenderIsThere) {
  const auto shell = bare_shell();
  schedule_settings_save(*shell);  // no saver yet: nothing to wake, no failure
  auto [sender, receiver] = make_channel<Signal>();
  *lock_signal_sender(shell->settings_signal) = std::move(sender);
  schedule_settings_save(*shell);
  EXPECT_TRUE(receiver.try_recv());
  // One signal in total: the request made before the sender existed was dropped, not kept for
  // later.
  EXPECT_FALSE(receiver.try_recv());
}

}  // namespace
}  // namespace tv::app
