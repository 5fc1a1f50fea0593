/*
 * Checks how the host reacts to the page's messages: the fixture's tests hand JSON to
 * handle_page_message, then compare the shell's state, the settings signal and what a fake page
 * received. Short changes happen on the test's own thread and can be checked right after the call.
 * Saved texts and longer jobs run on other threads, so those tests first wait for a log line
 * naming the job and its thread, or for the page's next message. The cases of a table share one
 * shell and run from top to bottom, so a row can rest on what earlier rows left behind.
 */
#include "app/editor/page_inbound.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <map>
#include <thread>

#include "app/editor/editor_requests.h"
#include "app/editor/shell_calls.h"
#include "app/testing/fake_page.h"
#include "app/testing/test_shell.h"
#include "core/testing/capture_logger.h"
#include "core/testing/scoped_env.h"
#include "core/testing/temp_dir.h"

namespace tv::app {
namespace {

using namespace std::chrono_literals;
using testing::FakePage;
using tv::testing::CapturedRecord;
using tv::testing::CaptureLogger;
using tv::testing::ScopedEnv;

// An untitled tab is one without a path; the key under which its text is kept is optional too, so
// a tab can have neither.
Tab make_tab(std::string id, std::optional<std::string> path, std::optional<std::string> unsaved_key = std::nullopt) {
  Tab tab;
  tab.id = std::move(id);
  tab.path = std::move(path);
  tab.unsaved_key = std::move(unsaved_key);
  tab.mode = "markdown";
  return tab;
}

// One tab for each way a document can be kept: t1 has a file, t2 has neither file nor key, t3 has
// a key alone. The view state test relies on exactly this difference.
ShellState three_tabs() {
  ShellState state;
  state.tabs.tabs = {make_tab("t1", "/d/notes.md"), make_tab("t2", std::nullopt), make_tab("t3", std::nullopt, "k3")};
  state.tabs.active = "t1";
  return state;
}

Json chrome() {
  return Json{{"surface", "#ffffff"},   {"strip", "#eeeeee"},  {"stripHover", "#dddddd"}, {"text", "#111111"},
              {"textMuted", "#777777"}, {"border", "#cccccc"}, {"accent", "#00aa00"}};
}

// A shell with three tabs whose page has loaded: what the host sends reaches `page_`.
class PageMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::load_page(shell_->editor, page_);
    // The fixture holds the receiving end of the settings signal, so a save that a handler asks
    // for shows up here and can be asserted.
    auto [sender, receiver] = make_channel<Signal>();
    *lock_signal_sender(shell_->settings_signal) = std::move(sender);
    saves_.emplace(std::move(receiver));
  }

  void handle(const Json& message) { handle_page_message(shell_, message); }
  // Without this overload a literal could convert to Json as well as to std::string_view, and the
  // call would be ambiguous.
  void handle(const char* text) { handle(Json::parse(text)); }
  // Parses the text; passed on as it is, it would become a JSON string value and fail the host's
  // check for an object.
  void handle(std::string_view text) { handle(Json::parse(text)); }

  // The types of what the page got so far (sent on this thread, so nothing is still on its way).
  std::vector<std::string> sent_types() {
    // Empties the page's queue, so each call reports just what came since the last one and a case
    // cannot see its predecessor's messages.
    std::vector<std::string> types;
    while (auto message = page_->try_next()) types.push_back((*message)["type"]);
    return types;
  }

  // Whether a settings save was asked for since the last look.
  bool saved() {
    // Takes out all waiting signals, not just the first: a leftover would make the next case look
    // as if it had asked for a save. Several signals count as one.
    bool any = false;
    while (saves_->try_recv()) any = true;
    return any;
  }

  // Returns a copy made while the state is locked, so the caller can read it afterwards without
  // the lock. The id must be that of an existing tab, as the result of the search is dereferenced
  // unchecked.
  Tab tab(std::string_view id) { return *find_tab(lock(shell_->state)->tabs.tabs, id); }

