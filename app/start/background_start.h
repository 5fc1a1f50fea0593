#pragma once
// Whether the command-line tool started this process in the background ("--background"): then
// no native dialog is shown and the main window does not take the keyboard focus.

#include <span>
#include <string>

namespace tv::app {

// From the process's arguments, worked out once and kept.
[[nodiscard]] bool started_in_background();

// Whether an argument after the program's own path is exactly "--background".
[[nodiscard]] bool has_background_argument(std::span<const std::string> argv);

}  // namespace tv::app
