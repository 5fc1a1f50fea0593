#include "app/updates/install_kind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>

#include <fmt/format.h>

#include "core/base/log.h"
#include "core/base/sys_path.h"

namespace tv::app {

namespace {

constexpr std::string_view log_target = "tessaravine_lib::updater";
// Where an AppImage's runtime mounts its read-only image.
constexpr std::string_view appimage_mounts = "/tmp/.mount_";

// The folder of an absolute path ("/" for a name right under the root); none for a path that
// is not absolute.
std::optional<std::string> folder_of(std::string_view path) {
  const auto slash = path.rfind('/');
  if (path.empty() || path.front() != '/' || slash == std::string_view::npos) return std::nullopt;
  return std::string(slash == 0 ? "/" : path.substr(0, slash));
}

bool read_only_file_system(const std::string& folder) {
  struct statvfs info {};
  // A file system that cannot be asked counts as one that cannot be written.
  if (::statvfs(folder.c_str(), &info) != 0) return true;
  return (info.f_flag & ST_RDONLY) != 0;
}

// Whether this user may create a file in `folder`: made and removed again, without following a
// link that stands at its name.
bool can_create_in(const std::string& folder, int pid) {
  const std::string probe = fmt::format("{}/.tessaravine-update-probe-{}", folder == "/" ? "" : folder, pid);
  auto file = sys::open(probe, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (!file) return false;
  file->reset();
  (void)sys::unlink(probe);
  return true;
}

}  // namespace

InstallKind probe_install_kind_at(const InstallProbe& probe) {
  if (!probe.program) return InstallKind::ReadOnly;
  const auto install = folder_of(*probe.program);
  if (!install) return InstallKind::ReadOnly;
  const auto marker = sys::stat(fmt::format("{}/{}", *install == "/" ? "" : *install, install_marker_name));
  if (!marker || !S_ISREG(marker->st_mode)) return InstallKind::ReadOnly;
  if (read_only_file_system(*install)) return InstallKind::ReadOnly;
  if (probe.appimage || probe.program->starts_with(appimage_mounts)) return InstallKind::ReadOnly;
  const auto parent = folder_of(*install);
  if (!parent || !can_create_in(*parent, probe.pid)) return InstallKind::ReadOnly;
  return InstallKind::CanInstall;
}

std::string_view install_kind_name(InstallKind kind) {
  return kind == InstallKind::CanInstall ? "linux-folder" : "linux-read-only";
}

InstallKind probe_install_kind(Shell& shell) {
  std::call_once(shell.install_kind_once, [&] {
    const char* appimage = std::getenv("APPIMAGE");
    auto program = sys::program_path("/proc/self/exe");
    shell.install_kind = probe_install_kind_at(InstallProbe{
        .program = program ? std::optional(std::move(*program)) : std::nullopt,
        .appimage = appimage ? std::optional<std::string>(appimage) : std::nullopt,
        .pid = static_cast<int>(::getpid()),
    });
    log::info(log_target, "Install kind: {}.", install_kind_name(shell.install_kind));
  });
  return shell.install_kind;
}

}  // namespace tv::app