  // Untitled tabs keep their texts in the unsaved store.
  tv::testing::TempDir unsaved_;
  // Declared after unsaved_, whose path it needs at construction. Members are destroyed in reverse
  // order, so the fixture lets go of the shell before the directory is removed.
  std::shared_ptr<Shell> shell_ = testing::bare_shell(three_tabs(), unsaved_.path());
  std::shared_ptr<FakePage> page_ = std::make_shared<FakePage>();
  std::optional<Receiver<Signal>> saves_;
};

// Waits until a log line of the "page" hook has come `count` times; fails the test when that
// takes over 30 s.
bool wait_for_report(const CaptureLogger& logger, const std::string& text, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto records = logger.records();
    // Counts every record so far whose text is equal to `text`, earlier cases included. Callers
    // therefore pass a running total, not 1 each time.
    if (std::ranges::count(records, text, &CapturedRecord::message) >= static_cast<std::ptrdiff_t>(count)) {
      return true;
    }
    std::this_thread::sleep_for(5ms);
  }
  // ADD_FAILURE records the failure but does not end the test; callers wrap the result in
  // ASSERT_TRUE to stop there.
  ADD_FAILURE() << "the log line " << text << " came fewer than " << count << " times";
  return false;
}

TEST_F(PageMessages, WhatTheHostCannotReadChangesNothing) {
  const ShellState before = *lock(shell_->state);
  // Compares the three parts under one lock, which is released on return, so the handler can take
  // it again.
  const auto unchanged = [&] {
    auto state = lock(shell_->state);
    return state->tabs == before.tabs && state->settings == before.settings &&
           state->ignored_words == before.ignored_words;
  };
  // The texts fail at different stages: no object, no type or one that is not a text, an unknown
  // type ("Dirty" differs from "dirty" by case), then fields of the wrong kind or blank. The last
  // one is well formed and passes its check, but this host does nothing with it.
  for (const std::string_view text :
       {R"(5)", R"("dirty")", R"([{"type":"dirty"}])", R"({"docId":"t1","dirty":true})",
        R"({"type":5,"docId":"t1","dirty":true})", R"({"type":"Dirty","docId":"t1","dirty":true})",
        R"({"type":"dirty","docId":1,"dirty":true})", R"({"type":"viewState","docId":"t1","state":[1]})",
        R"({"type":"spellAdd","word":"   "})", R"({"type":"spellIgnore","word":3})",
        R"({"type":"captionRect","button":"maximize","rect":{"x":1,"y":2,"width":3,"height":4}})"}) {
    handle(text);
    EXPECT_EQ(sent_types(), std::vector<std::string>{}) << text;
  }
  // One comparison after the loop is enough, since nothing resets the state between the texts: a
  // change made by one of them would still show.
  EXPECT_TRUE(unchanged());
  EXPECT_FALSE(saved());
}

TEST_F(PageMessages, DirtySetsTheFlagAndMarksAnUntitledTabEdited) {
  struct Case {
    std::string_view message;
    std::string_view tab;
    bool dirty;
    bool edited;
    std::vector<std::string> sent;
  };
  const std::vector<std::string> tab_state = {"tabState"};
  // Row two clears `dirty` on t2, yet the edited mark from row one stays. Row four sends the text
  // "true", which reads as false and so clears the flag that row three set; row five then finds it
  // already false. t9 does not exist, so its row looks at t1 to see that no other tab was touched.
  const Case cases[] = {
      {R"({"type":"dirty","docId":"t2","dirty":true})", "t2", true, true, tab_state},
      {R"({"type":"dirty","docId":"t2","dirty":false})", "t2", false, true, tab_state},
      {R"({"type":"dirty","docId":"t1","dirty":true})", "t1", true, false, tab_state},
      {R"({"type":"dirty","docId":"t1","dirty":"true"})", "t1", false, false, tab_state},
      {R"({"type":"dirty","docId":"t1"})", "t1", false, false, {}},  // nothing changed: nothing sent
      {R"({"type":"dirty","docId":"t9","dirty":true})", "t1", false, false, {}},
  };
  for (const Case& c : cases) {
    handle(c.message);
    EXPECT_EQ(tab(c.tab).dirty, c.dirty) << c.message;
    EXPECT_EQ(tab(c.tab).had_text, c.edited) << c.message;
    EXPECT_EQ(sent_types(), c.sent) << c.message;
  }
}

