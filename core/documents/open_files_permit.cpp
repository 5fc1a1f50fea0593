/*
 * Looks for an open file that shares a device or a path prefix with a request, stopping at the
 * first match.
 */
#include "core/documents/open_files_permit.h"

#include "core/base/paths.h"
#include "core/base/sys_path.h"

namespace tv {

bool path_matches_any(std::span<const std::string> paths, dev_t device) {
  for (const auto& path : paths) {
    auto st = sys::stat(path);
    if (st && st->st_dev == device) return true;
  }
  return false;
}

bool path_matches_any(std::span<const std::string> paths, std::string_view prefix) {
  const std::string wanted = path_key(prefix);
  for (const auto& path : paths) {
    if (path_key(path).starts_with(wanted)) return true;
  }
  return false;
}

VolumePermit open_files_permit(std::span<const std::string> open_files) {
  // The lambda copies the span, not the strings, and each call examines the files anew, so it sees
  // current devices.
  return [open_files](dev_t device) { return path_matches_any(open_files, device); };
}

}  // namespace tv
