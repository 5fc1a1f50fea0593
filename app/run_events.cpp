#include "app/run_events.h"

namespace tv::app {

void on_run_event(const tvfw::AppHandle&, tvfw::RunEvent&) {
  // Every exit request goes ahead for now: one with a code is the application ending itself,
  // and one from the user or the system has no document shell yet whose texts the quit path
  // would keep. Linux raises no open or reopen events (a second start hands over its files
  // through the control channel).
}

}  // namespace tv::app
