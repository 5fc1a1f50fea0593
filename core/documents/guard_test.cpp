/*
 * Runs the path guard over small folder trees built on disk, where a fake probe decides which
 * folders count as network volumes while links, lstat and device numbers stay real. The fixture
 * builds the tree and marks the share first, then each test adds its own folders and links before
 * asking for a verdict. Because a path with nothing at its end is allowed, many tests name files
 * they never create. The last test swaps the fake for the system's own volume probe.
 */
#include "core/documents/guard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/base/sys_path.h"
#include "core/testing/fake_volume_probe.h"
#include "core/testing/temp_dir.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

// The open-files permit: a tab's file lies on the device.
VolumePermit tabs_permit(std::vector<std::string> tab_paths) {
  // The list is owned by the lambda, and the files are looked up on each call, so a file deleted
  // after the permit was made no longer vouches for its volume.
  return [tab_paths = std::move(tab_paths)](dev_t dev) {
    for (const auto& path : tab_paths) {
      auto st = sys::stat(path);
      if (st && st->st_dev == dev) return true;
    }
    return false;
  };
}

void touch(const std::string& path) {
  std::ofstream(path) << "x";
}

// The fake share is an ordinary folder, so it has the same device number as the rest of the
// temporary tree. A permit that must not match therefore needs a file outside that tree.
class Guard : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir.file("net/share"));
    touch(dir.file("net/share/doc.md"));
    touch(dir.file("net/open.md"));
    probe.network_mounts.insert(dir.file("net"));
  }
  bool refused(std::string_view path, const VolumePermit& permit = never_permit(), unsigned depth = 0) {
    return check_local_path(probe, path, permit, depth);
  }
  testing::TempDir dir;
  testing::FakeVolumeProbe probe;
};

TEST_F(Guard, RefusesRelativeEmptyAndTooDeepPaths) {
  EXPECT_TRUE(refused(""));
  EXPECT_TRUE(refused("relative/doc.md"));
  // The limit is inclusive: depth 16 still walks, 17 is refused before the path is looked at.
  EXPECT_TRUE(refused(dir.file("local.md"), never_permit(), 17));
  EXPECT_FALSE(refused(dir.file("local.md"), never_permit(), 16));
  // The explicit length 7 keeps the bytes after the NUL; built from the literal alone, the string
  // would be just "a".
  EXPECT_TRUE(refused(dir.file(std::string("a\0/../b", 7)))) << "a NUL byte";
}

TEST_F(Guard, AllowsTheRootAndLocalPaths) {
  EXPECT_FALSE(refused("/"));
  EXPECT_TRUE(probe.asked.empty()) << "no component, nothing to test";
  touch(dir.file("local.md"));
  EXPECT_FALSE(refused(dir.file("local.md")));
  // x does not exist, so the walk ends there as allowed and never reaches the "..".
  EXPECT_FALSE(refused(dir.file("./x/../local.md")));
}

TEST_F(Guard, TestsEveryFolderFromTheRootToTheParent) {
  EXPECT_FALSE(refused(dir.file("local.md")));
  std::vector<std::string> expected{"/"};
  // For a temporary folder /tmp/d this expects "/", "/tmp", "/tmp/d". The first step is special so
  // that the root does not yield "//tmp". A link within the temporary path would restart the walk
  // and add entries.
  for (const auto& part : fs::path(dir.path()).relative_path()) {
    expected.push_back(expected.size() == 1 ? "/" + part.string() : expected.back() + "/" + part.string());
  }
  EXPECT_EQ(probe.asked, expected) << "the path itself is not tested";
}

