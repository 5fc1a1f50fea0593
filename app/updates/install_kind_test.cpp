#include "app/updates/install_kind.h"

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "app/testing/test_shell.h"
#include "core/testing/capture_logger.h"
#include "core/testing/child_process.h"
#include "core/testing/files.h"
#include "core/testing/temp_dir.h"

namespace tv::app {
namespace {

// An install folder "apps/tessaravine" with the program in it, and the marker unless asked not to.
struct InstallTree {
  tv::testing::TempDir dir;
  std::string apps = dir.file("apps");
  std::string folder = apps + "/tessaravine";
  std::string program = folder + "/tessaravine";

  explicit InstallTree(bool marker = true) {
    std::filesystem::create_directories(folder);
    tv::testing::write_file(program, "a program");
    if (marker) tv::testing::write_file(folder + "/" + std::string(install_marker_name), "");
    // Another user must be able to reach the folders for the probe alone to decide.
    for (const auto& path : {dir.path(), apps, folder}) (void)::chmod(path.c_str(), 0755);
  }
  [[nodiscard]] InstallProbe probe() const { return {.program = program, .appimage = std::nullopt, .pid = 4242}; }
};

TEST(ProbeInstallKind, OnlyAPackagedWritableFolderCanInstall) {
  const InstallTree good;
  EXPECT_EQ(probe_install_kind_at(good.probe()), InstallKind::CanInstall);
  EXPECT_EQ(tv::testing::names_in(good.apps), std::vector<std::string>{"tessaravine"}) << "the probe file is gone";

  const InstallTree unpackaged(false);
  EXPECT_EQ(probe_install_kind_at(unpackaged.probe()), InstallKind::ReadOnly) << "a build tree has no marker";

  InstallProbe appimage = good.probe();
  appimage.appimage = "/home/u/Tessaravine.AppImage";
  EXPECT_EQ(probe_install_kind_at(appimage), InstallKind::ReadOnly) << "APPIMAGE is set";

  InstallProbe unknown = good.probe();
  unknown.program = std::nullopt;
  EXPECT_EQ(probe_install_kind_at(unknown), InstallKind::ReadOnly) << "the program's path is unknown";

  EXPECT_EQ(install_kind_name(InstallKind::CanInstall), "linux-folder");
  EXPECT_EQ(install_kind_name(InstallKind::ReadOnly), "linux-read-only");
}

TEST(ProbeInstallKind, AProgramInsideAnAppImageMountCannotInstall) {
  // The runtime's mount point as it names it, marker and all: only the place gives it away.
  const std::string mount = "/tmp/.mount_TessarTEST" + std::to_string(::getpid());
  std::filesystem::create_directories(mount + "/usr/bin");
  tv::testing::write_file(mount + "/usr/bin/" + std::string(install_marker_name), "");
  const InstallProbe probe{.program = mount + "/usr/bin/tessaravine", .appimage = std::nullopt, .pid = 1};
  const InstallKind kind = probe_install_kind_at(probe);
  std::filesystem::remove_all(mount);
  EXPECT_EQ(kind, InstallKind::ReadOnly);
}

TEST(ProbeInstallKind, AFolderOnAReadOnlyMountCannotInstall) {
  const InstallTree tree;
  const int status = tv::testing::run_in_child([&] {
    // Only the install folder is read-only: the folder around it still takes the probe file.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(tree.folder.c_str(), tree.folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, tree.folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      return tv::testing::child_cannot;
    }
    return probe_install_kind_at(tree.probe()) == InstallKind::ReadOnly ? 0 : 1;
  });
  if (status == tv::testing::child_cannot) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(status, 0);
}

TEST(ProbeInstallKind, AFolderThisUserCannotReplaceCannotInstall) {
  // Root may write anywhere: the probe runs as another user, for whom the marker is readable and
  // only the folder that holds the install folder is closed (root's, mode 0755).
  const InstallTree tree;
  const auto as_nobody = [&](mode_t apps_mode) {
    (void)::chmod(tree.apps.c_str(), apps_mode);
    return tv::testing::run_in_child([&] {
      constexpr uid_t nobody = 65534;
      if (::geteuid() != 0 || ::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
          ::setresuid(nobody, nobody, nobody) != 0) {
        return tv::testing::child_cannot;
      }
      return probe_install_kind_at(tree.probe()) == InstallKind::CanInstall ? 10 : 11;
    });
  };
  const int closed = as_nobody(0755);
  if (closed == tv::testing::child_cannot) GTEST_SKIP() << "not root: no other user to become";
  EXPECT_EQ(closed, 11);
  EXPECT_EQ(as_nobody(0777), 10) << "the same tree, opened to all, can install";
}

TEST(ProbeInstallKind, IsDecidedOnceAndLoggedOnce) {
  const auto shell = testing::bare_shell();
  tv::testing::CaptureLogger log;
  // The test program lies in the build tree, which packaging never marked.
  EXPECT_EQ(probe_install_kind(*shell), InstallKind::ReadOnly);
  EXPECT_EQ(probe_install_kind(*shell), InstallKind::ReadOnly);
  ASSERT_EQ(log.records().size(), 1U);
  EXPECT_EQ(log.records()[0].level, log::Level::Info);
  EXPECT_EQ(log.records()[0].target, "tessaravine_lib::updater");
  EXPECT_EQ(log.records()[0].message, "Install kind: linux-read-only.");
}

}  // namespace
}  // namespace tv::app
