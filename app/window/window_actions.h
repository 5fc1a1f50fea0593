#pragma once
// The operations on the main window that agents, menu actions, file drops and the system's
// requests share, and the five window actions of the control method `window`.

#include <optional>
#include <string>

#include "app/framework/app.h"
#include "app/framework/result.h"
#include "core/base/strict_json.h"

namespace tv::app {

// The window labelled "main", or none when it does not exist or its web view is gone.
[[nodiscard]] std::optional<tvfw::Window> main_window(const tvfw::AppHandle& app);

// Brings the main window to the front: out of the minimised state, shown and focused, each step
// tried even when one before it failed. A launcher's activation token (`startup_id`) goes to the
// window's presentation first: desktops give the focus to a window that brings the token of the
// start the user asked for. Does nothing without a main window. Any thread.
void activate_main_window(const tvfw::AppHandle& app, std::optional<std::string> startup_id = std::nullopt);

// One request each; the framework's error text when it refuses.
[[nodiscard]] tvfw::Result<void> window_action_show(const tvfw::Window& window);
[[nodiscard]] tvfw::Result<void> window_action_minimize(const tvfw::Window& window);
[[nodiscard]] tvfw::Result<void> window_action_maximize(const tvfw::Window& window);
// Out of the maximised state, then shown; the first refusal ends it.
[[nodiscard]] tvfw::Result<void> window_action_restore(const tvfw::Window& window);
// `activate_main_window` with the parameters' text `startupId` (a launcher's token), when there
// is one; activation goes ahead without it too. Always succeeds.
[[nodiscard]] tvfw::Result<void> window_action_activate(const tvfw::AppHandle& app, const Json& params);

}  // namespace tv::app
