#pragma once
// The document shell's operations on tabs that start-up and the event handlers call: opening
// files and untitled tabs, showing a tab, giving kept copies a tab, and telling the page about
// it. Every message goes through the editor link, which queues it until the page is ready.
//
// Functions that take a `ShellState&` expect the shell's main lock to be held by the caller; the
// others take it themselves, for short steps, and never across reading a file.

#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/shell/shell.h"
#include "core/base/control_error.h"
#include "core/base/strict_json.h"
#include "core/documents/tab.h"
#include "core/documents/unsaved_store.h"

namespace tv::app {

// View states for files to open, by `path_key` of the path.
using ViewStatesByPath = std::unordered_map<std::string, Json>;

// The tab as the page, the control replies and shell calls describe it: tabId, path, title,
// dirty, active, deletedOnDisk, mode, tooLarge.
[[nodiscard]] Json tab_descriptor(const Tab& tab, bool active);

// The page message "open" for the tab with `text`; `recovery` ({text, cause}) only when given.
[[nodiscard]] Json open_message(const Tab& tab, std::string_view text, const std::optional<Json>& recovery);

// The recovery offer of a file tab with kept edits ({text, cause}); none without.
[[nodiscard]] std::optional<Json> recovery_offer(const ShellState& state, const Tab& tab);

// Sends {type "tabState", tabs, activeTabId, layout} unless it equals the last one sent.
void send_tab_state(Shell& shell, ShellState& state);

// Orders the tab strip by the panes, shows the focused pane's tab when it is not the active one,
// asks for a settings save and sends the tab state.
void sync_active_tab(Shell& shell, ShellState& state);

// Opens each path as a tab, or focuses the tab that shows the file already (`same_path`), with
// the view state found for it. Returns the ids of the tabs opened or focused, in order. A path
// that fails is logged as "Cannot open {}: {}"; the others open.
std::vector<std::string> open_paths(Shell& shell, std::span<const std::string> paths, bool focus,
                                    const ViewStatesByPath& view_states);

// Makes the tab active in its pane, focuses that pane, and tells the page.
void activate_tab(Shell& shell, std::string_view tab_id);

// A new empty untitled tab in the focused pane; shown when `focus` is set or no tab is active.
std::string open_untitled_tab(Shell& shell, bool focus);

// Stores a kept copy under `key` (a path's `path_key`); returns the copy it replaces.
std::optional<UnsavedDoc> kept_edits_insert(std::map<std::string, UnsavedDoc>& kept_edits, std::string key,
                                            UnsavedDoc doc);

// Adds an untitled tab for a stored copy (its name as title, its text and store key) with the
// view state, in the focused pane; shown when `focus` is set or no tab is active. The tab id.
std::string add_recovered_tab(Shell& shell, ShellState& state, const UnsavedDoc& doc, std::optional<Json> view_state,
                              bool focus);

// Takes the kept edits stored for `path` out of the kept-edits map and gives them an untitled tab
// of their own, named "recovered_" and the file name (numbered when taken), stored in the
// unsaved store under their key.
[[nodiscard]] std::expected<void, ControlError> open_kept_edits_separately(Shell& shell, std::string_view path,
                                                                           bool focus);

}  // namespace tv::app
