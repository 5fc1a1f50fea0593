#pragma once
// The skill files that teach coding agents to drive the editor through `tvine`: their text,
// where each agent looks for its file, and how the file is written, checked and removed. The
// application (settings dialog, refresh at start) and `tvine connect` share this one copy, so
// both write the same file to the same place.
//
// Agents run in the user's home and the files land there: a file that the program did not write
// (no marker) is never replaced or removed, and nothing is ever written through a symbolic link
// or a planted name, nor read from a FIFO.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/os_error.h"
#include "core/base/strict_json.h"

namespace tv {

struct AgentRow {
  std::string_view id;
  std::string_view label;
};

// In the order the settings dialog lists them.
inline constexpr std::array<AgentRow, 3> AGENTS{{
    {"claude", "Claude Code"},
    {"codex", "Codex"},
    {"opencode", "OpenCode"},
}};

// A file holding this text anywhere was written by the program and may be replaced or removed.
inline constexpr std::string_view SKILL_MARKER = "<!-- tessaravine-skill:";

// The skill file, LF line endings only.
[[nodiscard]] std::string_view skill_text();
// The section for an agent's AGENTS.md.
[[nodiscard]] std::string_view agents_md_text();
// The MCP configuration that starts `cli` as the server, two spaces of indent.
[[nodiscard]] std::string mcp_json_text(std::string_view cli);

// Said when no home folder can be found: the skill files would otherwise land in whatever folder
// the program runs in.
inline constexpr std::string_view no_agent_home_text =
    "Cannot find the home folder (TESSARAVINE_AGENT_HOME or HOME), so the skill file has no place.";

// The folder the agents' folders are in: TESSARAVINE_AGENT_HOME when it is an absolute path, else
// HOME when it is one, else the password database's home of the user; none without any.
[[nodiscard]] std::optional<std::string> agent_home();

// `claude`, `codex` and `opencode`, exactly.
[[nodiscard]] bool is_known_agent(std::string_view id);
// The agent's SKILL.md under `home`; an unknown id gets OpenCode's place.
[[nodiscard]] std::string skill_path(std::string_view home, std::string_view agent);
// The folder whose presence shows that the agent is installed (codex: .codex, which is not
// where its skills go).
[[nodiscard]] std::string agent_home_folder(std::string_view home, std::string_view agent);

// The file's text when it is a regular file (not a link to one) of at most 1 MiB in valid UTF-8;
// none otherwise. Opened without blocking, so a FIFO under the name cannot hang the caller.
[[nodiscard]] std::optional<std::string> read_skill_file(std::string_view path);
[[nodiscard]] bool has_skill_marker(std::string_view path);
// Equal to the skill text once every CR LF of `text` is an LF.
[[nodiscard]] bool is_current_skill(std::string_view text);

// Writes `text` to `path`: the missing folders are made (0777 less the creation mask), the text
// goes to a fresh, exclusively created file beside it, is flushed and renamed over `path`, and
// the folder is flushed. The error is the system's text.
[[nodiscard]] IoResult<void> write_skill_file(std::string_view path, std::string_view text);

// Whether `PATH` (its value, none when unset) holds the agent's program, or else its folder
// exists under `home`.
[[nodiscard]] bool agent_detected(std::optional<std::string_view> path_env, std::string_view home,
                                  std::string_view agent);

// One agent's state in the settings dialog: `id`, `name`, `detected`, `installed`, `current`,
// `path`.
[[nodiscard]] Json agent_state_json(const AgentRow& agent, std::string_view home,
                                    std::optional<std::string_view> path_env);

// What installing or removing a skill file led to.
enum class SkillChange {
  Written,
  Removed,
  NotOurs,   // a file without the marker is there: installing leaves it alone
  NotThere,  // removing found no file of ours: nothing changed
};
// Installs the skill text at `path`, unless a file without the marker is there.
[[nodiscard]] IoResult<SkillChange> install_skill(std::string_view path);
// Removes the file at `path` when it is a regular file with the marker, then its folder when
// that is now empty (a failure there is ignored).
[[nodiscard]] IoResult<SkillChange> remove_skill(std::string_view path);
// Rewrites every agent's installed skill file that carries the marker and is out of date;
// errors are dropped.
void refresh_skills(std::string_view home);

}  // namespace tv