TEST_F(PageMessages, ViewStateIsKeptAndSavedForTabsTheNextRunFinds) {
  struct Case {
    std::string_view tab;
    bool saved;
  };
  // t1 has a path and t3 an unsaved key, so a later run can find them again. t2 has neither: its
  // view state is still kept in memory, but no save is asked for.
  const Case cases[] = {{"t1", true}, {"t2", false}, {"t3", true}};
  for (const Case& c : cases) {
    const Json state{{"anchor", 3}, {"head", 5}, {"topLine", 1}, {"topOffset", 0}};
    handle(Json{{"type", "viewState"}, {"docId", c.tab}, {"state", state}});
    EXPECT_EQ(tab(c.tab).view_state, state) << c.tab;
    EXPECT_EQ(saved(), c.saved) << c.tab;
  }
  // An unknown document is ignored even though the message itself passes its check.
  handle(R"({"type":"viewState","docId":"t9","state":{}})");
  EXPECT_FALSE(saved());
  EXPECT_EQ(sent_types(), std::vector<std::string>{});
}

TEST_F(PageMessages, APaletteIsStoredAndBroadcastAndABadOneOnlyWarns) {
  CaptureLogger logger;
  // The themes and colours stand beside `type` in the message, not in an object of their own,
  // because the reader hands the whole message to the palette parser.
  const Json palette{
      {"type", "palette"},
      {"themes", Json::array({Json{{"name", "blatt"}, {"label", "Blatt"}, {"light", chrome()}, {"dark", chrome()}}})},
      {"colors", Json::array()}};
  handle(palette);
  ASSERT_TRUE(lock(shell_->state)->settings.palette.has_value());
  EXPECT_EQ(lock(shell_->state)->settings.palette->themes.at(0).label, "Blatt");
  EXPECT_EQ(sent_types(), (std::vector<std::string>{"theme", "settingsChanged"}));
  EXPECT_TRUE(saved());

  // Without themes this does not read as a palette. The one stored before must survive, with
  // nothing broadcast or saved.
  handle(R"({"type":"palette","colors":[]})");
  EXPECT_EQ(lock(shell_->state)->settings.palette->themes.at(0).label, "Blatt");
  EXPECT_EQ(sent_types(), std::vector<std::string>{});
  EXPECT_FALSE(saved());
  // Comparing the whole log also shows that the good palette before it logged nothing.
  EXPECT_EQ(logger.records(),
            (std::vector<CapturedRecord>{{log::Level::Warn, "tessaravine_lib::web", "Bad palette from the editor."}}));
}

TEST_F(PageMessages, SpellAddKeepsATrimmedWordOnceAndSpellIgnoreEveryTime) {
  struct Case {
    std::string_view message;
    std::vector<std::string> words;
    std::vector<std::string> ignored;
    std::vector<std::string> sent;
    bool saved;
  };
  // Words are compared with their case, so "tessaravine" is added beside "Tessaravine", while the
  // exact repeat in row two changes, sends and saves nothing. Ignored words keep their leading
  // space, are listed again on a repeat and lead to no save.
  const Case cases[] = {
      {R"({"type":"spellAdd","word":"  Tessaravine \n"})",
       {"Tessaravine"},
       {},
       {"spellChanged", "settingsChanged"},
       true},
      {R"({"type":"spellAdd","word":"Tessaravine"})", {"Tessaravine"}, {}, {}, false},
      {R"({"type":"spellAdd","word":"tessaravine"})",
       {"Tessaravine", "tessaravine"},
       {},
       {"spellChanged", "settingsChanged"},
       true},
      {R"({"type":"spellIgnore","word":" teh"})", {"Tessaravine", "tessaravine"}, {" teh"}, {"spellChanged"}, false},
      {R"({"type":"spellIgnore","word":" teh"})",
       {"Tessaravine", "tessaravine"},
       {" teh", " teh"},
       {"spellChanged"},
       false},
  };
  for (const Case& c : cases) {
    handle(c.message);
    EXPECT_EQ(lock(shell_->state)->settings.spellcheck.words, c.words) << c.message;
    EXPECT_EQ(lock(shell_->state)->ignored_words, c.ignored) << c.message;
    EXPECT_EQ(sent_types(), c.sent) << c.message;
    EXPECT_EQ(saved(), c.saved) << c.message;
  }
}

