/*
 * Tests the path helpers in two groups. The lexical ones (normalising, comparing, splitting,
 * joining) run over literal strings and touch no file. The renames work on real files in a
 * temporary folder, and each of those tests runs once per road through `rename_no_replace`, chosen
 * by a process-wide switch that the fixture sets and resets. After a refused rename the tests also
 * read the files back, because an error alone would not prove that nothing was lost.
 */
#include "core/base/paths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "core/testing/files.h"
#include "core/testing/temp_dir.h"

namespace tv {
namespace {

using tv::testing::write_file;
using tv::testing::read_file;

// Both read the same on screen but are 8 and 9 bytes long: one `path_key`, yet two names wherever
// a file system compares bytes.
const std::string composed = "caf\xC3\xA9.md";     // é as one code point
const std::string decomposed = "cafe\xCC\x81.md";  // e + combining acute accent

TEST(NormalizePath, RemovesDotsRepeatedAndTrailingSlashes) {
  struct Case {
    std::string in, out;
  };
  // In the first case "." and the empty components are skipped and ".." cuts off "b", so the
  // result grows as /a, /a/b, /a, /a/c, /a/c/d. Only a component that is exactly ".." goes up,
  // which is why "..b" and "..." stay.
  const std::vector<Case> cases{
      {"/a/./b/../c//d/", "/a/c/d"},
      {"/", "/"},
      {"/..", "/"},
      {"/a/../../..", "/"},
      {"/../a", "/a"},
      {"//a//b", "/a/b"},
      {"/a/b/..", "/a"},
      {"/a/.../b", "/a/.../b"},  // three dots is a name
      {"/a/..b/c", "/a/..b/c"},
      {"a/b", "/a/b"},  // read as if it began at the root
      {"", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_path(c.in), c.out) << c.in;
}

TEST(NormalizeAbsolutePath, RefusesRelativeAndEmptyPaths) {
  EXPECT_EQ(normalize_absolute_path(""), std::nullopt);
  EXPECT_EQ(normalize_absolute_path("a/b"), std::nullopt);
  EXPECT_EQ(normalize_absolute_path("./a"), std::nullopt);
  EXPECT_EQ(normalize_absolute_path("/"), "/");
  // The first ".." removes "x", the second has nothing left to remove and stays at the root, and
  // the trailing slash adds no component.
  EXPECT_EQ(normalize_absolute_path("/x/../../y/"), "/y");
  EXPECT_EQ(normalize_absolute_path("/bad\xFFname"), "/bad\xEF\xBF\xBDname") << "invalid UTF-8 becomes U+FFFD";
}

TEST(SamePath, ComparesInFormCWithoutFoldingCase) {
  struct Case {
    std::string a, b;
    bool same;
  };
  const std::vector<Case> cases{
      {"/n/" + composed, "/n/" + decomposed, true},
      {"/n/" + decomposed, "/n/" + decomposed, true},
      {"/n/Notes.md", "/n/notes.md", false},
      {"/n/\xFF", "/n/\xFF", true},
      // Two different invalid names are two different files, not both "U+FFFD".
      {"/n/\xFF", "/n/\xFE", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(same_path(c.a, c.b), c.same) << c.a << " vs " << c.b;
    // Maps are keyed by `path_key`, so it has to agree with `same_path`, which can also answer
    // from equal bytes without normalising.
    EXPECT_EQ(path_key(c.a) == path_key(c.b), c.same) << c.a << " vs " << c.b;
  }
}

TEST(ReservedFileNames, MatchIgnoringAsciiCaseOnly) {
  ASSERT_EQ(RESERVED_FILE_NAMES.size(), 22u);
  EXPECT_EQ(RESERVED_FILE_NAMES.front(), "CON");
  EXPECT_EQ(RESERVED_FILE_NAMES.back(), "LPT9");
  struct Case {
    std::string name;
    bool reserved;
  };
  // Whole names are compared, not prefixes: "COM10" and "CON " are free although they begin with a
  // reserved name.
  const std::vector<Case> cases{
      {"com1", true},  {"Lpt9", true},  {"nul", true},  {"aux", true}, {"COM10", false},
      {"CON ", false}, {"COM0", false}, {"LPT", false}, {"", false},   {"c\xC3\xB6n", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(any_eq_ignore_ascii_case(RESERVED_FILE_NAMES, c.name), c.reserved) << c.name;
  }
}

TEST(SplitFolderName, NeedsBothAFolderAndAName) {
  using Split = std::optional<std::pair<std::string, std::string>>;
  EXPECT_EQ(split_folder_name("/a/b.md"), (Split{{"/a", "b.md"}}));
  // Cutting at the last slash leaves an empty folder here, which becomes "/"; in the next case it
  // leaves "/a/", whose extra slash is removed.
  EXPECT_EQ(split_folder_name("/b.md"), (Split{{"/", "b.md"}}));
  EXPECT_EQ(split_folder_name("/a//b.md"), (Split{{"/a", "b.md"}}));
  EXPECT_EQ(split_folder_name("/a/"), std::nullopt);
  EXPECT_EQ(split_folder_name("/"), std::nullopt);
  EXPECT_EQ(split_folder_name("b.md"), std::nullopt);
  EXPECT_EQ(join_path("/", "b.md"), "/b.md");
  EXPECT_EQ(join_path("/a", "b.md"), "/a/b.md");
}

TEST(FixedNewSheetFolder, FallsBackToTheDocumentsFolder) {
  EXPECT_EQ(fixed_new_sheet_folder(std::nullopt, "/home/u/Documents"), "/home/u/Documents/Tessaravine");
  EXPECT_EQ(fixed_new_sheet_folder(std::string("/data/sheets"), "/home/u/Documents"), "/data/sheets");
}

// Every case runs twice: with the kernel's exclusive rename, and on the road that file systems
// without it take (a hard link, then the removal of the old name).
class RenameNoReplace : public ::testing::TestWithParam<bool> {
 protected:
  // True refuses the exclusive rename and so forces the hard-link road. The switch outlives the
  // fixture, so without the reset in `TearDown` later tests would stay on that road.
  void SetUp() override { testing::refuse_exclusive_renames(GetParam()); }
  void TearDown() override { testing::refuse_exclusive_renames(false); }
  testing::TempDir dir;
};

// GoogleTest appends this to each test's name in place of an index, so it may hold only letters,
// digits and underscores.
std::string road_name(const ::testing::TestParamInfo<bool>& road) {
  return road.param ? "LinkThenUnlink" : "Exclusive";
}

INSTANTIATE_TEST_SUITE_P(Roads, RenameNoReplace, ::testing::Bool(), road_name);

TEST_P(RenameNoReplace, MovesAFileToAFreeName) {
  write_file(dir.file("a.md"), "A");
  ASSERT_TRUE(rename_no_replace(dir.file("a.md"), dir.file("b.md")));
  // On the hard-link road both names exist for a moment; this check shows that the old one was
  // removed afterwards.
  EXPECT_EQ(read_file(dir.file("a.md")), std::nullopt);
  EXPECT_EQ(read_file(dir.file("b.md")), "A");
}

TEST_P(RenameNoReplace, NeverReplacesAnExistingFile) {
  write_file(dir.file("a.md"), "A");
  write_file(dir.file("b.md"), "B");
  auto result = rename_no_replace(dir.file("a.md"), dir.file("b.md"));
  ASSERT_FALSE(result);
  EXPECT_TRUE(is_already_exists(result.error()));
  // The text is our own rather than the system's, so `display` appends no error number although
  // the code is EEXIST.
  EXPECT_EQ(result.error().display(), "file already exists");
  EXPECT_EQ(read_file(dir.file("a.md")), "A");
  EXPECT_EQ(read_file(dir.file("b.md")), "B");
}

TEST_P(RenameNoReplace, NeverReplacesAFolderOrALink) {
  write_file(dir.file("a.md"), "A");
  std::filesystem::create_directory(dir.file("folder"));
  // The link's target does not exist, so a check that followed links would take the name for free.
  // The link itself occupies the name and must survive.
  std::filesystem::create_symlink(dir.file("gone"), dir.file("dangling"));
  for (const char* target : {"folder", "dangling"}) {
    auto result = rename_no_replace(dir.file("a.md"), dir.file(target));
    ASSERT_FALSE(result) << target;
    EXPECT_TRUE(is_already_exists(result.error())) << target;
  }
  EXPECT_EQ(read_file(dir.file("a.md")), "A");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("dangling")));
}

// Where names are bytes, the other form is a free name and the first attempt already succeeds; the
// last check relies on such a file system.
TEST_P(RenameNoReplace, RenamesAFileToTheOtherUnicodeFormOfItsName) {
  write_file(dir.file(composed), "text");
  ASSERT_TRUE(rename_no_replace(dir.file(composed), dir.file(decomposed)));
  EXPECT_EQ(read_file(dir.file(decomposed)), "text");
  EXPECT_EQ(read_file(dir.file(composed)), std::nullopt);
}

TEST_P(RenameNoReplace, KeepsTwoFilesWhoseNamesDifferOnlyInUnicodeForm) {
  // Linux names are bytes: the two forms can name two different files, and a plain rename
  // would destroy one of them.
  write_file(dir.file(composed), "composed");
  write_file(dir.file(decomposed), "decomposed");
  // The keys are equal in both directions, so only the differing inodes keep `rename_no_replace`
  // from a plain rename. The first refusal leaves both files in place for the second pass.
  for (auto [from, to] : {std::pair{composed, decomposed}, std::pair{decomposed, composed}}) {
    auto result = rename_no_replace(dir.file(from), dir.file(to));
    ASSERT_FALSE(result);
    EXPECT_TRUE(is_already_exists(result.error()));
  }
  EXPECT_EQ(read_file(dir.file(composed)), "composed");
  EXPECT_EQ(read_file(dir.file(decomposed)), "decomposed");
}

TEST_P(RenameNoReplace, ReportsTheSystemErrorAndRefusesNulBytes) {
  // ENOENT must come through unchanged: it is neither a reason to try the hard link nor a taken
  // name.
  auto missing = rename_no_replace(dir.file("missing.md"), dir.file("b.md"));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is(ENOENT));

  write_file(dir.file("a.md"), "A");
  // A C string would end at the NUL byte, turning "b\0.md" into this existing "b" and "a.md\0x"
  // into "a.md". The first would then fail with EEXIST and the second would really move the file,
  // so EINVAL and the untouched files show that nothing was cut. The explicit lengths 5 and 6 keep
  // the bytes after the NUL in the strings.
  write_file(dir.file("b"), "B");
  for (auto [from, to] : {std::pair{dir.file("a.md"), dir.file(std::string("b\0.md", 5))},
                          std::pair{dir.file(std::string("a.md\0x", 6)), dir.file("c.md")}}) {
    auto result = rename_no_replace(from, to);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().is(EINVAL));
    EXPECT_FALSE(is_already_exists(result.error()));
  }
  EXPECT_EQ(read_file(dir.file("a.md")), "A");
  EXPECT_EQ(read_file(dir.file("b")), "B");
  EXPECT_EQ(read_file(dir.file("c.md")), std::nullopt);
}

}  // namespace
}  // namespace tv
