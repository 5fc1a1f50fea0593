#pragma once
// The operations on the main window that agents, menu actions, file drops and the system's
// requests share.

#include <optional>

#include "app/framework/app.h"

namespace tv::app {

// The window labelled "main", or none when it does not exist or its web view is gone.
[[nodiscard]] std::optional<tvfw::Window> main_window(const tvfw::AppHandle& app);

// Brings the main window to the front: out of the minimised state, shown and focused, each step
// tried even when one before it failed. Does nothing without a main window. Any thread.
void activate_main_window(const tvfw::AppHandle& app);

}  // namespace tv::app
