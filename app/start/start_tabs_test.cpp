/*
 * Runs restore_start_tabs against an in-memory shell and temporary folders, then checks the tabs,
 * panes, focus, log records and stored copies that come out. The restore tests fill the shell's
 * stored settings and the store folder first, call restore, and read the result back as document
 * keys, because tab ids are made anew in a run. The shell double also checks locking: its public
 * operations fail the test when called while the main lock is held. Naming, scanning and sorting
 * of copies are tested directly, without a shell.
 */
#include "app/start/start_tabs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "core/base/paths.h"
#include "core/documents/pane_layout_json.h"
#include "core/testing/capture_logger.h"
#include "core/testing/files.h"
#include "core/testing/temp_dir.h"

namespace tv::app {
namespace {

using tv::testing::write_file;
using tv::testing::read_file;
using tv::testing::names_in;

using testing::CapturedRecord;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Strings = std::vector<std::string>;

constexpr std::string_view target = "tessaravine_lib::shell";

// Leaves recovered_from, base and cause unset, so sorting treats the copy as an untitled document
// and keeps its name.
UnsavedDoc untitled_copy(std::string key, std::string name, std::string text = "draft") {
  return {.key = std::move(key), .name = std::move(name), .mode = "markdown", .text = std::move(text)};
}

// Sets recovered_from, base and cause together, which marks the copy as kept edits of a file. The
// name is the part after the last slash: "/n/notes.md" gives "notes.md". Without a slash, npos + 1
// wraps to 0 and the whole path is the name.
UnsavedDoc kept_copy(std::string key, std::string path, UnsavedCause cause = UnsavedCause::WriteFailed) {
  return {.key = std::move(key),
          .name = std::string(path.substr(path.rfind('/') + 1)),
          .mode = "markdown",
          .text = "kept text of " + path,
          .recovered_from = path,
          .base = "old text",
          .cause = cause};
}

// Level and target are fixed here, so comparing whole records checks them along with the message.
CapturedRecord warning(std::string message) {
  return {log::Level::Warn, std::string(target), std::move(message)};
}

// The document shell as far as the start procedure sees it: tabs, panes and kept edits in
// memory, files read for real only to tell whether they exist.
class FakeShell final : public StartTabsShell, private StartTabsShell::Locked {
 public:
  // Only remembers the folder's path. Creating it here would break the test that expects an empty
  // start to leave no store behind.
  explicit FakeShell(std::string store) : store_(std::move(store)) {}

  AppSettings stored = default_settings();
  TabList tab_list;
  PaneLayout layout = default_layout();
  // Keyed by the path key of the file, not by the key of the copy.
  std::map<std::string, UnsavedDoc> kept_edits;
  // Makes store_unsaved fail before it touches the disk, so the earlier copy stays as it was.
  bool fail_stores = false;
  bool fail_separate_tabs = false;
  // open_paths calls: the paths and whether they took the focus.
  std::vector<std::pair<Strings, bool>> opened;

