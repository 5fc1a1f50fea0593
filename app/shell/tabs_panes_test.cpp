/*
 * Tests the tab state, view modes, placing and ordering of tabs on a shell whose page messages
 * stay in a queue. Most tests open real files in a temporary directory, empty the queue with
 * sent(), do one thing and then compare the queue and the shell's state. An empty queue is a
 * result in its own right here, since it shows that a repeated state or a refused request told the
 * page nothing.
 */
#include "app/shell/tabs_panes.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "app/editor/page_start.h"
#include "app/shell/open_documents.h"
#include "app/testing/test_shell.h"
#include "core/documents/pane_layout_json.h"
#include "core/documents/tab_write.h"
#include "core/testing/files.h"
#include "core/testing/temp_dir.h"

namespace tv::app {
namespace {

using tv::testing::TempDir;
using tv::testing::write_file;

// Holds a shell that starts with the default pane layout and no tabs. Helpers that touch the state
// take the main lock themselves, so a test must not call them while it holds that lock.
class TabsPanes : public ::testing::Test {
 protected:
  TabsPanes() {
    ShellState state;
    state.panes = default_layout();
    shell_ = app::testing::bare_shell(std::move(state));
  }

  std::string open_file(std::string_view name, std::string_view text) {
    const std::string path = dir_.file(name);
    write_file(path, text);
    auto id = open_path_in_tab(*shell_, path, true, std::nullopt, std::nullopt);
    // A failed open is reported with its message, and the test goes on with an empty id.
    EXPECT_TRUE(id) << (id ? "" : id.error().message);
    return id.value_or("");
  }

  // What the page got since the last call, each message as its type and its docId.
  std::vector<std::string> sent() {
    std::vector<std::string> out;
    // Held over reading and clearing, so a message cannot arrive in between and be lost.
    auto link = lock(shell_->editor.link);
    for (const Json& message : link->queue) {
      std::string line = message.at("type");
      if (message.contains("docId")) line += " " + message.at("docId").get<std::string>();
      out.push_back(std::move(line));
    }
    link->queue.clear();
    return out;
  }

  // Gives the whole messages, where sent() gives only type and docId. Tests that count further
  // messages afterwards call sent() to begin with an empty queue.
  std::vector<Json> sent_of_type(std::string_view type) {
    std::vector<Json> out;
    for (const Json& message : app::testing::queued_messages(*shell_)) {
      if (message.at("type") == type) out.push_back(message);
    }
    return out;
  }

  // Returns a copy made under the lock, so it does not follow later changes and has to be fetched
  // again after each step. The id must belong to an open tab.
  Tab tab(const std::string& id) {
    auto state = lock(shell_->state);
    return *find_tab(state->tabs.tabs, id);
  }

  std::vector<std::string> strip() {
    std::vector<std::string> ids;
    for (const Tab& t : lock(shell_->state)->tabs.tabs) ids.push_back(t.id);
    return ids;
  }

  // Supplies the main lock that set_tab_view_mode expects its caller to hold.
  std::expected<void, ControlError> set_mode(const std::string& id, std::string_view mode) {
    auto state = lock(shell_->state);
    return set_tab_view_mode(*shell_, *state, id, mode);
  }