TEST_F(Guard, NetworkVolumeNeedsThePermit) {
  const std::string doc = dir.file("net/share/doc.md");
  EXPECT_TRUE(refused(doc));
  EXPECT_FALSE(refused(doc, tabs_permit({dir.file("net/open.md")}))) << "a tab's file lies on that volume";
  // This file exists, so the lookup succeeds and the refusal comes from comparing device numbers.
  EXPECT_TRUE(refused(doc, tabs_permit({"/proc/self/status"}))) << "the tab's file lies elsewhere";
  EXPECT_TRUE(refused(doc, tabs_permit({dir.file("net/closed.md")}))) << "a tab file that is gone";
  EXPECT_FALSE(refused(dir.file("net"))) << "the mount point itself is not tested";
}

TEST_F(Guard, SymbolicLinkIntoANetworkVolumeIsRefused) {
  fs::create_directories(dir.file("local"));
  fs::create_directory_symlink(dir.file("net/share"), dir.file("local/link"));
  EXPECT_TRUE(refused(dir.file("local/link/doc.md")));
  // The link is followed even as the last component: the path becomes net/share, and stepping to
  // share tests net.
  EXPECT_TRUE(refused(dir.file("local/link")));
  EXPECT_FALSE(refused(dir.file("local/link/doc.md"), tabs_permit({dir.file("net/open.md")})));
}

TEST_F(Guard, RelativeLinkResolvesAgainstItsOwnFolder) {
  fs::create_directories(dir.file("a"));
  fs::create_directories(dir.file("x/deep"));
  // The target is joined to the link's folder, giving a/../x/deep/f.md, which the second walk
  // takes through x.
  fs::create_directory_symlink("../x", dir.file("a/link"));
  probe.network_mounts.insert(dir.file("x/deep"));
  // a/link/deep/f.md continues as x/deep/f.md: the components after the link follow it.
  EXPECT_TRUE(refused(dir.file("a/link/deep/f.md")));
  EXPECT_FALSE(refused(dir.file("a/link/other.md")));
  EXPECT_FALSE(refused(dir.file("a/deep/f.md"))) << "without the link there is no x";
}

TEST_F(Guard, DotDotGoesUpFromWhereTheLinksLed) {
  fs::create_directories(dir.file("local/sub"));
  fs::create_directories(dir.file("net/share/dir"));
  touch(dir.file("local/secret.md"));
  touch(dir.file("net/share/secret.md"));
  fs::create_directory_symlink(dir.file("net/share/dir"), dir.file("local/link"));
  fs::create_directory_symlink("../net/share/dir", dir.file("local/rel"));
  fs::create_directory_symlink("link/..", dir.file("local/up"));
  // What the system opens: the file on the share, not local/secret.md.
  ASSERT_EQ(fs::canonical(dir.file("local/link/../secret.md")), fs::canonical(dir.file("net/share/secret.md")));

  struct Case {
    const char* path;
    bool refused;
  };
  // In local/up/secret.md the first link gives local/link/../secret.md, the second
  // net/share/dir/../secret.md, and the walk stops at net. The last two cases cross no link, so
  // their ".." stays among local folders.
  const Case cases[] = {
      {"local/link/../secret.md", true},
      {"local/rel/../secret.md", true},
      {"local/./link/..", true},
      {"local/up/secret.md", true},                   // the ".." is in the link's target
      {"local/link/../../../local/secret.md", true},  // passes through the share
      {"local/sub/../secret.md", false},
      {"local/sub/../../local//./secret.md", false},
  };
  for (const Case& c : cases) EXPECT_EQ(refused(dir.file(c.path)), c.refused) << c.path;

  // Back out of an allowed share, a folder whose volume cannot be queried refuses again.
  fs::create_directories(dir.file("bad"));
  probe.failing.insert(dir.file("bad"));
  // Each ".." drops a level along with its allowed flag. After two of them the walk is back in the
  // temporary folder with the flag false, so the failed query on bad refuses.
  EXPECT_TRUE(refused(dir.file("net/share/../../bad/f.md"), tabs_permit({dir.file("net/open.md")})));
}

