/*
 * Tests the saving of settings on three levels. settings_snapshot is checked on a state alone;
 * save_settings writes real files in a temporary folder, which are read back with load_settings or
 * as text; run_settings_saver is driven by scripted signals whose clock moves only when the loop
 * waits, so its 800 ms of quiet cost no real time. One test runs two saves on two threads against
 * one shell to check that the newest state stays on disk.
 */
#include "app/settings/settings_saver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/framework/testing.h"
#include "core/base/strict_json.h"
#include "core/settings/settings_file.h"
#include "core/testing/capture_logger.h"
#include "core/testing/files.h"
#include "core/testing/temp_dir.h"

namespace tv::app {
namespace {

using testing::CapturedRecord;
using ::testing::ElementsAre;

Tab file_tab(std::string id, std::string path, std::optional<Json> view_state = std::nullopt) {
  Tab tab{.id = std::move(id), .path = std::move(path), .mode = "markdown"};
  tab.view_state = std::move(view_state);
  return tab;
}

TEST(SettingsSnapshot, TakesTheWorkspaceFromTheLiveState) {
  ShellState state;
  state.settings = default_settings();
  // These two stale entries must be replaced, while the unknown key in other_keys must come
  // through: a snapshot starts from the stored settings and rewrites the workspace part.
  state.settings.windows = std::vector<Json>{Json{{"layout", "stale"}}};
  state.settings.view_states = Json{{"/n/closed.md", {{"line", 1}}}};
  state.settings.other_keys = Json{{"foo", 1}};
  state.keymap = keymap_from_settings(std::nullopt, this_chord_platform);
  // Without a path the tab is known by its unsaved_key: "k1" gives the document key "unsaved:k1".
  Tab untitled{.id = "t3", .title = "Untitled", .unsaved_key = "k1", .mode = "markdown"};
  untitled.view_state = Json{{"line", 7}};
  state.tabs.tabs = {file_tab("t1", "/n/a.md", Json{{"line", 2}}), file_tab("t2", "/n/a.md", Json{{"line", 9}}),
                     untitled, Tab{.id = "t4", .title = "Untitled 2", .mode = "markdown"}};
  state.tabs.active = "t3";
  state.panes = default_layout();
  // The tab list and the panes are separate parts of the state; the stored layout is made from the
  // panes, so each tab has to be added there too.
  for (const char* id : {"t1", "t2", "t3", "t4"}) add_tab_to_focused_pane(state.panes, id);

  AppSettings one_pane = settings_snapshot(state);
  // A tab without a key (an untitled tab that never held text) is left out.
  EXPECT_EQ(one_pane.tabs, (std::vector<std::string>{"/n/a.md", "/n/a.md", "unsaved:k1"}));
  EXPECT_EQ(one_pane.active_tab, "unsaved:k1");
  EXPECT_EQ(one_pane.windows, std::nullopt) << "one pane needs no stored layout";
  // The first tab of a file wins; view states of closed documents go.
  EXPECT_EQ(one_pane.view_states, (Json{{"/n/a.md", {{"line", 2}}}, {"unsaved:k1", {{"line", 7}}}}));
  EXPECT_EQ(one_pane.other_keys, (Json{{"foo", 1}}));
  EXPECT_EQ(one_pane.view_modes, std::nullopt);
  EXPECT_TRUE(one_pane.keymap && one_pane.keymap->contains("find"));

  // Moving t3 to the right of pane p1 splits it: three tabs stay on the left and t3 stands alone
  // on the right, which makes a layout worth storing.
  ASSERT_TRUE(move_tab(state.panes, "t3", "p1", PaneSide::Right, std::nullopt, true));
  const AppSettings two_panes = settings_snapshot(state);
  ASSERT_TRUE(two_panes.windows);
  ASSERT_EQ(two_panes.windows->size(), 1u);
  EXPECT_EQ((*two_panes.windows)[0]["layout"]["type"], "split");
  // The layout stores document keys and not tab ids, so t3 appears as "unsaved:k1".
  EXPECT_EQ((*two_panes.windows)[0]["layout"]["children"][1]["tabs"], Json::array({"unsaved:k1"}));
}

TEST(SaveSettings, WritesTheSnapshotOrLogsWhyNot) {
  testing::TempDir dir;
  auto [sender, receiver] = make_channel<SpellRequest>();
  auto make_shell = [&](std::string settings_path, bool saves_allowed = true) {
    ShellState state;
    state.settings = default_settings();
    state.tabs.tabs = {file_tab("t1", "/n/a.md")};
    state.tabs.active = "t1";
    state.panes = default_layout();
    add_tab_to_focused_pane(state.panes, "t1");
    return std::make_shared<Shell>(ShellInit{.app = tvfw::testing::detached_app(),
                                             .spell_requests = sender,
                                             .state = std::move(state),
                                             .settings_path = std::move(settings_path),
                                             .unsaved_dir = dir.file("unsaved"),
                                             .documents_dir = dir.path(),
                                             .instance = std::nullopt,
                                             .updated_from = std::nullopt,
                                             .privacy_notice_seen = "1.0.1",
                                             .chrome = {},
                                             .settings_saves_allowed = saves_allowed});
  };

  const auto shell = make_shell(dir.file("data/settings.json"));
  save_settings(*shell);
  const AppSettings saved = load_settings(dir.file("data/settings.json")).settings;
  EXPECT_EQ(saved.tabs, std::vector<std::string>{"/n/a.md"});
  EXPECT_EQ(saved.active_tab, "/n/a.md");

  // A folder that cannot be made: a file stands where it would go.
  std::ofstream(dir.file("blocked")) << "a file";
  // The path needs "blocked" to be a folder, so this save must fail, and the failure may show only
  // as one warning in the log.
  const auto blocked = make_shell(dir.file("blocked/settings.json"));
  testing::CaptureLogger log;
  save_settings(*blocked);
  ASSERT_EQ(log.records().size(), 1u);
  EXPECT_EQ(log.records()[0].level, log::Level::Warn);
  EXPECT_EQ(log.records()[0].target, "tessaravine_lib::shell");
  EXPECT_THAT(log.records()[0].message, ::testing::StartsWith("Cannot save settings: "));

  // A run whose settings file could not be read leaves it alone (the load said why).
  std::filesystem::create_directory(dir.file("unread"));
  tv::testing::write_file(dir.file("unread/settings.json"), "settings that could not be read");
  const auto unread = make_shell(dir.file("unread/settings.json"), false);
  save_settings(*unread);
  // Still the one record from the blocked save: a run with saves turned off writes nothing and
  // adds no message.
  EXPECT_EQ(log.records().size(), 1u);
  EXPECT_EQ(tv::testing::read_file(dir.file("unread/settings.json")), "settings that could not be read");
}

// Save signals on a clock of the test's own: each event at its time in milliseconds.
class ScriptedSignals final : public SaveSignals {
 public:
  struct Event {
    std::int64_t at;
    bool disconnect = false;
  };
  explicit ScriptedSignals(std::deque<Event> events) : events_(std::move(events)) {}

