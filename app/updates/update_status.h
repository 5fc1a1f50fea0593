#pragma once
// The updater's state as the host keeps it and reports it to the page.

#include <optional>
#include <string>

#include "core/base/strict_json.h"

namespace tv::app {

struct UpdateStatus {
  std::optional<double> progress;  // 0.0 to 1.0 while a download runs
  std::optional<std::string> version;
  std::optional<std::string> notes;
  std::optional<std::string> notes_de;
  std::optional<std::string> error;       // in the interface language
  std::optional<std::string> last_check;  // RFC 3339, UTC
  // "" (idle), "checking", "upToDate", "available", "downloading", "ready", "error".
  std::string state;
  std::optional<std::string> error_code;  // "noUpdate", "unreachable", "badSignature", "failed"
  friend bool operator==(const UpdateStatus&, const UpdateStatus&) = default;
};

// Whether this copy of the program can replace itself with an update.
enum class InstallKind { CanInstall, ReadOnly };

// An update that the update server offers: its version and the release description.
struct OfferedUpdate {
  std::string version;
  Json raw_json;
};

}  // namespace tv::app
