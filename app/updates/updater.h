#pragma once
// The updater's parts that the setup step runs: the downloaded update restored at start, and
// the schedule of update checks.

#include <memory>

#include "app/shell/shell.h"
#include "core/base/channel.h"

namespace tv::app {

// Restores an update that a previous run downloaded and verified (the folder "update" beside the
// settings): offered as ready, or installed at once in the update mode "automatic".
void restore_downloaded_update(Shell& shell);

// The body of "tessaravine-updates": the first check within 5 s, then one every 86,400 s or when
// woken; ends when every sender of the waker is gone.
void update_schedule_thread(std::shared_ptr<Shell> shell, Receiver<Signal> waker);

}  // namespace tv::app
