#include "app/start/handoff.h"

#include <unistd.h>

#include <cstdlib>

#include "core/base/log.h"
#include "core/base/unicode.h"
#include "core/control/control_channel.h"
#include "core/control/control_client.h"

namespace tv::app {

namespace {

constexpr std::string_view log_target = "tessaravine_lib";

std::optional<std::string_view> env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string_view>(value) : std::nullopt;
}

bool qualifies(std::optional<std::string_view> value) {
  return value && !value->empty() && is_valid_utf8(*value);
}

// The connection, if any, is closed before the warning: the running process sees it end.
HandOffOutcome give_up(std::optional<ControlClient>& connection) {
  connection.reset();
  log::warn(log_target, "{}", hand_off_gave_up_text);
  return HandOffOutcome::GaveUp;
}

}  // namespace

std::optional<std::string> startup_id_from(std::optional<std::string_view> activation_token,
                                           std::optional<std::string_view> desktop_startup_id) {
  if (qualifies(activation_token)) return std::string(*activation_token);
  if (qualifies(desktop_startup_id)) return std::string(*desktop_startup_id);
  return std::nullopt;
}

std::optional<std::string> startup_id() {
  return startup_id_from(env("XDG_ACTIVATION_TOKEN"), env("DESKTOP_STARTUP_ID"));
}

HandOffOutcome hand_off_to_running_instance(const std::optional<std::string>& instance,
                                            const std::vector<std::string>& paths) {
  return hand_off_to(HandOffTarget{.socket_path = control_socket_path(instance), .startup_id = startup_id()}, paths);
}

HandOffOutcome hand_off_to(const HandOffTarget& target, const std::vector<std::string>& paths) {
  auto connected = connect_control_socket_at(target.socket_path, target.connect_timeout, ::geteuid());
  // Timed out, or any error (a socket of another user included): the cause is not logged.
  std::optional<ControlClient> connection;
  if (!connected || !*connected) return give_up(connection);
  connection = std::move(**connected);
  ControlClient& client = *connection;
  client.set_reply_time_limit(target.reply_time_limit);

  if (!control_call(client, "ping", Json::object())) return give_up(connection);

  if (!paths.empty()) {
    Json params = Json::object();
    params["paths"] = paths;
    params["focus"] = true;
    if (auto opened = control_call(client, "open", params); !opened) {
      if (opened.error().timed_out) return give_up(connection);
      log::warn(log_target, "The running app could not open the files: {}", opened.error().message);
    }
  }

  Json params = Json::object();
  params["action"] = "activate";
  params["startupId"] = target.startup_id ? Json(*target.startup_id) : Json(nullptr);
  // Its answer, or its failure to answer in time, changes nothing: the running app has the
  // files by now, and a second window would only show them twice.
  (void)control_call(client, "window", params);
  return HandOffOutcome::HandedOver;
}

}  // namespace tv::app
