/*
 * Turns the stored permissions into plain yes-or-no answers: for one key, or as a whole object
 * built row by row from the permission table.
 */
#include "core/agents/agent_permissions.h"

#include "core/agents/agent_tables.h"

namespace tv {

bool agent_permission_default(std::string_view key) {
  return key != "keymap";
}

bool agent_permission_allowed(const std::optional<Json>& stored, std::string_view key) {
  if (stored && stored->is_object()) {
    const auto found = stored->find(key);
    // Only a real boolean decides: a stored 1 or "no" falls through to the default, so {"keymap":
    // 1} gives false.
    if (found != stored->end() && found->is_boolean()) return found->get<bool>();
  }
  return agent_permission_default(key);
}

Json effective_agent_permissions(const std::optional<Json>& stored) {
  Json out = Json::object();
  for (const auto& row : agent_permission_table) out[row.key] = agent_permission_allowed(stored, row.key);
  return out;
}

Json locked_down_agent_permissions() {
  Json out = Json::object();
  for (const auto& row : agent_permission_table) out[row.key] = false;
  return out;
}

}  // namespace tv
