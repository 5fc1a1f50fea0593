#pragma once
// Test support: a volume probe that declares folders to be mount points of network volumes (a
// folder and everything below it is on the volume), and folders whose volume cannot be queried.
// Everything else is local. It records every path it is asked about.

#include <cerrno>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/documents/network_volume.h"

namespace tv::testing {

class FakeVolumeProbe final : public VolumeProbe {
 public:
  std::set<std::string> network_mounts;
  std::set<std::string> failing;
  mutable std::vector<std::string> asked;

  IoResult<bool> is_network_volume(std::string_view path) const override {
    asked.emplace_back(path);
    if (failing.contains(std::string(path))) return std::unexpected(IoError::from_errno(EIO));
    for (const auto& mount : network_mounts) {
      if (path == mount || (path.starts_with(mount) && path[mount.size()] == '/')) return true;
    }
    return false;
  }
};

}  // namespace tv::testing
