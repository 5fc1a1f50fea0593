/*
 * Turns the update-status record into the `updateState` message, and writes two outcomes into that
 * record: an offered update and a failure. The message is composed from a copy of the record, so
 * building the JSON holds up nobody who needs the lock. Offering an update changes the record
 * under its lock and then sends a freshly built message. Recording a failure fills in the two
 * error members and sends nothing.
 */
#include "app/updates/update_state.h"

#include <cmath>

#include <fmt/format.h>

#include "app/config/app_config.h"
#include "app/start/version.h"
#include "app/updates/install_kind.h"
#include "app/updates/update_jobs.h"
#include "core/i18n/translations.h"

namespace tv::app {

namespace {

Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

// The object check comes first because the release can be any JSON value. A missing member or one
// that is not text, such as 3, gives no German notes.
std::optional<std::string> german_notes(const Json& release) {
  if (!release.is_object()) return std::nullopt;
  const auto found = release.find("notes_de");
  if (found == release.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

Json update_state_message(Shell& shell) {
  // Each guard is a temporary that ends with its statement, so neither lock is held while the
  // install kind is probed.
  const std::optional<std::string> mode = lock(shell.state)->settings.update_mode;
  const UpdateStatus status = *lock(shell.update_status);
  const bool can_install = probe_install_kind(shell) == InstallKind::CanInstall;

  Json message = Json::object();
  message["type"] = "updateState";
  message["mode"] = optional_text(mode);
  message["state"] = status.state.empty() ? "idle" : status.state;
  message["current"] = app_version_text();
  message["version"] = optional_text(status.version);
  message["notes"] = optional_text(status.notes);
  message["notesDe"] = optional_text(status.notes_de);
  // JSON has no NaN or infinity, so such a progress goes out as null, like an absent one.
  message["progress"] = status.progress && std::isfinite(*status.progress) ? Json(*status.progress) : Json(nullptr);
  message["error"] = optional_text(status.error);
  message["errorCode"] = optional_text(status.error_code);
  message["lastCheck"] = optional_text(status.last_check);
  message["canInstall"] = can_install;
  message["downloadUrl"] = can_install ? Json(nullptr) : Json(download_page_url());
  report_update_state_for_tests(message);
  return message;
}

void set_update_available(Shell& shell, const OfferedUpdate& update, std::string_view state) {
  {
    // The block must end before the send below, because `update_state_message` takes this same
    // lock.
    auto status = lock(shell.update_status);
    status->version = update.version;
    status->notes = update.notes;
    status->notes_de = german_notes(update.raw_json);
    status->state = state;
    // Clears what an earlier download or failure left. `last_check` keeps its value.
    status->progress.reset();
    status->error.reset();
    status->error_code.reset();
  }
  send_to_page(shell.editor, update_state_message(shell));
}

void set_update_error(UpdateStatus& status, const UpdaterError& error) {
  using Kind = UpdaterError::Kind;
  switch (error.kind) {
    case Kind::NoUpdate:
      status.error_code = "noUpdate";
      status.error = translate("settings.sections.update_error_no_update");
      return;
    case Kind::Unreachable:
      status.error_code = "unreachable";
      status.error = translate("settings.sections.update_error_unreachable");
      return;
    case Kind::BadSignature:
      status.error_code = "badSignature";
      status.error = translate("settings.sections.update_error_bad_signature");
      return;
    case Kind::FileSystem:
      status.error_code = "failed";
      // With `io` set, the system's own text wins over `text`: ENOSPC gives "The update failed: No
      // space left on device".
      status.error = fmt::format("The update failed: {}", error.io ? format_os_error(*error.io) : error.text);
      return;
    case Kind::Other:
      status.error_code = "failed";
      status.error = fmt::format("The update failed: {}", error.text);
      return;
  }
}

}  // namespace tv::app
