/*
 * Exercises the view mode store through its free functions: what is stored or refused, how paths
 * are compared, which entries the limit drops, how settings are read and what a rename carries
 * over. The boolean results are checked as closely as the content, since they tell whether the
 * store changed.
 */
#include "core/settings/view_modes.h"

#include "core/settings/file_kinds.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace tv {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Both constants spell the same name. C3 A9 is the single code point U+00E9, while the other has a
// plain e followed by the combining accent U+0301 (CC 81). NFC turns the second form into the
// first.
const std::string composed = "/d/caf\xC3\xA9.txt";
const std::string decomposed = "/d/cafe\xCC\x81.txt";

TEST(ViewModeStore, StoresOnlyModesThatDifferFromTheDefault) {
  ViewModeStore store;
  EXPECT_TRUE(remember_view_mode(store, "/d/notes.md", "plain"));
  EXPECT_TRUE(remember_view_mode(store, "/d/notes.md", "markdown")) << "the default removes the entry";
  EXPECT_TRUE(store.empty());
  EXPECT_FALSE(remember_view_mode(store, "/d/notes.md", "markdown")) << "nothing to remove";

  EXPECT_TRUE(remember_view_mode(store, "/d/a.txt", "markdown"));
  EXPECT_FALSE(remember_view_mode(store, "/d/a.txt", "markdown")) << "same mode again";
  EXPECT_TRUE(remember_view_mode(store, "/d/a.txt", "table")) << "refused: removes the entry";
  EXPECT_TRUE(store.empty());

  // The extension is matched without regard to case, so .CSV has the default of .csv and there is
  // no entry to remove.
  EXPECT_FALSE(remember_view_mode(store, "/d/data.CSV", "table")) << "table is the default of a CSV file";
  EXPECT_TRUE(remember_view_mode(store, "/d/data.CSV", "plain"));
  EXPECT_TRUE(remember_view_mode(store, "/d/Makefile", "markdown"));
  EXPECT_FALSE(remember_view_mode(store, std::nullopt, "markdown"));
  // A space and a tab trim to nothing, which counts as a blank path.
  EXPECT_FALSE(remember_view_mode(store, " \t", "markdown"));
  // The refused calls left no trace, and the order is that of insertion.
  EXPECT_EQ(store.pairs(), (Pairs{{"/d/data.CSV", "plain"}, {"/d/Makefile", "markdown"}}));
  EXPECT_EQ(stored_view_mode(store, "/d/Makefile"), "markdown");
  EXPECT_EQ(stored_view_mode(store, "/d/other"), std::nullopt);
  EXPECT_EQ(stored_view_mode(store, std::nullopt), std::nullopt);
}

TEST(ViewModeStore, ComparesPathsInNfcWithoutFoldingCase) {
  ViewModeStore store;
  ASSERT_TRUE(remember_view_mode(store, composed, "markdown"));
  EXPECT_EQ(stored_view_mode(store, decomposed), "markdown");
  // The other spelling finds the existing entry with the same mode, so nothing changes, not even
  // the stored path.
  EXPECT_FALSE(remember_view_mode(store, decomposed, "markdown"));
  EXPECT_EQ(store.size(), 1u);
  EXPECT_EQ(store.entries().front().path, composed) << "kept as first given";

  // C3 89 is the capital letter, so this name differs from the stored one by case alone and counts
  // as another file.
  EXPECT_EQ(stored_view_mode(store, "/d/CAF\xC3\x89.txt"), std::nullopt);
  EXPECT_TRUE(remember_view_mode(store, "/d/CAF\xC3\x89.txt", "markdown"));
  EXPECT_EQ(store.size(), 2u);

  EXPECT_TRUE(forget_view_mode(store, decomposed));
  // Both spellings shared one entry, and the line above has already removed it.
  EXPECT_FALSE(forget_view_mode(store, composed));
  EXPECT_FALSE(forget_view_mode(store, std::nullopt));
}

