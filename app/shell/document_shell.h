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

// The recovery offer of a file tab with kept edits ({text, cause}); none without.
[[nodiscard]] std::optional<Json> recovery_offer(const ShellState& state, const Tab& tab);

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
