/*
 * Drives editor links through connects, readies and sends, and checks what reaches the page, what
 * stays queued and what is dropped. A recording channel stands in for the page, so the order of
 * delivery can be read back afterwards. The outcome depends on the order of calls: a connect and a
 * ready complete the handshake in either order, and the first completed one delivers the queue
 * while later ones discard it. The tests also look at the link's state directly, under its lock.
 * Two of them use real threads, to cover waiting and the order of concurrent sends.
 */
#include "app/editor/editor_link.h"

#include <functional>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "core/testing/capture_logger.h"
#include "core/testing/scoped_env.h"

namespace tv::app {
namespace {

using testing::CapturedRecord;
using testing::CaptureLogger;

constexpr std::string_view early_ready_warning =
    "The page sent ready before its connect. The Shell waits for the connect.";

// A page channel that keeps what it is handed; it refuses the texts its rule names.
class FakeChannel final : public PageChannel {
 public:
  // With no rule given, the channel accepts every message.
  explicit FakeChannel(std::function<bool(const Json&)> refuses = {}) : refuses_(std::move(refuses)) {}

  bool send_text(std::string text) override {
    // Parsing the text again checks in passing that the link hands over valid JSON; anything else
    // would throw here.
    const Json message = Json::parse(text);
    // The link calls this under its own lock, but the tests read the list without that lock, so
    // the list needs a mutex of its own.
    std::lock_guard guard(mutex_);
    // A refused message is not recorded, so the lists below show accepted messages only.
    if (refuses_ && refuses_(message)) return false;
    received_.push_back(message);
    return true;
  }

  // The docId of every message received, in order.
  std::vector<std::string> doc_ids() const {
    std::lock_guard guard(mutex_);
    std::vector<std::string> ids;
    for (const Json& message : received_) ids.push_back(message.value("docId", ""));
    return ids;
  }

  std::vector<Json> received() const {
    std::lock_guard guard(mutex_);
    return received_;
  }

  void take_keys_first() override { keys_first = true; }
  bool keys_first = false;

