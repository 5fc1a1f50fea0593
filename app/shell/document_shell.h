#pragma once
// The document shell's operations on tabs that start-up and the event handlers call: opening
// files (open_documents.h), showing tabs and placing them in panes (tabs_panes.h), and giving
// kept copies a tab. Every message goes through the editor link, which queues it until the page
// is ready.
//
// Functions that take a `ShellState&` expect the shell's main lock to be held by the caller; the
// others take it themselves, for short steps, and never across reading a file.

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/open_documents.h"
#include "app/shell/shell.h"
#include "app/shell/tabs_panes.h"
#include "core/base/control_error.h"
#include "core/base/strict_json.h"
#include "core/documents/tab.h"
#include "core/documents/unsaved_store.h"

namespace tv::app {

// The recovery offer for a file tab's path ({text, cause}, the cause null for a copy without
// one); none for an untitled tab or a path without kept edits.
[[nodiscard]] std::optional<Json> disk_state_recovery(const ShellState& state, const std::optional<std::string>& path);

// Stores a kept copy under `key` (a path's `path_key`); returns the copy it replaces.
std::optional<UnsavedDoc> kept_edits_insert(std::map<std::string, UnsavedDoc>& kept_edits, std::string key,
                                            UnsavedDoc doc);
// Takes the kept copy under `key` out of the map; none when there is none.
std::optional<UnsavedDoc> kept_edits_remove(std::map<std::string, UnsavedDoc>& kept_edits, std::string_view key);

// Adds an untitled tab for a stored copy (its name as title, its text and store key) with the
// view state, in the focused pane; shown when `focus` is set or no tab is active. The tab id.
std::string add_recovered_tab(Shell& shell, ShellState& state, const UnsavedDoc& doc, std::optional<Json> view_state,
                              bool focus);

// Gives the kept edits under `key` (a path's `path_key`) an untitled tab of their own, named
// "recovered_" and the file name (numbered when an untitled tab has that title). The detached
// copy replaces the kept one in the unsaved store first: when that store fails, the map, the
// store and the tabs stay as they were. "The tab has no kept edits." without an entry.
[[nodiscard]] std::expected<void, ControlError> open_kept_edits_separately(Shell& shell, std::string_view key,
                                                                           bool focus);

// The page's choice on a tab's recovery bar: "discard" deletes the kept copy from the store and
// then from the map; "openSeparately" gives it a tab of its own. Either way the page then gets
// `recoveryDone`. Two actions run one after the other, so the second finds the copy gone.
// Called without the shell's locks.
[[nodiscard]] std::expected<void, ControlError> recovery_action(Shell& shell, std::string_view tab_id,
                                                                std::string_view action);

}  // namespace tv::app
