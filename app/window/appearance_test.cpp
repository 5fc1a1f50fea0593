/*
 * Checks the zoom, text-column, theme and window-state functions by what they leave behind: the
 * stored settings, the messages queued for the page and the signals in the save channel. The zoom
 * and width cases each build a fresh shell, so nothing queued by an earlier case is counted.
 * Functions that are handed a `ShellState` run while the test holds the main lock; `zoom_step` and
 * `send_window_state` take that lock themselves, so the test must have let go of it before calling
 * them. The two message builders are compared as whole JSON text.
 */
#include "app/window/appearance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/testing/test_shell.h"

namespace tv::app {
namespace {

using testing::bare_shell;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A shell whose settings saver is a channel the test reads.
struct WatchedShell {
  // Must stay above `saves`: members are initialised in the order they are declared, and
  // `watch_saves` dereferences this pointer.
  std::shared_ptr<Shell> shell = bare_shell();
  Receiver<Signal> saves = watch_saves(*shell);

  // Puts the sending end of a new channel in place of the shell's own settings signal, so a
  // scheduled save shows up as a signal in the returned receiver.
  static Receiver<Signal> watch_saves(Shell& owner) {
    auto [sender, receiver] = make_channel<Signal>();
    *lock_signal_sender(owner.settings_signal) = std::move(sender);
    // The move has to be written out: a name from a structured binding is not moved implicitly on
    // return.
    return std::move(receiver);
  }

