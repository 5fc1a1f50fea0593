#include "core/documents/network_volume.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <array>
#include <cerrno>
#include <charconv>

#include "core/base/sys_path.h"

namespace tv {

namespace {

// FUSE file systems that reach other machines, by the name after "fuse." in the mount type.
// Every other FUSE mount (ntfs-3g, encfs, the document portal, AppImages) is local.
constexpr std::array<std::string_view, 16> network_fuse_types{
    "sshfs",      "rclone", "s3fs",    "gcsfuse", "glusterfs", "ceph-fuse", "curlftpfs", "smbnetfs",
    "gvfsd-fuse", "goofys", "juicefs", "mfs",     "afpfs",     "blobfuse",  "blobfuse2", "davfs2",
};

IoResult<struct statfs> statfs_of(std::string_view path) {
  auto c = sys::c_path(path);
  if (!c) return std::unexpected(c.error());
  struct statfs st {};
  // A network file system may be interrupted by a signal while it waits for its server.
  for (;;) {
    if (::statfs(c->c_str(), &st) == 0) return st;
    if (errno != EINTR) return std::unexpected(IoError::last());
  }
}

IoResult<std::string> read_mountinfo() {
  auto fd = sys::open("/proc/self/mountinfo", O_RDONLY);
  if (!fd) return std::unexpected(fd.error());
  return sys::read_all(fd->get());
}

// The n-th field (from 0) of a line of fields separated by single spaces.
std::string_view field(std::string_view line, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return {};
    line.remove_prefix(space + 1);
  }
  return line.substr(0, line.find(' '));
}

bool parse_device(std::string_view text, unsigned& major_out, unsigned& minor_out) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  const char* begin = text.data();
  const char* mid = begin + colon;
  const char* end = begin + text.size();
  return std::from_chars(begin, mid, major_out).ptr == mid && std::from_chars(mid + 1, end, minor_out).ptr == end;
}

class SystemVolumeProbe final : public VolumeProbe {
 public:
  IoResult<bool> is_network_volume(std::string_view path) const override {
    auto st = statfs_of(path);
    if (!st) return std::unexpected(st.error());
    if (is_network_fs_type(static_cast<std::int64_t>(st->f_type))) return true;
    if (!is_fuse_fs_type(static_cast<std::int64_t>(st->f_type))) return false;
    auto file = sys::stat(path);
    if (!file) return std::unexpected(file.error());
    auto mountinfo = read_mountinfo();
    if (!mountinfo) return std::unexpected(mountinfo.error());
    return is_network_fuse_mount(*mountinfo, file->st_dev);
  }
};

}  // namespace

bool is_network_fs_type(std::int64_t f_type) {
  // The magic numbers are 32-bit values; statfs hands them out sign-extended on some targets.
  switch (static_cast<std::uint32_t>(f_type)) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
    case AFS_SUPER_MAGIC:
    case AFS_FS_MAGIC:
    case CODA_SUPER_MAGIC:
    case V9FS_MAGIC:
    case CEPH_SUPER_MAGIC:
    case NCP_SUPER_MAGIC:
    // An automounter's folder stands for a volume that is mounted on demand, usually a share.
    case AUTOFS_SUPER_MAGIC: return true;
    default: return false;
  }
}

bool is_fuse_fs_type(std::int64_t f_type) {
  return static_cast<std::uint32_t>(f_type) == FUSE_SUPER_MAGIC;
}

bool is_network_fuse_mount(std::string_view mountinfo, dev_t dev) {
  while (!mountinfo.empty()) {
    const std::size_t newline = mountinfo.find('\n');
    const std::string_view line = mountinfo.substr(0, newline);
    mountinfo.remove_prefix(newline == std::string_view::npos ? mountinfo.size() : newline + 1);

    unsigned major_number = 0;
    unsigned minor_number = 0;
    if (!parse_device(field(line, 2), major_number, minor_number)) continue;
    if (major_number != major(dev) || minor_number != minor(dev)) continue;
    // The optional fields end at a lone "-"; the file-system type follows it.
    const std::size_t separator = line.find(" - ");
    if (separator == std::string_view::npos) continue;
    const std::string_view type = field(line.substr(separator + 3), 0);
    constexpr std::string_view prefix = "fuse.";
    if (!type.starts_with(prefix)) return false;
    const std::string_view name = type.substr(prefix.size());
    for (std::string_view known : network_fuse_types) {
      if (name == known) return true;
    }
    return false;
  }
  return false;
}

const std::shared_ptr<const VolumeProbe>& system_volume_probe() {
  // Never freed: detached worker threads may still ask it while the process exits.
  static const auto* probe = new std::shared_ptr<const VolumeProbe>(std::make_shared<SystemVolumeProbe>());
  return *probe;
}

IoResult<bool> is_network_volume(std::string_view path) {
  return system_volume_probe()->is_network_volume(path);
}

}  // namespace tv
