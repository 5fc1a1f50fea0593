/*
 * Runs the channel with real threads to check order, the status of timed receives and what a
 * sender sees once the receiver is gone.
 */
#include "core/base/channel.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tv {
namespace {

using namespace std::chrono_literals;

TEST(Channel, KeepsEachSendersOrderAcrossThreads) {
  auto [tx, rx] = make_channel<std::pair<int, int>>();
  constexpr int senders = 4;
  constexpr int per_sender = 1000;
  std::vector<std::thread> threads;
  for (int s = 0; s < senders; ++s) {
    // Each thread owns a copy of the sender, released when the thread ends.
    threads.emplace_back([s, tx = tx] {
      for (int i = 0; i < per_sender; ++i) tx.send({s, i});
    });
  }
  { auto drop = std::move(tx); }
  std::vector<int> next(senders, 0);
  int received = 0;
  // Ends only because the original sender was moved into a scope and destroyed above; while it
  // lived, recv would wait for ever after the last value.
  while (auto message = rx.recv()) {
    EXPECT_EQ(message->second, next[static_cast<size_t>(message->first)]++);
    ++received;
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(received, senders * per_sender);
}

TEST(Channel, TimedReceiveTellsTimeoutFromDisconnection) {
  auto [tx, rx] = make_channel<int>();
  RecvStatus status{};
  EXPECT_EQ(rx.recv_for(10ms, &status), std::nullopt);
  EXPECT_EQ(status, RecvStatus::Timeout);

  tx.send(5);
  EXPECT_EQ(rx.recv_for(10ms, &status), 5);
  EXPECT_EQ(status, RecvStatus::Ok);

  // The only sender moves into the thread, so the channel is disconnected once the thread has
  // ended.
  std::thread late([tx = std::move(tx)] {
    std::this_thread::sleep_for(20ms);
    tx.send(6);
  });
  EXPECT_EQ(rx.recv_until(std::chrono::steady_clock::now() + 5s, &status), 6);
  late.join();
  EXPECT_EQ(rx.recv_for(1s, &status), std::nullopt);
  EXPECT_EQ(status, RecvStatus::Disconnected);
}

TEST(Channel, SendFailsOnceTheReceiverIsGone) {
  auto pair = make_channel<int>();
  auto tx = pair.first;
  { auto rx = std::move(pair.second); }
  EXPECT_FALSE(tx.send(1));
}

}  // namespace
}  // namespace tv
