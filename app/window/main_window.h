#pragma once
// The main window: the one window of the application, holding the web view with the page.

#include <optional>
#include <string_view>
#include <vector>

#include "app/framework/app.h"
#include "app/shell/shell.h"
#include "app/window/window_appearance.h"
#include "app/window/window_placement.h"

namespace tv::app {

struct MainWindowPlan {
  tvfw::WindowSpec spec;
  // Maximise right after creation (a usable saved placement that was maximised).
  bool maximize = false;
};

// Monitors in logical points (their physical rectangles divided by their scale).
[[nodiscard]] std::vector<MonitorRect> logical_monitors(const std::vector<tvfw::Monitor>& monitors);

// The window for the saved placement, the monitors (none when unknown), the first frame's
// appearance and whether the window may take the focus. Its label is `kMainWindowLabel`.
[[nodiscard]] MainWindowPlan plan_main_window(const std::optional<WindowPlacement>& saved,
                                              const std::optional<std::vector<MonitorRect>>& monitors,
                                              const FirstFrame& frame, bool take_focus);

// The system's appearance: whether the desktop prefers dark.
[[nodiscard]] bool system_dark_mode(const tvfw::AppHandle& app);

// Creates the window from the settings in the shell (read under its main lock) and maximises it
// when so saved. The framework's error when the window or its web view cannot be made.
[[nodiscard]] tvfw::Result<tvfw::Window> create_main_window(const tvfw::AppHandle& app, Shell& shell);

}  // namespace tv::app
