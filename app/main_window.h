#pragma once
// The application's one window, holding the page.

#include <optional>
#include <string>

#include "app/framework/app.h"

namespace tv::app {

inline constexpr std::string_view context_menu_script =
    "document.addEventListener('contextmenu', (e) => e.preventDefault(), true);";

// Creates the main window; a window that cannot be made ends the process with status 101.
tvfw::Window create_main_window(const tvfw::AppHandle& app, const std::optional<std::string>& instance);

}  // namespace tv::app
