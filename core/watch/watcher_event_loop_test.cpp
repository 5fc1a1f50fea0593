#include "core/watch/watcher_event_loop.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "core/testing/files.h"
#include "core/testing/temp_dir.h"

namespace tv {
namespace {

using tv::testing::write_file;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using std::chrono::milliseconds;

struct SentExternal {
  DocumentEvent::External outcome;
  bool closing = false;  // sent with the reason "close"
};

// The shell's state and what the loop asked of it. Its main lock is a real mutex, so the loop
// may run on a thread of its own; `locked` tells whether the loop holds it.
class FakeShell final : public WatchShell, private WatchShell::Locked {
 public:
  TabList list;
  std::vector<std::string> closing_ids;
  int tab_state_sends = 0;
  std::vector<SentExternal> externals;
  std::vector<WatchOutcome> outcomes;
  bool locked = false;
  std::mutex mutex;
  std::condition_variable changed;

  Tab& add_tab(const std::string& path) {
    list.tabs.push_back(create_tab(list, path));
    return list.tabs.back();
  }
  Tab& tab(std::string_view id) { return *find_tab(list.tabs, id); }

  void with_main_lock(const std::function<void(WatchShell::Locked&)>& work) override {
    std::lock_guard guard(mutex);
    EXPECT_FALSE(locked);
    locked = true;
    work(*this);
    locked = false;
    changed.notify_all();
  }
  void handle_doc_outcome(const WatchOutcome& outcome) override {
    EXPECT_FALSE(locked) << "outcomes are handled without the main lock";
    outcomes.push_back(outcome);
  }

 private:
  std::vector<Tab>& tabs() override {
    EXPECT_TRUE(locked);
    return list.tabs;
  }
  const std::vector<std::string>& closing() override { return closing_ids; }
  void send_tab_state() override {
    EXPECT_TRUE(locked);
    ++tab_state_sends;
  }
  void send_external_text(std::span<const std::string> closing, const DocumentEvent::External& outcome) override {
    EXPECT_TRUE(locked);
    externals.push_back({outcome, std::ranges::find(closing, outcome.tab_id) != closing.end()});
  }
};

// A virtual clock that plays a script of reports: waiting jumps to the next report when it
// comes before the deadline, else to the deadline. A step without a path closes the channel;
// the end of the script closes it too, once nothing is pending.
class ScriptedClock final : public WatchClock {
 public:
  struct Step {
    milliseconds at;
    std::optional<std::string> path;
    std::function<void()> before = {};  // runs at that time, before the report arrives
  };
  std::deque<Step> script;
  const Instant start = Instant{} + 1000h;
  Instant current = start;

  Instant now() override { return current; }
  std::optional<std::string> next_report(Receiver<std::string>&, std::optional<Instant> deadline,
                                         bool& closed) override {
    if (!script.empty() && (!deadline || start + script.front().at <= *deadline)) {
      Step step = std::move(script.front());
      script.pop_front();
      current = std::max(current, start + step.at);
      if (step.before) step.before();
      closed = !step.path;
      return step.path;
    }
    if (deadline) {
      current = std::max(current, *deadline);
      return std::nullopt;
    }
    closed = true;
    return std::nullopt;
  }
  [[nodiscard]] milliseconds elapsed() const { return std::chrono::duration_cast<milliseconds>(current - start); }
};

struct Read {
  std::string path;
  milliseconds at;
  friend bool operator==(const Read&, const Read&) = default;
};

class WatcherLoop : public ::testing::Test {
 protected:
  // Runs the loop over the script until the channel closes.
  void run(std::vector<ScriptedClock::Step> steps) {
    clock.script.assign(steps.begin(), steps.end());
    auto [sender, receiver] = make_channel<std::string>();
    watcher_event_loop(std::move(receiver), shell, clock, [this](std::string_view path) {
      EXPECT_FALSE(shell.locked) << "the file is read without the main lock";
      reads.push_back({std::string(path), clock.elapsed()});
      if (during_read) during_read();
      return read_document_file(path);
    });
  }

