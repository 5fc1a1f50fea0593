#include "app/run_events.h"

#include "core/sync.h"

namespace tv::app {

namespace {

Guarded<std::vector<std::string>>& pending_system_opens() {
  static Guarded<std::vector<std::string>> pending;
  return pending;
}

}  // namespace

void on_run_event(const tvfw::AppHandle&, tvfw::RunEvent&) {
  // Every exit request goes ahead for now: one with a code is the application ending itself,
  // and one from the user or the system has no document shell yet whose texts the quit path
  // would keep. Linux raises no open or reopen events (a second start hands over its files
  // through the control channel).
}

void queue_pending_system_opens(std::vector<std::string> paths) {
  auto pending = lock(pending_system_opens());
  pending->insert(pending->end(), std::make_move_iterator(paths.begin()), std::make_move_iterator(paths.end()));
}

std::vector<std::string> take_pending_system_opens() {
  return std::exchange(*lock(pending_system_opens()), {});
}

}  // namespace tv::app
