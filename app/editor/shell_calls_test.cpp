/*
 * Sends calls to a shell as method name and JSON parameters, then compares the answer as text and
 * looks at what the call left behind: tab strip, panes, settings, messages to the page, and files
 * on disk. The fixture's shell has no window, and its effects end up in members: the opener's
 * lambdas fill lists, and settings saves arrive on a channel. Messages and saves pile up until
 * they are looked at, so a test drains them before the step it checks. Tests that need the page to
 * answer attach a fake one. The last tests work without the fixture and check the license notices,
 * the spell checker's languages and clipboard HTML.
 */
#include "app/editor/shell_calls.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <future>
#include <thread>

#include "app/editor/editor_requests.h"
#include "app/editor/page_messages.h"
#include "app/framework/opener.h"
#include "app/shell/dialogs.h"
#include "app/shell/edits.h"
#include "app/shell/error_message.h"
#include "app/shell/notices.h"
#include "app/shell/open_documents.h"
#include "app/shell/tabs_panes.h"
#include "app/spell/spell.h"
#include "app/testing/fake_page.h"
#include "app/testing/scripted_page.h"
#include "app/testing/test_shell.h"
#include "app/window/menu_bar.h"
#include "core/agents/agent_permissions.h"
#include "core/agents/agent_tables.h"
#include "core/base/unicode.h"
#include "core/documents/pane_layout_json.h"
#include "core/i18n/translations.h"
#include "core/testing/capture_logger.h"
#include "core/testing/files.h"
#include "core/testing/scoped_env.h"
#include "core/testing/temp_dir.h"

namespace tv::app {
namespace {

using tv::testing::read_file;
using tv::testing::TempDir;
using tv::testing::write_file;

// What a call answered: its result as compact JSON, or its message and code.
std::string describe(const std::expected<Json, ControlError>& answer) {
  // Compact text lets one string comparison cover a whole answer, so a case fails on an extra or
  // missing key as well as on a wrong value.
  if (answer) return answer->dump();
  // An error without a code is written as "[no code]", so a case also fails when a code appears
  // where none was expected.
  return fmt::format("{} [{}]", answer.error().message, error_code_name(answer.error().code).value_or("no code"));
}

// A shell over a temporary folder with three Markdown files open in one pane (t1 a.md, t2 b.md,
// t3 c.md; c.md active), no window, and an opener that records what reached it.
class ShellCalls : public ::testing::Test {
 protected:
  // Order matters here: the shell is built first, then the files are opened, then the save channel
  // is put in place, and last everything the setup caused is drained. A test body so begins with
  // an empty message queue and no save waiting.
  ShellCalls() {
    ShellState state;
    state.panes = default_layout();
    // Both lambdas write to members through `this`, so the shell that holds them must not outlive
    // the fixture.
    auto opener = std::make_shared<tvfw::OpenerPlugin>(
        [this](const std::string& uri) -> tvfw::Result<void> {
          // Recorded before the failure is decided, so opened_ also holds a URI whose opening was
          // refused.
          opened_.push_back(uri);
          if (opener_fails_) return std::unexpected("no application opens it");
          return {};
        },
        [this](const std::string& uri) {
          // The return value says whether a file manager took the request. With false,
          // revealInFolder goes on to open the folder through the first lambda.
          shown_.push_back(uri);
          return file_manager_answers_;
        });
    shell_ = app::testing::bare_shell(std::move(state), dir_.file("unsaved"), tvfw::testing::detached_app({opener}));
    for (const char* name : {"a.md", "b.md", "c.md"}) {
      write_file(dir_.file(name), "# text\n");
      // Each file opens focused, so the last one, c.md as t3, ends up active. EXPECT is used
      // because the ASSERT macros return from the function and do not compile in a constructor.
      EXPECT_TRUE(open_path_in_tab(*shell_, dir_.file(name), true, std::nullopt, std::nullopt));
    }
    // The shell gets the sending end and the fixture keeps the receiving end, so a requested
    // settings save can be seen as a signal.
    auto [sender, receiver] = make_channel<Signal>();
    *lock_signal_sender(shell_->settings_signal) = std::move(sender);
    // Must come before forget_sent(), which drains this receiver through saved() and needs the
    // optional to be filled.
    saves_.emplace(std::move(receiver));
    forget_sent();
  }

  std::expected<Json, ControlError> call(std::string_view method, std::string_view params) {
    // The parameters are parsed here, outside the shell, so each case has to be valid JSON text
    // even when it tests a value of the wrong type.
    return dispatch_shell_call(*shell_, method, Json::parse(params));
  }

  // The tab ids in strip order.
  std::vector<std::string> strip() {
    // The strip is the tab list, which is kept apart from the tab_ids of the panes. A test that
    // reorders or moves tabs compares both.
    std::vector<std::string> ids;
    for (const Tab& tab : lock(shell_->state)->tabs.tabs) ids.push_back(tab.id);
    return ids;
  }

  // Returns a copy, so the state is unlocked again before the caller makes its next call.
  std::optional<std::string> active() { return lock(shell_->state)->tabs.active; }
  // Also a copy: a layout taken before a call can be compared with the one after it.
  PaneLayout panes() { return lock(shell_->state)->panes; }

  // The types of what went to the page since the last look.
  std::vector<std::string> sent() {
    // Looking empties the queue, so two calls in a row give the messages and then an empty list.
    // The types keep the order in which they were queued, which the tests rely on for "show"
    // before "tabState".
    std::vector<std::string> types;
    auto link = lock(shell_->editor.link);
    for (const Json& message : link->queue) types.push_back(message.at("type"));
    link->queue.clear();
    return types;
  }

  // Nothing sent so far counts, and the next tab state goes out even when it repeats the last.
  void forget_sent() {
    (void)sent();
    *lock(shell_->last_tab_state) = std::nullopt;
    (void)saved();
  }

  // Whether a settings save was asked for since the last look.
  bool saved() {
    // Drains the channel instead of stopping at the first signal. Three requests since the last
    // look so give true once, and the next look gives false.
    bool any = false;
    while (saves_->try_recv()) any = true;
    return any;
  }

  // Splits the window into p1 [t1, t2] on the left and a new pane [t3] on the right (focused).
  std::string split_off_t3() {
    // The move runs as an ordinary call, so a fault in paneMoveTab also fails the tests that use
    // this as their setup.
    EXPECT_EQ(describe(call("paneMoveTab", R"({"tabId":"t3","paneId":"p1","side":"right"})")), R"({"ok":true})");
    const auto ids = pane_ids(panes());
    forget_sent();
    // The new pane stands to the right of p1 and so comes last in the list of ids. Its id is read
    // from the layout and not assumed.
    return ids.back();
  }