TEST_F(Guard, LinkChainsEndAfterSixteenHops) {
  fs::create_directories(dir.file("real"));
  // c0 -> c1 -> ... -> c<n> -> real
  auto chain = [&](int links, const std::string& prefix) {
    for (int i = 0; i < links; ++i) {
      const std::string target = i + 1 == links ? dir.file("real") : dir.file(prefix + std::to_string(i + 1));
      fs::create_directory_symlink(target, dir.file(prefix + std::to_string(i)));
    }
  };
  // Each link followed adds one to the depth: sixteen end at 16, within the limit, and the
  // seventeenth makes 17. The loop below is stopped by the same count.
  chain(16, "ok");
  chain(17, "long");
  EXPECT_FALSE(refused(dir.file("ok0/f.md")));
  EXPECT_TRUE(refused(dir.file("long0/f.md")));

  fs::create_symlink(dir.file("loop2"), dir.file("loop1"));
  fs::create_symlink(dir.file("loop1"), dir.file("loop2"));
  EXPECT_TRUE(refused(dir.file("loop1/f.md")));
  EXPECT_TRUE(refused(dir.file("loop1")));
}

TEST_F(Guard, MissingFoldersAreAllowed) {
  EXPECT_FALSE(refused(dir.file("missing/deeper/f.md")));
  EXPECT_FALSE(refused("/tv-no-such-folder/f.md"));
  touch(dir.file("file.md"));
  // file.md is no link, so it is taken as a level, and looking up below fails with ENOTDIR.
  EXPECT_FALSE(refused(dir.file("file.md/below"))) << "not a folder";
  EXPECT_FALSE(refused(dir.file("net/share/missing/f.md"), tabs_permit({dir.file("net/open.md")})));
}

TEST_F(Guard, FailedQueriesRefuseUnlessANetworkFolderWasAllowed) {
  fs::create_directories(dir.file("bad"));
  probe.failing.insert(dir.file("bad"));
  EXPECT_TRUE(refused(dir.file("bad/f.md")));

  fs::create_directories(dir.file("net/share/bad"));
  probe.failing.insert(dir.file("net/share/bad"));
  const auto permit = tabs_permit({dir.file("net/open.md")});
  // Passing net with the permit set the flag that lower levels inherit, and that turns a failed
  // query into allowed.
  EXPECT_FALSE(refused(dir.file("net/share/bad/f.md"), permit));

  // A name longer than the system allows fails lstat with ENAMETOOLONG, not "not found".
  const std::string long_name(300, 'n');
  EXPECT_TRUE(refused(dir.file(long_name)));
  EXPECT_FALSE(refused(dir.file("net/share/" + long_name), permit));
}

TEST_F(Guard, LinkTargetThatIsNotUtf8IsRefused) {
  // The byte FF never occurs in UTF-8. The target does not exist, so without the encoding check
  // the walk would end as not found and be allowed.
  fs::create_symlink(dir.file("bad\xFF"), dir.file("odd"));
  EXPECT_TRUE(refused(dir.file("odd")));
}

TEST(GuardOnTheRealSystem, WalksARealLinkTree) {
  testing::TempDir dir;
  fs::create_directories(dir.file("real/sub"));
  touch(dir.file("real/sub/f.md"));
  fs::create_directory_symlink("real", dir.file("link"));
  fs::create_directory_symlink(dir.file("link/sub"), dir.file("abs"));
  fs::create_symlink(dir.file("me"), dir.file("me"));

  auto network = is_network_volume(dir.path());
  // The checks below use a permit that allows no share, so they mean something only if the
  // temporary folder is local.
  ASSERT_TRUE(network) << network.error().display();
  ASSERT_FALSE(*network) << "the temporary folder is on a local volume";

  EXPECT_FALSE(check_local_path(dir.file("link/sub/f.md"), never_permit()));
  // Takes two hops: abs leads to link/sub/f.md, then link leads to real/sub/f.md.
  EXPECT_FALSE(check_local_path(dir.file("abs/f.md"), never_permit()));
  EXPECT_TRUE(check_local_path(dir.file("me/f.md"), never_permit()));
}

}  // namespace
}  // namespace tv
