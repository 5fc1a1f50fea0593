#include "core/control/control_permissions.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/agents/agent_tables.h"

namespace tv {

namespace {

std::string_view editor_op_key(ControlEditorOp op) {
  switch (op) {
    case ControlEditorOp::Read: return "read";
    case ControlEditorOp::Outline: return "outline";
    case ControlEditorOp::GetSelection: return "selection";
    case ControlEditorOp::Replace: return "replace";
    case ControlEditorOp::Insert: return "insert";
    case ControlEditorOp::SetText: return "setText";
    case ControlEditorOp::ScrollTo: return "scroll";
    case ControlEditorOp::SetSelection: return "select";
    case ControlEditorOp::Flush: return {};
  }
  return {};
}

// Each top-level key needs the permission of its row in the agent setting table; a key in no
// row is refused later by the settings update, but first it needs `set` like any change.
std::vector<std::string_view> update_settings_keys(const Json& params) {
  std::vector<std::string_view> keys;
  for (const auto& [name, value] : params.items()) {
    const auto* row = find_agent_setting(name);
    const std::string_view key = row ? row->permission : std::string_view("set");
    if (std::ranges::find(keys, key) == keys.end()) keys.push_back(key);
  }
  if (keys.empty()) keys.push_back("set");
  return keys;
}

bool is_zero_number(const Json& value) {
  return value.is_number() && value.get<double>() == 0.0;
}

// The refusals of settings changes that no agent may make, whatever its permissions.
std::optional<Json> user_only_refusal(const Json& id, const Json& params) {
  if (params.contains("agentPermissions")) return error_reply(id, agent_permissions_refusal_text);
  for (const auto& row : agent_setting_table) {
    if (row.restriction == AgentSettingRestriction::Always && params.contains(row.key)) {
      return error_reply(id, row.restriction_message);
    }
  }
  for (const auto& row : agent_setting_table) {
    if (row.restriction != AgentSettingRestriction::WhenZero) continue;
    if (const auto value = params.find(row.key); value != params.end() && is_zero_number(*value)) {
      return error_reply(id, row.restriction_message);
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string_view> permission_keys_for(ControlMethod method, std::optional<ControlEditorOp> op,
                                                  const Json& params) {
  using M = ControlMethod;
  switch (method) {
    case M::Ping:
    case M::ResolveTab:
    case M::Debug: return {};
    case M::Open:
      if (params.is_object() && params.contains("place")) return {"arrange", "open"};
      return {"open"};
    case M::New: return {"new"};
    case M::ListTabs: return {"tabs"};
    case M::FocusTab: return {"focus"};
    case M::CloseTab: return {"close"};
    case M::Save: return {"save"};
    case M::Editor: {
      // Without a known op the method itself reports the missing parameter.
      const std::string_view key = op ? editor_op_key(*op) : std::string_view();
      if (key.empty()) return {};
      return {key};
    }
    case M::SetTheme: return {"theme"};
    case M::Window: return {"window"};
    case M::SetContentWidth: return {"width"};
    case M::GetSettings: return {"settings"};
    case M::UpdateSettings:
      return params.is_object() ? update_settings_keys(params) : std::vector<std::string_view>{"set"};
    case M::Rename: return {"rename"};
    case M::SetViewMode: return {"mode"};
  }
  return {};
}

Json permission_refusal(Json id, std::string_view key) {
  std::string message;
  if (key == "keymap") {
    message = keymap_refusal_text;
  } else {
    const auto* row = find_agent_permission(key);
    message = fmt::format("'{}' is turned off in Tessaravine Settings, Agent permissions. Ask the user to turn it on.",
                          row ? row->command : key);
  }
  Json reply = error_reply_with_code(std::move(id), control_error(ErrorCode::PermissionDenied, std::move(message)));
  reply["error"]["action"] = key;
  return reply;
}

std::optional<Json> check_request_permissions(bool trusted, const Json& id, ControlMethod method,
                                              std::optional<ControlEditorOp> op, const Json& params, ControlApi& api) {
  // A second start of the application hands over its files and raises the window; the user
  // started it, so those two need no agent permission.
  if (trusted && (method == ControlMethod::Open || method == ControlMethod::Window)) return std::nullopt;
  for (const auto key : permission_keys_for(method, op, params)) {
    if (!api.is_allowed(key)) return permission_refusal(id, key);
  }
  if (method == ControlMethod::UpdateSettings && params.is_object()) return user_only_refusal(id, params);
  return std::nullopt;
}

}  // namespace tv
