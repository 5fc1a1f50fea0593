#pragma once
// The version of the privacy notice the user acknowledged last: the shell call
// `privacyNoticeSeen` records it in `privacy-notice-seen.txt` beside the settings and in the shell.

#include <expected>
#include <string_view>

#include "app/shell/shell.h"
#include "core/base/control_error.h"
#include "core/base/os_error.h"
#include "core/base/strict_json.h"

namespace tv::app {

// Replaces `privacy-notice-seen.txt` beside `settings_path` with exactly `version`, making the
// folders it needs. The new text goes to a temporary file that is flushed and renamed into place,
// and the folder is flushed: a crash leaves the old version or the new one, never an empty file
// (which would show the notice again). A failure leaves the old file as it was.
[[nodiscard]] IoResult<void> write_privacy_notice_seen(std::string_view settings_path, std::string_view version);

// The shell call `privacyNoticeSeen` {version}: {"ok": true} once the version is written and
// stored in the shell. Errors: "Parameter version is required.", "Parameter version must be a
// version such as 1.0.0.", and a failed write (file and shell then keep the earlier version).
[[nodiscard]] std::expected<Json, ControlError> privacy_notice_seen(Shell& shell, const Json& params);

}  // namespace tv::app
