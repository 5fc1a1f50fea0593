#include "core/base/ranked_lock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

namespace tv {
namespace {

struct Locks {
  Ranked<int> first{1, "first", 0};
  Ranked<int> second{2, "second", 0};
  Ranked<std::string> third{3, "third", "x"};
};

TEST(RankedLock, TakesLocksInTheirOrderAndReleasesInAnyOrder) {
  Locks locks;
  auto a = lock(locks.first);
  std::optional<RankedGuard<std::string>> c(lock(locks.third));
  *a = 1;
  (*c)->append("y");
  c.reset();                    // released before the first one
  auto b = lock(locks.second);  // so the second may follow the first again
  *b = 2;
  {
    auto moved = std::move(b);  // a moved guard releases once, when the new owner goes
  }
  auto b_again = lock(locks.second);
  EXPECT_EQ(*b_again, 2);
}

TEST(RankedLockDeathTest, ALockTakenAfterALaterOneEndsTheProcess) {
  Locks locks;
  EXPECT_EXIT(
      {
        auto c = lock(locks.third);
        auto a = lock(locks.first);
      },
      ::testing::ExitedWithCode(101), "the lock first is taken while the lock third is held, against the lock order");
}

TEST(RankedLockDeathTest, TheSameLockTwiceEndsTheProcessInsteadOfDeadlocking) {
  Locks locks;
  EXPECT_EXIT(
      {
        auto a = lock(locks.second);
        auto again = lock(locks.second);
      },
      ::testing::ExitedWithCode(101), "the lock second is taken while the lock second is held");
}

TEST(RankedLock, EachThreadKeepsItsOwnOrder) {
  Locks locks;
  {
    auto c = lock(locks.third);
    std::thread other([&] {  // that thread holds nothing yet
      auto a = lock(locks.first);
      *a = 5;
    });
    other.join();
  }
  EXPECT_EQ(*lock(locks.first), 5);
}

}  // namespace
}  // namespace tv
