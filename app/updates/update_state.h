#pragma once
// The updater's state as the page sees it: the host message `updateState`.

#include "app/shell/shell.h"
#include "core/base/strict_json.h"

namespace tv::app {

// {type "updateState", mode, state ("idle" when none), current, version, notes, notesDe,
// progress, error, errorCode, lastCheck, canInstall, downloadUrl}. Takes the main lock for the
// update mode and then the update-status lock, one after the other: the caller holds neither.
[[nodiscard]] Json update_state_message(Shell& shell);

}  // namespace tv::app
