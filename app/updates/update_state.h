#pragma once
// The updater's state as the page sees it: the host message `updateState`, and the changes of
// the state that the update jobs make.

#include <string_view>

#include "app/shell/shell.h"
#include "core/base/strict_json.h"

namespace tv::app {

// {type "updateState", mode, state ("idle" when none), current, version, notes, notesDe,
// progress, error, errorCode, lastCheck, canInstall, downloadUrl (the download page, for a copy
// that cannot install updates itself)}. Takes the main lock for the update mode and then the
// update-status lock, one after the other: the caller holds neither.
[[nodiscard]] Json update_state_message(Shell& shell);

// Offers `update` in `state` ("available" or "ready"): its version, notes and German notes (the
// release's `notes_de` text), with no progress and no error; then sends `updateState`. The
// caller holds neither the main lock nor the update-status lock.
void set_update_available(Shell& shell, const OfferedUpdate& update, std::string_view state);

// Records why the updater failed: `errorCode` and `error` in the interface language. The caller
// holds the update-status lock and sets the state "error" beside it.
void set_update_error(UpdateStatus& status, const UpdaterError& error);

}  // namespace tv::app
