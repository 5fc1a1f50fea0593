#pragma once
// What coding agents may do: the rule that decides a permission key from the settings' stored
// `agentPermissions`. The keys and their order come from the agent permission table, so every
// permissions object lists them the same way.

#include <optional>
#include <string_view>

#include "core/base/strict_json.h"

namespace tv {

// A key's value when the user has not set it: on, except changing keyboard shortcuts, which
// stays off until the user turns it on.
[[nodiscard]] bool agent_permission_default(std::string_view key);

// Whether agents may do what `key` stands for: the stored boolean, else the default. A stored
// value that is not a boolean counts as absent.
[[nodiscard]] bool agent_permission_allowed(const std::optional<Json>& stored, std::string_view key);

// Every key in table order with its boolean (`agent_permission_allowed`); stored keys that are
// not in the table are left out.
[[nodiscard]] Json effective_agent_permissions(const std::optional<Json>& stored);

// Every key in table order, each false: for settings that cannot be trusted as a whole.
[[nodiscard]] Json locked_down_agent_permissions();

}  // namespace tv
