#include "app/agents/control_methods.h"

#include <unistd.h>

#include <fmt/format.h>

#include "app/agents/open_method.h"
#include "app/agents/window_method.h"
#include "core/agents/agent_permissions.h"

namespace tv::app {

namespace {

Json ping(Shell& shell) {
  const auto content_width = lock(shell.state)->settings.content_width;
  Json result = Json::object();
  result["version"] = control_protocol_version;
  result["pid"] = ::getpid();
  result["contentWidth"] = content_width ? Json(*content_width) : Json(nullptr);
  result["shell"] = control_shell_word;
  return result;
}

}  // namespace

std::expected<Json, ControlError> handle_control_method(Shell& shell, ControlMethod method, const Json& params) {
  switch (method) {
    case ControlMethod::Ping: return ping(shell);
    case ControlMethod::Open: return control_open(shell, params);
    case ControlMethod::Window: return control_window(shell, params);
    default: break;
  }
  return std::unexpected(
      control_error(ErrorCode::None, fmt::format("The method \"{}\" is not available.", control_method_name(method))));
}

AppControlApi::AppControlApi(std::shared_ptr<Shell> shell) : shell_(std::move(shell)) {}

std::expected<Json, ControlError> AppControlApi::handle(ControlMethod method, const Json& params) {
  return handle_control_method(*shell_, method, params);
}

bool AppControlApi::is_allowed(std::string_view key) {
  return agent_permission_allowed(lock(shell_->state)->settings.agent_permissions, key);
}

}  // namespace tv::app
