#pragma once
// Reading a tab's text back from the page, which holds the newest text: the host's copy may lag
// behind the typing by the page's save delay.

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/shell.h"
#include "core/base/control_error.h"

namespace tv::app {

// Waits at most `timeout` for the page to load, asks it to flush the tab's pending edits and then
// to read the tab, each with the same time limit, and returns the text with LF line endings.
// A page that does not load in time gives "The editor did not load in time." (code
// `editorTimeout`); a read answer without a text `text` is handled like a silent editor ("The
// editor sent no text.", code `editorTimeout`), never as the empty text, which a save would
// write over the file. Called without the shell's locks.
[[nodiscard]] std::expected<std::string, ControlError> editor_read_text(Shell& shell, std::string_view tab_id,
                                                                        std::chrono::seconds timeout);

// `editor_read_text`, with a failure logged at level info and giving no text.
[[nodiscard]] std::optional<std::string> read_editor_text_quiet(Shell& shell, std::string_view tab_id,
                                                                std::chrono::seconds timeout);

}  // namespace tv::app
