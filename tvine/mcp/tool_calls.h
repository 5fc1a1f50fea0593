#pragma once
// The handlers of the agent server's tools: each reads its tool's arguments, checks them before
// anything is sent, and makes its control calls through the app link.

#include <expected>
#include <string>
#include <string_view>

#include "core/base/strict_json.h"
#include "tvine/link/app_link.h"

namespace tv::mcp {

// A JSON value, or the message of a failed call. A link or app failure leaves its error code in
// `last_error_code`; an argument error leaves none.
using ToolOutcome = std::expected<Json, std::string>;
using ToolHandler = ToolOutcome (*)(const Json& arguments, cli::AppLink& link);

// Looks the handler of a catalogue tool up by name; none for a name in no tool.
[[nodiscard]] ToolHandler find_tool_handler(std::string_view name);

}  // namespace tv::mcp