TEST_F(PageMessages, ChangedIsAcknowledgedOnItsDocumentsQueue) {
  // Set before the first message, since the log lines the test waits for belong to this hook.
  ScopedEnv hooks("TESSARAVINE_TEST_HOOKS", "page");
  CaptureLogger logger;
  struct Case {
    std::string_view message;
    std::string_view doc;
    std::optional<Json> answer;  // the page's next message after the tab state
  };
  // 2.0 counts as the whole number 2 and is answered as such. -1 and a missing `seq` read as none,
  // so those changes get no answer, though their text is still taken. The last row has a good
  // `seq` but an unknown document, and is not acknowledged either.
  const Case cases[] = {
      {R"({"type":"changed","docId":"t2","text":"one","seq":1,"version":0})", "t2",
       Json{{"type", "written"}, {"docId", "t2"}, {"seq", 1}}},
      {R"({"type":"changed","docId":"t2","text":"two","seq":2.0})", "t2",
       Json{{"type", "written"}, {"docId", "t2"}, {"seq", 2}}},
      {R"({"type":"changed","docId":"t2","text":"three","seq":-1})", "t2", std::nullopt},
      {R"({"type":"changed","docId":"t2","text":"four"})", "t2", std::nullopt},
      {R"({"type":"changed","docId":"t9","text":"lost","seq":5})", "t9", std::nullopt},
  };
  // Counts the expected reports per log line: t2 reaches 4 while t9 starts again at 1.
  std::map<std::string, std::size_t> runs;
  for (const Case& c : cases) {
    handle(c.message);
    const std::string report = fmt::format("Change: {} ran on tessaravine-changes", c.doc);
    // The answer is sent from another thread, so the page's queue may be read only once the report
    // has come; sooner, it could still look empty.
    ASSERT_TRUE(wait_for_report(logger, report, ++runs[report])) << c.message;
    std::vector<Json> got;
    while (auto message = page_->try_next()) {
      if ((*message)["type"] != "tabState") got.push_back(*message);
    }
    EXPECT_EQ(got, c.answer ? std::vector<Json>{*c.answer} : std::vector<Json>{}) << c.message;
  }
  // The last change to t2 had no `seq`, so this shows that a change without an answer is stored
  // all the same.
  EXPECT_EQ(tab("t2").disk_text, "four");
  EXPECT_TRUE(tab("t2").had_text);
}

TEST_F(PageMessages, ChangesOfOneDocumentAreAnsweredInTheirOrder) {
  constexpr int changes = 200;
  // Sends all changes without waiting in between, so that they can pile up on the document's
  // queue.
  for (int seq = 1; seq <= changes; ++seq) {
    handle(Json{{"type", "changed"}, {"docId", "t2"}, {"text", fmt::format("text {}", seq)}, {"seq", seq}});
  }
  int expected = 1;
  while (expected <= changes) {
    const auto message = page_->next();
    // Ends the test when no message comes; the loop could otherwise not finish, as `expected`
    // would stay where it is.
    ASSERT_TRUE(message.has_value());
    if ((*message)["type"] != "written") continue;
    // An exact match at each step catches a swapped, doubled, dropped or merged answer: after 1
    // and 2 nothing but 3 will do.
    ASSERT_EQ((*message)["seq"], expected);
    ++expected;
  }
  EXPECT_EQ(tab("t2").disk_text, fmt::format("text {}", changes));
}

