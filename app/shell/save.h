#pragma once
// Saves on request: by the user (the menu's Save, the shell call), by an agent, under a new path
// (save as), and a deleted file's text written back to its path. A save on request never trusts
// the host's copy of the text, which may lag behind the typing: it makes the page flush its
// pending edits and reads the editor's text first, before it takes any lock, so that a slow page
// holds up no other write.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/shell.h"
#include "core/base/control_error.h"
#include "core/documents/tab.h"
#include "core/documents/tab_write.h"

namespace tv::app {

// How long a save on request waits for the page to load, and then for each of its answers.
inline constexpr std::chrono::seconds save_read_timeout{10};

// What a save by the user came to; an agent gets `Saved` or an error instead.
enum class SaveStatus {
  Saved = 0,
  NotSaved = 1,
  // Another program changed the file just before: nothing was written and the tab now holds
  // that change (the page shows it, so the user needs no message).
  ChangedOnDisk = 2,
};

// The tab's version (the outside changes it took over); none without a tab of the id.
[[nodiscard]] std::optional<std::uint64_t> tab_version(Shell& shell, std::string_view tab_id);

// The tab's recorded error (its last failed write or unsaved-store failure); none for no tab.
[[nodiscard]] std::optional<ControlError> tab_error(const Tab* tab);

// Saves the tab's text, as the page holds it, to its file. The user gets `NotSaved` where the
// page does not answer with a text (logged), where the tab has no file yet (the caller offers
// save as) and where the write fails (the tab keeps its error and the text it could not write);
// an agent gets the error. No tab of the id, or a tab that closed meanwhile, is an error for
// both. Called without the shell's locks.
[[nodiscard]] std::expected<SaveStatus, ControlError> save_tab_to_file(Shell& shell, std::string_view tab_id,
                                                                       bool by_user);

// Writes the tab's text (`text`, else the editor's) to `new_path`, making its folders, and moves
// the tab there: its file, its kept edits, its watch and its remembered view mode. An untitled
// tab's unsaved copy is deleted. Refused when another tab shows the path. Called without the
// shell's locks.
[[nodiscard]] std::expected<void, ControlError> save_as(Shell& shell, std::string_view tab_id,
                                                        std::string_view new_path, std::optional<std::string> text);

// Writes `text` to the tab's own path without comparing with the disk (the file is made when
// missing). None for an untitled tab; the `noSuchTab` error without a tab of the id. An outside
// change it meets is sent to the page. Called without the shell's locks.
[[nodiscard]] std::expected<std::optional<DocumentOutcome>, ControlError> replace_tab_text(Shell& shell,
                                                                                           std::string_view tab_id,
                                                                                           std::string_view text);

}  // namespace tv::app
