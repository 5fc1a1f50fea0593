#pragma once
// Whether a folder lies on a network volume. The local-path guard keeps note links and media
// requests out of network shares, and the file watcher polls folders there (inotify sees no
// changes made by other machines).
//
// The test sits behind `VolumeProbe` so that tests can declare folders to be on network
// volumes; `system_volume_probe` asks the kernel.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "core/base/os_error.h"

namespace tv {

class VolumeProbe {
 public:
  virtual ~VolumeProbe() = default;
  // True when the volume that holds `path` is a network volume; the error of the volume query
  // otherwise (a path holding a NUL byte is refused).
  [[nodiscard]] virtual IoResult<bool> is_network_volume(std::string_view path) const = 0;
};

// The probe over statfs and /proc/self/mountinfo. Lives for the whole process.
[[nodiscard]] const std::shared_ptr<const VolumeProbe>& system_volume_probe();

// `system_volume_probe()->is_network_volume(path)`.
[[nodiscard]] IoResult<bool> is_network_volume(std::string_view path);

// Whether a statfs file-system type is a network file system (NFS, SMB/CIFS, AFS, Coda, 9P,
// Ceph, autofs). FUSE is not among them: it needs `is_network_fuse_mount`.
[[nodiscard]] bool is_network_fs_type(std::int64_t f_type);
[[nodiscard]] bool is_fuse_fs_type(std::int64_t f_type);

// Whether the FUSE mount with the device number `dev` in a mountinfo text is a network file
// system (sshfs, rclone, s3fs and the like, by the mount's type "fuse.<name>").
[[nodiscard]] bool is_network_fuse_mount(std::string_view mountinfo, dev_t dev);

}  // namespace tv
