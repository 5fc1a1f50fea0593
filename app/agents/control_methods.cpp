/*
 * Routes each control method to the function that serves it and turns what goes wrong into a
 * ControlError. Calls through AppControlApi pass run_control_method, which wraps the plain switch
 * of handle_control_method in a catch for exceptions; calling the switch directly leaves
 * exceptions to the caller. The permission check is a separate call, is_allowed, which handle does
 * not make itself, so whoever holds the API object has to ask first.
 */
#include "app/agents/control_methods.h"

#include <unistd.h>

#include <exception>

#include <fmt/format.h>

#include "app/agents/open_method.h"
#include "app/agents/settings_methods.h"
#include "app/agents/tab_methods.h"
#include "app/agents/window_method.h"
#include "core/agents/agent_permissions.h"
#include "core/base/log.h"

namespace tv::app {

namespace {

constexpr std::string_view log_target = "tessaravine_lib::control";

Json ping(Shell& shell) {
  // The lock is a temporary that ends with this statement, so the width is copied out and the
  // reply is built without holding the state.
  const auto content_width = lock(shell.state)->settings.content_width;
  Json result = Json::object();
  result["version"] = control_protocol_version;
  result["pid"] = ::getpid();
  // An empty width means full width and goes out as null, so the key is there either way.
  result["contentWidth"] = content_width ? Json(*content_width) : Json(nullptr);
  result["shell"] = control_shell_word;
  return result;
}

}  // namespace

std::expected<Json, ControlError> handle_control_method(Shell& shell, ControlMethod method, const Json& params,
                                                        const EditorWaits& waits) {
  using M = ControlMethod;
  // Without a default label a compiler can warn about an enumerator that has no case here.
  switch (method) {
    case M::Ping: return ping(shell);
    case M::Open: return control_open(shell, params);
    case M::New: return control_new(shell, params);
    case M::ResolveTab: return control_resolve_tab(shell, params);
    case M::ListTabs: return control_list_tabs(shell, params);
    case M::FocusTab: return control_focus_tab(shell, params);
    case M::CloseTab: return control_close_tab(shell, params);
    case M::Save: return control_save(shell, params);
    case M::Editor: return control_editor(shell, params, waits);
    case M::SetTheme: return control_set_theme(shell, params);
    case M::Window: return control_window(shell, params);
    case M::SetContentWidth: return control_set_content_width(shell, params);
    case M::GetSettings: return control_get_settings(shell, params);
    case M::UpdateSettings: return control_update_settings(shell, params);
    case M::Rename: return control_rename(shell, params);
    case M::SetViewMode: return control_set_view_mode(shell, params);
    case M::Debug: break;
  }
  // Known to the protocol so that old clients get a clear answer, but served by no build.
  return std::unexpected(
      control_error(ErrorCode::None, fmt::format("Unknown method \"{}\".", control_method_name(method))));
}

AppControlApi::AppControlApi(std::shared_ptr<Shell> shell, EditorWaits waits)
    : shell_(std::move(shell)), waits_(waits) {}

std::expected<Json, ControlError> run_control_method(Shell& shell, ControlMethod method, const Json& params,
                                                     const EditorWaits& waits) {
  try {
    return handle_control_method(shell, method, params, waits);
  } catch (const std::exception& error) {
    log::error(log_target, "The control method {} failed: {}", control_method_name(method), error.what());
    return std::unexpected(control_error(
        ErrorCode::None, fmt::format("The app could not finish {}: {}", control_method_name(method), error.what())));
  } catch (...) {
    // Something thrown that is no std::exception carries no text to quote, so the log and the
    // reply name just the method.
    log::error(log_target, "The control method {} failed.", control_method_name(method));
    return std::unexpected(
        control_error(ErrorCode::None, fmt::format("The app could not finish {}.", control_method_name(method))));
  }
}

std::expected<Json, ControlError> AppControlApi::handle(ControlMethod method, const Json& params) {
  return run_control_method(*shell_, method, params, waits_);
}

bool AppControlApi::is_allowed(std::string_view key) {
  // The temporary lock lasts until the whole return expression is evaluated, so the permissions
  // cannot change during the lookup.
  return agent_permission_allowed(lock(shell_->state)->settings.agent_permissions, key);
}

}  // namespace tv::app