  bool wait() override {
    if (events_.empty() || events_.front().disconnect) return false;
    // The clock must not run backwards when an event's time is already past.
    now = std::max(now, events_.front().at);
    events_.pop_front();
    return true;
  }
  RecvStatus wait_for(std::chrono::milliseconds timeout) override {
    const std::int64_t limit = now + timeout.count();
    // An event exactly at the limit still counts as in time: after a signal at 0, one at 800 would
    // be taken and one at 801 not.
    if (events_.empty() || events_.front().at > limit) {
      // With no event left the senders stay: the saver waits out its quiet time.
      now = limit;
      return RecvStatus::Timeout;
    }
    now = events_.front().at;
    const bool disconnect = events_.front().disconnect;
    events_.pop_front();
    return disconnect ? RecvStatus::Disconnected : RecvStatus::Ok;
  }

  std::int64_t now = 0;

 private:
  std::deque<Event> events_;
};

// Each case lists the times at which a save must happen. Ten signals from 0 to 900 keep putting
// the save off, and it comes at 900 + 800 = 1700. In the third case the wait after 0 ends at 800,
// one millisecond before the next signal, so two saves follow, at 800 and at 801 + 800 = 1601.
// With the senders gone at 300 the saver does not wait until 800.
TEST(SettingsSaver, WritesOnceABurstHasBeenQuietFor800Ms) {
  struct Case {
    std::string name;
    std::deque<ScriptedSignals::Event> events;
    std::vector<std::int64_t> saves;
  };
  std::deque<ScriptedSignals::Event> ten_signals;
  for (std::int64_t i = 0; i < 10; ++i) ten_signals.push_back({.at = i * 100});
  const std::vector<Case> cases{
      {"ten signals 100 ms apart", ten_signals, {1700}},
      {"two bursts", {{.at = 0}, {.at = 500}, {.at = 5000}}, {1300, 5800}},
      {"801 ms apart", {{.at = 0}, {.at = 801}}, {800, 1601}},
      // The shell went away with a save pending: it is still written, at once.
      {"senders gone", {{.at = 0}, {.at = 300, .disconnect = true}}, {300}},
      {"no signal", {{.at = 0, .disconnect = true}}, {}},
  };
  for (const Case& c : cases) {
    ScriptedSignals signals(c.events);
    std::vector<std::int64_t> saves;
    run_settings_saver(signals, [&] { saves.push_back(signals.now); });
    EXPECT_EQ(saves, c.saves) << c.name;
  }
}

// Leaves settings_saves_allowed at its default, which lets saves through: the callers read the
// file back. The receiver ends with this function, as saving sends no spell request.
std::shared_ptr<Shell> saver_shell(const std::string& settings_path, ShellState state) {
  auto [sender, receiver] = make_channel<SpellRequest>();
  return std::make_shared<Shell>(ShellInit{.app = tvfw::testing::detached_app(),
                                           .spell_requests = sender,
                                           .state = std::move(state),
                                           .settings_path = settings_path,
                                           .unsaved_dir = "/d/unsaved",
                                           .documents_dir = "/d",
                                           .instance = std::nullopt,
                                           .updated_from = std::nullopt,
                                           .privacy_notice_seen = "1.0.1",
                                           .chrome = {}});
}

// The quit's save and the saver's meet: the saver starts with a large state, which takes a while
// to copy and to write out; meanwhile the state shrinks and the quit saves it, quickly. Whichever
// write ends last, the file must hold the newest state.
TEST(SaveSettings, ASaverRacingTheQuitNeverLeavesAnOlderStateBehind) {
  testing::TempDir dir;
  const std::string path = dir.file("settings.json");
  std::vector<std::string> many_words;
  for (int i = 0; i < 20'000; ++i) many_words.push_back("word" + std::to_string(i));
  ShellState state;
  state.settings = default_settings();
  const auto shell = saver_shell(path, std::move(state));

  for (int round = 0; round < 100; ++round) {
    {
      // The block ends the lock before the thread starts, which needs it for its snapshot.
      auto older = lock(shell->state);
      older->settings.flash_seconds = 1;
      older->settings.spellcheck.words = many_words;
    }
    // Set as the thread's first step, so that the head start below counts from a running thread
    // and not from its creation.
    std::atomic<bool> started{false};
    std::thread saver([&] {
      started.store(true);
      save_settings(*shell);
    });
    while (!started.load()) std::this_thread::yield();
    // A different head start each round, so that some round finds the saver inside its snapshot.
    for (int i = 0; i < round * 20; ++i) std::this_thread::yield();
    // Rounds alternate between 0 and 3, so a file left from the round before cannot pass, and
    // neither value is the 1 of the older state.
    const std::int64_t newest = round % 2 ? 3 : 0;
    {
      auto newer = lock(shell->state);
      newer->settings.flash_seconds = newest;
      newer->settings.spellcheck.words.clear();
    }
    // If the saver holds the write lock, this call waits for it and then writes the newest state;
    // if this call gets the lock first, the saver takes its snapshot afterwards and finds the
    // newest state too.
    save_settings(*shell);  // the quit's
    // Joined before the first ASSERT: a failed one returns from the test, and destroying a thread
    // not yet joined would end the program.
    saver.join();

    const auto text = tv::testing::read_file(path);
    ASSERT_TRUE(text) << "round " << round;
    const auto parsed = parse_json_strict(*text);
    ASSERT_TRUE(parsed) << "round " << round << ": not valid JSON";
    ASSERT_EQ((*parsed)["flashSeconds"], newest) << "round " << round << ": an older snapshot was renamed over";
    ASSERT_EQ((*parsed)["spellcheck"]["words"], Json::array()) << "round " << round;
  }
}

TEST(SaveSettings, KeepsUnknownKeysAfterTheKnownOnes) {
  testing::TempDir dir;
  const std::string path = dir.file("settings.json");
  // "foo" stands between two known keys here, yet must be written after all of them.
  tv::testing::write_file(path, R"({"theme": "dark", "foo": {"bar": [1, 2]}, "zoom": 1.2})");
  ShellState state;
  state.settings = load_settings(path).settings;
  save_settings(*saver_shell(path, std::move(state)));

  const auto text = tv::testing::read_file(path).value_or("");
  const auto parsed = parse_json_strict(text);
  ASSERT_TRUE(parsed) << text;
  std::vector<std::string> keys;
  for (const auto& item : parsed->items()) keys.push_back(item.key());
  // Keeps keys.size() - 2 below from wrapping around on a shorter list.
  ASSERT_GE(keys.size(), 2U);
  EXPECT_EQ(keys[keys.size() - 2], "agentPermissions");
  EXPECT_EQ(keys.back(), "foo");
  EXPECT_EQ((*parsed)["foo"], (Json{{"bar", {1, 2}}}));
  EXPECT_EQ((*parsed)["theme"], "dark");
}

TEST(SaveSettings, RecordsWhetherTheWindowShowedTheDarkAppearance) {
  struct Case {
    std::string theme;
    std::optional<bool> system_dark;
    bool saved_dark;
  };
  // The system's appearance counts only under the theme "system"; "light" and "dark" decide for
  // themselves.
  const std::vector<Case> cases{
      {"system", true, true},
      {"system", false, false},
      {"light", true, false},
      {"dark", false, true},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    const std::string path = dir.file("settings.json");
    ShellState state;
    state.settings = default_settings();
    state.settings.theme = c.theme;
    // The flag starts as the opposite of what is expected, so only the snapshot's own update can
    // make it right. A placement has to be present, since without one the snapshot has nowhere to
    // put the flag.
    state.settings.window = WindowPlacement{.left = 10, .top = 20, .width = 900, .height = 700, .dark = !c.saved_dark};
    state.system_dark = c.system_dark;
    save_settings(*saver_shell(path, std::move(state)));
    const auto saved = load_settings(path).settings.window;
    ASSERT_TRUE(saved) << c.theme;
    EXPECT_EQ(saved->dark, c.saved_dark) << c.theme;
    EXPECT_EQ(saved->width, 900) << c.theme;
  }
}

}  // namespace
}  // namespace tv::app
