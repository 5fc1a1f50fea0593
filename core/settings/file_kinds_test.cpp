/*
 * Checks the path helpers, the lookup of kinds, the extension groups and the view mode check. Path
 * splitting and the mode check run over tables of cases, where a new edge case is one more row;
 * the rest are single expectations.
 */
#include "core/settings/file_kinds.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

TEST(FileKinds, FindsNamesAndExtensions) {
  struct Case {
    std::string_view path, name, extension;
  };
  const std::vector<Case> cases{
      {"/a/b/notes.md", "notes.md", ".md"},
      {"notes.tar.gz", "notes.tar.gz", ".gz"},
      {"/a/folder.d/README", "README", ""},  // the only dot is in a folder name
      {"/a/name.", "name.", ""},             // nothing after the dot
      {"/a/.md", ".md", ".md"},              // a leading dot only: the whole name
      {"/a/.hidden.txt", ".hidden.txt", ".txt"},
      {"/a/", "", ""},
      {"", "", ""},
  };
  // The path is added to each message because the cases share these two lines, and a failure would
  // otherwise not show which row it came from.
  for (const auto& c : cases) {
    EXPECT_EQ(file_name_of(c.path), c.name) << c.path;
    EXPECT_EQ(extension_of(c.path), c.extension) << c.path;
  }
}

TEST(FileKinds, MatchesKindsIgnoringAsciiCase) {
  // The row found holds the table's own lowercase spelling, not the spelling in the path.
  EXPECT_EQ(file_kind_of("/d/data.CSV")->extension, ".csv");
  EXPECT_EQ(default_view_mode("/d/data.CSV"), "table");
  EXPECT_EQ(default_view_mode("/d/notes.Markdown"), "markdown");
  EXPECT_EQ(default_view_mode("/d/config.yml"), "plain");
  EXPECT_EQ(default_view_mode("/d/Makefile"), "plain") << "no extension";
  EXPECT_EQ(default_view_mode("/d/photo.png"), "plain") << "an unknown extension";
  EXPECT_EQ(default_view_mode(std::nullopt), "plain");
  EXPECT_EQ(file_kind_of(std::nullopt), nullptr);
  // The two bytes after "m" are "ä" in UTF-8. No row has such an extension, so there is no kind,
  // though the path does have an extension.
  EXPECT_EQ(file_kind_of("/d/x.m\xC3\xA4"), nullptr);

  EXPECT_EQ(lowercase_extension("/d/README.MD"), "md");
  EXPECT_EQ(lowercase_extension("/d/README"), std::nullopt);
  EXPECT_EQ(lowercase_extension(std::nullopt), std::nullopt);

  EXPECT_TRUE(same_extension("/a.txt", "/b.TXT"));
  EXPECT_TRUE(same_extension("/a", "/b")) << "two names without an extension";
  // Both are plain text kinds of the same group, but the comparison is of the extensions
  // themselves and not of their kinds.
  EXPECT_FALSE(same_extension("/a.txt", "/b.text"));
  EXPECT_FALSE(same_extension(std::nullopt, "/b"));
}

TEST(FileKinds, GroupsListTheirExtensionsWithoutDots) {
  // Comparing vectors also fixes the order, so moving rows within a group of the table makes this
  // test fail.
  EXPECT_EQ(group_extensions(0), (std::vector<std::string_view>{"md", "markdown", "mdown", "mkd", "mkdn", "mdx"}));
  EXPECT_EQ(group_extensions(1), (std::vector<std::string_view>{"txt", "text", "log"}));
  EXPECT_EQ(group_extensions(2), (std::vector<std::string_view>{"json", "jsonc", "yaml", "yml", "toml", "ini", "xml"}));
  EXPECT_EQ(group_extensions(3), (std::vector<std::string_view>{"csv", "tsv"}));
  // A number past the last group gives an empty list and not an error.
  EXPECT_TRUE(group_extensions(4).empty());
}

TEST(FileKinds, ChecksRequestedViewModes) {
  struct Case {
    std::optional<std::string_view> path;
    std::string_view mode;
    std::optional<std::string> error;
  };
  // The last two rows fix the order of the checks: "Table" is refused for its capital letter
  // although the file is a .csv, and an empty mode without a path is reported as an unknown mode
  // and not as an untitled tab.
  const std::vector<Case> cases{
      {"/d/a.md", "plain", std::nullopt},
      {"/d/a.txt", "markdown", std::nullopt},
      {"/d/a.tsv", "table", std::nullopt},
      {"/d/A.CSV", "table", std::nullopt},
      {"/d/notes.md", "table", "notes.md cannot show as a table. The table view is only for .csv and .tsv files."},
      {std::nullopt, "table",
       "An untitled tab cannot show as a table. The table view is only for .csv and .tsv files."},
      {"/d/a.csv", "Table", "Unknown view mode \"Table\". Use markdown, plain, or table."},
      {std::nullopt, "", "Unknown view mode \"\". Use markdown, plain, or table."},
  };
  // An untitled tab has no path to print, so "-" stands in for it in the failure message.
  for (const auto& c : cases) EXPECT_EQ(check_view_mode(c.path, c.mode), c.error) << c.path.value_or("-") << c.mode;
}

}  // namespace
}  // namespace tv
