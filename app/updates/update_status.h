#pragma once
// The updater's state as the host keeps it and reports it to the page.

#include <optional>
#include <string>

#include "core/base/os_error.h"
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

// An update that the update server offers: its version, its release notes and the release
// description as the server sent it.
struct OfferedUpdate {
  std::string version;
  std::optional<std::string> notes;
  Json raw_json;
};

// Why the updater failed, as far as the page's texts tell failures apart.
struct UpdaterError {
  enum class Kind {
    NoUpdate,      // no valid release data, or none for this platform
    Unreachable,   // the request failed, or the download's status was not 2xx
    BadSignature,  // the signature does not decode, verify, or name the release's version
    FileSystem,    // `io` says what
    Other,         // `text` says what
  };
  Kind kind = Kind::Other;
  std::optional<IoError> io;
  std::string text;
};

}  // namespace tv::app