  // --- StartTabsShell
  void with_main_lock(const std::function<void(StartTabsShell::Locked&)>& work) override {
    // A plain flag stands for the lock, so a nested call shows up as a test failure instead of a
    // deadlock.
    EXPECT_FALSE(locked_) << "the main lock is taken twice";
    locked_ = true;
    work(*this);
    locked_ = false;
  }
  // Returns one id for each path that has a tab afterwards. Paths that are no regular file are
  // skipped, so the result can be shorter than the input and does not line up with it by index.
  std::vector<std::string> open_paths(std::span<const std::string> paths, bool focus,
                                      const ViewStatesByPath& view_states) override {
    EXPECT_FALSE(locked_) << "open_paths takes the main lock itself";
    opened.emplace_back(Strings(paths.begin(), paths.end()), focus);
    Strings ids;
    for (const std::string& path : paths) {
      // A path that is open already reuses its tab; without focus, neither the showing tab nor the
      // focused pane changes.
      if (const Tab* tab = find_tab_by_path(tab_list.tabs, path)) {
        if (focus) show(tab->id);
        ids.push_back(tab->id);
        continue;
      }
      if (!std::filesystem::is_regular_file(path)) continue;
      Tab tab = create_tab(tab_list, path);
      // View states are looked up by path key, so the caller must key the map the same way.
      if (auto state = view_states.find(path_key(path)); state != view_states.end()) tab.view_state = state->second;
      ids.push_back(add(std::move(tab), focus));
    }
    return ids;
  }
  // Moves one kept entry out of the map into an unfocused tab of its own. The entry must have
  // recovered_from set, since the title is made from it.
  std::expected<void, ControlError> open_kept_edits_separately(std::string_view key) override {
    EXPECT_FALSE(locked_);
    // Returns before the lookup, so the entry stays in kept_edits, and the message carries the key
    // for the log check.
    if (fail_separate_tabs) return std::unexpected(ControlError{.message = "No room for " + std::string(key) + "."});
    const auto found = kept_edits.find(std::string(key));
    if (found == kept_edits.end()) return std::unexpected(ControlError{.message = "nothing kept"});
    Tab tab = create_tab(tab_list, std::nullopt);
    tab.title = recovered_name(*found->second.recovered_from, 1);
    tab.unsaved_key = found->second.key;
    // The title and key are copied into the tab first, because erasing invalidates found.
    kept_edits.erase(found);
    add(std::move(tab), false);
    return {};
  }
  void activate_tab(std::string_view tab_id) override {
    EXPECT_FALSE(locked_);
    show(std::string(tab_id));
  }
  void open_untitled_tab(bool focus) override {
    EXPECT_FALSE(locked_);
    add(create_tab(tab_list, std::nullopt), focus);
  }
  IoResult<void> store_unsaved(const UnsavedDoc& doc) override {
    EXPECT_FALSE(locked_) << "no file is written under the main lock";
    if (fail_stores) return std::unexpected(IoError::custom("No space left on device"));
    return tv::store_unsaved(store_, doc);
  }
  std::string unsaved_dir() override { return store_; }

  // --- what the tests look at
  // The document keys of the tabs in strip order.
  [[nodiscard]] Strings tab_keys() const {
    Strings keys;
    for (const Tab& tab : tab_list.tabs) keys.push_back(document_key(tab).value_or("(none) " + tab.title));
    return keys;
  }
  // An id that a pane holds but the tab list lacks gives "(no tab ...)", which exposes a layout
  // that has drifted from the list.
  [[nodiscard]] std::string key_of(const std::string& id) const {
    const Tab* tab = find_tab(tab_list.tabs, id);
    if (!tab) return "(no tab " + id + ")";
    return document_key(*tab).value_or("(none) " + tab->title);
  }
  // Each pane's tabs by key, in tree order.
  [[nodiscard]] std::vector<Strings> pane_keys() const {
    std::vector<Strings> panes;
    for (const Pane* pane : collect_panes(layout.root)) {
      Strings keys;
      for (const std::string& id : pane->tab_ids) keys.push_back(key_of(id));
      panes.push_back(keys);
    }
    return panes;
  }
  [[nodiscard]] std::string active_key() const { return tab_list.active ? key_of(*tab_list.active) : "(none)"; }
  // The pointer goes into the tab vector and holds only until that vector changes; null when no
  // title matches.
  [[nodiscard]] const Tab* tab_titled(std::string_view title) const {
    for (const Tab& tab : tab_list.tabs) {
      if (tab.title == title) return &tab;
    }
    return nullptr;
  }

 private:
  // --- StartTabsShell::Locked
  const AppSettings& settings() override { return stored; }
  TabList& tabs() override { return tab_list; }
  PaneLayout& panes() override { return layout; }
  // A second entry under the same key replaces the first.
  void kept_edits_insert(std::string key, UnsavedDoc doc) override { kept_edits[std::move(key)] = std::move(doc); }
  // The map is ordered, so the keys come back sorted and the callers see the same order on each
  // run.
  std::vector<std::string> kept_edit_keys() override {
    Strings keys;
    for (const auto& [key, doc] : kept_edits) keys.push_back(key);
    return keys;
  }
  // Called through Locked, so the lock is held here and there is no lock check. With unsaved_key
  // set, the tab's document key becomes "unsaved:" plus the key of the copy.
  void add_recovered_tab(const UnsavedDoc& doc, std::optional<Json> view_state) override {
    Tab tab = create_tab(tab_list, std::nullopt);
    tab.title = doc.name;
    tab.unsaved_key = doc.key;
    tab.recovered_from = doc.recovered_from;
    tab.view_state = std::move(view_state);
    add(std::move(tab), false);
  }
  void sync_active_tab() override {
    // The strip follows the panes, as the page shows them.
    Strings order;
    for (const Pane* pane : collect_panes(layout.root))
      order.insert(order.end(), pane->tab_ids.begin(), pane->tab_ids.end());
    // Sorts tabs by their position in the panes. Tabs a, b, k with panes in the order a, k, b get
    // positions 0, 2, 1 and end as a, k, b. A tab in no pane gets order.size(), so it goes last,
    // and the stable sort keeps such tabs in their old order.
    std::ranges::stable_sort(tab_list.tabs, {}, [&](const Tab& tab) {
      return static_cast<std::size_t>(std::ranges::find(order, tab.id) - order.begin());
    });
    // When the focused pane shows nothing, the active tab stays as it was.
    if (auto showing = focused_showing_tab(layout)) set_active_tab(tab_list, *showing);
  }

