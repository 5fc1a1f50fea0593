#include "app/spell/spell.h"

#include <gtest/gtest.h>

#include <thread>

namespace tv::app {
namespace {

TEST(SpellWorker, AnswersEveryWaitingCallerAndEndsWithItsLastSender) {
  auto [requests, receiver] = make_channel<SpellRequest>();
  std::thread worker([r = std::move(receiver)]() mutable { spell_worker(std::move(r)); });

  auto [check_reply, check_answer] = make_channel<std::vector<std::vector<SpellMark>>>();
  auto [suggest_reply, suggest_answer] = make_channel<std::vector<std::string>>();
  ASSERT_TRUE(requests.send(SpellConfigure{{"en-US"}, {"Tessaravine"}}));
  ASSERT_TRUE(requests.send(SpellIgnore{"teh"}));
  ASSERT_TRUE(requests.send(SpellCheck{{"one", "two"}, check_reply}));
  ASSERT_TRUE(requests.send(SpellSuggest{"teh", suggest_reply}));
  EXPECT_EQ(check_answer.recv_for(std::chrono::seconds(5)), (std::vector<std::vector<SpellMark>>(2)));
  EXPECT_EQ(suggest_answer.recv_for(std::chrono::seconds(5)), std::vector<std::string>{});

  { auto gone = std::move(requests); }
  worker.join();  // returns once every sender is gone
}

}  // namespace
}  // namespace tv::app