TEST_F(PageMessages, EachJobRunsOnAWorkThreadAndAnswersItsPage) {
  ScopedEnv hooks("TESSARAVINE_TEST_HOOKS", "page");
  CaptureLogger logger;
  struct Case {
    std::string_view message;
    std::string_view job;
    std::optional<Json> answer;
  };
  // A call without `callId` is answered with null in its place. In the `spell` row the 7 is
  // skipped and the chunk without an id is kept, so three entries give two results. The shortcut
  // and link jobs run but send the page nothing, even when the chord is missing.
  const Case cases[] = {
      {R"({"type":"shellCall","callId":4,"method":"ping","params":{}})", "shellCall",
       Json::parse(R"({"type":"shellReply","callId":4,"error":{"message":"The GTK shell does not take ping."}})")},
      // Parameters that are no object count as none.
      {R"({"type":"shellCall","method":"closeTab","params":[1]})", "shellCall",
       Json::parse(R"({"type":"shellReply","callId":null,"error":{"message":"Parameter tabId is required."}})")},
      {R"({"type":"spell","reqId":"r3","chunks":[{"id":"c1","text":"teh"},7,{"text":"x"}]})", "spell",
       Json::parse(
           R"({"type":"spellResult","reqId":"r3","results":[{"id":"c1","errors":[]},{"id":null,"errors":[]}]})")},
      {R"({"type":"spellSuggest","reqId":"s2","word":"teh"})", "spellSuggest",
       Json::parse(R"({"type":"spellSuggestResult","reqId":"s2","suggestions":[]})")},
      {R"({"type":"shortcut","key":"ctrl+s"})", "shortcut", std::nullopt},
      {R"({"type":"shortcut"})", "shortcut", std::nullopt},
      {R"({"type":"openLink","docId":"t1","kind":"url","target":" https://example.org "})", "openLink", std::nullopt},
  };
  std::map<std::string, std::size_t> runs;
  for (const Case& c : cases) {
    handle(c.message);
    // The report names the thread, so a job run directly on the calling thread would not match and
    // the wait would fail.
    const std::string report = fmt::format("Work: {} ran on tessaravine-work", c.job);
    ASSERT_TRUE(wait_for_report(logger, report, ++runs[report])) << c.message;
    const auto got = page_->try_next();
    EXPECT_EQ(got, c.answer) << c.message;
    // A second look makes sure that the job sent no more than the one answer.
    EXPECT_EQ(page_->try_next(), std::nullopt) << c.message;
  }
}

TEST_F(PageMessages, AResponseReachesTheRequestThatWaitsForIt) {
  // The request blocks until it is answered, so it runs on a thread of its own while the test's
  // thread plays the page.
  auto asked = std::async(std::launch::async, [&] { return editor_request(shell_->editor, "t1", "outline", {}, 30s); });
  const auto request = page_->next();
  ASSERT_TRUE(request.has_value());
  // The answer must carry the request's own `reqId`, which is how it finds the waiting call; a
  // fixed id here could match nothing.
  handle(Json{{"type", "response"}, {"reqId", (*request)["reqId"]}, {"result", {{"headings", Json::array()}}}});
  EXPECT_EQ(asked.get(), (Json{{"headings", Json::array()}}));
}

// Works without the fixture because it needs two pages loaded one after the other into the same
// shell.
TEST(ShellCallReply, GoesOnlyToThePageLoadThatMadeTheCall) {
  const auto shell = testing::bare_shell();
  const auto old_page = std::make_shared<FakePage>();
  testing::load_page(shell->editor, old_page);
  // Has to be read before the second load, after which the shell reports the new page's number.
  const std::uint64_t old_load = current_page_load(shell->editor);
  const auto new_page = std::make_shared<FakePage>();
  testing::load_page(shell->editor, new_page);  // a reload: the new page numbers its calls from 1 too

  // Both calls carry the id 1, so the load number alone tells them apart. Their methods differ so
  // that the error text shows which call was answered.
  run_shell_call(*shell, ShellCallJob{.method = "ping", .params = Json::object(), .call_id = 1, .page_load = old_load});
  run_shell_call(
      *shell,
      ShellCallJob{
          .method = "open", .params = Json::object(), .call_id = 1, .page_load = current_page_load(shell->editor)});
  std::vector<Json> got;
  while (auto message = new_page->try_next()) {
    // Other messages may reach the page as well; just the replies matter here, and exactly one is
    // expected.
    if ((*message)["type"] == "shellReply") got.push_back(*message);
  }
  EXPECT_EQ(got, (std::vector<Json>{Json::parse(
                     R"({"type":"shellReply","callId":1,"error":{"message":"The GTK shell does not take open."}})")}));
  while (auto message = old_page->try_next()) EXPECT_NE((*message)["type"], "shellReply");
}

}  // namespace
}  // namespace tv::app