  // Common path for new tabs. The id is copied before the tab is moved away, and the tab joins a
  // pane before show, which finds the pane through the tab. The first tab is shown even without
  // focus, so the list has an active tab as soon as it has one at all.
  std::string add(Tab tab, bool focus) {
    const std::string id = tab.id;
    tab_list.tabs.push_back(std::move(tab));
    add_tab_to_focused_pane(layout, id);
    if (focus || !tab_list.active) show(id);
    return id;
  }
  void show(const std::string& id) {
    // The lookup gives a const pane, so the writable one is fetched again by its id. A tab in no
    // pane still becomes active, but the focus stays where it was.
    if (const Pane* pane = pane_of_tab(layout, id)) {
      Pane* writable = find_pane(layout.root, pane->id);
      writable->showing = id;
      layout.focused = writable->id;
    }
    set_active_tab(tab_list, id);
  }

  std::string store_;
  // True only while with_main_lock runs its work.
  bool locked_ = false;
};

// A previous run's workspace on disk: documents in `docs`, the unsaved store in `store`.
class StartTabs : public ::testing::Test {
 protected:
  // Creates the file; tests that need a missing file take the bare path from docs_.file instead.
  std::string doc(std::string_view name, std::string_view text = "text") {
    const std::string path = docs_.file(name);
    write_file(path, text);
    return path;
  }
  // The assertion leaves only this helper when it fails; the test itself runs on.
  void put_copy(const UnsavedDoc& copy) { ASSERT_TRUE(tv::store_unsaved(store_, copy)); }
  [[nodiscard]] std::string copy_path(std::string_view key) const { return unsaved_file_path(store_, key); }
  // Two panes side by side holding the keys.
  static Json side_by_side(const Strings& left, const Strings& right) {
    auto pane = [](const Strings& keys) {
      // A pane refers to its tabs by document key and shows the first one; an empty pane has null
      // there.
      return Json{{"type", "pane"}, {"tabs", keys}, {"showing", keys.empty() ? Json() : Json(keys.front())}};
    };
    return Json{{"type", "split"}, {"dir", "row"}, {"sizes", {1, 1}}, {"children", {pane(left), pane(right)}}};
  }
  void restore(const Strings& start_files = {}) { restore_start_tabs(shell_, start_files); }

