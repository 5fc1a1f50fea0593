/*
 * Plays both sides of a request against a fake page. The asking call blocks, so it runs on another
 * thread while the test thread takes the sent message from the page and hands back an answer with
 * its id. In these round trips the order is ask, take, answer, collect: calling get() sooner would
 * wait for an answer that only the same thread can give. The count of pending entries shows
 * whether a finished request left anything behind.
 */
#include "app/editor/editor_requests.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app/testing/fake_page.h"

namespace tv::app {
namespace {

using namespace std::chrono_literals;

// GoogleTest makes a new fixture for each test, so the counter starts at 0, the ids start at r1
// and no pending entry is carried over.
class EditorRequest : public ::testing::Test {
 protected:
  void SetUp() override { testing::load_page(editor_, page_); }

  Json next_request() {
    auto request = page_->next();
    EXPECT_TRUE(request.has_value()) << "the page got no request";
    return request.value_or(Json(nullptr));
  }

  // The page's `response`, read as the host reads it, handed to the waiting request.
  void answer(Json response) {
    response["type"] = "response";
    auto read = read_page_message(response);
    // A failed ASSERT returns from this helper only; the test that called it runs on.
    ASSERT_TRUE(read.has_value());
    route_response(editor_, std::get<ResponseMessage>(std::move(*read)));
  }

  // Asks on a thread of its own, as the host's workers do.
  std::future<std::expected<Json, ControlError>> ask(std::string op, std::optional<Json> args = std::nullopt,
                                                     std::chrono::seconds timeout = 30s) {
    // The async policy is needed: a deferred task would not start before get(), and the page would
    // have no request to take. The task owns `op` and `args`, because `editor_request` sees the op
    // only through a view.
    return std::async(std::launch::async, [this, op = std::move(op), args = std::move(args), timeout] {
      return editor_request(editor_, "t1", op, args, timeout);
    });
  }

  std::size_t pending_count() { return lock(editor_.link)->pending.size(); }

  EditorLink editor_;
  std::shared_ptr<testing::FakePage> page_ = std::make_shared<testing::FakePage>();
};

TEST_F(EditorRequest, NumbersTheRequestsFromR1AndSendsArgsOnlyWhenAnObject) {
  struct Case {
    std::optional<Json> args;
    Json sent;
  };
  const Case cases[] = {
      {Json{{"heading", "Intro"}}, Json{{"heading", "Intro"}}},
      {std::nullopt, Json::object()},
      {Json::array({1, 2}), Json::object()},
      {Json("text"), Json::object()},
  };
  int number = 0;
  // One link serves the four cases, so the ids run from r1 to r4, and a skipped or repeated number
  // would fail here.
  for (const Case& c : cases) {
    auto asked = ask("scrollTo", c.args);
    const Json request = next_request();
    EXPECT_EQ(request.dump(), Json({{"type", "request"},
                                    {"reqId", fmt::format("r{}", ++number)},
                                    {"op", "scrollTo"},
                                    {"docId", "t1"},
                                    {"args", c.sent}})
                                  .dump());
    // A null result still counts as an answer: the request succeeds and its value is null.
    answer(Json{{"reqId", request["reqId"]}, {"result", nullptr}});
    EXPECT_TRUE(asked.get().has_value());
  }
  EXPECT_EQ(pending_count(), 0U);
}

TEST_F(EditorRequest, GivesThePageResultOrItsErrorText) {
  struct Case {
    std::string_view name;
    Json response;  // without reqId
    std::expected<Json, std::string> expected;
  };
  // A null `error` counts as success, and a missing result then reads as null. Any other error
  // wins over a result, as in the last case, and becomes text: a string as it is, an object by its
  // `message`, anything else as its JSON.
  const Case cases[] = {
      {"result", Json{{"result", {{"text", "# Notes"}}}}, Json{{"text", "# Notes"}}},
      {"error null, no result", Json{{"error", nullptr}}, Json(nullptr)},
      {"error text", Json{{"error", "No document t1."}}, std::unexpected("No document t1.")},
      {"error with a message", Json{{"error", {{"message", "bad"}}}}, std::unexpected("bad")},
      {"error without a message", Json{{"error", {{"code", 3}}}}, std::unexpected(R"({"code":3})")},
      {"error a number", Json{{"error", 7}, {"result", 1}}, std::unexpected("7")},
  };
  for (const Case& c : cases) {
    auto asked = ask("read");
    Json response = c.response;
    response["reqId"] = next_request()["reqId"];
    answer(std::move(response));
    const auto result = asked.get();
    if (c.expected) {
      ASSERT_TRUE(result.has_value()) << c.name;
      EXPECT_EQ(*result, *c.expected) << c.name;
    } else {
      ASSERT_FALSE(result.has_value()) << c.name;
      EXPECT_EQ(result.error(), control_error(ErrorCode::None, c.expected.error())) << c.name;
    }
  }
}

TEST_F(EditorRequest, TwoWaitingRequestsGetTheirOwnAnswersWhateverTheirOrder) {
  auto first = ask("read");
  // Taken before the second request is started, so it is certain which id belongs to which op.
  const Json first_request = next_request();
  auto second = ask("outline");
  const Json second_request = next_request();
  // Answered in reverse: matching by arrival instead of by id would swap the two results.
  answer(Json{{"reqId", second_request["reqId"]}, {"result", "second"}});
  answer(Json{{"reqId", first_request["reqId"]}, {"result", "first"}});
  EXPECT_EQ(first.get(), Json("first"));
  EXPECT_EQ(second.get(), Json("second"));
}

TEST_F(EditorRequest, WithoutAnAnswerInTimeFailsWithTheTimeOutAndALateAnswerIsIgnored) {
  // This limit is really waited out, hence 1 s in place of the default 30 s.
  auto asked = ask("read", std::nullopt, 1s);
  const Json request = next_request();
  ASSERT_EQ(request["reqId"], "r1");
  // The number 1 is looked up as the text "1", which no request has.
  answer(Json{{"reqId", 1}, {"result", "wrong"}});
  const auto result = asked.get();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), control_error(ErrorCode::EditorTimeout, "The editor did not answer \"read\" within 1 s."));
  EXPECT_EQ(pending_count(), 0U);
  // The entry for r1 went away with the time-out, so this answer finds nothing to wake and adds
  // nothing to the map.
  answer(Json{{"reqId", "r1"}, {"result", "late"}});
  EXPECT_EQ(pending_count(), 0U);
}

TEST_F(EditorRequest, OnAThreadThatCarriesThePageAnswersFailsAtOnce) {
  // Both start values are the opposite of what is expected: a default `expected` holds a value, so
  // a call that did not run would fail the test.
  std::expected<Json, ControlError> result;
  bool waited = true;
  // A separate thread keeps the refusal away from the one that runs the other tests.
  std::thread([&] {
    refuse_page_waits_on_this_thread();
    waited = wait_page_ready(editor_, 30s);
    result = editor_request(editor_, "t1", "read", std::nullopt, 30s);
  }).join();
  EXPECT_FALSE(waited) << "the page is ready, but waiting for it here would block its answers";
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().code, ErrorCode::EditorTimeout);
  EXPECT_FALSE(page_->try_next().has_value()) << "nothing was asked";
  EXPECT_EQ(pending_count(), 0U);
  // Still 0 because the refusal comes before the id is taken.
  EXPECT_EQ(editor_.next_request.load(), 0U);
}

}  // namespace
}  // namespace tv::app
