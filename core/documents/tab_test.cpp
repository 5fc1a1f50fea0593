/*
 * Checks ids, titles, view modes, document keys, lookups, removal and the small per-tab marks.
 * Most tests fill a fresh `TabList` through `open` and then compare ids, titles or addresses
 * within the vector. The interface language is shared state outside the list, and the expected
 * titles are English, so the test that switches it has to switch it back.
 */
#include "core/documents/tab.h"

#include <gtest/gtest.h>

#include "core/i18n/translations.h"

namespace tv {
namespace {

// Both constants name the same file with different bytes, so a plain string comparison would tell
// them apart.
const std::string composed = "/n/caf\xC3\xA9.md";     // é as one code point
const std::string decomposed = "/n/cafe\xCC\x81.md";  // e + combining acute accent

// Makes a tab and appends it, as the shell does.
Tab& open(TabList& list, std::optional<std::string> path) {
  // `create_tab` finishes before the append, so the new tab never competes with itself for a
  // title. The returned reference holds only until the next `open`, which may reallocate the
  // vector; the tests use it at once.
  list.tabs.push_back(create_tab(list, std::move(path)));
  return list.tabs.back();
}

std::vector<std::string> ids_of(const TabList& list) {
  std::vector<std::string> ids;
  for (const Tab& tab : list.tabs) ids.push_back(tab.id);
  return ids;
}

TEST(Tabs, ANewTabStartsEmptyWithTheNextId) {
  TabList list;
  const Tab tab = create_tab(list, "/n/a.md");
  // The defaulted `==` compares every field, so anything beyond id, path and mode that
  // `create_tab` changed from its default would fail here.
  Tab expected;
  expected.id = "t1";
  expected.path = "/n/a.md";
  expected.mode = "markdown";
  EXPECT_EQ(tab, expected);
  EXPECT_TRUE(tab.disk_text_latest);
  EXPECT_EQ(tab.format, TextFormat{});
  EXPECT_TRUE(list.tabs.empty()) << "the caller appends it";
  EXPECT_EQ(list.next, 1u);
}

TEST(Tabs, IdsAreNeverReusedWithinARun) {
  TabList list;
  open(list, "/n/a.md");
  ASSERT_EQ(ids_of(list), std::vector<std::string>{"t1"});
  (void)remove_tab_at(list, 0);
  // The same path again gets "t2": removal does not wind the counter back.
  open(list, "/n/a.md");
  open(list, std::nullopt);
  EXPECT_EQ(ids_of(list), (std::vector<std::string>{"t2", "t3"}));
}

TEST(Tabs, ViewModeFollowsTheFileKind) {
  struct Case {
    std::optional<std::string> path;
    std::string mode;
  };
  // Covers extensions in upper case, an unknown one and none at all, which both fall back to
  // plain, and an untitled tab, which has no path to judge by.
  const std::vector<Case> cases{
      {"/n/NOTES.MD", "markdown"}, {"/n/data.csv", "table"}, {"/n/list.TSV", "table"},   {"/n/a.txt", "plain"},
      {"/n/a.xyz", "plain"},       {"/n/Makefile", "plain"}, {std::nullopt, "markdown"},
  };
  for (const auto& c : cases) {
    TabList list;
    EXPECT_EQ(create_tab(list, c.path).mode, c.mode) << c.path.value_or("untitled");
  }
}

TEST(Tabs, UntitledTitlesTakeTheFirstFreeNumber) {
  TabList list;
  open(list, std::nullopt).title = "Untitled";
  open(list, "/n/Untitled 2");  // file tabs have no title of their own
  // Overwrites the generated "Untitled 2" to leave a gap: the next search finds 1 taken and 2
  // free, and the one after it finds 1 to 3 taken and takes 4.
  open(list, std::nullopt).title = "Untitled 3";
  EXPECT_EQ(open(list, std::nullopt).title, "Untitled 2");
  EXPECT_EQ(open(list, std::nullopt).title, "Untitled 4");

  (void)remove_tab_at(list, 0);  // closing Untitled frees its title
  EXPECT_EQ(open(list, std::nullopt).title, "Untitled");
  // A recovered copy keeps a name of its own; it counts like any other title.
  open(list, std::nullopt).title = "Untitled 5";
  // By now the plain title and the numbers 2 to 5 are all held, in mixed strip order, so the
  // search runs on to 6.
  EXPECT_EQ(open(list, std::nullopt).title, "Untitled 6");
}

TEST(Tabs, UntitledTitlesAreMadeInTheCurrentLanguage) {
  EXPECT_EQ(untitled_title(0), "Untitled");
  EXPECT_EQ(untitled_title(1), "Untitled");
  EXPECT_EQ(untitled_title(12), "Untitled 12");
  set_ui_language_german(true);
  TabList list;
  open(list, std::nullopt);
  // Copied as a string, so it stays valid when the later `open` grows the vector.
  const std::string second = open(list, std::nullopt).title;
  set_ui_language_german(false);
  EXPECT_EQ(list.tabs[0].title, "Unbenannt");
  EXPECT_EQ(second, "Unbenannt 2");
  // The two German titles stay as they were made and do not equal "Untitled", so the first try is
  // free.
  EXPECT_EQ(open(list, std::nullopt).title, "Untitled") << "titles are not translated later";
}

TEST(Tabs, DocumentKeysNameFilesAndKeptCopies) {
  TabList list;
  open(list, "/n/a.md");
  open(list, std::nullopt).unsaved_key = "ab12";
  open(list, std::nullopt);
  EXPECT_EQ(document_key(list.tabs[0]), "/n/a.md");
  EXPECT_EQ(document_key(list.tabs[1]), "unsaved:ab12");
  EXPECT_EQ(document_key(list.tabs[2]), std::nullopt);

  EXPECT_EQ(find_tab_by_key(list.tabs, "unsaved:ab12"), &list.tabs[1]);
  EXPECT_EQ(find_tab_by_key(list.tabs, "/n/a.md"), &list.tabs[0]);
  // The third tab has no unsaved key, and an empty key must not be taken for a missing one.
  EXPECT_EQ(find_tab_by_key(list.tabs, "unsaved:"), nullptr);
  EXPECT_EQ(find_tab_by_key(list.tabs, "unsaved:zz"), nullptr);
  // Without the prefix the key is looked up as a path, and no tab has that path.
  EXPECT_EQ(find_tab_by_key(list.tabs, "ab12"), nullptr);
}

TEST(Tabs, PathsAreFoundInAnyNormalisationFormButNotAnyCase) {
  TabList list;
  open(list, std::nullopt);
  open(list, composed);
  // The second tab holds the composed form and is sought by the decomposed one, directly and then
  // through the key lookup's path branch.
  EXPECT_EQ(find_tab_by_path(list.tabs, decomposed), &list.tabs[1]);
  EXPECT_EQ(find_tab_by_key(list.tabs, decomposed), &list.tabs[1]);
  // The bytes C3 89 are the capital É, so this differs from the open path in case alone.
  EXPECT_EQ(find_tab_by_path(list.tabs, "/n/CAF\xC3\x89.md"), nullptr);
  EXPECT_EQ(find_tab_by_path(list.tabs, ""), nullptr) << "an untitled tab has no path to match";
}

TEST(Tabs, FolderAndDisplayName) {
  struct Case {
    std::optional<std::string> path;
    std::optional<std::string> folder;
    std::string name;
  };
  // The slash is at position 0, further in, or absent, and the last case has no path at all.
  const std::vector<Case> cases{
      {"/notes.md", "/", "notes.md"},
      {"/a/b/notes.md", "/a/b", "notes.md"},
      {"notes.md", std::nullopt, "notes.md"},
      {std::nullopt, std::nullopt, "Untitled 2"},
  };
  for (const auto& c : cases) {
    // Built without a list, since both functions read nothing but the path and title.
    Tab tab;
    tab.path = c.path;
    if (!c.path) tab.title = "Untitled 2";
    EXPECT_EQ(tab_folder(tab), c.folder) << c.path.value_or("untitled");
    EXPECT_EQ(tab_display_name(tab), c.name) << c.path.value_or("untitled");
  }
}

TEST(Tabs, LookUpByIdAndActiveTab) {
  TabList list;
  open(list, "/n/a.md");
  open(list, "/n/b.md");
  open(list, "/n/c.md");
  EXPECT_EQ(tab_index(list.tabs, "t2"), 1u);
  EXPECT_EQ(tab_index(list.tabs, "t9"), std::nullopt);
  EXPECT_EQ(find_tab(list.tabs, "t3"), &list.tabs[2]);
  EXPECT_EQ(find_tab(list.tabs, "T3"), nullptr) << "ids compare as plain strings";

  set_active_tab(list, "t2");
  EXPECT_EQ(active_tab(list), &list.tabs[1]);
  // An unknown id clears the active tab; it does not leave "t2" in place.
  set_active_tab(list, "t9");
  EXPECT_EQ(list.active, std::nullopt);
  EXPECT_EQ(active_tab(list), nullptr);
  // Sets a tab first, so that passing no id has something to clear.
  set_active_tab(list, "t3");
  set_active_tab(list, std::nullopt);
  EXPECT_EQ(list.active, std::nullopt);

  const Tab removed = remove_tab_at(list, 0);
  EXPECT_EQ(removed.id, "t1");
  EXPECT_EQ(ids_of(list), (std::vector<std::string>{"t2", "t3"}));
}

TEST(TabsDeathTest, RemovingPastTheEndEndsTheProcess) {
  TabList list;
  open(list, "/n/a.md");
  // Index 1 equals the size, the smallest index refused. The call runs in a child process, which
  // must exit with 101 and print the matching text to stderr.
  EXPECT_EXIT((void)remove_tab_at(list, 1), ::testing::ExitedWithCode(101), "past the end");
}

TEST(Tabs, DeletionMarksAndWriteSnapshots) {
  TabList list;
  open(list, "/n/a.md");
  // A count other than the default 0 shows that the snapshot reads this tab's counter.
  open(list, "/n/b.md").writes = 7;
  open(list, "/n/c.md");
  // The unknown "t9" stands between two known ids to show that it is skipped without ending the
  // loop.
  mark_deleted_on_disk(list.tabs, std::vector<std::string>{"t1", "t9", "t3"});
  EXPECT_TRUE(list.tabs[0].deleted_on_disk);
  EXPECT_FALSE(list.tabs[1].deleted_on_disk);
  EXPECT_TRUE(list.tabs[2].deleted_on_disk);

  EXPECT_EQ(tab_writes(list.tabs, "t2"), (std::pair<std::string, std::uint64_t>{"t2", 7}));
  EXPECT_EQ(tab_writes(list.tabs, "t9"), std::nullopt);
}

}  // namespace
}  // namespace tv
