#pragma once
// The agent skill files as the settings dialog sees them (the shell calls `agentsInfo` and
// `agentConnect`) and their refresh at start. The files themselves are core's (`core/agents/
// skills.h`), shared with `tvine connect`.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/control_error.h"
#include "core/base/strict_json.h"

namespace tv::app {

// The command-line tool beside the running program: the folder of `program` joined with
// "tvine", or "tvine" when the program's folder is unknown.
[[nodiscard]] std::string cli_path_beside(const std::optional<std::string>& program);

// The body of `agentsInfo`: every agent's state, `cli`, `skill`, `agentsMd` and `mcpJson`.
[[nodiscard]] std::expected<Json, ControlError> agents_info();

// The body of `agentConnect`: installs (or with `remove`, removes) the agent's skill file and
// answers its path, or null when removing found no file of ours.
[[nodiscard]] std::expected<Json, ControlError> agent_connect(std::string_view agent, bool remove);

// The shell call `agentConnect` {agent, remove}: `agent` a string (else empty), `remove` on only
// when it is the boolean true; answers {ok: true, path: the path or null}.
[[nodiscard]] std::expected<Json, ControlError> agent_connect_call(const Json& params);

// The body of "tessaravine-skills": rewrites every installed skill file that carries the skill
// marker and whose text differs from the current one; then ends. Without a home folder it does
// nothing.
void refresh_agent_skills();

}  // namespace tv::app
