#pragma once
// The page's saved texts: a file tab's text goes to its file, an untitled tab's to the unsaved
// store; and what the page hears of it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/shell.h"
#include "core/documents/tab_write.h"

namespace tv::app {

// The page saved the text of the file tab `tab_id` (`seq` and `version` as the page sent them).
// Called without the shell's locks; takes the write lock and the main lock itself. The file is
// written in its own format unless it changed outside since the tab last knew it; an outside
// change is sent to the page at once (under the main lock) and gives no outcome. What else the
// page must hear of it: `written`, `writeFailed`, or nothing.
[[nodiscard]] DocumentOutcome apply_editor_change(Shell& shell, std::string_view tab_id, std::string text,
                                                  std::optional<std::uint64_t> seq,
                                                  std::optional<std::uint64_t> version);

// The page saved the text of the untitled tab `tab_id`: the tab holds it and the unsaved store
// keeps a copy of it (an empty text deletes the copy). A copy that cannot be stored leaves its
// error in the tab. The caller holds the main lock.
void keep_unsaved_text(Shell& shell, ShellState& state, std::string_view tab_id, std::string text);

// Tells the page what a write led to: an outside change goes to the current page; `written` and
// `writeFailed` (logged) only to the page load `page_load` that sent the text, since a page that
// loaded since numbers its texts from 1 again. Called without the shell's locks.
void handle_doc_outcome(Shell& shell, const DocumentOutcome& outcome, std::uint64_t page_load);

}  // namespace tv::app