  // Declared before the shell, so it is destroyed after the fixture lets go of the shell.
  TempDir dir_;
  std::shared_ptr<Shell> shell_;
};

TEST_F(TabsPanes, AnUnchangedTabStateGoesOnceAndAgainAfterTheNextConnection) {
  const std::string id = open_file("a.md", "# A\n");
  (void)sent();
  {
    auto state = lock(shell_->state);
    send_tab_state(*shell_, *state);
    send_tab_state(*shell_, *state);
  }
  EXPECT_EQ(sent(), std::vector<std::string>{}) << "the open already sent this state";

  send_host_info(*shell_);  // what a page that connects again gets
  // Nothing about the tabs has changed, so this message shows that a new connection makes the last
  // sent state count as unsent.
  EXPECT_EQ(sent_of_type("tabState").size(), 1U);
  (void)sent();
  {
    auto state = lock(shell_->state);
    find_tab(state->tabs.tabs, id)->dirty = true;
    send_tab_state(*shell_, *state);
    // The first call stored the dirty state as the last one sent, so this one finds it equal.
    send_tab_state(*shell_, *state);
  }
  EXPECT_EQ(sent(), std::vector<std::string>{"tabState"}) << "a change goes once";
}

TEST_F(TabsPanes, ATableShowsUpToTheLimitInUtf16UnitsAndPlainBeyondIt) {
  // An emoji is two UTF-16 units and four bytes: the limit counts units, not bytes or characters.
  std::string at_limit;
  // 175,000 emoji make 350,000 units, exactly the limit, but 700,000 bytes; a limit counted in
  // bytes would already turn this file plain.
  for (int i = 0; i < 175'000; ++i) at_limit += "\xf0\x9f\x98\x80";
  const std::string within = open_file("within.csv", at_limit);
  EXPECT_EQ(tab(within).mode, "table");
  EXPECT_FALSE(tab(within).too_large);

  // The added letter is one unit, the smallest step over the limit.
  const std::string beyond = open_file("beyond.csv", at_limit + "a");
  EXPECT_EQ(tab(beyond).utf16_len, 350'001U);
  EXPECT_EQ(tab(beyond).mode, "plain");
  EXPECT_TRUE(tab(beyond).too_large);
  EXPECT_EQ(tab_descriptor(tab(beyond), true)["tooLarge"], true);
  (void)sent();

  // The request turns into plain with the flag set once more, which is what the tab already has.
  // Neither a mode message nor a new tab state follows.
  ASSERT_TRUE(set_mode(beyond, "table"));
  EXPECT_EQ(sent(), std::vector<std::string>{}) << "asking for table again changes nothing shown";

  // The shown mode is plain before and after; only the flag goes from true to false.
  ASSERT_TRUE(set_mode(beyond, "plain"));
  const auto modes = sent_of_type("mode");
  ASSERT_EQ(modes.size(), 1U) << "plain clears tooLarge: a change";
  EXPECT_EQ(modes[0],
            (Json{{"type", "mode"}, {"docId", beyond}, {"mode", "plain"}, {"fileType", "csv"}, {"tooLarge", false}}));
  (void)sent();

  ASSERT_TRUE(set_mode(beyond, "table"));
  EXPECT_EQ(sent_of_type("mode")[0]["tooLarge"], true) << "the mode message says why it is plain";
}

TEST_F(TabsPanes, AModeTheTabHasSendsNoModeMessageOnlyTheTabState) {
  const std::string id = open_file("a.md", "# A\n");
  (void)sent();
  // The file already opened in this mode, so apply_tab_mode reports no change.
  ASSERT_TRUE(set_mode(id, "markdown"));
  EXPECT_EQ(sent(), std::vector<std::string>{}) << "the tab state is unchanged as well";
  ASSERT_TRUE(set_mode(id, "plain"));
  // The mode message comes before the tab state that carries the same mode.
  EXPECT_EQ(sent(), (std::vector<std::string>{"mode " + id, "tabState"}));
  EXPECT_EQ(stored_view_mode(lock(shell_->state)->view_modes, dir_.file("a.md")), "plain") << "remembered";
}

TEST_F(TabsPanes, RefusedModesLeaveEverythingAsItWas) {
  const std::string notes = open_file("notes.md", "x");
  const std::string untitled = open_untitled_tab(*shell_, false);
  struct Case {
    std::string id;
    std::string mode;
    std::string message;
    ErrorCode code;
  };
  // Four refusals: an unknown mode, a mode the file's kind does not allow, the same for a tab
  // without a file, and an id without a tab. Only the last has an error code of its own.
  const std::vector<Case> cases{
      {notes, "tables", "Unknown view mode \"tables\". Use markdown, plain, or table.", ErrorCode::None},
      {notes, "table", "notes.md cannot show as a table. The table view is only for .csv and .tsv files.",
       ErrorCode::None},
      {untitled, "table", "An untitled tab cannot show as a table. The table view is only for .csv and .tsv files.",
       ErrorCode::None},
      {"t99", "plain", "No tab with id \"t99\".", ErrorCode::NoSuchTab},
  };
  (void)sent();
  // Compared after each case, so a refusal that changed something is found at the case that caused
  // it.
  const TabList tabs_before = lock(shell_->state)->tabs;
  const ViewModeStore modes_before = lock(shell_->state)->view_modes;
  for (const Case& c : cases) {
    const auto result = set_mode(c.id, c.mode);
    ASSERT_FALSE(result) << c.mode;
    EXPECT_EQ(result.error(), control_error(c.code, c.message));
    auto state = lock(shell_->state);
    EXPECT_EQ(state->tabs, tabs_before);
    EXPECT_EQ(state->view_modes, modes_before);
  }
  // Checked once after the loop: each refusal returns before set_tab_view_mode reaches its first
  // message.
  EXPECT_EQ(sent(), std::vector<std::string>{});
}

TEST_F(TabsPanes, DirtyCoversAKeptErrorAndAnUntitledTabWithAnyText) {
  // No shell is needed, because the descriptor is made from the tab and the active flag alone.
  Tab untitled;
  untitled.id = "t1";
  untitled.title = "Untitled";
  untitled.mode = "markdown";
  EXPECT_EQ(tab_descriptor(untitled, false), (Json{{"tabId", "t1"},
                                                   {"path", nullptr},
                                                   {"title", "Untitled"},
                                                   {"dirty", false},
                                                   {"active", false},
                                                   {"deletedOnDisk", false},
                                                   {"mode", "markdown"},
                                                   {"tooLarge", false}}));
  // Two spaces and a line break give length 3, and any length above zero is enough.
  untitled.utf16_len = utf16_length("  \n");
  EXPECT_EQ(tab_descriptor(untitled, false)["dirty"], true) << "whitespace is text";
  untitled.utf16_len = 0;
  // had_text matters to is_pristine_untitled but not to the descriptor, so the tab is clean yet no
  // longer pristine.
  untitled.had_text = true;
  EXPECT_EQ(tab_descriptor(untitled, false)["dirty"], false) << "typed and deleted again";

  Tab file;
  file.id = "t2";
  file.path = "/d/a.md";
  file.mode = "markdown";
  file.utf16_len = 10;
  EXPECT_EQ(tab_descriptor(file, true)["dirty"], false) << "a file's text is on disk";
  file.error = control_error(ErrorCode::None, "No space left on device");
  EXPECT_EQ(tab_descriptor(file, true)["dirty"], true);
}

TEST_F(TabsPanes, PlacingThreeTabsToTheRightPutsThemTogetherInOneNewPane) {
  const std::string a = open_file("a.md", "a");
  const std::string b = open_file("b.md", "b");
  const std::string c = open_file("c.md", "c");
  const std::string d = open_file("d.md", "d");
  const std::string ids[] = {b, c, d};
  // b splits off a new pane to the right of p1. That pane then becomes the target for c and d,
  // which join it without a side.
  ASSERT_TRUE(place_tab(*shell_, ids, "p1", PaneSide::Right, std::nullopt, true));
  auto state = lock(shell_->state);
  const auto panes = collect_panes(state->panes.root);
  ASSERT_EQ(panes.size(), 2U);
  EXPECT_EQ(panes[0]->tab_ids, std::vector<std::string>{a});
  EXPECT_EQ(panes[1]->tab_ids, (std::vector<std::string>{b, c, d}));
  EXPECT_EQ(describe_pane_place(state->panes, panes[1]->id), "right");
  EXPECT_EQ(state->panes.focused, panes[1]->id);
  // d was placed last and with focus, so it is the tab its pane shows.
  EXPECT_EQ(state->tabs.active, d) << "the focused pane's tab is the active one";
}

TEST_F(TabsPanes, PlacingStopsAtTheFirstTabThatCannotMoveAndKeepsTheMovesBeforeIt) {
  const std::string a = open_file("a.md", "a");
  const std::string b = open_file("b.md", "b");
  // a stands after the unknown id on purpose: had the loop gone on, a would have followed b out of
  // p1.
  const std::string ids[] = {b, "t99", a};
  const auto placed = place_tab(*shell_, ids, "p1", PaneSide::Bottom, std::nullopt, false);
  ASSERT_FALSE(placed);
  EXPECT_EQ(placed.error(), control_error(ErrorCode::NoSuchTab, "No tab with id \"t99\"."));
  EXPECT_EQ(pane_count(lock(shell_->state)->panes), 2U) << "b moved below";
  EXPECT_EQ(sent_of_type("tabState").back()["layout"], layout_to_page_json(lock(shell_->state)->panes.root))
      << "the page hears of the move";
}

TEST_F(TabsPanes, AnUntitledTabWithoutFocusJoinsTheFocusedPaneButLeavesTheActiveTab) {
  const std::string a = open_file("a.md", "a");
  (void)sent();
  // Without focus and with a active, the tab is inserted but show_tab is not called.
  const std::string untitled = open_untitled_tab(*shell_, false);
  auto state = lock(shell_->state);
  EXPECT_EQ(state->tabs.active, a);
  EXPECT_EQ(pane_of_tab(state->panes, untitled)->id, state->panes.focused);
  const Tab& made = *find_tab(state->tabs.tabs, untitled);
  EXPECT_EQ(made.mode, "markdown");
  EXPECT_TRUE(is_pristine_untitled(made));
}

TEST_F(TabsPanes, TheStripFollowsThePanesAndTabsInNoPaneKeepTheirOrderAtTheEnd) {
  auto state = lock(shell_->state);
  // The new tabs get the ids t1 to t4, which the panes below refer to.
  for (int i = 0; i < 4; ++i) state->tabs.tabs.push_back(create_tab(state->tabs, fmt::format("/d/{}.md", i)));
  // t1 and t3 in panes (t3 first), t2 and t4 in none.
  state->panes.root = Split{.id = "s9",
                            .sizes = {1, 1},
                            .children = {Pane{.id = "p1", .tab_ids = {"t3"}, .showing = "t3"},
                                         Pane{.id = "p2", .tab_ids = {"t1", "gone"}, .showing = "t1"}},
                            .dir = SplitDir::Row};
  // The id gone has no tab and is skipped. t3 and t1 come from the panes, then t2 and t4 follow in
  // list order.
  sort_tabs_by_panes(*state);
  std::vector<std::string> ids;
  for (const Tab& t : state->tabs.tabs) ids.push_back(t.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"t3", "t1", "t2", "t4"}));
}

}  // namespace
}  // namespace tv::app
