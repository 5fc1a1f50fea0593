/*
 * Checks how a tab's text is read by answering the page's requests by hand. The reading call
 * blocks, so where a page is loaded it runs on a second thread while the test thread answers the
 * flush and then the read. Both answers go through the same parsing and routing as real page
 * messages, so the tests also cover the way back to the waiting call.
 */
#include "app/editor/editor_text.h"

#include <gtest/gtest.h>

#include <future>

#include "app/editor/editor_requests.h"
#include "app/testing/fake_page.h"
#include "app/testing/test_shell.h"
#include "core/testing/capture_logger.h"

namespace tv::app {
namespace {

using namespace std::chrono_literals;
using testing::bare_shell;
using testing::FakePage;

// Answers the next request of the page with `answer` ({result} or {error}); the op it asked.
std::string answer_next(Shell& shell, FakePage& page, Json answer) {
  const auto request = page.next();
  if (!request) {
    // ADD_FAILURE, since the fatal ASSERT macros cannot be used in a function that returns a
    // value.
    ADD_FAILURE() << "the page got no request";
    return {};
  }
  answer["type"] = "response";
  answer["reqId"] = (*request)["reqId"];
  route_response(shell.editor, std::get<ResponseMessage>(*read_page_message(answer)));
  return (*request)["op"];
}

TEST(EditorReadText, FlushesThenReadsAndNeverTakesAMissingTextForAnEmptyOne) {
  struct Case {
    std::string_view name;
    Json flush_answer;
    Json read_answer;  // none when the read is never asked
    std::expected<std::string, std::string> expected;
  };
  // In the first case CRLF and the lone CR each become one LF. The empty text succeeds, while a
  // missing text, a number and a null result all fail with the same message.
  const Case cases[] = {
      {"the text, with LF line endings", Json{{"result", nullptr}}, Json{{"result", {{"text", "a\r\nb\rc"}}}},
       "a\nb\nc"},
      {"an empty text", Json{{"result", nullptr}}, Json{{"result", {{"text", ""}}}}, ""},
      {"no text", Json{{"result", nullptr}}, Json{{"result", Json::object()}},
       std::unexpected("The editor sent no text.")},
      {"a text that is no text", Json{{"result", nullptr}}, Json{{"result", {{"text", 5}}}},
       std::unexpected("The editor sent no text.")},
      {"no result", Json{{"result", nullptr}}, Json{{"error", nullptr}}, std::unexpected("The editor sent no text.")},
      {"the flush fails", Json{{"error", "No document t1."}}, nullptr, std::unexpected("No document t1.")},
  };
  for (const Case& c : cases) {
    // A new shell and page for each case, so a request left over from one case cannot be taken for
    // one of the next.
    const auto shell = bare_shell();
    const auto page = std::make_shared<FakePage>();
    testing::load_page(shell->editor, page);
    // The task refers to `shell` by reference. It is declared first and so destroyed last, and the
    // future's destructor waits for the task, even when an ASSERT leaves the test early.
    auto text = std::async(std::launch::async, [&] { return editor_read_text(*shell, "t1", 30s); });
    EXPECT_EQ(answer_next(*shell, *page, c.flush_answer), "flush") << c.name;
    // Null marks the case whose flush fails: waiting for a read there would only report a missing
    // request.
    if (!c.read_answer.is_null()) {
      EXPECT_EQ(answer_next(*shell, *page, c.read_answer), "read") << c.name;
    }
    const auto result = text.get();
    if (c.expected) {
      EXPECT_EQ(result, *c.expected) << c.name;
    } else {
      ASSERT_FALSE(result.has_value()) << c.name;
      EXPECT_EQ(result.error().message, c.expected.error()) << c.name;
    }
    // After a failed flush this proves that no read was sent.
    EXPECT_FALSE(page->try_next().has_value()) << c.name;
  }
}

TEST(EditorReadText, APageThatDoesNotLoadInTimeGivesTheTimeOut) {
  const auto shell = bare_shell();
  // No page was loaded and the limit is 0 s, so the call fails without a real wait and needs no
  // second thread.
  const auto text = editor_read_text(*shell, "t1", 0s);
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error().message, "The editor did not load in time.");
  EXPECT_EQ(text.error().translation_key, "native.shell.the_editor_did_not_load");
  EXPECT_EQ(text.error().code, ErrorCode::EditorTimeout);
}

TEST(ReadEditorTextQuiet, LogsAFailureAndGivesNoText) {
  const auto shell = bare_shell();
  const auto page = std::make_shared<FakePage>();
  testing::load_page(shell->editor, page);
  tv::testing::CaptureLogger logger;
  auto text = std::async(std::launch::async, [&] { return read_editor_text_quiet(*shell, "t1", 30s); });
  answer_next(*shell, *page, Json{{"result", nullptr}});
  // An object that has no `text`, so the read itself is answered and the failure comes from the
  // check of its content.
  answer_next(*shell, *page, Json{{"result", {{"length", 0}}}});
  EXPECT_EQ(text.get(), std::nullopt);
  // The whole list is compared, so a second record or another level would fail too.
  EXPECT_EQ(logger.records(),
            (std::vector<tv::testing::CapturedRecord>{{log::Level::Info, "tessaravine_lib::shell",
                                                       "Flush and read failed for t1: The editor sent no text."}}));
}

}  // namespace
}  // namespace tv::app