  // Members are destroyed in reverse order, so the folder, declared first, goes last, after the
  // shell that works with files in it.
  TempDir dir_;
  std::vector<std::string> opened_;
  // Set to true, it makes the opener refuse with a fixed text, which the tests expect to find as
  // the message of the call's error.
  bool opener_fails_ = false;
  std::vector<std::string> shown_;  // what the file manager was asked to show
  // Set to false, it plays a desktop on which no file manager takes the request.
  bool file_manager_answers_ = true;
  // Declared after the lists and switches that its opener reads and writes, so the shell is
  // released before they are.
  std::shared_ptr<Shell> shell_;
  // Optional because the channel is made in the constructor's body, after the members have been
  // initialized.
  std::optional<Receiver<Signal>> saves_;
};

TEST_F(ShellCalls, MethodsThisHostDoesNotTakeAnswerWithTheirName) {
  // Names are matched exactly. "taborder" differs from tabOrder in one letter's case and is
  // refused, and an empty name leaves a gap between "take" and the full stop.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ping", "The GTK shell does not take ping. [no code]"},  // a control method, not a shell call
      {"open", "The GTK shell does not take open. [no code]"},
      {"editor", "The GTK shell does not take editor. [no code]"},
      {"noSuchMethod", "The GTK shell does not take noSuchMethod. [no code]"},
      {"", "The GTK shell does not take . [no code]"},
      {"taborder", "The GTK shell does not take taborder. [no code]"},
  };
  // The method is added to the failure message, since the loop runs on after a failed case and the
  // line number is the same for each.
  for (const auto& [method, want] : cases) EXPECT_EQ(describe(call(method, "{}")), want) << method;
  // The page names a new or saved file through its own dialogs: a path is refused whatever it holds.
  EXPECT_EQ(describe(call("new", R"({"path":null})")), "The GTK shell does not take new with a path. [no code]");
  // It is the path that is refused here: save with a tabId or with no parameters is taken, as the
  // save test below shows.
  EXPECT_EQ(describe(call("save", R"({"path":"/d/x.md"})")), "The GTK shell does not take save with a path. [no code]");
}

TEST_F(ShellCalls, TabOrderNeitherLosesNorDoublesATabWhateverTheOrderHolds) {
  // `order` is pasted into the call as raw JSON, so it can hold something other than an array.
  // `strip` is what both the strip and the single pane should hold afterwards.
  struct Case {
    std::string_view order;
    std::vector<std::string> strip;
  };
  // The cases build on each other, so their order must be kept. The first leaves t3, t1, t2; the
  // second names t2 alone, which moves to the front while t3 and t1 follow as they stood, giving
  // t2, t3, t1. The third takes t1 and t3 from its list and appends the unnamed t2.
  const std::vector<Case> cases = {
      {R"(["t3","t1","t2"])", {"t3", "t1", "t2"}},
      {R"(["t2"])", {"t2", "t3", "t1"}},                    // partial: the others keep their order after it
      {R"(["t1","t1","t3","t1"])", {"t1", "t3", "t2"}},     // repeated: the first place counts
      {R"(["t9","t3","gone"])", {"t3", "t1", "t2"}},        // stale and unknown ids are passed over
      {R"([1,null,"t2",{"t1":1}])", {"t2", "t3", "t1"}},    // elements that are no text are skipped
      {R"("t1,t2,t3")", {"t2", "t3", "t1"}},                // not an array: the order stays
      {R"([])", {"t2", "t3", "t1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    // Needed for the last two cases, which leave the order as it was: a tab state equal to the
    // last one sent would be held back, and sent() would come out empty.
    forget_sent();
    // Doubled braces stand for single ones in a fmt string, so the second case sends
    // {"order":["t2"]}.
    EXPECT_EQ(describe(call("tabOrder", fmt::format(R"({{"order":{}}})", c.order))), R"({"ok":true})");
    EXPECT_EQ(strip(), c.strip);
    // With one pane, the root is that pane and its tabs must match the strip exactly.
    EXPECT_EQ(panes().root.pane()->tab_ids, c.strip);
    // Reordering moves t3 around but does not change which tab is active.
    EXPECT_EQ(active(), "t3");
    EXPECT_EQ(sent(), std::vector<std::string>{"tabState"});
    // A save is asked for even when the order came out unchanged.
    EXPECT_TRUE(saved());
  }
}

TEST_F(ShellCalls, TabOrderShowsTheNamedActiveTabOnlyWhenItIsAnotherOpenTab) {
  // t9 is no open tab. The id is passed over without an error, and since the active tab stays the
  // same, no "show" goes out.
  EXPECT_EQ(describe(call("tabOrder", R"({"order":["t1","t2","t3"],"activeTabId":"t9"})")), R"({"ok":true})");
  EXPECT_EQ(active(), "t3");
  EXPECT_EQ(sent(), std::vector<std::string>{"tabState"});

  // The order is the one already in place, so what changes here comes from activeTabId alone: t1
  // becomes active, the pane shows it, and "show" goes out ahead of the tab state.
  EXPECT_EQ(describe(call("tabOrder", R"({"order":["t1","t2","t3"],"activeTabId":"t1"})")), R"({"ok":true})");
  EXPECT_EQ(active(), "t1");
  EXPECT_EQ(panes().root.pane()->showing, "t1");
  EXPECT_EQ(sent(), (std::vector<std::string>{"show", "tabState"}));
}

TEST_F(ShellCalls, TabOrderSortsEachPaneAndTheStripFollowsThePanes) {
  (void)split_off_t3();
  // The left pane holds t1 and t2, the right one t3. The order sorts tabs inside their panes and
  // moves none across, so the left becomes t2, t1. The strip is then read pane by pane as t2, t1,
  // t3, and not as the t3, t2, t1 that was sent.
  EXPECT_EQ(describe(call("tabOrder", R"({"order":["t3","t2","t1"]})")), R"({"ok":true})");
  const auto layout = panes();
  const auto all = collect_panes(layout.root);
  // ASSERT stops the test here, as the lines below index both panes.
  ASSERT_EQ(all.size(), 2U);
  EXPECT_EQ(all[0]->tab_ids, (std::vector<std::string>{"t2", "t1"}));
  EXPECT_EQ(all[1]->tab_ids, (std::vector<std::string>{"t3"}));
  EXPECT_EQ(strip(), (std::vector<std::string>{"t2", "t1", "t3"}));
}

TEST_F(ShellCalls, PaneFocusMakesThePanesTabActive) {
  // After the split the right pane has the focus and t3 is active, so focusing p1 is a real
  // change.
  const std::string right = split_off_t3();
  EXPECT_EQ(describe(call("paneFocus", "{}")), "Parameter paneId is required. [no code]");
  // An id that is not text counts as a missing one, while a text that names no pane gets an error
  // of its own.
  EXPECT_EQ(describe(call("paneFocus", R"({"paneId":7})")), "Parameter paneId is required. [no code]");
  EXPECT_EQ(describe(call("paneFocus", R"({"paneId":"p9"})")), "No pane with id \"p9\". [no code]");
  // The three refusals sent nothing to the page.
  EXPECT_EQ(sent(), std::vector<std::string>{});

  EXPECT_EQ(describe(call("paneFocus", R"({"paneId":"p1"})")), R"({"ok":true})");
  EXPECT_EQ(panes().focused, "p1");
  EXPECT_EQ(active(), "t2");  // what the left pane showed
  EXPECT_EQ(sent(), (std::vector<std::string>{"show", "tabState"}));
  EXPECT_TRUE(saved());
  // Checks the setup: had the new pane been p1 itself, the focus would not have moved and the
  // checks above would prove little.
  EXPECT_NE(right, "p1");
}

TEST_F(ShellCalls, PaneSizesTakeOneNumberPerChild) {
  (void)split_off_t3();
  // The root is a split now. Its id is read from the layout so that the cases below fail over
  // their sizes and not over an unknown split.
  const std::string split_id = panes().root.split()->id;
  // Pastes the sizes in as raw JSON, so a case can send a text or an array of the wrong length.
  const auto sizes_call = [&](std::string_view sizes) {
    return describe(call("paneSizes", fmt::format(R"({{"splitId":"{}","sizes":{}}})", split_id, sizes)));
  };
  const std::string refused = "Parameter sizes needs one positive number for each child of the split. [no code]";
  EXPECT_EQ(sizes_call(R"(["1",2])"), refused);  // a text is not a number, even one that reads as one
  // The split has two children, so a single number is refused, as is a zero below even when the
  // count is right.
  EXPECT_EQ(sizes_call(R"([1])"), refused);
  EXPECT_EQ(sizes_call(R"("1,2")"), refused);
  EXPECT_EQ(sizes_call(R"([0,2])"), refused);
  EXPECT_EQ(describe(call("paneSizes", R"({"sizes":[1,2]})")), "Parameter splitId is required. [no code]");
  EXPECT_EQ(describe(call("paneSizes", R"({"splitId":"s9","sizes":[1,2]})")), "No split with id \"s9\". [no code]");
  // A new split starts with equal shares of 1 and 1. Finding them here shows that none of the
  // refused calls stored part of its input.
  EXPECT_EQ(panes().root.split()->sizes, (std::vector<double>{1, 1}));
  EXPECT_EQ(sent(), std::vector<std::string>{});

  // Sizes are kept as given and not scaled to a common sum: 1 and 3.5 come back as 1 and 3.5.
  EXPECT_EQ(sizes_call("[1,3.5]"), R"({"ok":true})");
  EXPECT_EQ(panes().root.split()->sizes, (std::vector<double>{1, 3.5}));
  EXPECT_EQ(sent(), std::vector<std::string>{"tabState"});
  EXPECT_TRUE(saved());
}

TEST_F(ShellCalls, PanesCollapsedIsSetOnlyByTrueAndNeitherSentNorSaved) {
  // Each case that should give false follows one that sets true. Otherwise the layout could simply
  // have been false already, and "yes", 1 or a missing value would look as if they had cleared it.
  const std::vector<std::pair<std::string_view, bool>> cases = {
      {R"({"collapsed":true})", true}, {R"({"collapsed":"yes"})", false}, {R"({"collapsed":true})", true},
      {R"({"collapsed":1})", false},   {R"({"collapsed":true})", true},   {"{}", false},
  };
  for (const auto& [params, collapsed] : cases) {
    EXPECT_EQ(describe(call("panesCollapsed", params)), R"({"ok":true})");
    EXPECT_EQ(panes().collapsed, collapsed) << params;
  }
  EXPECT_EQ(sent(), std::vector<std::string>{});
  // The queue and the save channel are checked once after all six calls, so a message or save
  // caused by any of them would show here.
  EXPECT_FALSE(saved());
}

TEST_F(ShellCalls, PaneMoveTabChecksEveryParameterBeforeAnyChange) {
  // Taken before the first call; the comparison after the loop covers the whole layout, focus and
  // sizes included, and not just the tab lists.
  const PaneLayout before = panes();
  // Each case has one thing wrong and the rest right, so the expected text can come from one check
  // alone. An unknown tab is the one refusal with a code, noSuchTab; an unknown pane has none.
  const std::vector<std::pair<std::string_view, std::string>> cases = {
      {R"({"paneId":"p1"})", "Parameter tabId is required. [no code]"},
      {R"({"tabId":"t9","paneId":"p1"})", "No tab with id \"t9\". [noSuchTab]"},
      {R"({"tabId":"t1"})", "Parameter paneId is required. [no code]"},
      {R"({"tabId":"t1","paneId":"p1","side":"up"})", "Parameter side must be left, right, top, bottom, or null. [no code]"},
      {R"({"tabId":"t1","paneId":"p1","side":3})", "Parameter side must be left, right, top, bottom, or null. [no code]"},
      {R"({"tabId":"t1","paneId":"p9"})", "No pane with id \"p9\". [no code]"},
  };
  for (const auto& [params, want] : cases) EXPECT_EQ(describe(call("paneMoveTab", params)), want) << params;
  EXPECT_EQ(panes(), before);
  EXPECT_EQ(sent(), std::vector<std::string>{});
  EXPECT_FALSE(saved());
}

TEST_F(ShellCalls, PaneMoveTabOntoASideMakesAFocusedPaneAndAnIndexPlacesItInAStrip) {
  // t1 leaves p1 for a new pane to its right. p1 keeps t2 and t3, the new pane holds t1 and takes
  // the focus, and the strip follows the panes as t2, t3, t1.
  EXPECT_EQ(describe(call("paneMoveTab", R"({"tabId":"t1","paneId":"p1","side":"right"})")), R"({"ok":true})");
  auto layout = panes();
  // Stops the test if the root is still a single pane, since the checks below need two.
  ASSERT_NE(layout.root.split(), nullptr);
  auto all = collect_panes(layout.root);
  ASSERT_EQ(all.size(), 2U);
  EXPECT_EQ(all[1]->tab_ids, std::vector<std::string>{"t1"});
  EXPECT_EQ(layout.focused, all[1]->id);
  EXPECT_EQ(active(), "t1");
  EXPECT_EQ(strip(), (std::vector<std::string>{"t2", "t3", "t1"}));
  EXPECT_EQ(sent(), (std::vector<std::string>{"show", "tabState"}));
  EXPECT_TRUE(saved());

  // An index that is no whole non-negative number counts as none: the end of the strip.
  const std::string right = all[1]->id;
  // The right pane holds t1 alone when t2 arrives. Index 0 puts t2 before it, and 0.0 counts as
  // the whole number 0. The values -1, 0.5 and the text "0" count as no index and put t2 at the
  // end, where 99 lands too because it lies beyond the strip.
  const std::vector<std::pair<std::string_view, std::vector<std::string>>> cases = {
      {R"("index":0)", {"t2", "t1"}},   {R"("index":-1)", {"t1", "t2"}}, {R"("index":0.5)", {"t1", "t2"}},
      {R"("index":"0")", {"t1", "t2"}}, {R"("index":0.0)", {"t2", "t1"}}, {R"("index":99)", {"t1", "t2"}},
  };
  for (const auto& [index, tabs] : cases) {
    // Moves t1 onto the pane it is already in, without a side. That is answered with ok and must
    // not add or remove a pane.
    ASSERT_EQ(describe(call("paneMoveTab", fmt::format(R"({{"tabId":"t1","paneId":"{}"}})", right))),
              R"({"ok":true})");
    // t1 stays on the right and t3 on the left through all cases, so neither pane runs empty when
    // t2 goes back and forth, and `right` stays a valid id.
    ASSERT_EQ(collect_panes(panes().root).size(), 2U);
    // The index is pasted in as a key with its value, which lets a case send a text or a fraction.
    ASSERT_EQ(describe(call("paneMoveTab", fmt::format(R"({{"tabId":"t2","paneId":"{}",{}}})", right, index))),
              R"({"ok":true})")
        << index;
    EXPECT_EQ(find_pane(panes().root, right)->tab_ids, tabs) << index;
    // Back to the left pane for the next case.
    ASSERT_EQ(describe(call("paneMoveTab", R"({"tabId":"t2","paneId":"p1","index":0})")), R"({"ok":true})");
  }
}

TEST_F(ShellCalls, SetViewModeAndFocusTabAnswerAsTheirControlMethods) {
  write_file(dir_.file("d.csv"), "a,b\n");
  // Opened without focus, so t3 remains the active tab and t4 is a background tab for the calls
  // below.
  ASSERT_TRUE(open_path_in_tab(*shell_, dir_.file("d.csv"), false, std::nullopt, std::nullopt));  // t4
  forget_sent();
  // A null mode counts as missing, while a number is taken as an unknown mode and shown in the
  // message as "3". The last case has a valid mode that does not fit the file: t1 is a Markdown
  // file, and the table view needs .csv or .tsv.
  const std::vector<std::pair<std::string_view, std::string>> refusals = {
      {R"({"tabId":"t1"})", "Parameter mode is required: markdown, plain, or table. [no code]"},
      {R"({"tabId":"t1","mode":null})", "Parameter mode is required: markdown, plain, or table. [no code]"},
      {R"({"tabId":"t1","mode":"tables"})", "Unknown view mode \"tables\". Use markdown, plain, or table. [no code]"},
      {R"({"tabId":"t1","mode":3})", "Unknown view mode \"3\". Use markdown, plain, or table. [no code]"},
      // A tabId that names no tab is an error, not the active tab.
      {R"({"tabId":"t9","mode":"plain"})", "No tab with id \"t9\". [noSuchTab]"},
      {R"({"tabId":"t1","mode":"table"})",
       "a.md cannot show as a table. The table view is only for .csv and .tsv files. [no code]"},
  };
  for (const auto& [params, want] : refusals) EXPECT_EQ(describe(call("setViewMode", params)), want) << params;
  EXPECT_EQ(sent(), std::vector<std::string>{});

  // Compare with t9 in the refusals: a text that names no tab is an error, but a tabId that is not
  // text is treated as if none had been given.
  auto answer = call("setViewMode", R"({"tabId":7,"mode":"plain"})");  // no text: the active tab
  ASSERT_TRUE(answer) << describe(answer);
  EXPECT_EQ((*answer)["tab"]["tabId"], "t3");
  EXPECT_EQ((*answer)["tab"]["mode"], "plain");
  EXPECT_EQ((*answer)["tab"]["active"], true);
  EXPECT_EQ(sent(), (std::vector<std::string>{"mode", "tabState"}));
  EXPECT_TRUE(saved());  // the file's mode is remembered

  // The same mode that was refused for a.md is taken for the .csv file. Changing a background
  // tab's mode does not make it active.
  answer = call("setViewMode", R"({"tabId":"t4","mode":"table"})");
  ASSERT_TRUE(answer) << describe(answer);
  EXPECT_EQ((*answer)["tab"]["mode"], "table");
  EXPECT_EQ((*answer)["tab"]["active"], false);

  EXPECT_EQ(describe(call("focusTab", "{}")), "Parameter tabId is required. [no code]");
  EXPECT_EQ(describe(call("focusTab", R"({"tabId":"t9"})")), "No tab with id \"t9\". [noSuchTab]");
  // The mode changes above left messages and saves behind, which would otherwise count toward
  // focusTab.
  forget_sent();
  EXPECT_EQ(describe(call("focusTab", R"({"tabId":"t4"})")), R"({"ok":true})");
  EXPECT_EQ(active(), "t4");
  EXPECT_EQ(sent(), (std::vector<std::string>{"show", "tabState"}));
  EXPECT_TRUE(saved());
}

TEST_F(ShellCalls, WindowCommandsWithoutAWindow) {
  // Without a window, most actions are answered with ok. startResize is different and shows the
  // order of its checks: a bad edge is reported as such although no window is open, and a valid
  // edge such as "ne" then gets the error about the window. Edges and actions are case-sensitive,
  // and a missing action reads as an empty name. A y that is no number does not make showMenu
  // fail.
  const std::vector<std::pair<std::string_view, std::string>> cases = {
      {R"({"action":"close"})", R"({"ok":true})"},
      {R"({"action":"minimize"})", R"({"ok":true})"},
      {R"({"action":"maximize"})", R"({"ok":true})"},
      {R"({"action":"restore"})", R"({"ok":true})"},
      {R"({"action":"startDrag"})", R"({"ok":true})"},
      {R"({"action":"showMenu","x":10,"y":"no"})", R"({"ok":true})"},
      {R"({"action":"startResize","edge":"north"})", "Parameter edge must be n, ne, e, se, s, sw, w, or nw. [no code]"},
      {R"({"action":"startResize","edge":"NE"})", "Parameter edge must be n, ne, e, se, s, sw, w, or nw. [no code]"},
      {R"({"action":"startResize"})", "Parameter edge must be n, ne, e, se, s, sw, w, or nw. [no code]"},
      {R"({"action":"startResize","edge":"ne"})", "The window is not open. [no code]"},
      {R"({"action":"toggle"})", "Unknown window action \"toggle\". [no code]"},
      {R"({"action":"Close"})", "Unknown window action \"Close\". [no code]"},
      {"{}", "Unknown window action \"\". [no code]"},
  };
  for (const auto& [params, want] : cases) EXPECT_EQ(describe(call("windowCommand", params)), want) << params;
}

TEST_F(ShellCalls, OpenExternalOpensOnlyHttpsLinksWithAHost) {
  const std::string refused = "openExternal takes an https link or the language settings only. [no code]";
  // Besides other schemes and a missing host, a backslash or a control character anywhere in the
  // text is enough for a refusal. The literal with U+0085 is written in two pieces because a hex
  // escape takes in as many hex digits as follow, and "b" is one.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"http://example.org/a", refused},
      {"https://", refused},
      {"https://example.org/a\\b", refused},
      {"https://example.org/a\tb", refused},
      {"https://example.org/a\nb", refused},
      {"https://example.org/a\rb", refused},
      {"https://example.org/a\xC2\x85" "b", refused},  // U+0085, a C1 control
      {"https://example.org/a\x7F", refused},
      {"file:///etc/passwd", refused},
      {"javascript:alert(1)", refused},
      {"example.org", refused},
      {"", refused},
  };
  for (const auto& [target, want] : cases) {
    // The parameters are built as Json and dumped, so the backslash, tab and line breaks are
    // escaped and arrive in the call as the characters themselves.
    EXPECT_EQ(describe(call("openExternal", Json{{"target", target}}.dump())), want) << target;
  }
  // A target that is not text and one that is left out get the same refusal as a bad link.
  EXPECT_EQ(describe(call("openExternal", R"({"target":7})")), refused);
  EXPECT_EQ(describe(call("openExternal", "{}")), refused);
  // Checked after all refusals: the opener was not reached once.
  EXPECT_EQ(opened_, std::vector<std::string>{});

  // The URL goes on in its normal form, as one piece.
  EXPECT_EQ(describe(call("openExternal", R"({"target":"https://Example.org/docs/a b?q=1;x=$(id)#top"})")),
            R"({"ok":true})");
  // The host is in lower case and the space has become %20. The semicolon and "$(id)" stay as they
  // were inside one string, so the opener gets a single URI and not several parts.
  EXPECT_EQ(opened_, std::vector<std::string>{"https://example.org/docs/a%20b?q=1;x=$(id)#top"});

  opener_fails_ = true;
  // The opener's own text becomes the error's message, without a code.
  EXPECT_EQ(describe(call("openExternal", R"({"target":"https://example.org/"})")),
            "no application opens it [no code]");
}

TEST_F(ShellCalls, ClipboardReadWithoutAClipboardAnswersEmptyText) {
  // Text and HTML differ when there is nothing to read: text is an empty string, html is null.
  // Both keys are there, and the call is not an error.
  EXPECT_EQ(describe(call("clipboardRead", "{}")), R"({"text":"","html":null})");
}

TEST_F(ShellCalls, AgentCallsReachTheSkillFiles) {
  TempDir home;
  // Points the agents' home at a temporary folder, so connecting writes there and not into the
  // home of whoever runs the tests. It is declared after `home` and so ends before the folder
  // does.
  tv::testing::ScopedEnv agent_home("TESSARAVINE_AGENT_HOME", home.path());
  const std::string path = home.path() + "/.config/opencode/skills/tessaravine/SKILL.md";
  EXPECT_EQ(describe(call("agentConnect", R"({"agent":"opencode"})")), Json({{"ok", true}, {"path", path}}).dump());
  const auto info = call("agentsInfo", "{}");
  ASSERT_TRUE(info) << describe(info);
  // The third entry of the list is the agent connected above; a changed order in agentsInfo would
  // fail here.
  EXPECT_EQ((*info)["agents"][2]["installed"], true);
  // Removing answers with the same path as connecting, so the caller learns which file was meant
  // in both cases.
  EXPECT_EQ(describe(call("agentConnect", R"({"agent":"opencode","remove":true})")),
            Json({{"ok", true}, {"path", path}}).dump());
  // A name outside the known agents is refused with the list of valid ones.
  EXPECT_EQ(describe(call("agentConnect", R"({"agent":"vim"})")), "agent must be claude, codex, or opencode. [no code]");
}

TEST_F(ShellCalls, SaveWritesTheNamedTabOrElseTheActiveOneAndAnswersWhatCameOfIt) {
  const auto page = std::make_shared<app::testing::FakePage>();
  app::testing::load_page(shell_->editor, page);
  // The call, while the page answers the save's flush with nothing and its read with `read`.
  const auto save = [&](std::string_view params, const Json& read) {
    // The call waits for the page's answers, so it runs on a thread of its own while this one
    // plays the page. On one thread the two would wait for each other.
    auto answer = std::async(std::launch::async, [&] { return describe(call("save", params)); });
    // Counts the answers given and not the messages seen, as messages other than requests may come
    // in between. The save needs two: one for the flush and one for the read.
    for (int answered = 0; answered < 2;) {
      auto message = page->next();
      // Returning here still waits for the call to end, because the future of std::async blocks in
      // its destructor. The references captured above so stay valid.
      if (!message) return std::string("the page got no request");
      if ((*message)["type"] != "request") continue;
      // The response carries the reqId of its request, which ties it to the request that is
      // waiting.
      Json response{{"type", "response"}, {"reqId", (*message)["reqId"]}};
      response["result"] = (*message)["op"] == "read" ? read : Json(nullptr);
      // The JSON goes through the same reader as a real page message before it is routed, so its
      // form has to be right.
      route_response(shell_->editor, std::get<ResponseMessage>(*read_page_message(response)));
      ++answered;
    }
    return answer.get();
  };
  struct Case {
    std::string_view what;
    std::string_view params;
    std::string outside;  // written to the file before the save, when not empty
    Json read;
    std::string_view answer;
    std::string_view file;
    std::string_view left;  // the file's text afterwards
  };
  // The cases run in order on the same files. c.md is saved twice, "three\n" and then "3\n", which
  // shows that the shell's own write is not taken for another program's change. The failed save of
  // b.md leaves the file as it was opened, so the last case differs from it just by the outside
  // write.
  const Case cases[] = {
      {"the named tab", R"({"tabId":"t1"})", "", {{"text", "one\n"}}, R"({"ok":true})", "a.md", "one\n"},
      {"an unknown id saves the active tab", R"({"tabId":"t9"})", "", {{"text", "three\n"}}, R"({"ok":true})",
       "c.md", "three\n"},
      {"no id saves the active tab", "{}", "", {{"text", "3\n"}}, R"({"ok":true})", "c.md", "3\n"},
      {"a page that sends no text", R"({"tabId":"t2"})", "", Json::object(), R"({"ok":false})", "b.md", "# text\n"},
      {"another program's change came first", R"({"tabId":"t2"})", "theirs\n", {{"text", "two\n"}},
       R"({"ok":false,"changedOnDisk":true})", "b.md", "theirs\n"},
  };
  for (const Case& c : cases) {
    // Written before the save starts, so the file already differs from what the tab was opened
    // with when the save gets to it.
    if (!c.outside.empty()) write_file(dir_.file(c.file), c.outside);
    EXPECT_EQ(save(c.params, c.read), c.answer) << c.what;
    EXPECT_EQ(read_file(dir_.file(c.file)), c.left) << c.what;
  }

  // Without a tab there is nothing to save, and the page is not asked.
  {
    // The block gives the state free again before the call below looks for a tab in it.
    auto state = lock(shell_->state);
    state->tabs.tabs.clear();
    state->tabs.active.reset();
  }
  // Throws away what the page was sent during the saves, so an empty queue after the call proves
  // that the call asked for nothing.
  while (page->try_next()) {
  }
  // With tabs open, an unknown id falls back to the active tab. With none open there is nothing to
  // fall back to, and the error says so even though an id was given.
  EXPECT_EQ(describe(call("save", R"({"tabId":"t1"})")), "No tab is open. [noSuchTab]");
  EXPECT_FALSE(page->try_next().has_value());
}

TEST_F(ShellCalls, NewMakesAnUntitledTabWhenAskedForAndASheetOtherwise) {
  // With the settings as they are at first, `new` makes a tab that has no file: its path is null
  // and it takes the next id, t4.
  auto answer = call("new", "{}");
  ASSERT_TRUE(answer) << describe(answer);
  EXPECT_EQ((*answer)["tab"]["tabId"], "t4");
  EXPECT_EQ((*answer)["tab"]["path"], nullptr);
  EXPECT_EQ((*answer)["tab"]["active"], true);
  EXPECT_EQ(active(), "t4");

  lock(shell_->state)->settings.new_sheet.location = "currentFolder";
  // The sheet is created in the folder of the active tab. t4 is active and has no file, so a tab
  // with a folder must be focused first.
  ASSERT_TRUE(call("focusTab", R"({"tabId":"t1"})"));
  answer = call("new", "{}");
  ASSERT_TRUE(answer) << describe(answer);
  EXPECT_EQ((*answer)["tab"]["path"], dir_.file("Untitled.md"));
  EXPECT_EQ((*answer)["tab"]["active"], true);
  // The new sheet is on disk at once, as an empty file.
  EXPECT_EQ(read_file(dir_.file("Untitled.md")), "");
}

TEST_F(ShellCalls, CloseTabChecksItsTabAndClosesAsTheUser) {
  EXPECT_EQ(describe(call("closeTab", "{}")), "Parameter tabId is required. [no code]");
  EXPECT_EQ(describe(call("closeTab", R"({"tabId":"t9"})")), "No tab with id \"t9\". [noSuchTab]");
  app::testing::ScriptedPage page(*shell_);
  // The page holds a newer text for t2 than the file does. Closing has to fetch it and write it
  // before the tab goes.
  page.answer("t2", "# edited\n");
  EXPECT_EQ(describe(call("closeTab", R"({"tabId":"t2"})")), R"({"ok":true})");
  EXPECT_EQ(strip(), (std::vector<std::string>{"t1", "t3"}));
  EXPECT_EQ(read_file(dir_.file("b.md")), "# edited\n");  // the last text reached its file
  // The path is remembered on closing, which is what reopenClosedTab works from.
  EXPECT_EQ(lock(shell_->state)->recently_closed, std::vector<std::string>{dir_.file("b.md")});
}

TEST_F(ShellCalls, CloseOtherTabsStopsAtTheFirstTabTheUserKeeps) {
  app::testing::ScriptedPage page(*shell_);
  // Closing a tab asks the page for its text, so each tab needs an answer ready.
  for (const char* id : {"t1", "t2", "t3"}) page.answer(id, "# text\n");
  EXPECT_EQ(describe(call("closeOtherTabs", R"({"tabId":"t9"})")), "No tab with id \"t9\". [noSuchTab]");
  // An untitled tab with text, second in the strip: closing it asks, and the user cancels.
  const std::string draft = open_untitled_tab(*shell_, false);
  // Gives the shell a text for the draft, which has no file to be written to. This is what makes
  // closing it a question to the user.
  keep_unsaved_text(*shell_, *lock(shell_->state), draft, "draft\n");
  page.answer(draft, "draft\n");
  page.answer_dialogs("cancel");
  // The strip is now t1, draft, t2, t3, with the draft between two tabs that close without a
  // question.
  ASSERT_EQ(describe(call("tabOrder", fmt::format(R"({{"order":["t1","{}","t2","t3"]}})", draft))), R"({"ok":true})");

  // t1 closes, then the draft asks and the user cancels, which ends the run before t2 is reached.
  // The call still answers ok, so a caller cannot tell from the answer that tabs were kept.
  EXPECT_EQ(describe(call("closeOtherTabs", R"({"tabId":"t3"})")), R"({"ok":true})");
  EXPECT_EQ(strip(), (std::vector<std::string>{draft, "t2", "t3"}));  // t2 after the kept tab stays

  // Without a question in the way every other tab closes; the only tab left closes nothing.
  page.answer_dialogs("discard");
  // The same call again, now with the question answered by "discard": the draft and t2 both close.
  EXPECT_EQ(describe(call("closeOtherTabs", R"({"tabId":"t3"})")), R"({"ok":true})");
  EXPECT_EQ(strip(), std::vector<std::string>{"t3"});
  EXPECT_EQ(describe(call("closeOtherTabs", R"({"tabId":"t3"})")), R"({"ok":true})");
  EXPECT_EQ(strip(), std::vector<std::string>{"t3"});
}

TEST_F(ShellCalls, ReopenClosedTabSkipsOpenAndVanishedPathsAndForgetsThem) {
  // A file whose name the remembered path spells decomposed while its tab has it composed.
  const std::string composed = dir_.file("caf\xC3\xA9.md");
  write_file(composed, "# e\n");
  ASSERT_TRUE(open_path_in_tab(*shell_, composed, false, std::nullopt, std::nullopt));  // t4
  write_file(dir_.file("closed.md"), "# closed\n");
  std::filesystem::create_directory(dir_.file("folder.md"));
  // Read from the end, where the latest closed path stands. a.md and café.md are open, folder.md
  // is a folder and gone.md does not exist, so the call passes over four entries before it opens
  // closed.md.
  lock(shell_->state)->recently_closed = {
      dir_.file("closed.md"),
      dir_.file("gone.md"),    // deleted since
      dir_.file("folder.md"),  // no longer a file
      dir_.file("cafe\xCC\x81.md"),
      dir_.file("a.md"),  // open
  };
  forget_sent();
  auto answer = call("reopenClosedTab", "{}");
  ASSERT_TRUE(answer) << describe(answer);
  EXPECT_EQ((*answer)["tab"]["path"], dir_.file("closed.md"));
  EXPECT_EQ((*answer)["tab"]["active"], true);
  EXPECT_EQ(active(), (*answer)["tab"]["tabId"]);
  // The entries that were passed over are dropped together with the one that was opened.
  EXPECT_EQ(lock(shell_->state)->recently_closed, std::vector<std::string>{});

  // Neither path can be reopened, as gone.md does not exist and b.md is open. The answer is then a
  // null tab and not an error, and the list is emptied all the same.
  lock(shell_->state)->recently_closed = {dir_.file("gone.md"), dir_.file("b.md")};
  EXPECT_EQ(describe(call("reopenClosedTab", "{}")), R"({"tab":null})");
  EXPECT_EQ(lock(shell_->state)->recently_closed, std::vector<std::string>{});
  // The three tabs of the fixture, café.md and closed.md; the second call added none.
  EXPECT_EQ(strip().size(), 5U);
}

TEST_F(ShellCalls, FileDropPlaceTakesThePendingDropOnceAndPutsItWhereThePageSays) {
  // Sets the pending drop directly, with the id the page must name and the dropped paths. It
  // replaces a drop that is still waiting.
  const auto drop = [&](std::string id, std::vector<std::string> paths) {
    *lock(shell_->pending_drop) = PendingDrop{std::move(id), std::move(paths)};
  };
  write_file(dir_.file("d.md"), "# d\n");
  write_file(dir_.file("e.md"), "# e\n");
  drop("d1", {dir_.file("d.md")});
  // Parameter errors leave the drop pending.
  const std::vector<std::pair<std::string_view, std::string>> refusals = {
      {"{}", "Parameter dropId is required. [no code]"},
      {R"({"dropId":1})", "Parameter dropId is required. [no code]"},
      {R"({"dropId":"d1","side":"up"})", "Parameter side must be left, right, top, bottom, or null. [no code]"},
      {R"({"dropId":"d9"})", R"({"ok":false})"},
  };
  for (const auto& [params, want] : refusals) EXPECT_EQ(describe(call("fileDropPlace", params)), want) << params;
  // Neither the errors nor the wrong id used the drop up, so the page can still place it with a
  // correct call.
  ASSERT_TRUE(lock(shell_->pending_drop)->has_value());

  // The focused pane without a side is no target: the file opens as any other, focused.
  EXPECT_EQ(describe(call("fileDropPlace", R"({"dropId":"d1","paneId":"p1","side":null})")), R"({"ok":true})");
  // d.md gets the next id and stands at the end of the pane's strip.
  EXPECT_EQ(active(), "t4");
  EXPECT_EQ(panes().root.pane()->tab_ids, (std::vector<std::string>{"t1", "t2", "t3", "t4"}));
  EXPECT_EQ(describe(call("fileDropPlace", R"({"dropId":"d1"})")), R"({"ok":false})");  // placed already

  // A side makes a new pane there, which takes the files and the focus; an index places them in a strip.
  drop("d2", {dir_.file("e.md"), dir_.file("a.md")});
  // e.md is new and becomes t5, while a.md is already open as t1 and is moved over from p1 instead
  // of being opened twice. Both land in the new pane in the order of the drop, and the first of
  // them is active.
  EXPECT_EQ(describe(call("fileDropPlace", R"({"dropId":"d2","paneId":"p1","side":"bottom"})")), R"({"ok":true})");
  auto layout = panes();
  ASSERT_NE(layout.root.split(), nullptr);
  auto all = collect_panes(layout.root);
  ASSERT_EQ(all.size(), 2U);
  EXPECT_EQ(all[1]->tab_ids, (std::vector<std::string>{"t5", "t1"}));
  EXPECT_EQ(layout.focused, all[1]->id);
  EXPECT_EQ(active(), "t5");

  write_file(dir_.file("f.md"), "# f\n");
  drop("d3", {dir_.file("f.md")});
  // After t1 left, p1 holds t2, t3, t4. Index 1 puts f.md, now t6, between t2 and t3.
  EXPECT_EQ(describe(call("fileDropPlace", R"({"dropId":"d3","paneId":"p1","index":1,"side":null})")),
            R"({"ok":true})");
  EXPECT_EQ(find_pane(panes().root, "p1")->tab_ids, (std::vector<std::string>{"t2", "t6", "t3", "t4"}));
  EXPECT_EQ(active(), "t6");

  // A matching id is not enough: a drop without paths places nothing and answers ok false.
  drop("d4", {});
  EXPECT_EQ(describe(call("fileDropPlace", R"({"dropId":"d4"})")), R"({"ok":false})");
}

TEST_F(ShellCalls, ThePagesCallsRunWithEveryAgentPermissionOff) {
  // These switches limit what agents may do. The calls below come in as the page's own and must
  // work although each switch is off.
  lock(shell_->state)->settings.agent_permissions = locked_down_agent_permissions();
  app::testing::ScriptedPage page(*shell_);
  for (const char* id : {"t1", "t2", "t3"}) page.answer(id, "# text\n");
  // The five control methods run their bodies; the others of the same names are the shell's own.
  const std::vector<std::pair<std::string_view, std::string_view>> calls = {
      {"setTheme", R"({"mode":"dark"})"},
      {"setContentWidth", R"({"width":500})"},
      {"setViewMode", R"({"tabId":"t1","mode":"plain"})"},
      {"focusTab", R"({"tabId":"t2"})"},
      {"rename", R"({"tabId":"t1","name":"renamed"})"},
      {"new", "{}"},
      {"save", R"({"tabId":"t2"})"},
      {"closeTab", R"({"tabId":"t3"})"},
      {"getSettings", "{}"},
      {"updateSettings", R"({"lineNumbers":true})"},
  };
  for (const auto& [method, params] : calls) {
    const auto answer = call(method, params);
    // EXPECT lets the loop go on, so one run reports each method that is refused.
    EXPECT_TRUE(answer) << method << ": " << describe(answer);
  }
  // The lock is held to the end of the test, so further calls belong above this line.
  const auto state = lock(shell_->state);
  EXPECT_EQ(state->settings.theme, "dark");
  EXPECT_EQ(state->settings.content_width, 500.0);
  EXPECT_TRUE(state->settings.line_numbers);
  // The new name was given without an extension, and the file kept its .md.
  EXPECT_EQ(find_tab(state->tabs.tabs, "t1")->path, dir_.file("renamed.md"));
  EXPECT_EQ(find_tab(state->tabs.tabs, "t3"), nullptr);
  EXPECT_EQ(state->tabs.tabs.size(), 3U);  // t1, t2 and the new one
}

TEST_F(ShellCalls, RevealInFolderAsksTheFileManagerAndElseOpensTheFolder) {
  EXPECT_EQ(describe(call("revealInFolder", "{}")), "Parameter tabId is required. [no code]");
  const std::string untitled = open_untitled_tab(*shell_, false);
  EXPECT_EQ(describe(call("revealInFolder", Json{{"tabId", untitled}}.dump())), "The tab has no file yet. [no code]");
  // Neither the missing tabId nor the tab without a file got as far as the file manager.
  EXPECT_EQ(shown_, std::vector<std::string>{});

  write_file(dir_.file("a b#1.md"), "");
  const auto id = open_path_in_tab(*shell_, dir_.file("a b#1.md"), false, std::nullopt, std::nullopt);
  ASSERT_TRUE(id);
  // The space and the # of the name are escaped as %20 and %23. Left as it is, a # would start the
  // URI's fragment and cut the file's name short.
  const std::string uri = "file://" + dir_.path() + "/a%20b%231.md";
  EXPECT_EQ(describe(call("revealInFolder", Json{{"tabId", *id}}.dump())), R"({"ok":true})");
  EXPECT_EQ(shown_, std::vector<std::string>{uri});
  // When the file manager takes the request, the folder is not opened as well.
  EXPECT_EQ(opened_, std::vector<std::string>{});

  // No file manager answers: the folder opens with the desktop's default for folders.
  file_manager_answers_ = false;
  EXPECT_EQ(describe(call("revealInFolder", Json{{"tabId", *id}}.dump())), R"({"ok":true})");
  // The fallback opens the folder itself, since a default folder application cannot be told which
  // file to select: the URI ends before the file's name.
  EXPECT_EQ(opened_, std::vector<std::string>{"file://" + dir_.path()});
  // With both ways failing, the opener's error is what the caller gets.
  opener_fails_ = true;
  EXPECT_EQ(describe(call("revealInFolder", Json{{"tabId", *id}}.dump())), "no application opens it [no code]");
}

TEST_F(ShellCalls, SetAgentPermissionsStoresEveryKeyAndChecksAllBeforeChangingAny) {
  // One switch is sent, but the whole table is stored: read is false, and each other key gets its
  // default.
  auto answer = call("setAgentPermissions", R"({"read":false})");
  ASSERT_TRUE(answer) << describe(answer);
  const auto stored = lock(shell_->state)->settings.agent_permissions;
  ASSERT_TRUE(stored.has_value());
  // Together with the loop below, this pins both the set of keys and their order to the table's,
  // so stored settings list the switches in table order.
  ASSERT_EQ(stored->size(), agent_permission_table.size());
  std::size_t at = 0;
  for (const auto& [key, value] : stored->items()) {
    EXPECT_EQ(key, agent_permission_table[at++].key);
    EXPECT_EQ(value, key == "read" ? false : agent_permission_default(key)) << key;
  }
  EXPECT_EQ((*answer)["agentPermissions"]["read"], false);
  EXPECT_EQ(sent(), std::vector<std::string>{"settingsChanged"});
  EXPECT_TRUE(saved());

  // The same again changes nothing: nothing is sent or saved, and the settings still come back.
  answer = call("setAgentPermissions", R"({"read":false,"tabs":true})");
  ASSERT_TRUE(answer) << describe(answer);
  EXPECT_EQ((*answer)["agentPermissions"]["read"], false);
  EXPECT_EQ(sent(), std::vector<std::string>{});
  EXPECT_FALSE(saved());

  // Builds the list of valid keys from the table itself, so the expected messages follow when a
  // switch is added.
  std::string keys;
  for (const AgentPermission& permission : agent_permission_table) {
    keys += (keys.empty() ? "" : ", ") + std::string(permission.key);
  }
  // The last two cases put a valid change of tabs in front of a bad entry. Storing entry by entry
  // would leave tabs off, which the comparison with `stored` after the loop would catch.
  const std::vector<std::pair<std::string_view, std::string>> refusals = {
      {R"({"read":"no"})", "The switch of read must be true or false. [no code]"},
      {R"({"reed":true})", fmt::format("Unknown agent action \"reed\". Use {}. [no code]", keys)},
      {R"({"tabs":false,"reed":true})", fmt::format("Unknown agent action \"reed\". Use {}. [no code]", keys)},
      {R"({"tabs":false,"read":null})", "The switch of read must be true or false. [no code]"},
  };
  for (const auto& [params, want] : refusals) EXPECT_EQ(describe(call("setAgentPermissions", params)), want) << params;
  EXPECT_EQ(lock(shell_->state)->settings.agent_permissions, stored);
  EXPECT_EQ(sent(), std::vector<std::string>{});
  EXPECT_FALSE(saved());
}

TEST_F(ShellCalls, UpdateSettingsLooksAtTheNewSheetFolderFirst) {
  const std::string refused = "New sheets can only be saved to a folder on this computer. [no code]";
  // Each call also carries a theme that does not exist. Getting the folder's message therefore
  // shows that the folder is checked before the theme. A relative path, null and a number are all
  // refused alike.
  for (const char* folder : {R"("notes")", "null", "7", R"("")"}) {
    // In the fmt string the folder's placeholder is followed by two escaped braces, so null gives
    // {"theme":"no such theme","newSheet":{"folder":null}}.
    EXPECT_EQ(describe(call("updateSettings", fmt::format(R"({{"theme":"no such theme","newSheet":{{"folder":{}}}}})",
                                                          folder))),
              refused)
        << folder;
  }
  EXPECT_EQ(sent(), std::vector<std::string>{});
}

TEST_F(ShellCalls, AppMenuAsksAboutTheStatusUnlessAnActionIsNamed) {
  // The expected answer comes from app_menu_action itself, so the test holds whatever the status
  // is on the machine. An action that is not text counts as none.
  EXPECT_EQ(describe(call("appMenu", "{}")), describe(app_menu_action("status")));
  EXPECT_EQ(describe(call("appMenu", R"({"action":7})")), describe(app_menu_action("status")));
  // A text that names no known action is an error and does not fall back to the status.
  EXPECT_EQ(describe(call("appMenu", R"({"action":"install"})")), "Unknown appMenu action \"install\". [no code]");
}

TEST_F(ShellCalls, DialogCallsOpenWhatWasChosenAndAnswerNullWhenCancelled) {
  std::vector<tvfw::FileDialogSpec> asked;
  std::vector<std::string> chosen;
  // Stands in for the native pickers. The lambda refers to locals of this test, which is why it is
  // taken out again on the last line. It reads `chosen` at each call, so the test changes the
  // user's choice between calls.
  app::testing::answer_native_dialogs({.message = {},
                                       .files = [&](app::testing::FilePicker, const tvfw::FileDialogSpec& spec) {
                                         asked.push_back(spec);
                                         return chosen;
                                       }});
  write_file(dir_.file("d.md"), "# d\n");
  write_file(dir_.file("e.md"), "# e\n");
  chosen = {dir_.file("d.md"), dir_.file("missing.md"), dir_.file("e.md")};
  std::vector<std::string> told;
  testing::capture_error_messages([&](std::string title, std::string) { told.push_back(title); });
  // The answer lists the chosen paths as they are, missing.md included, but just the two files
  // that exist get tabs. The last one opened is active. A `multiple` of 0 still allows several
  // files; the false below turns that off.
  EXPECT_EQ(describe(call("openDialog", R"({"multiple":0})")), Json({{"paths", chosen}}).dump());
  EXPECT_EQ(strip(), (std::vector<std::string>{"t1", "t2", "t3", "t4", "t5"}));
  EXPECT_EQ(active(), "t5");
  ASSERT_EQ(asked.size(), 1U);
  EXPECT_TRUE(asked[0].multiple);
  EXPECT_EQ(asked[0].directory, dir_.path());  // the active tab's folder

  chosen.clear();
  // An empty choice stands for a cancelled dialog. openDialog then answers with an empty list,
  // folderDialog with a null path.
  EXPECT_EQ(describe(call("openDialog", R"({"multiple":false})")), R"({"paths":[]})");
  ASSERT_EQ(asked.size(), 2U);
  EXPECT_FALSE(asked[1].multiple);
  EXPECT_EQ(describe(call("folderDialog", Json{{"defaultPath", dir_.path()}}.dump())), R"({"path":null})");
  ASSERT_EQ(asked.size(), 3U);
  EXPECT_EQ(asked[2].directory, dir_.path());
  chosen = {dir_.file("sheets")};
  EXPECT_EQ(describe(call("folderDialog", R"({"defaultPath":"relative"})")), Json({{"path", chosen[0]}}).dump());
  // A default path that is not absolute is dropped, so the picker starts without a folder. The
  // chosen folder need not exist to be returned.
  EXPECT_EQ(asked[3].directory, std::nullopt);
  EXPECT_EQ(describe(call("saveDialog", R"({"tabId":"t9"})")), "No tab with id \"t9\". [noSuchTab]");
  // Both hooks hold references to locals of this test and must be cleared before those go out of
  // scope.
  testing::capture_error_messages({});
  app::testing::answer_native_dialogs({});
}

TEST_F(ShellCalls, SaveDialogWithASilentPageSaysCannotSaveAndAnswersNull) {
  std::vector<std::string> told;
  testing::capture_error_messages(
      [&](std::string title, std::string text) { told.push_back(fmt::format("{}: {}", title, text)); });
  // Counts how often a picker opens, which should not happen while the page's text is not
  // available.
  int pickers = 0;
  app::testing::answer_native_dialogs({.message = {},
                                       .files = [&](app::testing::FilePicker, const tvfw::FileDialogSpec&) {
                                         ++pickers;
                                         return std::vector<std::string>{};
                                       }});
  app::testing::ScriptedPage page(*shell_);  // answers nothing
  // A failed save looks like a cancelled one in the answer, a null path. The reason goes to the
  // user as an error message instead.
  EXPECT_EQ(describe(call("saveDialog", R"({"tabId":"t1"})")), R"({"path":null})");
  EXPECT_EQ(told, std::vector<std::string>{"Cannot save: The editor did not answer. Try again."});
  // The page is asked for its text before the picker opens, so the user is not made to choose a
  // name for a save that cannot happen.
  EXPECT_EQ(pickers, 0);
  EXPECT_EQ(read_file(dir_.file("a.md")), "# text\n");
  // Cleared for the same reason as in the test above: the hooks refer to `told` and `pickers`.
  testing::capture_error_messages({});
  app::testing::answer_native_dialogs({});
}

TEST(Notices, AreLookedForInTheResourceFolderThenBesideTheProgram) {
  // The program's bin folder is swapped for share/tessaravine beside it to get the first folder;
  // the program's own folder comes second. A program path that is not UTF-8 gives no folders at
  // all.
  EXPECT_EQ(notice_folders("/opt/tessaravine/bin/tessaravine"),
            (std::vector<std::string>{"/opt/tessaravine/share/tessaravine", "/opt/tessaravine/bin"}));
  EXPECT_EQ(notice_folders("/opt/\xFF/bin/tessaravine"), std::vector<std::string>{});

  TempDir dir;
  const std::string resources = dir.file("share/tessaravine");
  const std::string program = dir.file("bin");
  std::filesystem::create_directories(resources);
  std::filesystem::create_directories(program);
  // The order decides: the resource folder is asked first, and the program's folder counts when
  // the first has no usable file.
  const std::vector<std::string> folders{resources, program};
  write_file(program + "/THIRD_PARTY_NOTICES.md", "# beside the program\n");
  EXPECT_EQ(read_notices(folders), "# beside the program\n");
  // A folder in the name's place or text that is not UTF-8 does not count.
  std::filesystem::create_directory(resources + "/THIRD_PARTY_NOTICES.md");
  EXPECT_EQ(read_notices(folders), "# beside the program\n");
  std::filesystem::remove(resources + "/THIRD_PARTY_NOTICES.md");
  write_file(resources + "/THIRD_PARTY_NOTICES.md", "# \xFF\n");
  EXPECT_EQ(read_notices(folders), "# beside the program\n");
  // With a readable file in both folders, the first one wins.
  write_file(resources + "/THIRD_PARTY_NOTICES.md", "# resources\n");
  EXPECT_EQ(read_notices(folders), "# resources\n");
}

TEST(Notices, NoneFoundIsAWarningAndTheTranslatedText) {
  TempDir dir;
  const std::vector<std::string> folders{dir.file("share/tessaravine"), dir.path()};
  tv::testing::CaptureLogger logged;
  const auto read = read_notices(folders);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(control_error_text(read.error()),
            "The license texts are missing from this installation. Install Tessaravine again.");
  // The warning names the folders in the order they were searched, so the log shows where the file
  // was expected.
  const tv::testing::CapturedRecord warning{
      log::Level::Warn, "tessaravine_lib::web",
      fmt::format("THIRD_PARTY_NOTICES.md is in none of the folders [\"{}\", \"{}\"].", folders[0], folders[1])};
  // Compares the whole log, so a second record, such as one per folder, would fail as well.
  EXPECT_EQ(logged.records(), std::vector<tv::testing::CapturedRecord>{warning});
}

TEST(ShellCallsSpellInfo, NamesTheCheckersLanguagesInTheUsersLanguage) {
  // Selects German, so the names below are expected in German while the tags stay as the checker
  // gave them.
  tv::testing::ScopedEnv language("LANGUAGE", "de");
  auto [sender, requests] = make_channel<SpellRequest>();
  // A checker that offers two languages.
  std::thread worker([requests = std::move(requests)]() mutable {
    // The loop ends when recv() has nothing more to give because the sending end is gone. Requests
    // other than the one for languages are taken and left unanswered.
    while (auto request = requests.recv()) {
      if (auto* languages = std::get_if<SpellLanguages>(&*request)) {
        (void)languages->reply.send(std::vector<std::string>{"en-GB", "fr"});
      }
    }
  });
  {
    // The block limits the shell's life, and the sender is moved into it, so no other sending end
    // is left when the shell goes.
    const auto shell = std::make_shared<Shell>(ShellInit{.app = tvfw::testing::detached_app(),
                                                         .spell_requests = std::move(sender),
                                                         .state = {},
                                                         .settings_path = "/d/settings.json",
                                                         .unsaved_dir = "/d/unsaved",
                                                         .documents_dir = "/d",
                                                         .instance = std::nullopt,
                                                         .updated_from = std::nullopt,
                                                         .privacy_notice_seen = "1.0.1",
                                                         .chrome = {}});
    EXPECT_EQ(describe(dispatch_shell_call(*shell, "spellInfo", Json::object())),
              R"json({"supported":[{"tag":"en-GB","name":"Englisch (Vereinigtes Königreich)"},)json"
              R"json({"tag":"fr","name":"Französisch"}],"addHint":{"kind":"none"}})json");
  }  // the shell's end of the worker's channel goes with it
  // Works because the shell is gone by now. With the sender still alive the worker would wait for
  // another request and this would not return.
  worker.join();

  // A worker that is gone offers no languages, and the call still answers.
  EXPECT_EQ(describe(dispatch_shell_call(*app::testing::bare_shell(), "spellInfo", Json::object())),
            R"({"supported":[],"addHint":{"kind":"none"}})");
}

TEST(ClipboardHtml, IsKeptWhenItHoldsMoreThanWhiteSpaceAndIsAtMostEightMebibytes) {
  // The tags take 7 bytes, 3 for "<p>" and 4 for "</p>", so the filler brings the text to exactly
  // the limit. The next line guards that sum.
  const std::string at_limit = "<p>" + std::string(clipboard_html_limit - 7, 'x') + "</p>";
  ASSERT_EQ(at_limit.size(), clipboard_html_limit);
  // The limit itself is still accepted. One byte more gives nothing at all, not a shortened text,
  // which could end in the middle of a tag.
  const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {" \n\t\r ", std::nullopt},
      {"\xE2\x80\x83", std::nullopt},  // an em space is white space too
      {"  <b>x</b>\n", "  <b>x</b>\n"},  // passed on untrimmed
      {at_limit, at_limit},
      {at_limit + " ", std::nullopt},
  };
  for (const auto& [html, kept] : cases) {
    // Names the failing case by its first 20 bytes, as two of the texts are as long as the limit
    // or longer.
    EXPECT_EQ(kept_clipboard_html(html), kept) << (html ? html->substr(0, 20) : "none");
  }
}

}  // namespace
}  // namespace tv::app
