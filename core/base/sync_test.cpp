/*
 * Exercises the guarded-value lock and the named-thread start through their visible effects. The
 * lock tests check mutual exclusion, the end of the process after a holder failed, and continued
 * use after a normal release. The thread tests check the name seen from inside the thread, then a
 * start forced to fail, where the return value, the log and the callable's lifetime must agree.
 */
#include "core/base/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "core/testing/capture_logger.h"

namespace tv {
namespace {

using namespace std::chrono_literals;

TEST(Lock, SerialisesTwoThreadsOnOneValue) {
  struct Pair {
    long a = 0;
    long b = 0;
  };
  Guarded<Pair> value;
  std::atomic<bool> torn{false};
  auto work = [&] {
    for (int i = 0; i < 20000; ++i) {
      auto guard = lock(value);
      // Both fields are equal whenever the lock is free, so a difference here means the other
      // thread got in between the two increments. The yield below makes that window wide enough to
      // be hit.
      if (guard->a != guard->b) torn = true;
      ++guard->a;
      std::this_thread::yield();
      ++guard->b;
    }
  };
  std::thread one(work);
  std::thread two(work);
  one.join();
  two.join();
  EXPECT_FALSE(torn.load());
  // Two threads times 20000 rounds. The temporary guard is released at the end of the statement,
  // so the next line can lock again.
  EXPECT_EQ(lock(value)->a, 40000);
  EXPECT_EQ(lock(value)->b, 40000);
}

TEST(LockDeathTest, PoisonedLockEndsTheProcessWithItsText) {
  // The threadsafe style starts the child by running the test program anew, which suits a
  // statement that starts threads itself.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Guarded<int> value(1);
        std::thread failing([&] {
          try {
            // The guard lives inside the try block, so the exception unwinds through it; that is
            // what poisons the lock, although the error is caught right after.
            auto guard = lock(value);
            *guard = 2;
            throw std::runtime_error("failure while holding the lock");
          } catch (const std::runtime_error&) {
          }
        });
        failing.join();
        auto again = lock(value);
      },
      ::testing::ExitedWithCode(101), "^a thread panicked while it held this lock\n$");
}

TEST(Lock, ReleasedNormallyAfterACaughtErrorStaysUsable) {
  Guarded<int> value(1);
  try {
    throw std::runtime_error("before the lock");
  } catch (const std::runtime_error&) {
    auto guard = lock(value);  // taken inside a handler, released normally
    *guard = 2;
  }
  // A lock wrongly marked as poisoned would end the process here instead of giving 2.
  EXPECT_EQ(*lock(value), 2);
}

TEST(SpawnNamedThread, RunsTheCallableWithItsFullNameAndCutSystemName) {
  const std::string name = "tessaravine-control-client";  // 26 bytes, longer than Linux keeps
  std::promise<std::pair<std::string, std::string>> seen;
  ASSERT_TRUE(spawn_named_thread(name, [&seen] {
    char os_name[16] = {};
    pthread_getname_np(pthread_self(), os_name, sizeof os_name);
    seen.set_value({current_thread_name(), os_name});
  }));
  auto future = seen.get_future();
  // The wait is bounded so that a callable that never runs fails the test instead of hanging it.
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  const auto [full, os] = future.get();
  EXPECT_EQ(full, name);
  // Linux keeps 16 bytes with the closing NUL, so 15 of the 26 characters remain.
  EXPECT_EQ(os, "tessaravine-con");
}

TEST(SpawnNamedThread, RefusedStartLogsOneLineAndNeverRunsTheCallable) {
  testing::CaptureLogger logger;
  testing::fail_next_thread_starts(1, EAGAIN);
  std::atomic<bool> ran{false};
  auto owned = std::make_shared<int>(7);
  std::weak_ptr<int> watch = owned;
  // The pointer is moved into the callable, which becomes its sole owner; the weak pointer then
  // shows whether the callable was destroyed.
  const bool started = spawn_named_thread("tessaravine-spell", [&ran, owned = std::move(owned)] { ran = true; });
  EXPECT_FALSE(started);
  EXPECT_TRUE(watch.expired()) << "the callable and what it owns are dropped";
  // Gives a thread that was started by mistake time to set the flag.
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(ran.load());
  const std::vector<testing::CapturedRecord> expected{
      {log::Level::Error, "tessaravine_core::sync",
       "Cannot start the thread tessaravine-spell: Resource temporarily unavailable"}};
  EXPECT_EQ(logger.records(), expected);
  EXPECT_EQ(last_thread_start_error(), "Resource temporarily unavailable") << "kept for the caller's own message";
}

}  // namespace
}  // namespace tv
