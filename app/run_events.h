#pragma once
// The handler of the application's events in the event loop.

#include <string>
#include <vector>

#include "app/framework/app.h"

namespace tv::app {

void on_run_event(const tvfw::AppHandle& app, tvfw::RunEvent& event);

// Files that the system handed over before setup made the shell wait here; setup takes them
// (emptying the list) and opens them with the files of the command line.
void queue_pending_system_opens(std::vector<std::string> paths);
[[nodiscard]] std::vector<std::string> take_pending_system_opens();

}  // namespace tv::app
