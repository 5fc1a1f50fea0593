#pragma once
// Test support: an application handle without a display or an event loop.

#include "app/framework/app.h"

namespace tvfw::testing {

// Its managed state works. The calling thread counts as its main thread, so work handed to the
// main thread from there runs at once (and finds no window); nothing that needs the display does
// (no windows, no dialogs), and work handed over from another thread never runs. The plugins are
// set up on it as a built application's are.
[[nodiscard]] AppHandle detached_app(std::vector<std::shared_ptr<Plugin>> plugins = {});

// The menu bar last set on the application, if any.
[[nodiscard]] std::optional<MenuBar> menu_bar_of(const AppHandle& app);

}  // namespace tvfw::testing
