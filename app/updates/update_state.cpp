#include "app/updates/update_state.h"

#include <cmath>

#include <fmt/format.h>

#include "app/config/app_config.h"
#include "app/start/version.h"

namespace tv::app {

namespace {

Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

// Whether this copy may replace itself: not until the updater can install a package.
bool can_install_updates() {
  return false;
}

}  // namespace

Json update_state_message(Shell& shell) {
  const std::optional<std::string> mode = lock(shell.state)->settings.update_mode;
  const UpdateStatus status = *lock(shell.update_status);
  const bool can_install = can_install_updates();

  Json message = Json::object();
  message["type"] = "updateState";
  message["mode"] = optional_text(mode);
  message["state"] = status.state.empty() ? "idle" : status.state;
  message["current"] = app_version_text();
  message["version"] = optional_text(status.version);
  message["notes"] = optional_text(status.notes);
  message["notesDe"] = optional_text(status.notes_de);
  message["progress"] = status.progress && std::isfinite(*status.progress) ? Json(*status.progress) : Json(nullptr);
  message["error"] = optional_text(status.error);
  message["errorCode"] = optional_text(status.error_code);
  message["lastCheck"] = optional_text(status.last_check);
  message["canInstall"] = can_install;
  message["downloadUrl"] = can_install ? Json(nullptr) : Json(fmt::format("https://{}/#download", kWebsiteHost));
  return message;
}

}  // namespace tv::app
