#pragma once
// The handler of the application's events in the event loop.

#include "app/framework/app.h"

namespace tv::app {

void on_run_event(const tvfw::AppHandle& app, tvfw::RunEvent& event);

}  // namespace tv::app
