#pragma once
// The document shell's services that start-up and the event handlers call.

#include "app/framework/app.h"

namespace tv::app {

// Starts the quit path once, on the thread "tessaravine-exit", which ends the process with
// status 0; later calls do nothing.
void request_exit(const tvfw::AppHandle& app);

}  // namespace tv::app
