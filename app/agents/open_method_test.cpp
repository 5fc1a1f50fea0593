/*
 * Tests the `open` method on a shell without a window, with real files in a temporary folder.
 * Calls go through `handle_control_method`, so the way from the method's name to its body is
 * tested too. The tests then compare the answer with the shell's tabs and panes and with the files
 * on disk. They cover refusals, focus, the making of files, and placing beside a tab. A last test
 * checks the `window` method when there is no window.
 */
#include "app/agents/open_method.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "app/agents/control_methods.h"
#include "app/shell/open_documents.h"
#include "app/shell/tabs_panes.h"
#include "app/testing/test_shell.h"
#include "core/testing/files.h"
#include "core/testing/temp_dir.h"

namespace tv::app {
namespace {

using tv::testing::TempDir;
using tv::testing::write_file;

// Every test gets its own folder and a shell with the default layout and settings and no tabs.
class OpenMethod : public ::testing::Test {
 protected:
  OpenMethod() {
    ShellState state;
    state.panes = default_layout();
    state.settings = default_settings();
    shell_ = app::testing::bare_shell(std::move(state));
  }

  // Takes `params` by value so that a test can pass a braced object straight in.
  std::expected<Json, ControlError> call(Json params) {
    return handle_control_method(*shell_, ControlMethod::Open, params);
  }

  // The fixed content "text" lets a test see later that an existing file was not overwritten.
  std::string file(std::string_view name) {
    const std::string path = dir_.file(name);
    write_file(path, "text");
    return path;
  }

  std::vector<std::string> tab_ids() {
    std::vector<std::string> ids;
    for (const Tab& tab : lock(shell_->state)->tabs.tabs) ids.push_back(tab.id);
    return ids;
  }

