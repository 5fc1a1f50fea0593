#pragma once
// The updater's parts that the setup step runs: the downloaded update restored at start, and
// the schedule of update checks.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/shell/shell.h"
#include "app/updates/update_jobs.h"
#include "core/base/channel.h"

namespace tv::app {

// Restores an update that a previous run downloaded and verified (the folder "update" beside the
// settings): offered as ready, or installed at once in the update mode "automatic" on a copy
// that can install itself. Anything stale or damaged is removed.
void restore_downloaded_update(Shell& shell, const std::optional<InstallTarget>& target = running_install_target());

// What ended one wait of the schedule.
enum class ScheduleWake { Signal, Timeout, Closed };
using ScheduleWait = std::function<ScheduleWake(std::chrono::seconds)>;

// The schedule itself, on any clock: waits 5 s (or for a signal), then, until the waker is
// gone, starts a check that is not the user's whenever the mode checks by itself and no
// downloaded package waits, and waits 86,400 s (or for a signal) again.
void run_update_schedule(Shell& shell, const ScheduleWait& wait, const std::function<void()>& start_check);

// The body of "tessaravine-updates": the schedule on the waker's channel and the real clock.
void update_schedule_thread(std::shared_ptr<Shell> shell, Receiver<Signal> waker);

}  // namespace tv::app
