/*
 * Looks up the skill file of each agent in `AGENTS`, then either shows those states or installs or
 * removes the file for the chosen agents. The states are read once, before any change, and the
 * targets are pointers into that list, so it must not be altered while they are in use. Agents are
 * handled one after another and the first failure ends the command; what was done for earlier ones
 * stays done.
 */
#include "tvine/commands/connect.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/agents/skills.h"
#include "core/i18n/translations.h"

namespace tv::cli {

namespace {

struct AgentState {
  // Points at the row in `AGENTS`, not at a copy.
  const AgentRow* agent;
  std::string path;
  bool detected;
  bool installed;
  bool current;
};

std::vector<AgentState> agent_states(const std::string& home) {
  // An unset PATH is passed on as no value, which keeps it apart from one that is set but empty.
  const char* path_env = std::getenv("PATH");
  const std::optional<std::string_view> search = path_env ? std::optional<std::string_view>(path_env) : std::nullopt;
  std::vector<AgentState> states;
  for (const auto& agent : AGENTS) {
    std::string path = skill_path(home, agent.id);
    // No content counts as not installed, and `current` can be true only when there is content.
    const auto content = read_skill_file(path);
    states.push_back(AgentState{&agent, path, agent_detected(search, home, agent.id), content.has_value(),
                                content && is_current_skill(*content)});
  }
  return states;
}

void show_state(const std::vector<AgentState>& states, bool json, CommandIo& io) {
  if (json) {
    Json rows = Json::array();
    for (const auto& state : states) {
      Json row = Json::object();
      row["agent"] = state.agent->id;
      row["name"] = state.agent->label;
      row["detected"] = state.detected;
      row["installed"] = state.installed;
      row["current"] = state.current;
      row["path"] = state.path;
      rows.push_back(std::move(row));
    }
    io.out(rows.dump() + "\n");
    return;
  }
  std::string text;
  for (const auto& state : states) {
    // `installed` is tested first because `current` is false for an absent skill too, which would
    // then be called out of date.
    const std::string_view connection = !state.installed ? "not connected"
                                        : state.current  ? "connected"
                                                         : "connected, the skill is out of date (run tvine connect again)";
    text += fmt::format("{:<12} {:<10} {}  {}\n", state.agent->label, state.detected ? "found" : "not found", connection,
                        state.path);
  }
  text += "Connect with: tvine connect --claude, --codex, --opencode, or --all.\n";
  io.out(text);
}

}  // namespace

std::expected<int, CliError> connect_agents(const CommandLine& line, CommandIo& io) {
  // Comes before the home lookup, so printing works without a home and wins over the other
  // options.
  if (line.print) {
    io.out(skill_text());
    return 0;
  }
  const auto home = agent_home();
  if (!home) return std::unexpected(failure(std::string(no_agent_home_text)));
  const auto states = agent_states(*home);

  std::vector<const AgentState*> targets;
  // `--all` ignores agents named beside it: with `--all --codex`, an undetected Codex is left out.
  if (line.all) {
    for (const auto& state : states) {
      if (state.detected) targets.push_back(&state);
    }
    if (targets.empty()) {
      return std::unexpected(usage_error(
          "No coding agent was found (Claude Code, Codex, or OpenCode). Name one with --claude, --codex, or --opencode."));
    }
  } else {
    for (const auto& id : line.agents) {
      for (const auto& state : states) {
        if (state.agent->id != id) continue;
        // Compares addresses within `states`, so `--claude --claude` gives one target. Targets
        // follow the order of the command line, not that of `AGENTS`.
        bool seen = false;
        for (const auto* target : targets) seen = seen || target == &state;
        if (!seen) targets.push_back(&state);
      }
    }
  }
  // With no agent chosen the states are shown, even when `--remove` was given.
  if (targets.empty()) {
    show_state(states, line.json, io);
    return 0;
  }

  Json done = Json::array();
  for (const auto* target : targets) {
    Json entry = Json::object();
    entry["agent"] = target->agent->id;
    if (!line.remove) {
      auto change = install_skill(target->path);
      if (!change) return std::unexpected(failure(format_os_error(change.error())));
      // A file that is not ours ends the command with an error here, while removal below merely
      // reports that there was nothing to remove.
      if (*change == SkillChange::NotOurs) {
        return std::unexpected(
            failure(fmt::format(fmt::runtime(translate("native.app_menu.x_exists_and_was_not", false)), target->path)));
      }
      entry["path"] = target->path;
      if (!line.json) io.out(fmt::format("{}: installed the skill at {}\n", target->agent->label, target->path));
    } else {
      auto change = remove_skill(target->path);
      if (!change) return std::unexpected(failure(format_os_error(change.error())));
      const bool removed = *change == SkillChange::Removed;
      // Null tells a reader of the JSON that no file was removed for this agent.
      entry["removed"] = removed ? Json(target->path) : Json(nullptr);
      if (!line.json) {
        io.out(removed ? fmt::format("{}: removed {}\n", target->agent->label, target->path)
                       : fmt::format("{}: no skill from Tessaravine to remove\n", target->agent->label));
      }
    }
    done.push_back(std::move(entry));
  }
  // The array is written after the last agent succeeds, so a failure midway prints none of it.
  // Without `--json` the lines of finished agents are already out by then.
  if (line.json) io.out(done.dump() + "\n");
  return 0;
}

}  // namespace tv::cli
