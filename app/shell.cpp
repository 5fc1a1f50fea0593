#include "app/shell.h"

#include <atomic>

#include "core/sync.h"

namespace tv::app {

namespace {
std::atomic<bool> exiting{false};
}  // namespace

void request_exit(const tvfw::AppHandle& app) {
  if (exiting.exchange(true)) return;
  // The quit work (keeping the texts of unsaved tabs) joins here with the document shell.
  if (!spawn_named_thread("tessaravine-exit", [app] { app.exit(0); })) app.exit(0);
}

}  // namespace tv::app
