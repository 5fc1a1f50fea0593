#pragma once
// `tvine mcp`: a Model Context Protocol server for coding agents, JSON-RPC 2.0 over standard
// input and output, one request line at a time. Its one capability is tools; each tool call is a
// control call of the running app through the one app link the server keeps.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/strict_json.h"
#include "core/control/control_protocol.h"
#include "tvine/link/app_link.h"
#include "tvine/mcp/tool_catalogue.h"

namespace tv::mcp {

// Serves `input` until it ends, cannot be read or holds a line that is not UTF-8; answers go to
// `output`, the failures of tools to `log` as one line each. A line longer than `line_limit` is
// answered with a parse error and dropped as it is read.
void serve_mcp(cli::AppLink& link, int input, int output, int log, std::size_t line_limit = control_request_line_max);

// The server on this process's standard streams.
void run_mcp_server(cli::AppLink& link);

// The answer to one request object; none for a notification. Tool failures are logged to `log`.
[[nodiscard]] std::optional<Json> handle_rpc(const Json& request, cli::AppLink& link,
                                             const std::vector<ToolSpec>& tools, int log = 2);

[[nodiscard]] Json rpc_error(Json id, int code, std::string_view message);
[[nodiscard]] Json tool_result(std::string text, bool is_error);

// The line written for an answer: compact JSON, U+2028 and U+2029 escaped (a client that splits
// on them as line ends would cut the answer), a line feed at the end.
[[nodiscard]] std::string answer_line(const Json& answer);

}  // namespace tv::mcp
