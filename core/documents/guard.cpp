#include "core/documents/guard.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/base/paths.h"
#include "core/base/sys_path.h"
#include "core/base/unicode.h"

namespace tv {

namespace {

// The path's components as written; empty ones (from repeated or trailing "/") vanish.
std::vector<std::string_view> components_of(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  while (pos < path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    if (end > pos) parts.push_back(path.substr(pos, end - pos));
    pos = end + 1;
  }
  return parts;
}

// A folder the walk has reached, free of links, and whether a network folder on the way to it
// was allowed by the permit.
struct Level {
  std::string folder;
  bool remote_allowed = false;
};

}  // namespace

const VolumePermit& never_permit() {
  static const VolumePermit permit = [](dev_t) { return false; };
  return permit;
}

bool check_local_path(std::string_view path, const VolumePermit& permit, unsigned depth) {
  return check_local_path(*system_volume_probe(), path, permit, depth);
}

bool check_local_path(const VolumeProbe& probe, std::string_view path, const VolumePermit& permit, unsigned depth) {
  constexpr bool refused = true;
  constexpr bool allowed = false;
  if (depth > max_link_depth || path.empty() || path.front() != '/') return refused;
  // A C string would end at a NUL byte, and the walk would check another path than the one
  // that is later opened.
  if (sys::has_nul(path)) return refused;

  // The walk reads the path as the system does: ".." goes up from where the links before it
  // led, so it is taken as it comes, never normalised away first. "local/link/../a.md" opens
  // a.md beside the link's target, which may lie on a share, not local/a.md.
  const std::vector<std::string_view> parts = components_of(path);
  std::vector<Level> levels{{"/", false}};

  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] == ".") continue;
    if (parts[i] == "..") {
      // The folders are free of links, so their parent is the one the system goes up to.
      if (levels.size() > 1) levels.pop_back();
      continue;
    }
    const std::string& current = levels.back().folder;
    bool remote_allowed = levels.back().remote_allowed;
    auto network = probe.is_network_volume(current);
    if (!network) return remote_allowed ? allowed : refused;
    if (*network) {
      auto folder = sys::lstat(current);
      if (!folder || !permit(folder->st_dev)) return refused;
      remote_allowed = true;
    }

    std::string next = join_path(current, parts[i]);
    auto entry = sys::lstat(next);
    if (!entry) {
      // Nothing there: the caller fails on its own when it opens the path.
      if (entry.error().is(ENOENT) || entry.error().is(ENOTDIR)) return allowed;
      return remote_allowed ? allowed : refused;
    }
    if (S_ISLNK(entry->st_mode)) {
      auto target = sys::readlink(next);
      if (!target) return refused;
      std::string resolved = target->starts_with('/') ? *target : join_path(current, *target);
      for (std::size_t j = i + 1; j < parts.size(); ++j) resolved = join_path(resolved, parts[j]);
      if (!is_valid_utf8(resolved)) return refused;
      return check_local_path(probe, resolved, permit, depth + 1);
    }
    levels.push_back({std::move(next), remote_allowed});
  }
  return allowed;
}

}  // namespace tv