  testing::TempDir docs_;
  testing::TempDir data_;
  // Members are initialised in declaration order: data_ must come before store_, and store_ before
  // shell_. The path is only named here, the folder is not created.
  std::string store_ = data_.file("unsaved");
  FakeShell shell_{store_};
};

// Number 1 is left out of the name; higher ones go before the last dot. A dot that begins the name
// starts no extension, so ".profile" gets its number at the end, while the final dot of
// "trailing." does count.
TEST(RecoveredName, NumbersGoBeforeTheExtension) {
  struct Case {
    std::string_view from;
    std::size_t number;
    std::string_view name;
  };
  const Case cases[] = {
      {"/n/notes.md", 1, "recovered_notes.md"},         {"/n/notes.md", 2, "recovered_notes 2.md"},
      {"/n/notes.md", 3, "recovered_notes 3.md"},       {"/n/README", 1, "recovered_README"},
      {"/n/README", 2, "recovered_README 2"},           {"/home/u/.profile", 1, "recovered_.profile"},
      {"/home/u/.profile", 2, "recovered_.profile 2"},  {"/n/archive.tar.gz", 2, "recovered_archive.tar 2.gz"},
      {"/n/.config.json", 1, "recovered_.config.json"}, {"/n/trailing.", 2, "recovered_trailing 2."},
  };
  for (const Case& c : cases) EXPECT_EQ(recovered_name(c.from, c.number), c.name) << c.from << " " << c.number;
}

TEST_F(StartTabs, ScanningTheStoreKeepsWhatItCannotReadAndRemovesInterruptedWrites) {
  // Stored in reverse key order, so the check below that a1 comes first proves that the scan
  // sorts.
  put_copy(untitled_copy("b2", "Untitled 2"));
  put_copy(untitled_copy("a1", "Untitled"));
  // This copy and Bad-Key hold complete JSON and are refused for their keys alone; broken lacks
  // its text.
  const std::string long_key(65, 'k');
  write_file(copy_path(long_key), R"({"name":"n","mode":"plain","text":"t"})");
  write_file(copy_path("Bad-Key"), R"({"name":"n","mode":"plain","text":"t"})");
  write_file(copy_path("broken"), R"({"name":"n","mode":"plain"})");
  write_file(copy_path("notjson"), "not json");
  // One leftover has no finished copy and the other belongs to a1; both must go while a1.json
  // stays.
  write_file(store_ + "/x9.tmp", "half a copy");
  write_file(store_ + "/a1.tmp", "half a copy");
  write_file(store_ + "/notes.txt", "ignored");
  // A folder with the right ending is reported as unreadable and left in place.
  std::filesystem::create_directory(store_ + "/folder.json");

  const StoreScan scan = scan_unsaved_store(store_);
  ASSERT_EQ(scan.copies.size(), 2u);
  EXPECT_EQ(scan.copies[0], untitled_copy("a1", "Untitled"));
  EXPECT_EQ(scan.copies[1].key, "b2");
  // Sorted before comparing, so the test does not depend on the order in which unreadable names
  // are reported.
  Strings unreadable = scan.unreadable;
  std::ranges::sort(unreadable);
  EXPECT_EQ(unreadable, (Strings{"Bad-Key.json", "broken.json", "folder.json", long_key + ".json", "notjson.json"}));
  EXPECT_EQ(names_in(store_), (Strings{"Bad-Key.json", "a1.json", "b2.json", "broken.json", "folder.json",
                                       long_key + ".json", "notes.txt", "notjson.json"}));

  // A store folder that does not exist gives an empty scan, not a failure.
  EXPECT_THAT(scan_unsaved_store(data_.file("missing")).copies, IsEmpty());
}

// Names already in use push the numbers up. f6 holds "recovered_notes.md", so a1 becomes
// "recovered_notes 2.md"; e5 holds "recovered_gone.md", so c3 and c4 get 2 and 3. The names of e5
// and f6 count although they come later in the list.
TEST(SortStoredCopies, AttachesTheNewestCopyOfAnExistingFileAndDetachesTheRest) {
  // The existence check is passed in, so these paths need no files on disk.
  const auto exists = [](std::string_view path) { return path == "/n/notes.md" || path == "/n/caf\u00e9.md"; };
  const std::vector<UnsavedDoc> copies = {
      kept_copy("a1", "/n/notes.md"),
      kept_copy("b2", "/n/notes.md", UnsavedCause::ChangedOnDisk),
      kept_copy("c3", "/n/gone.md", UnsavedCause::FileDeleted),
      kept_copy("c4", "/n/gone.md"),
      // The same file in its decomposed form: one file, so only the greater key stays.
      kept_copy("d1", "/n/cafe\u0301.md"),
      kept_copy("d2", "/n/caf\u00e9.md"),
      untitled_copy("e5", "recovered_gone.md"),
      // Names the file but has no cause: an untitled tab made from a recovery before.
      {.key = "f6", .name = "recovered_notes.md", .mode = "plain", .text = "t", .recovered_from = "/n/notes.md"},
  };
  const SortedCopies sorted = sort_stored_copies(copies, exists);

  Strings kept;
  for (const UnsavedDoc& doc : sorted.kept) kept.push_back(doc.key);
  EXPECT_EQ(kept, (Strings{"b2", "d2"}));

  Strings untitled;
  for (const UnsavedDoc& doc : sorted.untitled) untitled.push_back(doc.key + " " + doc.name);
  EXPECT_EQ(untitled, (Strings{"a1 recovered_notes 2.md", "c3 recovered_gone 2.md", "c4 recovered_gone 3.md",
                               "d1 recovered_cafe\u0301.md", "e5 recovered_gone.md", "f6 recovered_notes.md"}));
  // Lists just the copies that turned from kept edits into untitled ones. e5 and f6 were untitled
  // before and are absent.
  EXPECT_EQ(sorted.detached, (Strings{"a1", "c3", "c4", "d1"}));
  // Detaching clears base and cause but keeps recovered_from, so the origin of the text stays
  // known.
  for (const UnsavedDoc& doc : sorted.untitled) {
    EXPECT_FALSE(doc.base) << doc.key;
    EXPECT_FALSE(doc.cause) << doc.key;
    EXPECT_TRUE(doc.recovered_from || doc.key == "e5") << doc.key;
  }
}

TEST_F(StartTabs, ReopensThePreviousTabsInTheirPanesWithTheActiveTab) {
  const std::string a = doc("a.md");
  const std::string b = doc("b.md");
  shell_.stored.tabs = {a, b};
  shell_.stored.active_tab = b;
  shell_.stored.windows = std::vector<Json>{Json{{"layout", side_by_side({a}, {b})}}};
  // A view state that is not an object is dropped, and the file still opens.
  shell_.stored.view_states = Json{{a, {{"scroll", 12}}}, {b, "not an object"}};

  restore();

  EXPECT_EQ(shell_.tab_keys(), (Strings{a, b}));
  EXPECT_EQ(shell_.pane_keys(), (std::vector<Strings>{{a}, {b}}));
  EXPECT_EQ(shell_.active_key(), b);
  EXPECT_EQ(shell_.tab_list.tabs[0].view_state, (Json{{"scroll", 12}}));
  EXPECT_EQ(shell_.tab_list.tabs[1].view_state, std::nullopt);
  // The previous run's files open without the focus.
  ASSERT_FALSE(shell_.opened.empty());
  // Both files arrive in one call, in the stored order.
  EXPECT_EQ(shell_.opened.front(), (std::pair<Strings, bool>{{a, b}, false}));
}

TEST_F(StartTabs, AFileDeletedSinceDropsOutOfTheTabsAndTheLayout) {
  const std::string a = doc("a.md");
  // Only a path: the file is never written, which stands for a deletion between two runs. The
  // unsaved key below has no copy in the store either, so it drops out too.
  const std::string b = docs_.file("b.md");
  shell_.stored.tabs = {a, b, "unsaved:zz9"};
  shell_.stored.active_tab = b;
  shell_.stored.windows = std::vector<Json>{Json{{"layout", side_by_side({a}, {b})}}};

  restore();

  EXPECT_EQ(shell_.tab_keys(), (Strings{a}));
  // The right pane loses its only tab and disappears, which leaves a single pane.
  EXPECT_EQ(shell_.pane_keys(), (std::vector<Strings>{{a}}));
  // The active tab of the previous run is gone: the one the steps before left stays active.
  EXPECT_EQ(shell_.active_key(), a);
  // The missing file is filtered out before the opener is asked.
  EXPECT_EQ(shell_.opened.front().first, (Strings{a}));
}

TEST_F(StartTabs, AnUntitledCopyComesBackAtItsPlaceInTheTabOrder) {
  const std::string a = doc("a.md");
  const std::string b = doc("b.md");
  put_copy(untitled_copy("k3x", "Untitled 2", "my draft"));
  shell_.stored.tabs = {a, "unsaved:k3x", b};
  shell_.stored.active_tab = "unsaved:k3x";
  // An untitled document's view state is stored under its document key, as a file's is under its
  // path.
  shell_.stored.view_states = Json{{"unsaved:k3x", {{"line", 3}}}};

  restore();

  EXPECT_EQ(shell_.tab_keys(), (Strings{a, "unsaved:k3x", b}));
  // No layout is stored here, so the single pane has to follow the stored tab order, with the
  // draft between the files.
  EXPECT_EQ(shell_.pane_keys(), (std::vector<Strings>{{a, "unsaved:k3x", b}}));
  EXPECT_EQ(shell_.active_key(), "unsaved:k3x");
  const Tab* draft = shell_.tab_titled("Untitled 2");
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->view_state, (Json{{"line", 3}}));
  // The copy stays in the store after its tab is back, so the draft would survive another
  // interrupted run.
  EXPECT_EQ(names_in(store_), (Strings{"k3x.json"}));
}

TEST_F(StartTabs, AKeptCopyOfAnExistingFileOpensThatFileWithTheKeptEdits) {
  const std::string a = doc("a.md");
  const std::string notes = doc("notes.md");
  // Two copies of one file: the greater key, b2, becomes its kept edits and a1 is detached.
  put_copy(kept_copy("a1", notes));
  put_copy(kept_copy("b2", notes));
  shell_.stored.tabs = {a};

  restore();

  // notes.md was not among the tabs, yet it opens, after the previous run's files.
  EXPECT_EQ(shell_.tab_keys()[0], a);
  EXPECT_EQ(shell_.tab_keys()[1], notes);
  ASSERT_EQ(shell_.kept_edits.size(), 1u);
  EXPECT_EQ(shell_.kept_edits.begin()->first, path_key(notes));
  EXPECT_EQ(shell_.kept_edits.begin()->second.key, "b2");
  // The older copy becomes an untitled tab and is stored again under its new name.
  ASSERT_TRUE(shell_.tab_titled("recovered_notes.md"));
  // Compares the exact text: base and cause are gone, recoveredFrom stays. The path is pasted in
  // unescaped, so it must hold no character that JSON escapes.
  EXPECT_EQ(read_file(copy_path("a1")), R"({"name":"recovered_notes.md","mode":"markdown","text":"kept text of )" +
                                            notes + R"(","recoveredFrom":")" + notes + R"("})");
  EXPECT_EQ(shell_.tab_keys().size(), 3u);
}

