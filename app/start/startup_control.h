#pragma once
// The application entry's claim on the control channel: primary instance, hand-off to the
// instance that runs already, or a window without the channel.

#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/control/control_channel.h"

namespace tv::app {

// Another instance took the files and came to the front; this process ends with status 0.
struct HandedOff {};
// Another process holds the lock but did not answer (already logged); run without the channel.
struct RunsUnconnected {};

using StartupControl = std::variant<ControlChannelOwner, HandedOff, RunsUnconnected>;

// Claims the control channel of `instance`; when another process holds it, hands `file_paths`
// over to it. The error text is what the entry logs before it runs without the channel.
[[nodiscard]] std::expected<StartupControl, std::string> claim_control_channel_for_startup(
    const std::optional<std::string>& instance, const std::vector<std::string>& file_paths);

}  // namespace tv::app
