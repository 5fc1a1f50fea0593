#pragma once
// Test support: an application handle without a display or an event loop.

#include "app/framework/app.h"

namespace tvfw::testing {

// Its managed state works; nothing that needs the display or the main thread does (no windows,
// no dialogs, no `run_on_main`).
[[nodiscard]] AppHandle detached_app();

}  // namespace tvfw::testing