TEST_F(StartTabs, AKeptCopyOfADeletedFileBecomesAnUntitledTab) {
  const std::string notes = docs_.file("notes.md");
  put_copy(kept_copy("c3", notes, UnsavedCause::FileDeleted));
  // Takes the plain recovered name, so the copy of the deleted file has to become "recovered_notes
  // 2.md".
  put_copy(untitled_copy("a0", "recovered_notes.md"));
  write_file(store_ + "/x9.tmp", "interrupted");
  write_file(copy_path("Bad-Key"), "{}");
  // Must exist before restore runs, or the warning would not be captured.
  testing::CaptureLogger log;

  restore();

  // With no stored tab order, the copies appear in key order.
  EXPECT_EQ(shell_.tab_keys(), (Strings{"unsaved:a0", "unsaved:c3"}));
  const Tab* recovered = shell_.tab_titled("recovered_notes 2.md");
  ASSERT_TRUE(recovered);
  EXPECT_EQ(recovered->recovered_from, notes);
  EXPECT_THAT(shell_.kept_edits, IsEmpty());
  auto stored = read_unsaved_doc(read_file(copy_path("c3")).value_or(""));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->name, "recovered_notes 2.md");
  EXPECT_EQ(stored->recovered_from, notes);
  EXPECT_FALSE(stored->base);
  EXPECT_FALSE(stored->cause);
  EXPECT_EQ(names_in(store_), (Strings{"Bad-Key.json", "a0.json", "c3.json"}));
  // Exactly one record is allowed, so removing the interrupted write must not log a warning.
  EXPECT_THAT(log.records(),
              ElementsAre(warning("Cannot read the unsaved copy Bad-Key.json. It stays in the folder.")));
}

