#pragma once
// The page's saved texts: a file tab's text goes to its file, an untitled tab's to the unsaved
// store.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/shell.h"
#include "core/documents/tab_write.h"

namespace tv::app {

// The page saved the text of the file tab `tab_id` (`seq` and `version` as the page sent them).
// Called without the shell's locks; takes the write lock and the main lock itself. What the page
// must hear of it: `written`, `writeFailed`, an outside change, or nothing.
[[nodiscard]] DocumentOutcome apply_editor_change(Shell& shell, std::string_view tab_id, std::string text,
                                                  std::optional<std::uint64_t> seq,
                                                  std::optional<std::uint64_t> version);

// The page saved the text of the untitled tab `tab_id`: the tab holds it. The caller holds the
// main lock.
void keep_unsaved_text(Shell& shell, ShellState& state, std::string_view tab_id, std::string text);

}  // namespace tv::app
