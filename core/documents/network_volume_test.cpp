/*
 * Checks the volume test at three depths: sorting statfs type numbers, reading FUSE types out of
 * mountinfo text, and a real query on a temporary folder. The first two work on fixed values and
 * need no mounts. The last goes to the running system, so it expects the temporary folder to lie
 * on a local volume.
 */
#include "core/documents/network_volume.h"

#include <linux/magic.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "core/testing/temp_dir.h"

namespace tv {
namespace {

TEST(NetworkVolume, KnowsTheNetworkFileSystemTypes) {
  struct Case {
    std::int64_t type;
    bool network;
  };
  // The CIFS number has its top bit set in 32 bits, so the sign-extended entry is negative as an
  // int64 and differs from the plain constant; both must count as network.
  const std::vector<Case> cases{
      {NFS_SUPER_MAGIC, true},
      {SMB2_SUPER_MAGIC, true},
      {CIFS_SUPER_MAGIC, true},
      // statfs on some targets hands the magic out sign-extended.
      {static_cast<std::int32_t>(CIFS_SUPER_MAGIC), true},
      {V9FS_MAGIC, true},
      {CEPH_SUPER_MAGIC, true},
      {AUTOFS_SUPER_MAGIC, true},
      {EXT4_SUPER_MAGIC, false},
      {TMPFS_MAGIC, false},
      {BTRFS_SUPER_MAGIC, false},
      {FUSE_SUPER_MAGIC, false},  // decided by the mount's FUSE type
  };
  for (const auto& c : cases) EXPECT_EQ(is_network_fs_type(c.type), c.network) << std::hex << c.type;
}

TEST(NetworkVolume, ReadsTheFuseTypeFromMountinfo) {
  // The number of optional fields before the lone "-" varies (one for 0:45, none for 0:46, two for
  // 0:47), so the type has no fixed column. Device 0:99 matches no line, and the garbage line must
  // not change that answer.
  const std::string mountinfo =
      "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
      "40 22 0:45 / /home/u/share rw,nosuid,nodev,relatime shared:20 - fuse.sshfs u@host:/srv rw,user_id=0\n"
      "41 22 0:46 / /run/user/1000/doc rw,nosuid,nodev,relatime - fuse.portal portal rw,user_id=1000\n"
      "42 22 8:17 / /mnt/win rw,relatime shared:21 - fuseblk /dev/sdb1 rw,user_id=0\n"
      "43 22 0:47 / /mnt/cloud rw master:3 shared:9 - fuse.rclone remote: rw\n"
      "garbage line\n";
  EXPECT_TRUE(is_network_fuse_mount(mountinfo, makedev(0, 45)));
  EXPECT_TRUE(is_network_fuse_mount(mountinfo, makedev(0, 47))) << "several optional fields";
  EXPECT_FALSE(is_network_fuse_mount(mountinfo, makedev(0, 46))) << "a local FUSE file system";
  EXPECT_FALSE(is_network_fuse_mount(mountinfo, makedev(8, 17))) << "a block device behind FUSE";
  EXPECT_FALSE(is_network_fuse_mount(mountinfo, makedev(0, 99))) << "no such mount";
}

TEST(NetworkVolume, QueriesTheRealVolume) {
  testing::TempDir dir;
  auto local = is_network_volume(dir.path());
  ASSERT_TRUE(local) << local.error().display();
  EXPECT_FALSE(*local);

  auto missing = is_network_volume(dir.file("missing"));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is(ENOENT));

  // The length 7 keeps the NUL and the "/x" behind it; without it the string would end at "/tmp".
  auto nul = is_network_volume(std::string("/tmp\0/x", 7));
  ASSERT_FALSE(nul);
  EXPECT_TRUE(nul.error().is(EINVAL));
}

}  // namespace
}  // namespace tv