TEST_F(StartTabs, ACopyThatCannotBeStoredAgainStillGetsItsTab) {
  put_copy(kept_copy("c3", docs_.file("gone.md"), UnsavedCause::FileDeleted));
  // The copy has to be stored again because its name changes; that write fails, and the tab must
  // appear all the same.
  shell_.fail_stores = true;
  testing::CaptureLogger log;

  restore();

  EXPECT_TRUE(shell_.tab_titled("recovered_gone.md"));
  EXPECT_THAT(log.records(),
              ElementsAre(warning("Cannot store the copy c3 as an untitled tab: No space left on device")));
}

TEST_F(StartTabs, KeptEditsOfAFileThatDoesNotOpenGetATabOfTheirOwn) {
  // Exists when the copies are sorted, but cannot be opened: a folder is no regular file for
  // the opener, so make the opener refuse it by removing it after the scan.
  const std::string notes = doc("notes.md");
  put_copy(kept_copy("b2", notes));
  // Forwards to the wrapped shell except for opens without focus. It only refers to that shell, so
  // the shell must outlive it.
  struct Refusing final : StartTabsShell {
    FakeShell& inner;
    explicit Refusing(FakeShell& shell) : inner(shell) {}
    void with_main_lock(const std::function<void(StartTabsShell::Locked&)>& work) override {
      inner.with_main_lock(work);
    }
    std::vector<std::string> open_paths(std::span<const std::string> paths, bool focus,
                                        const ViewStatesByPath& view_states) override {
      // An empty id list tells the caller that nothing opened, although the file passed the
      // existence check during sorting.
      if (!focus) return {};  // every file of the previous run fails to open
      return inner.open_paths(paths, focus, view_states);
    }
    std::expected<void, ControlError> open_kept_edits_separately(std::string_view key) override {
      return inner.open_kept_edits_separately(key);
    }
    void activate_tab(std::string_view id) override { inner.activate_tab(id); }
    void open_untitled_tab(bool focus) override { inner.open_untitled_tab(focus); }
    IoResult<void> store_unsaved(const UnsavedDoc& doc) override { return inner.store_unsaved(doc); }
    std::string unsaved_dir() override { return inner.unsaved_dir(); }
  } refusing(shell_);

  restore_start_tabs(refusing, {});
  EXPECT_TRUE(shell_.tab_titled("recovered_notes.md"));
  EXPECT_THAT(shell_.kept_edits, IsEmpty());

  // When that fails too, the failure is logged and the start goes on.
  FakeShell second(store_);
  second.fail_separate_tabs = true;
  Refusing refusing_too(second);
  testing::CaptureLogger log;
  restore_start_tabs(refusing_too, {});
  EXPECT_THAT(log.records(),
              ElementsAre(warning("Cannot give a kept copy its own tab: No room for " + path_key(notes) + ".")));
  EXPECT_EQ(second.tab_list.tabs.size(), 1u);  // the untitled tab of an empty start
}