  TempDir dir_;
  std::shared_ptr<Shell> shell_;
};

// One case for each kind of refusal. Many lists start with the valid a.md, so a method that opened
// files while still checking the rest would leave a tab behind.
TEST_F(OpenMethod, BadParametersAreRefusedBeforeAnythingOpens) {
  const std::string a = file("a.md");
  std::filesystem::create_directory(dir_.file("sub"));
  struct Case {
    Json params;
    ControlError error;
  };
  // Some cases show how a value is read before it is refused. "sub/.." comes back as the temporary
  // folder itself. "x/../gone.md" comes back as "gone.md" though no folder x exists, so the path
  // is shortened as text before the disk is asked. The mode 3 is quoted as its JSON, "3".
  const std::vector<Case> cases{
      {Json::object(), control_error(ErrorCode::None, "Parameter paths is required (an array of absolute paths).")},
      {Json{{"paths", a}}, control_error(ErrorCode::None, "Parameter paths is required (an array of absolute paths).")},
      {Json{{"paths", Json::array({a, 7})}}, control_error(ErrorCode::None, "Each path must be a string.")},
      {Json{{"paths", Json::array()}}, control_error(ErrorCode::None, "Parameter paths is empty.")},
      {Json{{"paths", Json::array({a, "b.md"})}},
       control_error(ErrorCode::None, "The path must be absolute: \"b.md\".")},
      {Json{{"paths", Json::array({a, dir_.file("sub/..")})}},
       control_error(ErrorCode::None, "The path is a folder: \"" + dir_.path() + "\".")},
      {Json{{"paths", Json::array({a, dir_.file("x/../gone.md")})}},
       control_error(ErrorCode::FileNotFound,
                     "File not found: " + dir_.file("gone.md") + ". Set create to true to make it.")},
      {Json{{"paths", Json::array({a})}, {"mode", "tables"}},
       control_error(ErrorCode::None, "Unknown view mode \"tables\". Use markdown, plain, or table.")},
      {Json{{"paths", Json::array({a})}, {"mode", 3}},
       control_error(ErrorCode::None, "Unknown view mode \"3\". Use markdown, plain, or table.")},
      {Json{{"paths", Json::array({a})}, {"mode", "table"}},
       control_error(ErrorCode::None, "a.md cannot show as a table. The table view is only for .csv and .tsv files.")},
      {Json{{"paths", Json::array({a})}, {"place", "right"}},
       control_error(ErrorCode::None, "Parameter place must be an object with side, and tabId or path.")},
      {Json{{"paths", Json::array({a})}, {"place", Json{{"side", "up"}, {"tabId", "t1"}}}},
       control_error(ErrorCode::None, "Parameter place.side must be right, left, above, below, or with.")},
      {Json{{"paths", Json::array({a})}, {"place", Json{{"side", "right"}}}},
       control_error(ErrorCode::None, "Parameter place needs tabId or path: the open tab to place the file beside.")},
  };
  for (const Case& c : cases) {
    const auto result = call(c.params);
    // `ASSERT_FALSE` has to come first, since `error()` may only be read on a result that failed.
    // The parameters are printed to tell which case broke.
    ASSERT_FALSE(result) << c.params.dump();
    EXPECT_EQ(result.error(), c.error) << c.params.dump();
  }
  EXPECT_EQ(tab_ids(), std::vector<std::string>{}) << "the valid first path did not open either";
}

// Two files with `focus` on: the first must stay in the background and the second become active.
TEST_F(OpenMethod, OnlyTheLastPathTakesTheFocus) {
  const std::string a = file("a.md");
  const std::string b = file("b.md");
  const std::string earlier = file("earlier.md");
  // Opened with focus beforehand, so that there is an active tab for the call to take over from.
  ASSERT_TRUE(open_path_in_tab(*shell_, earlier, true, std::nullopt, std::nullopt));
  const auto result = call(Json{{"paths", Json::array({a, b})}, {"focus", true}});
  ASSERT_TRUE(result) << result.error().message;
  const Json& tabs = result->at("tabs");
  ASSERT_EQ(tabs.size(), 2U);
  EXPECT_EQ(tabs[0]["path"], a);
  EXPECT_EQ(tabs[0]["active"], false);
  EXPECT_EQ(tabs[1]["path"], b);
  EXPECT_EQ(tabs[1]["active"], true);

  // Without focus the active tab stays; an open file answers with its own tab.
  const auto again = call(Json{{"paths", Json::array({earlier})}});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->at("tabs")[0]["active"], false);
  // The active tab is still b.md from the first call, though earlier.md was asked for last.
  EXPECT_EQ(lock(shell_->state)->tabs.active, tabs[1]["tabId"]);
  // The tabs are earlier.md, a.md and b.md. The second call for earlier.md added none.
  EXPECT_EQ(tab_ids().size(), 3U);
}

// Neither "new" nor "deeper" exists at the start, so the call has to make two folders before the
// file.
TEST_F(OpenMethod, CreateMakesTheFolderChainAndTheFile) {
  const std::string path = dir_.file("new/deeper/n.csv");
  const auto result = call(Json{{"paths", Json::array({path})}, {"create", true}, {"mode", "plain"}});
  ASSERT_TRUE(result) << result.error().message;
  // A file made by the call starts empty.
  EXPECT_EQ(tv::testing::read_file(path), "");
  EXPECT_EQ(result->at("tabs")[0]["mode"], "plain");

  // A file already there stays as it is.
  const std::string kept = file("kept.md");
  ASSERT_TRUE(call(Json{{"paths", Json::array({kept})}, {"create", true}}));
  EXPECT_EQ(tv::testing::read_file(kept), "text");

  // A file in the way of a folder fails the method with the system's text.
  const auto blocked = call(Json{{"paths", Json::array({dir_.file("kept.md/inner.md")})}, {"create", true}});
  // kept.md is a file, so "kept.md/inner.md" cannot be found. With `create` on that passes the
  // path check, and the failure comes only when kept.md is to be made as a folder.
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().message, "File exists");
}

