/*
 * Checks through real threads that one key's items run in turn, that keys don't wait for each
 * other, and that a failed thread start leaves its key usable. Items report through a channel, and
 * the test thread receives with a 30 s limit, so an item that never runs fails the test instead of
 * hanging it.
 */
#include "app/editor/serial_queues.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <vector>

#include "core/base/channel.h"

namespace tv::app {
namespace {

using namespace std::chrono_literals;

TEST(SerialQueues, ASlowItemHoldsUpOnlyTheItemsOfItsOwnKey) {
  SerialQueues queues("tessaravine-test-queue");
  std::promise<void> release_slow;
  std::shared_future<void> slow_may_end = release_slow.get_future().share();
  auto [done_sender, done] = make_channel<std::string>();

  ASSERT_TRUE(queues.post("a", [slow_may_end, done_sender] {
    slow_may_end.wait();
    done_sender.send("a1");
  }));
  ASSERT_TRUE(queues.post("a", [done_sender] { done_sender.send("a2"); }));
  // Arrives while a1 still blocks, so b must have a thread of its own; the text also carries that
  // thread's name.
  ASSERT_TRUE(queues.post("b", [done_sender] { done_sender.send("b1 on " + current_thread_name()); }));

  EXPECT_EQ(done.recv_for(30s), "b1 on tessaravine-test-queue");
  EXPECT_EQ(done.try_recv(), std::nullopt) << "a2 must wait behind a1";
  release_slow.set_value();
  EXPECT_EQ(done.recv_for(30s), "a1");
  EXPECT_EQ(done.recv_for(30s), "a2");
}

TEST(SerialQueues, TheItemsOfOneKeyRunInTheOrderTheyCame) {
  SerialQueues queues("tessaravine-test-queue");
  constexpr int items = 500;
  std::mutex mutex;
  std::vector<int> ran;
  auto [done_sender, done] = make_channel<int>();
  for (int item = 0; item < items; ++item) {
    ASSERT_TRUE(queues.post("a", [&, item, done_sender] {
      {
        std::lock_guard guard(mutex);
        ran.push_back(item);
      }
      // Sent after the push, so 500 receipts mean all 500 pushes are done and no item still needs
      // `mutex` or `ran`.
      done_sender.send(item);
    }));
  }
  for (int item = 0; item < items; ++item) ASSERT_TRUE(done.recv_for(30s).has_value());
  std::vector<int> expected(items);
  for (int item = 0; item < items; ++item) expected[static_cast<std::size_t>(item)] = item;
  std::lock_guard guard(mutex);
  EXPECT_EQ(ran, expected);
}

TEST(SerialQueues, AnItemWhoseThreadCannotStartIsDroppedAndTheNextGetsAThread) {
  SerialQueues queues("tessaravine-test-queue");
  tv::testing::fail_next_thread_starts(1, EAGAIN);
  bool ran_dropped = false;
  EXPECT_FALSE(queues.post("a", [&] { ran_dropped = true; }));
  auto [done_sender, done] = make_channel<int>();
  // True with a running item only because the failed post erased the key; a key still listed would
  // queue this without starting a thread.
  EXPECT_TRUE(queues.post("a", [done_sender] { done_sender.send(1); }));
  EXPECT_EQ(done.recv_for(30s), 1);
  EXPECT_FALSE(ran_dropped);
}

}  // namespace
}  // namespace tv::app
