#pragma once
// Whether this copy of the program may replace itself with an update: only a copy that
// packaging installed into a folder of its own, on a writable file system, that this user may
// change.

#include <optional>
#include <string>
#include <string_view>

#include "app/shell/shell.h"

namespace tv::app {

// The file that packaging puts beside the program; the build tree has none.
inline constexpr std::string_view install_marker_name = ".tessaravine-install";

// What the probe looks at: the running program's path (none when it cannot be read), the
// `APPIMAGE` variable, and the process id for the probe file's name.
struct InstallProbe {
  std::optional<std::string> program;
  std::optional<std::string> appimage;
  int pid = 0;
};

// The install folder is the program's folder. It can install itself when the folder holds the
// marker, its file system is not mounted read-only, it is no AppImage (`APPIMAGE` set, or a
// program under "/tmp/.mount_"), and a probe file ".tessaravine-update-probe-{pid}" can be made
// (exclusively, following no link) in the folder that holds it, where an update puts its new
// copy; the probe file is removed again.
[[nodiscard]] InstallKind probe_install_kind_at(const InstallProbe& probe);

// "linux-folder" or "linux-read-only".
[[nodiscard]] std::string_view install_kind_name(InstallKind kind);

// This run's install kind: probed on first use and logged once as "Install kind: {kind}.".
[[nodiscard]] InstallKind probe_install_kind(Shell& shell);

}  // namespace tv::app
