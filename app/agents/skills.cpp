/*
 * Tells the settings dialog which agents there are and installs, removes or refreshes their skill
 * files. The three entry points first ask for the agents' home folder: the two shell calls fail
 * without one, and the refresh quietly ends. File work uses the path's exact bytes, while the
 * answers carry it as valid UTF-8.
 */
#include "app/agents/skills.h"

#include <cstdlib>

#include "core/agents/skills.h"
#include "core/base/paths.h"
#include "core/base/sys_path.h"
#include "core/base/unicode.h"
#include "core/i18n/translations.h"

namespace tv::app {

namespace {

// Keeps an unset PATH apart from an empty one. The view points into the environment, so it must
// not outlive a change of the variable.
std::optional<std::string_view> path_variable() {
  const char* value = std::getenv("PATH");
  return value ? std::optional<std::string_view>(value) : std::nullopt;
}

ControlError no_home_error() {
  return control_error(ErrorCode::None, std::string(no_agent_home_text));
}

}  // namespace

std::string cli_path_beside(const std::optional<std::string>& program) {
  if (program) {
    // "/opt/tessaravine/tessaravine" gives "/opt/tessaravine/tvine". A path that cannot be split
    // falls through to the bare name.
    if (auto parts = split_folder_name(*program)) return join_path(parts->first, "tvine");
  }
  return "tvine";
}

std::expected<Json, ControlError> agents_info() {
  const auto home = agent_home();
  if (!home) return std::unexpected(no_home_error());
  const auto program = sys::program_path("/proc/self/exe");
  // A program path can hold bytes that are no valid UTF-8, which JSON text cannot carry, so they
  // are replaced here. If the path of the running program cannot be read, this is "tvine".
  const std::string cli = utf8_lossy(cli_path_beside(program ? std::optional<std::string>(*program) : std::nullopt));

  Json agents = Json::array();
  for (const auto& agent : AGENTS) agents.push_back(agent_state_json(agent, *home, path_variable()));
  Json info = Json::object();
  info["agents"] = std::move(agents);
  info["cli"] = cli;
  info["skill"] = skill_text();
  info["agentsMd"] = agents_md_text();
  info["mcpJson"] = mcp_json_text(cli);
  return info;
}

std::expected<Json, ControlError> agent_connect(std::string_view agent, bool remove) {
  // The name is checked before the path is built from it.
  if (!is_known_agent(agent)) {
    return std::unexpected(control_error(ErrorCode::None, "agent must be claude, codex, or opencode."));
  }
  const auto home = agent_home();
  if (!home) return std::unexpected(no_home_error());
  const std::string path = skill_path(*home, agent);
  const auto changed = remove ? remove_skill(path) : install_skill(path);
  if (!changed) return std::unexpected(control_error(ErrorCode::None, format_os_error(changed.error())));
  // A file that is not ours is an error with a translation key. Nothing to remove is a success
  // with null. Written and Removed both go on to answer the path.
  switch (*changed) {
    case SkillChange::NotOurs:
      return std::unexpected(control_error_from_key("native.app_menu.x_exists_and_was_not", {{"", utf8_lossy(path)}}));
    case SkillChange::NotThere: return Json(nullptr);
    case SkillChange::Written:
    case SkillChange::Removed: break;
  }
  return Json(utf8_lossy(path));
}

std::expected<Json, ControlError> agent_connect_call(const Json& params) {
  std::string agent;
  bool remove = false;
  // Parameters that are no object leave `agent` empty, and `agent_connect` refuses that as an
  // unknown agent.
  if (params.is_object()) {
    if (auto found = params.find("agent"); found != params.end() && found->is_string()) agent = found->get<std::string>();
    if (auto found = params.find("remove"); found != params.end() && found->is_boolean()) remove = found->get<bool>();
  }
  auto path = agent_connect(agent, remove);
  if (!path) return std::unexpected(std::move(path.error()));
  Json answer = Json::object();
  answer["ok"] = true;
  answer["path"] = std::move(*path);
  return answer;
}

void refresh_agent_skills() {
  if (const auto home = agent_home()) refresh_skills(*home);
}

}  // namespace tv::app
