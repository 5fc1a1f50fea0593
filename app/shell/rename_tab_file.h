#pragma once
// Renaming a tab's file in its folder: the name is checked, the editor's latest text reaches the
// old file first, the file moves without ever replacing another one, and everything kept by the
// path (the tab, its file watch, the remembered view mode, kept edits, the new-sheet list)
// moves with it.

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "app/shell/shell.h"
#include "core/base/control_error.h"

namespace tv::app {

// The final file name for `requested` (white space trimmed; the old name's extension, else
// ".md", appended when it has none), or why it cannot be one.
[[nodiscard]] std::expected<std::string, ControlError> checked_file_name(std::string_view requested,
                                                                         std::string_view old_name);

// Renames the file of the tab to `name` in the same folder and tells the page (`saved`, `mode`
// when the kind changed, `tabState`). Waits up to 10 s for the editor's text. Called without
// any shell lock.
[[nodiscard]] std::expected<void, ControlError> rename_tab_file(Shell& shell, std::string_view tab_id,
                                                                std::string_view name);

// The same, with `before_rename` run just before the file moves (with the write lock held): tests
// make a file appear there as another program would.
[[nodiscard]] std::expected<void, ControlError> rename_tab_file(Shell& shell, std::string_view tab_id,
                                                                std::string_view name,
                                                                const std::function<void()>& before_rename);

}  // namespace tv::app
