#pragma once
// What the page is told about the open tabs, and how the host changes which tab shows, in which
// pane and in which view mode: the tab descriptor, `tabState` with its repeat suppression, the
// `show` and `mode` messages, the table limit, new untitled tabs, the tab strip in pane order and
// placing tabs into panes.
//
// Functions that take a `ShellState&` expect the shell's main lock to be held by the caller
// (they take the last-sent lock and the editor link's lock under it); the others take it
// themselves. None of them waits for the page.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/shell/shell.h"
#include "core/base/control_error.h"
#include "core/base/strict_json.h"
#include "core/documents/pane_layout.h"
#include "core/documents/tab.h"

namespace tv::app {

// The longest text (in UTF-16 code units) that may show as a table; a longer one shows plain.
inline constexpr std::uint64_t table_length_limit = 350'000;

// The tab as the page, the control replies and shell calls describe it: tabId, path, title,
// dirty, active, deletedOnDisk, mode, tooLarge. Dirty also covers a kept error and an untitled
// tab with any text.
[[nodiscard]] Json tab_descriptor(const Tab& tab, bool active);

// An untitled tab that nobody has used: no text, never typed in, nothing in the unsaved store.
// Alone in the window, it gives way to the first file that opens with the focus.
[[nodiscard]] bool is_pristine_untitled(const Tab& tab);

// Sends {type "tabState", tabs, activeTabId, layout} unless it equals the last one sent since the
// page (re)connected.
void send_tab_state(Shell& shell, ShellState& state);

// Makes the tab active, shown in its pane and that pane focused; sends `show`, asks for a
// settings save and sends the tab state. An id without a tab does nothing.
void show_tab(Shell& shell, ShellState& state, std::string_view tab_id);

// `show_tab` under the main lock.
void activate_tab(Shell& shell, std::string_view tab_id);

// The requested mode becomes the tab's mode, except "table" for a text over the table limit,
// which shows "plain" and marks the tab too large. Whether the mode or the flag changed.
bool apply_tab_mode(Tab& tab, std::string_view mode);

// {type "mode", docId, mode, fileType, tooLarge}.
[[nodiscard]] Json mode_message(const Tab& tab);

// The view-mode change of the page, the agents and a reopened tab: checks the mode against the
// tab's file, remembers it for the file, tells the page when the shown mode changed, and sends
// the tab state.
[[nodiscard]] std::expected<void, ControlError> set_tab_view_mode(Shell& shell, ShellState& state,
                                                                  std::string_view tab_id, std::string_view mode);

// The tab's `open` goes to the page, the tab joins the end of the list and the focused pane, and
// the strip follows the panes. Shows nothing; the tab's id.
std::string insert_tab(Shell& shell, ShellState& state, Tab tab, std::string_view text,
                       const std::optional<Json>& recovery);

// A new empty untitled Markdown tab in the focused pane; shown when `focus` is set or no tab is
// active. Its id.
std::string open_untitled_tab(Shell& shell, bool focus);

// The tab list in the order of the panes from the first to the last; tabs that no pane lists
// follow in their previous order.
void sort_tabs_by_panes(ShellState& state);

// Orders the tab strip by the panes, shows the focused pane's tab when it is not the active one,
// asks for a settings save and sends the tab state.
void sync_active_tab(Shell& shell, ShellState& state);

// Moves the tabs, in order, into the pane `pane_id` or beside it on `side`: the first where it
// was asked, each later one after the one before it. Stops at the first tab that cannot move and
// returns that error; the tabs moved before it stay moved and the page hears of them.
[[nodiscard]] PaneResult place_tab(Shell& shell, std::span<const std::string> tab_ids, std::string_view pane_id,
                                   std::optional<PaneSide> side, std::optional<std::uint64_t> index, bool focus);

}  // namespace tv::app