TEST_F(StartTabs, FilesOfThisStartOpenLastAndFocusTabsThatAreOpenAlready) {
  const std::string a = doc("a.md");
  const std::string b = doc("b.md");
  const std::string c = doc("c.md");
  shell_.stored.tabs = {a, b};
  shell_.stored.active_tab = a;
  shell_.stored.windows = std::vector<Json>{Json{{"layout", side_by_side({a}, {b})}}};

  // b is open already and only takes the focus; c gets a new tab. Restoring left the focus on a in
  // the left pane, so c lands on the right only because b is handled first.
  restore({b, c});

  EXPECT_EQ(shell_.tab_keys(), (Strings{a, b, c}));
  // The new file joins the focused pane, which the open of b moved to the right.
  EXPECT_EQ(shell_.pane_keys(), (std::vector<Strings>{{a}, {b, c}}));
  EXPECT_EQ(shell_.active_key(), c);
  // The files of this start go to the opener in one focused call, after those of the previous run.
  EXPECT_EQ(shell_.opened.back(), (std::pair<Strings, bool>{{b, c}, true}));
}

TEST_F(StartTabs, AStoredLayoutThatCannotBeReadLeavesTheOneBuiltWhileOpening) {
  const std::string a = doc("a.md");
  const std::string b = doc("b.md");
  shell_.stored.tabs = {b, a};
  // Three unusable shapes: an unknown node type, a window that is no object, and a window without
  // a layout.
  for (const Json& windows : {Json::array({Json{{"layout", {{"type", "triangle"}}}}}), Json::array({"not an object"}),
                              Json::array({Json{{"noLayout", 1}}})}) {
    // A fresh shell for each shape, so tabs opened for one cannot hide a failure in the next.
    FakeShell shell(store_);
    shell.stored = shell_.stored;
    shell.stored.windows = windows.get<std::vector<Json>>();
    restore_start_tabs(shell, {});
    // The order b, a is the stored one, which tells it apart from sorting by name.
    EXPECT_EQ(shell.pane_keys(), (std::vector<Strings>{{b, a}})) << windows.dump();
  }
}

TEST_F(StartTabs, AStartWithNothingToRestoreHasOneUntitledTab) {
  restore();
  ASSERT_EQ(shell_.tab_list.tabs.size(), 1u);
  EXPECT_FALSE(shell_.tab_list.tabs[0].path);
  EXPECT_EQ(shell_.tab_list.active, shell_.tab_list.tabs[0].id);
  // Looking for copies must not create the store folder.
  EXPECT_FALSE(std::filesystem::exists(store_));
}

}  // namespace
}  // namespace tv::app