  // The types of the messages waiting for the page, and the queue emptied.
  std::vector<std::string> sent() {
    // Reading and clearing happen under one lock, so no message can slip in between and be lost
    // unread.
    std::vector<std::string> types;
    auto link = lock(shell->editor.link);
    for (const Json& message : link->queue) types.push_back(message["type"]);
    link->queue.clear();
    return types;
  }
  bool save_scheduled() {
    // Drains the channel completely, so several signals count as one and the next call reports
    // only saves scheduled after this one.
    bool any = false;
    while (saves.try_recv()) any = true;
    return any;
  }
};

TEST(SetZoom, ClampsAndRoundsToOneDecimalHalvesAwayFromZero) {
  struct Case {
    double zoom;
    double stored;
  };
  // 1.25 is the case that settles the rounding rule: 12.5 tenths go to 13, where halves to even
  // would give 12. 1.35 and 0.75 come out as 1.4 and 0.8 under either rule. Minus infinity becomes
  // 1.0 and not the lower limit, because the finite check comes before the clamp.
  const Case cases[] = {
      {0.44, 0.5}, {2.06, 2.0}, {1.25, 1.3}, {1.35, 1.4}, {nan, 1.0},
      {0.1, 0.5},  {9.0, 2.0},  {1.04, 1.0}, {0.75, 0.8}, {-std::numeric_limits<double>::infinity(), 1.0}};
  for (const Case& c : cases) {
    WatchedShell watched;
    auto state = lock(watched.shell->state);
    // 1.7 is none of the expected results, so each case is a real change and has to send its
    // messages.
    state->settings.zoom = 1.7;
    set_zoom(*watched.shell, *state, c.zoom);
    EXPECT_EQ(state->settings.zoom, c.stored) << c.zoom;
    // The link stays locked until the end of this statement, long enough for the copy. The main
    // lock is already held here, the same order in which `set_zoom` takes the two.
    const auto queue = lock(watched.shell->editor.link)->queue;
    // Stops the test before the indexing below could reach past the end of a shorter queue.
    ASSERT_EQ(queue.size(), 2U) << c.zoom;
    EXPECT_EQ(queue[0]["type"], "settings");
    EXPECT_EQ(queue[0]["zoom"], c.stored);
    EXPECT_EQ(queue[1]["type"], "settingsChanged");
    EXPECT_EQ(queue[1]["zoom"], c.stored);
    EXPECT_TRUE(watched.save_scheduled());
  }
}

TEST(ZoomStep, StepsByATenthWithinTheLimitsAndSendsNothingWhenTheZoomStays) {
  struct Case {
    double before;
    double step;
    double after;
    bool sends;
  };
  // At 2.0 a step up gives 2.1, which is clamped back to 2.0 and equals the stored zoom, so
  // `set_zoom` returns before sending. A NaN step fails all three comparisons in `zoom_step`,
  // reaches the rounding as NaN and becomes 1.0.
  const Case cases[] = {
      {2.0, 1, 2.0, false},   // zoomIn at the top
      {0.5, -1, 0.5, false},  // zoomOut at the bottom
      {1.0, 0, 1.0, false},   // zoomReset at 1.0
      {1.2, 0, 1.0, true},   {1.2, 1, 1.3, true},
      {1.2, -1, 1.1, true},  {1.3, nan, 1.0, true},  // a step that is no number resets
      {1.9, 3, 2.0, true},                           // any positive step is one step
  };
  for (const Case& c : cases) {
    WatchedShell watched;
    // The lock is a temporary that ends with the statement; held any longer, it would block
    // `zoom_step`, which takes it again.
    lock(watched.shell->state)->settings.zoom = c.before;
    zoom_step(*watched.shell, c.step);
    EXPECT_DOUBLE_EQ(lock(watched.shell->state)->settings.zoom, c.after) << c.before << " " << c.step;
    const std::vector<std::string> expected =
        c.sends ? std::vector<std::string>{"settings", "settingsChanged"} : std::vector<std::string>{};
    EXPECT_EQ(watched.sent(), expected) << c.before << " " << c.step;
    EXPECT_EQ(watched.save_scheduled(), c.sends) << c.before << " " << c.step;
  }
}

TEST(StoreContentWidth, AnswersThePageOnlyWhenItsWidthWasNotKept) {
  struct Case {
    std::optional<double> before;
    std::optional<double> width;
    bool from_page;
    std::optional<double> stored;
    std::vector<std::string> sent;
  };
  // Two comparisons decide what is sent: stored against proposed for `layout`, stored against
  // previous for `settingsChanged`. 800.5 from the page is stored as 800, which differs from both
  // 800.5 and 750, so both go out. 800 over 750 differs only from the previous width, so the page
  // gets no `layout`.
  const std::vector<Case> cases{
      // Clamped: the page hears the width it gets.
      {750.0, 300.0, true, 400.0, {"layout", "settingsChanged"}},
      // Kept as proposed: the page knows already.
      {750.0, 800.0, true, 800.0, {"settingsChanged"}},
      // Rounded, halves to even.
      {750.0, 800.5, true, 800.0, {"layout", "settingsChanged"}},
      {750.0, 801.5, true, 802.0, {"layout", "settingsChanged"}},
      // A NaN becomes full width, which the page did not propose.
      {750.0, nan, true, std::nullopt, {"layout", "settingsChanged"}},
      {750.0, std::nullopt, true, std::nullopt, {"settingsChanged"}},
      // The same width again: from elsewhere the page still hears it, but nothing changed.
      {800.0, 800.0, false, 800.0, {"layout"}},
      {800.0, 800.0, true, 800.0, {}},
      {std::nullopt, std::nullopt, false, std::nullopt, {"layout"}},
      {std::nullopt, 300.0, false, 400.0, {"layout", "settingsChanged"}},
  };
  for (const Case& c : cases) {
    WatchedShell watched;
    auto state = lock(watched.shell->state);
    state->settings.content_width = c.before;
    store_content_width(*watched.shell, *state, c.width, c.from_page);
    // The -1 stands for no width in the failure text only; it is not passed to the code under
    // test.
    const std::string label = std::to_string(c.width.value_or(-1)) + (c.from_page ? " from the page" : "");
    EXPECT_EQ(state->settings.content_width, c.stored) << label;
    const auto queue = lock(watched.shell->editor.link)->queue;
    std::vector<std::string> types;
    for (const Json& message : queue) types.push_back(message["type"]);
    EXPECT_EQ(types, c.sent) << label;
    // When a `layout` is sent it comes first, ahead of the broadcast. Full width is written as
    // null in it.
    if (!queue.empty() && queue[0]["type"] == "layout") {
      EXPECT_EQ(queue[0]["contentWidth"], c.stored ? Json(*c.stored) : Json(nullptr)) << label;
    }
    // The save follows the changed width, not the answer to the page: 800 over 800 from elsewhere
    // sends `layout` but must schedule nothing.
    EXPECT_EQ(watched.save_scheduled(), std::ranges::count(c.sent, "settingsChanged") == 1) << label;
  }
}

TEST(ThemeMessage, SaysDarkOrLightAndTheThemeName) {
  struct Case {
    std::string theme;
    std::optional<bool> system_dark;
    std::optional<bool> window_dark;
    std::string_view expected;
  };
  // With "system", a known `false` from the desktop must win over a recorded `true`; only an
  // absent value falls through to the window's record. The text comparison also fixes the key
  // order, `type` first, which sorted keys would break.
  const std::vector<Case> cases{
      {"dark", false, std::nullopt, R"({"type":"theme","mode":"dark","name":"moos"})"},
      {"light", true, true, R"({"type":"theme","mode":"light","name":"moos"})"},
      {"system", true, false, R"({"type":"theme","mode":"dark","name":"moos"})"},
      {"system", false, true, R"({"type":"theme","mode":"light","name":"moos"})"},
      // Before the desktop was asked, the window setting's record of it.
      {"system", std::nullopt, true, R"({"type":"theme","mode":"dark","name":"moos"})"},
      {"system", std::nullopt, std::nullopt, R"({"type":"theme","mode":"light","name":"moos"})"},
  };
  for (const Case& c : cases) {
    ShellState state;
    state.settings.theme = c.theme;
    state.settings.theme_name = "moos";
    state.system_dark = c.system_dark;
    // Without a recorded value the whole placement stays absent, so those cases also cover
    // settings that have no window entry.
    if (c.window_dark) state.settings.window = WindowPlacement{.width = 900, .height = 700, .dark = c.window_dark};
    EXPECT_EQ(theme_message(state).dump(), c.expected) << c.theme;
  }
}

TEST(WindowStateMessage, GivesTheLinuxTitleBarOfEachState) {
  // Sets side, style, buttons and double click to values other than the defaults, so a field that
  // was not carried over into the message would show.
  const WindowChrome yaru_left{.style = "yaru", .button_side = "left", .buttons = {"close"}, .double_click = "menu"};
  struct Case {
    WindowStateReadings readings;
    std::string_view expected;
  };
  // `edgeResize` follows the title-bar setting alone: it stays true for a maximised and a
  // full-screen window. An empty button list must come out as an empty array, not as the default
  // three.
  const std::vector<Case> cases{
      {{.focused = true, .chrome = WindowChrome{}},
       R"({"type":"windowState","maximized":false,"fullscreen":false,"focused":true,"tiled":false,)"
       R"("titleBar":"custom","insetLeft":0,"buttonLayout":{"side":"right","buttons":["minimize","maximize","close"],)"
       R"("style":"neutral"},"doubleClick":"maximize","accentColor":null,"edgeResize":true})"},
      {{.chrome = yaru_left},
       R"({"type":"windowState","maximized":false,"fullscreen":false,"focused":false,"tiled":false,)"
       R"("titleBar":"custom","insetLeft":0,"buttonLayout":{"side":"left","buttons":["close"],"style":"yaru"},)"
       R"("doubleClick":"menu","accentColor":null,"edgeResize":true})"},
      {{.maximized = true, .focused = true, .chrome = WindowChrome{.buttons = {}}},
       R"({"type":"windowState","maximized":true,"fullscreen":false,"focused":true,"tiled":false,)"
       R"("titleBar":"custom","insetLeft":0,"buttonLayout":{"side":"right","buttons":[],"style":"neutral"},)"
       R"("doubleClick":"maximize","accentColor":null,"edgeResize":true})"},
      // Full screen keeps no room at the left: Linux puts no buttons of its own over the page.
      {{.fullscreen = true, .chrome = WindowChrome{.double_click = "none"}},
       R"({"type":"windowState","maximized":false,"fullscreen":true,"focused":false,"tiled":false,)"
       R"("titleBar":"custom","insetLeft":0,"buttonLayout":{"side":"right","buttons":["minimize","maximize","close"],)"
       R"("style":"neutral"},"doubleClick":"none","accentColor":null,"edgeResize":true})"},
      {{.tiled = true, .chrome = WindowChrome{.style = "breeze"}},
       R"({"type":"windowState","maximized":false,"fullscreen":false,"focused":false,"tiled":true,)"
       R"("titleBar":"custom","insetLeft":0,"buttonLayout":{"side":"right","buttons":["minimize","maximize","close"],)"
       R"("style":"breeze"},"doubleClick":"maximize","accentColor":null,"edgeResize":true})"},
      // The desktop's title bar: its frame resizes the window, not the page's edges.
      {{.focused = true, .system_title_bar = true, .chrome = yaru_left},
       R"({"type":"windowState","maximized":false,"fullscreen":false,"focused":true,"tiled":false,)"
       R"("titleBar":"system","insetLeft":0,"buttonLayout":{"side":"left","buttons":["close"],"style":"yaru"},)"
       R"("doubleClick":"menu","accentColor":null,"edgeResize":false})"},
  };
  for (const Case& c : cases) EXPECT_EQ(window_state_message(c.readings).dump(), c.expected);
}

TEST(SendWindowState, SendsAStateOnceUntilItChanges) {
  WatchedShell watched;
  send_window_state(*watched.shell);
  // Builds the same message as the call before, so the comparison with the last one sent drops it.
  send_window_state(*watched.shell);
  const auto first = lock(watched.shell->editor.link)->queue;
  ASSERT_EQ(first.size(), 1U);
  // No window here: every state false, and the desktop's settings unread, so GTK's defaults.
  EXPECT_EQ(first[0].dump(), window_state_message(WindowStateReadings{}).dump());
  // Also empties the queue, so the count below covers only what the changed setting causes.
  EXPECT_EQ(watched.sent(), std::vector<std::string>{"windowState"});

  // Changes `titleBar` and `edgeResize` in the next message, which makes it differ from the last
  // one sent.
  lock(watched.shell->state)->settings.system_title_bar = true;
  send_window_state(*watched.shell);
  send_window_state(*watched.shell);
  const auto second = lock(watched.shell->editor.link)->queue;
  ASSERT_EQ(second.size(), 1U);
  EXPECT_EQ(second[0]["titleBar"], "system");
  EXPECT_EQ(second[0]["edgeResize"], false);
  EXPECT_FALSE(watched.save_scheduled()) << "the window's state is not a setting";
}

}  // namespace
}  // namespace tv::app
