#pragma once
// Reading a tab's text back from the page.

#include <optional>
#include <string>
#include <string_view>

#include "app/shell/shell.h"

namespace tv::app {

// Waits at most `wait_seconds` for the page to load, asks it to flush and then to read the tab,
// and returns the text; any failure is logged at level info and gives no text. Called without
// the shell's locks, never on the main thread.
[[nodiscard]] std::optional<std::string> read_editor_text_quiet(Shell& shell, std::string_view tab_id,
                                                                double wait_seconds);

}  // namespace tv::app
