// Installing a package over a program folder, in child processes: hostile packages and a
// program that cannot start leave the folder as it was; a good one replaces it whole and starts
// the new program with the old arguments.

#include "app/framework/package_install.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/testing/tree_digest.h"
#include "app/testing/update_fixture.h"
#include "core/testing/child_process.h"
#include "core/testing/files.h"
#include "core/testing/temp_dir.h"

namespace tv::app {
namespace {

using testing::make_package;
using testing::PackageEntry;
using testing::tree_digest;
using Type = PackageEntry::Type;
using tv::testing::names_in;
using tv::testing::run_in_child;
using tv::testing::TempDir;

// The span only borrows the bytes, so `text` must outlive it; a temporary string would leave it
// dangling.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The install folder is the only thing in `root_` at first, so whatever an install leaves behind
// shows up as an extra name beside "app".
class PackageInstallTest : public ::testing::Test {
 protected:
  // Runs before each test, on a fresh `root_`. The old tree differs from the good package in its
  // program, its page and its link, so a kept old tree and a new one cannot be confused.
  void SetUp() override {
    std::filesystem::create_directory(install_dir());
    tv::testing::write_file(install_dir() + "/tessaravine", "#!/bin/sh\necho old\n");
    std::filesystem::permissions(install_dir() + "/tessaravine", std::filesystem::perms(0755));
    tv::testing::write_file(install_dir() + "/.tessaravine-install", "");
    std::filesystem::create_directory(install_dir() + "/share");
    tv::testing::write_file(install_dir() + "/share/page.txt", "old page");
    // The new package has no such link, so if it were merged into the old folder rather than
    // replacing it, the link would remain and show in the digest.
    std::filesystem::create_symlink("share/page.txt", install_dir() + "/page-link");
  }

  [[nodiscard]] std::string install_dir() const { return root_.file("app"); }

  // A new program that writes where it runs from and its arguments, one a line, beside the
  // install folder.
  [[nodiscard]] std::string new_program() const {
    // After C++ escaping the shell sees '%s\n', which `printf` repeats for `$0` and then each
    // argument. The output lies outside the install folder, so it does not disturb that folder's
    // digest.
    return fmt::format("#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '{}'\n", root_.file("ran.txt"));
  }

  // The program must stay at index 1, where another test changes its content. Its mode 04755 has
  // the set-user-ID bit, which the installed copy is expected to lose. The link's target contains
  // ".." but resolves to share/page.txt inside the tree, so it must be accepted.
  [[nodiscard]] std::vector<PackageEntry> good_entries() const {
    return {{"tessaravine-1.0.2", Type::Folder, "", 0755},
            {"tessaravine-1.0.2/tessaravine", Type::File, new_program(), 04755},
            {"tessaravine-1.0.2/.tessaravine-install", Type::File, "", 0644},
            {"tessaravine-1.0.2/share", Type::Folder, "", 0755},
            {"tessaravine-1.0.2/share/page.txt", Type::File, "new page", 0644},
            {"tessaravine-1.0.2/share/again.txt", Type::Link, "../share/page.txt", 0777}};
  }

