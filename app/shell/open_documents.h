#pragma once
// Opening files into tabs. Every way of opening a file (the command line, the previous run, the
// system, dialogs, drops, links, new sheets, agents) ends in `open_path_in_tab`, which finds the
// file's tab or reads the file into a new one; `open_paths` opens a list of them and tells the
// user about the files that are too large or not text in one message.
//
// A file is read without any shell lock; the main lock is taken for the lookups and for adding
// the tab, so two threads opening one path end with one tab.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/shell/shell.h"
#include "core/base/control_error.h"
#include "core/base/strict_json.h"
#include "core/documents/document_file.h"
#include "core/documents/tab.h"

namespace tv::app {

// View states for files to open, by `path_key` of the path.
using ViewStatesByPath = std::unordered_map<std::string, Json>;

// The translation key of the refusal of a path that is not UTF-8: its tab state could never be
// written as JSON.
inline constexpr std::string_view not_utf8_name_key = "native.shell.x_has_a_name_that_is_not_utf_8";

// The page message "open" for the tab with `text`; `viewState` only when the tab has one,
// `recovery` ({text, cause}) only when given.
[[nodiscard]] Json open_message(const Tab& tab, std::string_view text, const std::optional<Json>& recovery);

// The path's parent folder ("/" for a file in the root); none for a path without one.
[[nodiscard]] std::optional<std::string> document_folder(std::string_view path);

// The lexically normalised path, or "The path must be absolute: \"{}\"." (no code) for an empty
// or relative one.
[[nodiscard]] std::expected<std::string, ControlError> require_absolute_path(std::string_view path);

// The tab of the file, found or made: an open tab of the same file (compared in NFC) is focused
// when `focus` is set, and takes `mode` when one is given; otherwise the file is read into a new
// tab with `view_state` (else the table sizes remembered when it closed) and `mode` (else the
// remembered one, else its kind's). With `focus` the new tab shows and replaces a lone pristine
// untitled tab; without, it shows only when no tab is active. Takes the main lock itself.
[[nodiscard]] std::expected<std::string, ControlError> open_path_in_tab(Shell& shell, std::string_view path, bool focus,
                                                                        std::optional<Json> view_state,
                                                                        std::optional<std::string_view> mode);

// An open tab of the file: `mode` (when given) is set first, and a refusal returns before the
// tab is shown; with `focus` it shows.
[[nodiscard]] std::expected<std::string, ControlError> focus_existing_tab(Shell& shell, ShellState& state,
                                                                          std::string_view tab_id, bool focus,
                                                                          std::optional<std::string_view> mode);

// The new tab of a file that was read (`size` as its metadata gave it after the read). When a
// tab of the file appeared meanwhile, that one is focused and `read` is dropped. Takes the main
// lock itself.
[[nodiscard]] std::expected<std::string, ControlError> add_file_tab(Shell& shell, std::string_view path,
                                                                    DocumentRead read,
                                                                    std::optional<std::uint64_t> size, bool focus,
                                                                    std::optional<Json> view_state,
                                                                    std::optional<std::string_view> mode);

// Opens the paths one after the other, each with the view state found for it. Returns the ids of
// the tabs opened or focused, in path order. Every failure is logged as "Cannot open {}: {}";
// the files that are too large, not text or not named in UTF-8 are named in one "Cannot open"
// message, shown on a thread of its own so that the caller goes on. Called without the main lock.
std::vector<std::string> open_paths(Shell& shell, std::span<const std::string> paths, bool focus,
                                    const ViewStatesByPath& view_states);

// Shows "Cannot open" with the texts, a blank line between two; waits until it is dismissed.
void show_cannot_open(Shell& shell, std::span<const std::string> texts);
void show_cannot_open(Shell& shell, std::string_view text);

}  // namespace tv::app