TEST(ViewModeStore, KeepsTheNewestThousand) {
  ViewModeStore store;
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(remember_view_mode(store, fmt::format("/d/{}.csv", i), "plain"));
  ASSERT_EQ(store.size(), 1000u);
  // A changed mode makes its entry the newest, so the next new path drops 1.csv, not 0.csv.
  ASSERT_TRUE(remember_view_mode(store, "/d/0.csv", "markdown"));
  EXPECT_EQ(store.size(), 1000u);
  EXPECT_EQ(store.entries().back().path, "/d/0.csv");
  // The order before this call is 1.csv, 2.csv and so on to 999.csv, then 0.csv. The new path
  // makes 1001 entries, so 1.csv is dropped and 2.csv becomes the oldest.
  ASSERT_TRUE(remember_view_mode(store, "/d/new.csv", "plain"));
  EXPECT_EQ(store.size(), 1000u);
  EXPECT_EQ(stored_view_mode(store, "/d/1.csv"), std::nullopt);
  EXPECT_EQ(stored_view_mode(store, "/d/0.csv"), "markdown");
  EXPECT_EQ(store.entries().front().path, "/d/2.csv");
}

TEST(ViewModeStore, ReadsTheSettingsObject) {
  const Json object{{"/d/a.txt", "markdown"}, {"/d/b.md", "markdown"},  {"/d/c.txt", 5},    {"/d/d.txt", "table"},
                    {"/d/e.tsv", "plain"},    {decomposed, "markdown"}, {composed, "plain"}};
  const ViewModeStore store = view_modes_from_settings(object);
  // The default (b.md), a number and a refused mode (d.txt) are skipped; the later default of the
  // NFC twin removes the earlier entry.
  EXPECT_EQ(store.pairs(), (Pairs{{"/d/a.txt", "markdown"}, {"/d/e.tsv", "plain"}}));
  EXPECT_TRUE(view_modes_from_settings(std::nullopt).empty());

  Json many = Json::object();
  // The members must keep their insertion order: the five oldest, 0 to 4, are then dropped and
  // 5.txt comes first. Sorted as text, the keys would leave 1001.txt in front instead.
  for (int i = 0; i < 1005; ++i) many[fmt::format("/d/{}.txt", i)] = "markdown";
  const ViewModeStore last = view_modes_from_settings(many);
  EXPECT_EQ(last.size(), 1000u);
  EXPECT_EQ(last.entries().front().path, "/d/5.txt");
}

TEST(ViewModeStore, MovesAModeOnlyWithinOneExtension) {
  struct Case {
    std::string old_path, mode, new_path;
    std::optional<std::string> moved;
  };
  // A change of case in the extension or of the folder keeps the mode; .text and .tsv count as
  // different extensions from .txt and .csv, so the mode is lost.
  const std::vector<Case> cases{
      {"/d/a.txt", "markdown", "/d/b.TXT", "markdown"},
      {"/d/a.txt", "markdown", "/d/b.text", std::nullopt},
      {"/d/c.csv", "plain", "/d/c.tsv", std::nullopt},
      {"/d/n.md", "plain", "/e/n.md", "plain"},
  };
  for (const auto& c : cases) {
    ViewModeStore store;
    // Each case needs a mode that is not the old path's default, or nothing would be stored and
    // this check would fail.
    ASSERT_TRUE(remember_view_mode(store, c.old_path, c.mode));
    // The new path's own entry never survives the move.
    ASSERT_TRUE(remember_view_mode(store, c.new_path, default_view_mode(c.new_path) == "plain" ? "markdown" : "plain"));
    move_view_mode(store, c.old_path, c.new_path);
    EXPECT_EQ(stored_view_mode(store, c.old_path), std::nullopt) << c.old_path;
    EXPECT_EQ(stored_view_mode(store, c.new_path), c.moved) << c.old_path << " -> " << c.new_path;
  }

  // Without a remembered mode, both paths are forgotten.
  ViewModeStore store;
  ASSERT_TRUE(remember_view_mode(store, "/d/target.txt", "markdown"));
  // The source was never remembered, so the target's markdown entry, which belonged to the file
  // there before, has to go.
  move_view_mode(store, "/d/plain.txt", "/d/target.txt");
  EXPECT_TRUE(store.empty());
}

}  // namespace
}  // namespace tv