  // Waits until only these names stand beside the install folder (the old tree goes in a helper
  // process of its own once the new program runs).
  void expect_beside_install(const std::vector<std::string>& names) const {
    // Up to 200 waits of 50 ms, about 10 seconds. If the names still differ then, the check below
    // reports both lists.
    for (int i = 0; i < 200 && names_in(root_.path()) != names; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(names_in(root_.path()), names);
  }

  TempDir root_;
};

TEST_F(PackageInstallTest, HostilePackagesAreRefusedAndLeaveTheFolderAsItWas) {
  const auto good = good_entries();
  // Appends to a complete good package, so the added entry is the only ground for refusal.
  const auto with = [&](std::vector<PackageEntry> extra) {
    auto entries = good;
    entries.insert(entries.end(), extra.begin(), extra.end());
    return make_package(entries);
  };
  // Takes out the one entry with exactly this name and leaves the rest of the good package as it
  // is.
  const auto without = [&](std::string_view name) {
    auto entries = good;
    std::erase_if(entries, [&](const PackageEntry& e) { return e.name == name; });
    return make_package(entries);
  };
  const std::string whole = make_package(good);
  struct Case {
    std::string name;
    std::string package;
    tvfw::PackageRules rules;
  };
  // Empty rules mean the defaults. The last two cases use the good package itself with limits it
  // exceeds: its program text alone is longer than 20 bytes, and it has six entries where three
  // are allowed.
  const std::vector<Case> cases{
      {"a name with ..", with({{"tessaravine-1.0.2/../../evil.txt", Type::File, "x"}}), {}},
      {"an absolute name", with({{"/tmp/tessaravine-test-evil.txt", Type::File, "x"}}), {}},
      {"a link out of the tree", with({{"tessaravine-1.0.2/out", Type::Link, "../../.."}}), {}},
      {"an absolute link", with({{"tessaravine-1.0.2/etc", Type::Link, "/etc"}}), {}},
      {"a device", with({{"tessaravine-1.0.2/null", Type::Device}}), {}},
      {"a hard link", with({{"tessaravine-1.0.2/again", Type::HardLink, "tessaravine-1.0.2/tessaravine"}}), {}},
      {"a second top folder", with({{"other/file.txt", Type::File, "x"}}), {}},
      {"a truncated gzip stream", whole.substr(0, whole.size() / 2), {}},
      {"no gzip at all", "just some bytes", {}},
      {"no marker", without("tessaravine-1.0.2/.tessaravine-install"), {}},
      {"no program", without("tessaravine-1.0.2/tessaravine"), {}},
      {"a program that is not executable",
       make_package({{"t", Type::Folder, "", 0755},
                     {"t/tessaravine", Type::File, "x", 0644},
                     {"t/.tessaravine-install", Type::File, ""}}),
       {}},
      {"too many bytes", whole, {.max_bytes = 20}},
      {"too many entries", whole, {.max_entries = 3}},
  };
  // Taken once for all the cases: none may change the folder, so each is compared with the same
  // text.
  const std::string before = tree_digest(install_dir());
  for (const auto& c : cases) {
    // The child reports through its exit status: 0 for refused, 1 for accepted.
    const int status = run_in_child([&] {
      auto staged = tvfw::stage_package(bytes_of(c.package), install_dir(), c.rules);
      // A package accepted by mistake has its staging folder removed, so that it does not also
      // fail the name check of this case and those after it.
      if (staged) {
        (void)tvfw::remove_tree(staged->staging);
        return 1;
      }
      return 0;
    });
    EXPECT_EQ(status, 0) << c.name << " was accepted";
    EXPECT_EQ(tree_digest(install_dir()), before) << c.name;
    // A refusal must also clear away whatever was staged beside the install folder.
    EXPECT_EQ(names_in(root_.path()), std::vector<std::string>{"app"}) << c.name;
  }
  // This path lies outside `root_`, where neither the digest nor the list of names would notice
  // it.
  EXPECT_FALSE(std::filesystem::exists("/tmp/tessaravine-test-evil.txt"));
}

TEST_F(PackageInstallTest, AProgramThatCannotStartIsSwappedBackOut) {
  auto entries = good_entries();
  // The file exists and is executable, so staging accepts it. Only `exec` fails, because the
  // interpreter named in its first line does not exist, and by then the folders have been swapped.
  entries[1].content = "#!/nonexistent/interpreter\n";
  const std::string package = make_package(entries);
  const std::string before = tree_digest(install_dir());
  const int status = run_in_child([&] {
    auto staged = tvfw::stage_package(bytes_of(package), install_dir(), {});
    if (!staged) return 2;
    // Set by the hook, it proves that the swap took place. Without it, a failure before the swap
    // would also leave the folder unchanged and pass for a swap back.
    bool after_swap = false;
    auto result = tvfw::swap_and_exec(*staged, install_dir(), {}, {"--instance=blue"},
                                      {.after_swap = [&] { after_swap = true; }});
    // Each way to fail has its own exit status, from 2 to 5, so the status alone tells which step
    // went wrong.
    if (result) return 3;
    if (result.error().find("Cannot start") == std::string::npos) return 4;
    return after_swap ? 0 : 5;  // this process runs on
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(tree_digest(install_dir()), before);
  expect_beside_install({"app"});
}

TEST_F(PackageInstallTest, AGoodPackageReplacesTheFolderWholeAndStartsTheNewProgramWithTheOldArguments) {
  const std::string package = make_package(good_entries());
  // On success the new program takes the child's place and the status is that of its script. The 3
  // is reached only if `swap_and_exec` returns, which means the program did not start.
  const int status = run_in_child([&] {
    auto staged = tvfw::stage_package(bytes_of(package), install_dir(), {});
    if (!staged) return 2;
    (void)tvfw::swap_and_exec(*staged, install_dir(), {}, {"--instance=blue", "notes.md"}, {});
    return 3;
  });
  // Stops here on failure, since the checks below need what the new program wrote.
  ASSERT_EQ(status, 0);
  // The first line is `$0`, the path the program was started by, compared with the install
  // folder's path after links are resolved. The arguments follow in their old order.
  EXPECT_EQ(
      tv::testing::read_file(root_.file("ran.txt")),
      fmt::format("{}/tessaravine\n--instance=blue\nnotes.md\n", std::filesystem::canonical(install_dir()).string()));
  // The whole tree is compared: the old "page-link" is gone and the program's 04755 has become
  // 755. The marker's line ends in a space because the file is empty.
  EXPECT_EQ(tree_digest(install_dir()),
            fmt::format(".tessaravine-install file 644 \nshare folder 755\nshare/again.txt link ../share/page.txt\n"
                        "share/page.txt file 644 new page\ntessaravine file 755 {}\n",
                        new_program()));
  // The old tree is removed by another process, so its name may linger for a moment; "ran.txt" is
  // the new program's output.
  expect_beside_install({"app", "ran.txt"});
}

}  // namespace
}  // namespace tv::app