// Goes through the refusals first and then one placing that works, all against the single open tab
// a.md.
TEST_F(OpenMethod, APlaceNamesAnOpenTabAndPutsTheFilesBesideIt) {
  const std::string a = file("a.md");
  const std::string b = file("b.md");
  const std::string c = file("c.md");
  const auto first = open_path_in_tab(*shell_, a, true, std::nullopt, std::nullopt);

  // The lock lives for this statement only. It must be free again before `call`, which takes it
  // itself.
  lock(shell_->state)->settings.agent_permissions = Json{{"tabs", false}};
  const Json missing{{"paths", Json::array({b})}, {"place", Json{{"side", "right"}, {"tabId", "t9"}}}};
  // t9 is no open tab. With the permission "tabs" off the message names none of the others, and
  // with it on, as below, it lists a.md.
  EXPECT_EQ(call(missing).error(), control_error(ErrorCode::None, "t9 is not open."));
  lock(shell_->state)->settings.agent_permissions = Json{{"tabs", true}};
  EXPECT_EQ(call(missing).error(), control_error(ErrorCode::None, "t9 is not open. Open tabs: " + a + "."));

  // Placing a.md beside itself is refused even though its tab is open and would be found.
  EXPECT_EQ(call(Json{{"paths", Json::array({a})}, {"place", Json{{"side", "right"}, {"path", a}}}}).error(),
            control_error(ErrorCode::None, "Name two different files: the file and the open tab to place it beside."));

  const auto placed =
      call(Json{{"paths", Json::array({b, c})}, {"place", Json{{"side", "right"}, {"path", a}}}, {"focus", true}});
  ASSERT_TRUE(placed) << placed.error().message;
  // Stays locked to the end of the test, because `panes` points into the layout.
  auto state = lock(shell_->state);
  const auto panes = collect_panes(state->panes.root);
  ASSERT_EQ(panes.size(), 2U);
  // a.md keeps its pane, and b.md and c.md share the one new pane on its right instead of getting
  // one each.
  EXPECT_EQ(panes[0]->tab_ids, std::vector<std::string>{*first});
  EXPECT_EQ(panes[1]->tab_ids.size(), 2U);
  EXPECT_EQ(describe_pane_place(state->panes, panes[1]->id), "right");
}

// Fills the layout to its limit across and then asks for one more pane.
TEST_F(OpenMethod, APlaceWithoutRoomFailsBeforeAnythingOpens) {
  const std::string a = file("a.md");
  const auto first = open_path_in_tab(*shell_, a, true, std::nullopt, std::nullopt);
  // Every round opens a file and moves it to the right of the focused pane. After a.md, b.md and
  // c.md there are three panes side by side.
  for (const char* name : {"b.md", "c.md"}) {
    const auto opened = open_path_in_tab(*shell_, file(name), true, std::nullopt, std::nullopt);
    const std::string ids[] = {*opened};
    // Copied out under a short lock, as `place_tab` is called with the lock free.
    const std::string focused = lock(shell_->state)->panes.focused;
    ASSERT_TRUE(place_tab(*shell_, ids, focused, PaneSide::Right, std::nullopt, true));
  }
  const auto refused =
      call(Json{{"paths", Json::array({file("d.md")})}, {"place", Json{{"side", "left"}, {"tabId", *first}}}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "No room: the limit is 3 panes across and 3 down.");
  // Still the three tabs from above: the lack of room was found before d.md opened.
  EXPECT_EQ(tab_ids().size(), 3U);
}

// A bare shell has no main window, so the method must answer with an error.
TEST(WindowMethod, WithoutTheMainWindowNothingCanBeDone) {
  const auto shell = app::testing::bare_shell();
  EXPECT_EQ(handle_control_method(*shell, ControlMethod::Window, Json{{"action", "activate"}}).error(),
            control_error(ErrorCode::None, "The window is not open."));
}

}  // namespace
}  // namespace tv::app