 private:
  std::function<bool(const Json&)> refuses_;
  mutable std::mutex mutex_;
  std::vector<Json> received_;
};

Json show(std::string_view id) {
  return Json{{"type", "show"}, {"docId", std::string(id)}};
}

// A message no JSON text can hold: its text is not UTF-8.
Json not_text(std::string_view id) {
  // The byte 0xE9 opens a three-byte sequence in UTF-8 and nothing follows it. Writing the message
  // therefore throws inside json_text_of, and the channel is never asked.
  return Json{{"type", "open"}, {"docId", std::string(id)}, {"text", "caf\xe9"}};
}

using Ids = std::vector<std::string>;

// A link whose first page has loaded on `first`.
void load_first_page(EditorLink& editor, const std::shared_ptr<FakeChannel>& first) {
  // A failed ASSERT leaves this helper but not the test that called it. Whatever was queued before
  // the call is delivered by the ready.
  ASSERT_EQ(editor_connect(editor, first), PageStart::waiting);
  ASSERT_EQ(ready(editor), PageStart::first_load);
}

std::vector<CapturedRecord> warnings(const CaptureLogger& logger) {
  std::vector<CapturedRecord> found;
  for (auto& record : logger.records()) {
    if (record.level == log::Level::Warn) found.push_back(record);
  }
  return found;
}

struct Flags {
  bool ready, loaded_once, connected, ready_early;
  friend bool operator==(const Flags&, const Flags&) = default;
};

TEST(EditorLink, GoesThroughTheStatesOfThePagesHandshake) {
  enum class Step { connect, ready };
  struct Row {
    std::string_view state;
    Step step;
    PageStart start;
    Flags after;
  };
  // The rows run on one link and each starts from the state the row before left, so they cannot be
  // reordered. The fourth row is a reload because the second set loaded_once, which nothing
  // resets.
  const Row rows[] = {
      {"first page connected, not ready", Step::connect, PageStart::waiting, {false, false, true, false}},
      {"first page ready", Step::ready, PageStart::first_load, {true, true, false, false}},
      {"page reloaded and connected again", Step::connect, PageStart::waiting, {false, true, true, false}},
      {"reloaded page ready", Step::ready, PageStart::reload, {true, true, false, false}},
      {"a second ready without a connect counts as early", Step::ready, PageStart::waiting, {false, true, false, true}},
      {"the connect after an early ready acts as the ready",
       Step::connect,
       PageStart::reload,
       {true, true, false, false}},
  };
  EditorLink editor;
  // The guard ends with the lambda. That matters because the loop goes on to call functions that
  // take the same lock.
  const auto flags = [&] {
    auto link = lock(editor.link);
    return Flags{link->ready, link->loaded_once, link->connected, link->ready_early};
  };
  EXPECT_EQ(flags(), (Flags{false, false, false, false})) << "before the first page";
  for (const Row& row : rows) {
    const auto start =
        row.step == Step::connect ? editor_connect(editor, std::make_shared<FakeChannel>()) : ready(editor);
    EXPECT_EQ(start, row.start) << row.state;
    EXPECT_EQ(flags(), row.after) << row.state;
    EXPECT_EQ(is_page_ready(editor), row.after.ready) << row.state;
  }

  EditorLink early;
  // On this new link loaded_once is still false, and an early ready does not set it; the connect
  // that completes the handshake therefore counts as a first load.
  EXPECT_EQ(ready(early), PageStart::waiting);
  EXPECT_EQ(editor_connect(early, std::make_shared<FakeChannel>()), PageStart::first_load)
      << "an early ready before the first page still makes a first load";
}

TEST(EditorLink, APageTakesTheKeysFirstOnceItIsReadyNotAtItsConnect) {
  EditorLink editor;
  const auto first = std::make_shared<FakeChannel>();
  ASSERT_EQ(editor_connect(editor, first), PageStart::waiting);
  EXPECT_FALSE(first->keys_first);
  ASSERT_EQ(ready(editor), PageStart::first_load);
  EXPECT_TRUE(first->keys_first);

  const auto reloaded = std::make_shared<FakeChannel>();
  // The first page's connect was used up by its ready, so this one has no partner and is kept for
  // the next connect.
  ASSERT_EQ(ready(editor), PageStart::waiting) << "a ready too early";
  // editor_connect stores the new channel before it flushes, so the call to take the keys goes to
  // the reloaded page and not to the old one.
  ASSERT_EQ(editor_connect(editor, reloaded), PageStart::reload);
  EXPECT_TRUE(reloaded->keys_first) << "the connect that completes an early ready";
}

TEST(EditorLink, TheFirstReadyDeliversTheQueueInOrderBeforeAnythingSentAfterIt) {
  EditorLink editor;
  const auto channel = std::make_shared<FakeChannel>();
  send_to_page(editor, show("t1"));
  send_to_page(editor, show("t2"));
  ASSERT_EQ(editor_connect(editor, channel), PageStart::waiting);
  // A channel exists by now, but a message goes out only when the link is ready as well, so this
  // one joins the queue behind t1 and t2.
  send_to_page(editor, show("t3"));
  EXPECT_EQ(channel->doc_ids(), Ids{}) << "nothing goes before the page is ready";
  ASSERT_EQ(ready(editor), PageStart::first_load);
  send_to_page(editor, show("t4"));
  EXPECT_EQ(channel->doc_ids(), (Ids{"t1", "t2", "t3", "t4"}));
  EXPECT_TRUE(lock(editor.link)->queue.empty());
}

TEST(EditorLink, AReloadDeliversNothingQueuedForTheOldPage) {
  EditorLink editor;
  const auto first = std::make_shared<FakeChannel>();
  load_first_page(editor, first);
  send_to_page(editor, show("t1"));

  const auto second = std::make_shared<FakeChannel>();
  ASSERT_EQ(editor_connect(editor, second), PageStart::waiting);
  EXPECT_FALSE(is_page_ready(editor));
  // The connect cleared the ready flag, so this message is queued although both pages have a
  // channel. The reload then discards it, as the new page gets the whole state from the bridge.
  send_to_page(editor, show("between"));
  ASSERT_EQ(ready(editor), PageStart::reload) << "the bridge sends the whole state instead";
  EXPECT_TRUE(lock(editor.link)->queue.empty());
  send_to_page(editor, show("t2"));
  EXPECT_EQ(first->doc_ids(), Ids{"t1"});
  EXPECT_EQ(second->doc_ids(), Ids{"t2"});
}

TEST(EditorLink, AReadyBeforeItsConnectWaitsForTheConnectWithAWarning) {
  CaptureLogger logger;
  EditorLink editor;
  send_to_page(editor, show("t1"));
  ASSERT_EQ(ready(editor), PageStart::waiting);
  EXPECT_EQ(
      warnings(logger),
      (std::vector<CapturedRecord>{{log::Level::Warn, "tessaravine_lib::editor", std::string(early_ready_warning)}}));
  // An early ready does not open the link: without a channel the message could go nowhere, so it
  // queues behind t1.
  send_to_page(editor, show("t2"));
  EXPECT_FALSE(is_page_ready(editor));

  const auto channel = std::make_shared<FakeChannel>();
  ASSERT_EQ(editor_connect(editor, channel), PageStart::first_load);
  EXPECT_EQ(channel->doc_ids(), (Ids{"t1", "t2"}));

  // On a link that has loaded before, the connect after an early ready is a reload.
  ASSERT_EQ(ready(editor), PageStart::waiting);
  // The old channel is still in place here, but the early ready cleared the ready flag. The
  // message is queued and then dropped instead of reaching the page that is going away.
  send_to_page(editor, show("t3"));
  const auto again = std::make_shared<FakeChannel>();
  ASSERT_EQ(editor_connect(editor, again), PageStart::reload);
  EXPECT_EQ(again->doc_ids(), Ids{});
  EXPECT_EQ(channel->doc_ids(), (Ids{"t1", "t2"}));
  EXPECT_EQ(warnings(logger).size(), 2u);
}

TEST(EditorLink, ASecondConnectReplacesTheChannelAndTheQueueWaitsForTheReady) {
  EditorLink editor;
  const auto older = std::make_shared<FakeChannel>();
  const auto newer = std::make_shared<FakeChannel>();
  send_to_page(editor, show("t1"));
  ASSERT_EQ(editor_connect(editor, older), PageStart::waiting);
  // A repeated connect leaves the queue alone and merely exchanges the channel. The ready that
  // follows serves the newer one, whichever page sent it.
  ASSERT_EQ(editor_connect(editor, newer), PageStart::waiting);
  send_to_page(editor, show("t2"));
  ASSERT_EQ(ready(editor), PageStart::first_load);
  EXPECT_EQ(older->doc_ids(), Ids{});
  EXPECT_EQ(newer->doc_ids(), (Ids{"t1", "t2"}));
}

TEST(EditorLink, AMessageThePageRefusesWaitsForTheNextReady) {
  EditorLink editor;
  bool refusing = true;
  const auto channel = std::make_shared<FakeChannel>([&](const Json&) { return refusing; });
  load_first_page(editor, channel);
  send_to_page(editor, show("refused"));
  // A refusal outside a flush keeps the message: send_locked falls through to the queue.
  EXPECT_EQ(lock(editor.link)->queue, std::vector<Json>{show("refused")});
  refusing = false;
  // A later send goes straight out and does not retry the queue, so "refused" stays behind and t1
  // arrives alone.
  send_to_page(editor, show("t1"));
  EXPECT_EQ(channel->doc_ids(), Ids{"t1"});
  // After the first load the next ready is a reload, which drops it.
  const auto next = std::make_shared<FakeChannel>();
  ASSERT_EQ(editor_connect(editor, next), PageStart::waiting);
  ASSERT_EQ(ready(editor), PageStart::reload);
  EXPECT_EQ(next->doc_ids(), Ids{});
}

TEST(EditorLink, AMessageRefusedDuringTheFirstFlushIsLostAndTheRestGoOnInOrder) {
  EditorLink editor;
  const auto channel = std::make_shared<FakeChannel>([](const Json& message) { return message["docId"] == "refused"; });
  for (std::string_view id : {"t1", "refused", "t2"}) send_to_page(editor, show(id));
  // During the flush the result of a send is ignored. The refused message is not put back, since a
  // later delivery would place it behind newer ones.
  load_first_page(editor, channel);
  EXPECT_EQ(channel->doc_ids(), (Ids{"t1", "t2"}));
  EXPECT_TRUE(lock(editor.link)->queue.empty());
}

TEST(EditorLink, AMessageThatIsNoJsonTextIsRefusedWithOneWarningInEveryPhase) {
  CaptureLogger logger;
  const CapturedRecord warning{log::Level::Warn, "tessaravine_lib::editor",
                               "The page message open is not sent: it holds a text that is not UTF-8."};
  // The first flush: lost, the others go on.
  EditorLink editor;
  const auto channel = std::make_shared<FakeChannel>();
  send_to_page(editor, show("t1"));
  send_to_page(editor, not_text("bad"));
  send_to_page(editor, show("t2"));
  // The warning comes from this flush, not from the earlier send: a message is turned into text
  // only when the link tries to deliver it.
  load_first_page(editor, channel);
  EXPECT_EQ(channel->doc_ids(), (Ids{"t1", "t2"}));
  EXPECT_EQ(warnings(logger), std::vector<CapturedRecord>{warning});

  // A ready page: refused like a message the page refuses, and dropped by the reload.
  send_to_page(editor, not_text("bad"));
  send_to_page(editor, show("t3"));
  EXPECT_EQ(channel->doc_ids(), (Ids{"t1", "t2", "t3"}));
  // The unwritable message waits in the queue, while t3, sent after it, has already been
  // delivered.
  EXPECT_EQ(lock(editor.link)->queue.size(), 1u);
  const auto next = std::make_shared<FakeChannel>();
  ASSERT_EQ(editor_connect(editor, next), PageStart::waiting);
  ASSERT_EQ(ready(editor), PageStart::reload);
  EXPECT_EQ(next->doc_ids(), Ids{});
  // The reload drops the queued message without writing it again, so the count stays at two: one
  // from the flush and one from the direct send.
  EXPECT_EQ(warnings(logger), (std::vector<CapturedRecord>{warning, warning})) << "once per message";
}

TEST(EditorLink, WaitPageReadyAnswersAtOnceOrWhenThePageBecomesReady) {
  EditorLink editor;
  // With a timeout of zero the call simply reports the present state.
  EXPECT_FALSE(wait_page_ready(editor, std::chrono::seconds(0)));

  // Woken by the flush of a first load.
  bool first_wait = false;
  // It does not matter whether this thread starts waiting before or after the ready: the condition
  // is the flag itself, so a notification that came earlier is not missed. The 120 seconds are
  // only an upper bound.
  std::thread waiter([&] { first_wait = wait_page_ready(editor, std::chrono::seconds(120)); });
  ASSERT_EQ(editor_connect(editor, std::make_shared<FakeChannel>()), PageStart::waiting);
  ASSERT_EQ(ready(editor), PageStart::first_load);
  // The join must come before the result is read, because the other thread writes it without a
  // lock.
  waiter.join();
  EXPECT_TRUE(first_wait);
  EXPECT_TRUE(wait_page_ready(editor, std::chrono::seconds(0)));

  // Woken by the ready of a reload.
  ASSERT_EQ(editor_connect(editor, std::make_shared<FakeChannel>()), PageStart::waiting);
  // The new connect took the ready state away, so waiting starts over for the reloaded page.
  EXPECT_FALSE(wait_page_ready(editor, std::chrono::seconds(0)));
  bool reload_wait = false;
  std::thread reload_waiter([&] { reload_wait = wait_page_ready(editor, std::chrono::seconds(120)); });
  // A reload returns from the flush by another path than a first load, and that path must wake the
  // waiters too.
  ASSERT_EQ(ready(editor), PageStart::reload);
  reload_waiter.join();
  EXPECT_TRUE(reload_wait);
}

TEST(EditorLink, EveryConnectStartsANewPageLoadAndRepliesReachOnlyTheirOwn) {
  EditorLink editor;
  EXPECT_EQ(current_page_load(editor), 0u);
  const auto first = std::make_shared<FakeChannel>();
  load_first_page(editor, first);
  EXPECT_EQ(current_page_load(editor), 1u);
  // Keeps the number 1 as work begun for the first page would, before the second connect raises it
  // to 2.
  const std::uint64_t begun = current_page_load(editor);

  const auto second = std::make_shared<FakeChannel>();
  ASSERT_EQ(editor_connect(editor, second), PageStart::waiting);
  ASSERT_EQ(ready(editor), PageStart::reload);
  EXPECT_EQ(current_page_load(editor), 2u);
  // The numbers 1 and 2 differ, so the reply is dropped outright. It is not queued either, which
  // the empty queue below confirms.
  send_to_page_load(editor, begun, show("late reply"));
  send_to_page_load(editor, current_page_load(editor), show("reply"));
  EXPECT_EQ(first->doc_ids(), Ids{});
  EXPECT_EQ(second->doc_ids(), Ids{"reply"});
  EXPECT_TRUE(lock(editor.link)->queue.empty());

  ASSERT_EQ(ready(editor), PageStart::waiting);  // an early ready does not start a load
  EXPECT_EQ(current_page_load(editor), 2u);
}

TEST(EditorLink, ManyThreadsKeepTheirOrderAlsoWhileTheFirstFlushRuns) {
  constexpr int threads = 10;
  constexpr int sends = 100;
  constexpr std::size_t queued_first = 200;
  EditorLink editor;
  const auto channel = std::make_shared<FakeChannel>();
  // These 200 messages are queued before any sender thread exists, so their place at the front is
  // certain.
  for (std::size_t i = 0; i < queued_first; ++i) send_to_page(editor, Json{{"type", "show"}, {"docId", "q"}, {"n", i}});
  ASSERT_EQ(editor_connect(editor, channel), PageStart::waiting);

  std::vector<std::thread> senders;
  for (int thread = 0; thread < threads; ++thread) {
    // The thread number is captured by value, because the loop variable changes while the senders
    // run.
    senders.emplace_back([&editor, thread] {
      for (int n = 0; n < sends; ++n) {
        send_to_page(editor, Json{{"type", "show"}, {"docId", fmt::format("s{}", thread)}, {"n", n}});
      }
    });
  }
  // Runs while the senders are active. The flush holds the link's lock from start to end, so a
  // concurrent send either joins the queue before it or goes out after it.
  ASSERT_EQ(ready(editor), PageStart::first_load);
  for (auto& sender : senders) sender.join();

  const std::vector<Json> received = channel->received();
  // 200 queued messages and 10 times 100 sent ones make 1200. The check stops the test on a
  // shortage, before the loops index into the list.
  ASSERT_EQ(received.size(), queued_first + static_cast<std::size_t>(threads * sends));
  // What was queued before the connect goes first; a sender that took the lock before the ready
  // was queued behind it, the others went straight out: each in its own order.
  for (std::size_t i = 0; i < queued_first; ++i) {
    EXPECT_EQ(received[i]["docId"], "q");
    EXPECT_EQ(received[i]["n"], i);
  }
  // Holds the number expected next from each sender, starting at 0 for a name not seen before.
  // Senders may interleave freely, but a swapped or repeated message of one sender breaks its
  // count.
  std::map<std::string, int> next;
  for (std::size_t i = queued_first; i < received.size(); ++i) {
    const std::string id = received[i]["docId"];
    EXPECT_EQ(received[i]["n"], next[id]++) << id;
  }
  for (int thread = 0; thread < threads; ++thread) EXPECT_EQ(next[fmt::format("s{}", thread)], sends);
}

TEST(EditorLink, TheTestSeamLogsTheTypeAndDocIdOfWhatTheLinkDoes) {
  // Set before the link is used, because the link asks for the seam at the time of each trace.
  const testing::ScopedEnv hooks("TESSARAVINE_TEST_HOOKS", "page,link");
  CaptureLogger logger;
  EditorLink editor;
  send_to_page(editor, show("t1"));
  send_to_page(editor, Json{{"type", "spellChanged"}});
  const auto channel = std::make_shared<FakeChannel>();
  load_first_page(editor, channel);
  // Using the same channel again still counts as a new page load, since a connect does not compare
  // channels.
  ASSERT_EQ(editor_connect(editor, channel), PageStart::waiting);
  send_to_page(editor, show("t2"));
  ASSERT_EQ(ready(editor), PageStart::reload);
  std::vector<std::string> lines;
  for (const auto& record : logger.records()) {
    if (record.target == "tessaravine_lib::test_hooks") lines.push_back(record.message);
  }
  // The lines follow the calls: the two queued messages are logged as sent only after the first
  // ready, and t2 is logged as dropped after the second. The spellChanged message has no docId, so
  // its lines end with the type.
  EXPECT_EQ(lines,
            (std::vector<std::string>{"Link: queued show t1", "Link: queued spellChanged", "Link: connect 1",
                                      "Link: ready", "Link: sent show t1", "Link: sent spellChanged", "Link: connect 2",
                                      "Link: queued show t2", "Link: ready", "Link: dropped show t2"}));
}

}  // namespace
}  // namespace tv::app
