#pragma once
// The handler of the main window's events.

#include "app/framework/app.h"

namespace tv::app {

void on_window_event(const tvfw::Window& window, tvfw::WindowEvent& event);

}  // namespace tv::app
