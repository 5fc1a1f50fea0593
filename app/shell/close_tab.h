#pragma once
// Closing a tab.

#include <expected>
#include <string_view>

#include "app/shell/shell.h"
#include "core/base/control_error.h"

namespace tv::app {

// Closes the tab with every check (unsaved text, a file deleted on disk, a write before the
// close, a conflict); `by_agent` is false for a close by the user, who is asked where a check
// needs an answer. Called without the shell's locks.
[[nodiscard]] std::expected<void, ControlError> try_close_tab(Shell& shell, std::string_view tab_id, bool by_agent);

}  // namespace tv::app