  testing::TempDir dir;
  const std::string doc = dir.file("doc.md");
  FakeShell shell;
  ScriptedClock clock;
  std::vector<Read> reads;
  std::function<void()> during_read;
};

TEST_F(WatcherLoop, ABurstOfReportsGivesOneReadAfterTheQuietTime) {
  const std::string other = dir.file("other.md");
  write_file(doc, "a");
  write_file(other, "b");
  shell.add_tab(doc);
  shell.add_tab(other);
  run({{0ms, doc}, {20ms, doc}, {50ms, doc}, {60ms, other}, {300ms, doc}});
  EXPECT_EQ(reads, (std::vector<Read>{{doc, 125ms}, {other, 135ms}, {doc, 375ms}}));
}

TEST_F(WatcherLoop, ReportsForOneFileInTwoUnicodeFormsAreMerged) {
  const std::string composed = dir.file("caf\xC3\xA9.md");
  const std::string decomposed = dir.file("cafe\xCC\x81.md");
  write_file(composed, "a");
  shell.add_tab(composed);
  run({{0ms, composed}, {40ms, decomposed}, {70ms, composed}});
  EXPECT_EQ(reads, (std::vector<Read>{{composed, 145ms}})) << "the path as last reported is read";
}

TEST_F(WatcherLoop, PendingReportsAreDroppedWhenTheChannelCloses) {
  write_file(doc, "a");
  shell.add_tab(doc);
  run({{0ms, doc}, {10ms, std::nullopt}});
  EXPECT_TRUE(reads.empty());
}

TEST_F(WatcherLoop, AFileNoTabShowsOnlySendsTheTabState) {
  write_file(doc, "a");
  run({{0ms, doc}});
  EXPECT_TRUE(reads.empty());
  EXPECT_EQ(shell.tab_state_sends, 1);
}

TEST_F(WatcherLoop, ADeletedFileMarksItsTabsWithoutARead) {
  write_file(doc, "a");
  const std::string a = shell.add_tab(doc).id;
  const std::string b = shell.add_tab(doc).id;
  const std::string other = shell.add_tab(dir.file("other.md")).id;
  fs::remove(doc);
  run({{0ms, doc}});
  EXPECT_TRUE(reads.empty());
  EXPECT_TRUE(shell.tab(a).deleted_on_disk);
  EXPECT_TRUE(shell.tab(b).deleted_on_disk);
  EXPECT_FALSE(shell.tab(other).deleted_on_disk);
  EXPECT_EQ(shell.tab_state_sends, 1);
  EXPECT_TRUE(shell.externals.empty());
}

TEST_F(WatcherLoop, AFileThatVanishesDuringTheReadMarksItsTabs) {
  write_file(doc, "a");
  const std::string a = shell.add_tab(doc).id;
  during_read = [&] { fs::remove(doc); };
  run({{0ms, doc}});
  EXPECT_EQ(reads.size(), 1u);
  EXPECT_TRUE(shell.tab(a).deleted_on_disk);
}

TEST_F(WatcherLoop, ARestoredFileWithTheWrittenTextOnlyClearsTheMark) {
  write_file(doc, "kept");
  Tab& tab = shell.add_tab(doc);
  tab.written_text = "kept";
  tab.disk_text = "old";
  tab.deleted_on_disk = true;
  tab.pending_seq = 4;
  const std::string id = tab.id;
  run({{0ms, doc}});
  EXPECT_FALSE(shell.tab(id).deleted_on_disk);
  EXPECT_EQ(shell.tab(id).disk_size, 4u);
  EXPECT_EQ(shell.tab(id).pending_seq, std::nullopt);
  EXPECT_EQ(shell.tab(id).version, 0u);
  EXPECT_TRUE(shell.externals.empty());
  EXPECT_TRUE(shell.outcomes.empty());
  EXPECT_EQ(shell.tab_state_sends, 2);
}

TEST_F(WatcherLoop, ARestoredFileGetsAFailedWriteAgain) {
  write_file(doc, "\xEF\xBB\xBFkept\r\n");
  Tab& tab = shell.add_tab(doc);
  tab.written_text = "kept\n";
  tab.failed_text = "kept\nand more";
  tab.pending_seq = 7;
  tab.deleted_on_disk = true;
  const std::string id = tab.id;
  run({{0ms, doc}});
  ASSERT_EQ(shell.outcomes.size(), 1u);
  EXPECT_EQ(shell.outcomes[0], WatchOutcome(WritePending{id, TextFormat{TextEncoding::Utf8, true, true}}));
  EXPECT_EQ(shell.tab(id).failed_text, "kept\nand more") << "the text stays for that write";
  EXPECT_EQ(shell.tab(id).pending_seq, 7u);
  EXPECT_FALSE(shell.tab(id).deleted_on_disk);
  EXPECT_TRUE(shell.externals.empty());
}

TEST_F(WatcherLoop, NewTextGoesToEveryTabOfTheFile) {
  write_file(doc, "old");
  Tab& first = shell.add_tab(doc);
  first.disk_text = "old";
  first.failed_text = "mine";
  first.written_seq = 3;
  const std::string a = first.id;
  Tab& second = shell.add_tab(doc);
  second.disk_text = "old";
  second.deleted_on_disk = true;
  const std::string b = second.id;
  shell.closing_ids = {b};
  write_file(doc, "theirs");
  run({{0ms, doc}});

  ASSERT_EQ(shell.externals.size(), 2u);
  EXPECT_EQ(shell.externals[0].outcome, (DocumentEvent::External{1, a, "theirs", 3}));
  EXPECT_FALSE(shell.externals[0].closing);
  EXPECT_EQ(shell.externals[1].outcome, (DocumentEvent::External{1, b, "theirs", std::nullopt}));
  EXPECT_TRUE(shell.externals[1].closing) << "the tab is being closed";
  EXPECT_EQ(shell.tab(a).disk_text, "theirs");
  EXPECT_EQ(shell.tab(a).failed_text, std::nullopt) << "the outside text overtook the failed write";
  EXPECT_FALSE(shell.tab(b).deleted_on_disk);
  EXPECT_TRUE(shell.outcomes.empty());
}

TEST_F(WatcherLoop, TheApplicationsOwnWriteGivesOnlyTheTabState) {
  write_file(doc, "mine");
  Tab& tab = shell.add_tab(doc);
  tab.disk_text = "before";
  tab.written_text = "mine";
  const std::string id = tab.id;
  run({{0ms, doc}});
  EXPECT_EQ(reads.size(), 1u);
  EXPECT_TRUE(shell.externals.empty());
  EXPECT_TRUE(shell.outcomes.empty());
  EXPECT_EQ(shell.tab(id).version, 0u);
  EXPECT_EQ(shell.tab(id).disk_text, "before");
  EXPECT_EQ(shell.tab_state_sends, 2);
}

TEST_F(WatcherLoop, AFileGrownPastTheLimitIsReportedOnceForAllItsTabs) {
  write_file(doc, "small");
  Tab& first = shell.add_tab(doc);
  first.disk_text = "small";
  const std::string a = first.id;
  Tab& second = shell.add_tab(doc);
  second.disk_text = "small";
  const std::string b = second.id;
  const auto grow = [&] { ASSERT_EQ(::truncate(doc.c_str(), static_cast<off_t>(max_document_bytes + 1)), 0); };
  const auto shrink = [&] { write_file(doc, "small"); };
  run({{0ms, doc, grow}, {200ms, doc}, {400ms, doc, shrink}});

  ASSERT_EQ(shell.outcomes.size(), 1u) << "one message, and none when the same refusal is found again";
  const auto* message = std::get_if<Message>(&shell.outcomes[0]);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->tab_id, a);
  EXPECT_EQ(message->error.code, ErrorCode::FileTooLarge);
  EXPECT_EQ(message->error.translation_key, "native.shell.x_is_y_mb");
  for (const auto& id : {a, b}) {
    EXPECT_EQ(shell.tab(id).disk_text, "small") << "the tabs keep their text";
    EXPECT_EQ(shell.tab(id).error, std::nullopt) << "shrinking the file cleared the error";
  }
  EXPECT_TRUE(shell.externals.empty());
}

TEST_F(WatcherLoop, AFileThatIsNotTextGetsTheErrorAndOneMessage) {
  write_file(doc, std::string("bin\0ary", 7));
  const std::string a = shell.add_tab(doc).id;
  run({{0ms, doc}});
  ASSERT_EQ(shell.outcomes.size(), 1u);
  ASSERT_TRUE(shell.tab(a).error);
  EXPECT_EQ(shell.tab(a).error->code, ErrorCode::FileNotText);
  EXPECT_EQ(std::get<Message>(shell.outcomes[0]).error, *shell.tab(a).error);
}

TEST_F(WatcherLoop, TabsThatChangeDuringTheReadAreLeftAlone) {
  write_file(doc, "theirs");
  const std::string closed = shell.add_tab(doc).id;
  const std::string wrote = shell.add_tab(doc).id;
  const std::string moved = shell.add_tab(doc).id;
  const std::string kept = shell.add_tab(doc).id;
  during_read = [&] {
    // The loop holds no lock here, so the shell can change its tabs.
    std::lock_guard guard(shell.mutex);
    std::erase_if(shell.list.tabs, [&](const Tab& t) { return t.id == closed; });
    ++shell.tab(wrote).writes;
    shell.tab(moved).path = dir.file("renamed.md");
  };
  run({{0ms, doc}});
  ASSERT_EQ(shell.externals.size(), 1u);
  EXPECT_EQ(shell.externals[0].outcome.tab_id, kept);
  EXPECT_EQ(shell.tab(wrote).disk_text, std::nullopt);
  EXPECT_EQ(shell.tab(moved).disk_text, std::nullopt);
}

TEST(WatcherLoopOnTheSystemClock, HandlesAReportAndEndsWithTheChannel) {
  testing::TempDir dir;
  const std::string doc = dir.file("doc.md");
  write_file(doc, "new");
  FakeShell shell;
  shell.add_tab(doc);
  auto [sender, receiver] = make_channel<std::string>();
  std::thread loop([&, r = std::move(receiver)]() mutable { watcher_event_loop(std::move(r), shell); });
  sender.send(doc);
  {
    std::unique_lock guard(shell.mutex);
    EXPECT_TRUE(shell.changed.wait_for(guard, 10s, [&] { return !shell.externals.empty(); }));
  }
  { auto gone = std::move(sender); }
  loop.join();
  ASSERT_EQ(shell.externals.size(), 1u);
  EXPECT_EQ(shell.externals[0].outcome.text, "new");
}

}  // namespace
}  // namespace tv
