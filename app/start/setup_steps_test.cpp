/*
 * Runs the setup steps against real files in temporary folders and an application without a
 * display. HOME and XDG_CONFIG_HOME point into such a folder, so each start finds just what its
 * test put there. The tests move from the folders and version records to the threads and end with
 * a workspace that is restored, saved and restored again. Thread starts are made to fail through a
 * process-wide counter, so a test must arm it after the threads it needs are running and clear
 * what it leaves unused.
 */
#include "app/start/setup_steps.h"

#include "core/testing/files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/framework/testing.h"
#include "app/settings/settings_saver.h"
#include "app/start/shell_creation.h"
#include "app/start/start_tabs.h"
#include "core/base/paths.h"
#include "core/base/sync.h"
#include "core/base/unique_fd.h"
#include "core/control/control_channel.h"
#include "core/documents/pane_layout_json.h"
#include "core/settings/settings_file.h"
#include "core/testing/capture_logger.h"
#include "core/testing/scoped_env.h"
#include "core/testing/temp_dir.h"

namespace tv::app {
namespace {

using testing::CapturedRecord;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The version the starts below claim to run; the expected records spell it out as 1.0.1.
constexpr std::string_view running = "1.0.1";

using tv::testing::read_file;
using tv::testing::write_file;

// A home with its own configuration folder, for one test.
class TempHome {
 public:
  // dir_ is declared first because both variables are built from its path. Members are destroyed
  // in reverse order, so the environment objects go before the folder does.
  TempHome() : home_("HOME", dir_.path()), config_("XDG_CONFIG_HOME", dir_.file("config")) {}
  // Builds the path without creating anything; a test that needs the folder makes it itself.
  [[nodiscard]] std::string config(std::string_view rest) const { return dir_.file("config/") + std::string(rest); }
  [[nodiscard]] const std::string& path() const { return dir_.path(); }

 private:
  testing::TempDir dir_;
  testing::ScopedEnv home_;
  testing::ScopedEnv config_;
};

// A file's content before the start; a folder in its place stands for a file that cannot be
// read or written.
struct Before {
  std::optional<std::string_view> text;
  bool folder = false;
};
// Neither text nor folder: put() then does nothing and the path stays absent.
constexpr Before missing{};
constexpr Before folder{.text = std::nullopt, .folder = true};
constexpr Before holding(std::string_view text) {
  return {.text = text};
}

// The parent folder must exist before a text is written; for a folder, create_directories makes
// the parents too.
void put(const std::string& path, const Before& before) {
  if (before.folder) std::filesystem::create_directories(path);
  if (before.text) write_file(path, *before.text);
}

TEST(SetupSteps, KeepsItsFilesInTheConfigurationFolder) {
  TempHome home;
  const auto folders = start_folders(std::nullopt);
  ASSERT_TRUE(folders);
  EXPECT_EQ(folders->data_folder, home.config("Tessaravine"));
  EXPECT_EQ(folders->settings_path, home.config("Tessaravine/settings.json"));
  EXPECT_EQ(folders->documents_dir, home.path() + "/Documents");

  // The instance name goes into the folder name after a hyphen: "work" gives "Tessaravine-work",
  // beside the default folder and not inside it.
  const auto work = start_folders("work");
  ASSERT_TRUE(work);
  EXPECT_EQ(work->data_folder, home.config("Tessaravine-work"));
}

TEST(SetupSteps, NewSheetsGoToTheDesktopsDocumentsFolder) {
  const std::optional<std::string> home = "/home/u";
  const std::optional<std::string> none;
  const struct {
    std::optional<std::string> desktop;
    std::optional<std::string> home;
    std::optional<std::string> expected;
  } cases[] = {
      {"/home/u/Dokumente", home, "/home/u/Dokumente"},
      {"/srv/papers", none, "/srv/papers"},
      {"Dokumente", home, "/home/u/Documents"},  // a relative entry is not a folder
      {none, home, "/home/u/Documents"},
      {none, none, none},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(documents_folder(c.desktop, c.home), c.expected) << c.desktop.value_or("(none)");
  }
  // With no folder given as the first argument, new sheets go to "Tessaravine" inside the
  // documents folder, here the desktop's own "Dokumente".
  EXPECT_EQ(fixed_new_sheet_folder(std::nullopt, *documents_folder("/home/u/Dokumente", home)),
            "/home/u/Dokumente/Tessaravine");
}

// Each row starts with two files and checks the history and both files afterwards. An update is
// reported when the trimmed last version is not empty and differs from 1.0.1. The notice version
// comes from its own file if that holds a version, else from the last version, else from the
// running one. With "1.0.0" and "soon" the notice is therefore 1.0.0; with "garbage" and no notice
// file it is 1.0.1.
TEST(SetupSteps, RecordsTheVersionHistory) {
  struct Case {
    std::string_view what;
    Before last_version;
    Before privacy;
    std::optional<std::string_view> updated_from;
    std::string_view seen;
    // The files afterwards (none: not a regular file).
    std::optional<std::string_view> last_version_after;
    // A usable notice file is left byte for byte as it was: " 0.9.0\n" is read as 0.9.0 but keeps
    // its white space.
    std::optional<std::string_view> privacy_after;
    // True in exactly the rows that have updated_from, which the expected message below
    // dereferences.
    bool logs_update;
  };
  // The byte 0xff never occurs in UTF-8, so the whole file counts as no record and is replaced by
  // 1.0.1, with no update reported.
  const std::string_view bad_utf8 = "1.0.\xff";
  const Case cases[] = {
      {"fresh install", missing, missing, std::nullopt, "1.0.1", "1.0.1", "1.0.1", false},
      {"same version", holding("1.0.1"), holding("1.0.1"), std::nullopt, "1.0.1", "1.0.1", "1.0.1", false},
      {"same version with spaces", holding("  1.0.1 \n"), holding("1.0.1"), std::nullopt, "1.0.1", "  1.0.1 \n",
       "1.0.1", false},
      {"older version", holding("1.0.0\n"), missing, "1.0.0", "1.0.0", "1.0.1", "1.0.0", true},
      {"older version, notice seen before", holding("1.0.0"), holding("0.9.0"), "1.0.0", "0.9.0", "1.0.1", "0.9.0",
       true},
      {"notice with white space", holding("1.0.1"), holding(" 0.9.0\n"), std::nullopt, "0.9.0", "1.0.1", " 0.9.0\n",
       false},
      {"empty record", holding(""), missing, std::nullopt, "1.0.1", "1.0.1", "1.0.1", false},
      {"white space only", holding(" \n\t"), missing, std::nullopt, "1.0.1", "1.0.1", "1.0.1", false},
      {"a word that is no version", holding("garbage"), missing, "garbage", "1.0.1", "1.0.1", "1.0.1", true},
      {"a notice that is no version", holding("1.0.0"), holding("soon"), "1.0.0", "1.0.0", "1.0.1", "1.0.0", true},
      {"unreadable record", holding(bad_utf8), holding(bad_utf8), std::nullopt, "1.0.1", "1.0.1", "1.0.1", false},
      {"records that cannot be read or written", folder, folder, std::nullopt, "1.0.1", std::nullopt, std::nullopt,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempHome home;
    const std::string last_version = home.config("Tessaravine/last-version.txt");
    const std::string privacy = home.config("Tessaravine/privacy-notice-seen.txt");
    // The rows with two missing files get no data folder either, so the start has to make it
    // itself before it can write the records.
    if (c.last_version.text || c.last_version.folder || c.privacy.text || c.privacy.folder) {
      std::filesystem::create_directories(home.config("Tessaravine"));
    }
    put(last_version, c.last_version);
    put(privacy, c.privacy);
    // Installed before the start, because the update message is logged during read_start_records.
    testing::CaptureLogger log;

    const auto records = read_start_records(std::nullopt, running);

    ASSERT_TRUE(records);
    EXPECT_EQ(records->history.updated_from, c.updated_from);
    EXPECT_EQ(records->history.privacy_notice_seen, c.seen);
    // For a folder at the path read_file gives nothing, which matches the row whose records can be
    // neither read nor written.
    EXPECT_EQ(read_file(last_version), c.last_version_after);
    EXPECT_EQ(read_file(privacy), c.privacy_after);
    if (c.logs_update) {
      EXPECT_THAT(log.records(),
                  ElementsAre(CapturedRecord{log::Level::Info, "tessaravine_lib",
                                             fmt::format("Updated from {} to 1.0.1.", *c.updated_from)}));
    } else {
      EXPECT_THAT(log.records(), IsEmpty());
    }
  }
}

// A FIFO under a record's name is no record: the start neither waits for a reader (a blocking
// open would wait for ever) nor feeds the version to one that is there.
TEST(SetupSteps, LeavesFifosAtTheRecordsAlone) {
  // Both cases are needed: without a reader a blocking open for writing would hang, and with one
  // the version text could really go into the FIFO.
  for (const bool read_by_someone : {true, false}) {
    SCOPED_TRACE(read_by_someone ? "read by someone" : "nobody reads");
    TempHome home;
    std::filesystem::create_directories(home.config("Tessaravine"));
    // Keeps the read ends open across the start; the list stays empty when nobody reads.
    std::vector<UniqueFd> readers;
    for (const auto name : {last_version_file_name, privacy_notice_file_name}) {
      const std::string path = home.config("Tessaravine/") + std::string(name);
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      // O_NONBLOCK lets the read end open at once although there is no writer.
      if (read_by_someone) readers.push_back(UniqueFd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)));
    }
    const auto records = read_start_records(std::nullopt, running);
    ASSERT_TRUE(records);
    // Same result as a fresh install: no update, and the notice counts as seen in the running
    // version.
    EXPECT_EQ(records->history.updated_from, std::nullopt);
    EXPECT_EQ(records->history.privacy_notice_seen, running);
    for (const auto name : {last_version_file_name, privacy_notice_file_name}) {
      struct stat st {};
      // lstat looks at the name itself, so a FIFO replaced by a regular file or a link would be
      // noticed.
      ASSERT_EQ(::lstat((home.config("Tessaravine/") + std::string(name)).c_str(), &st), 0);
      EXPECT_TRUE(S_ISFIFO(st.st_mode)) << name;
    }
    for (const UniqueFd& reader : readers) {
      ASSERT_TRUE(reader.valid());
      char byte = 0;
      // 0 means end of file: no byte is waiting and no writer has it open. Written text would give
      // 1, a writer still holding it open -1.
      EXPECT_EQ(::read(reader.get(), &byte, 1), 0) << "nothing was written into the FIFO";
    }
  }
}

// The settings file and the version record must both belong to the folder of "work"; a start that
// mixed up the folders would create the default one, which the last check rules out.
TEST(SetupSteps, LoadsTheSettingsOfTheInstance) {
  TempHome home;
  std::filesystem::create_directories(home.config("Tessaravine-work"));
  write_file(home.config("Tessaravine-work/settings.json"), R"({"theme": "dark", "tabs": ["/n/a.md"]})");
  const auto records = read_start_records("work", running);
  ASSERT_TRUE(records);
  EXPECT_EQ(records->settings.theme, "dark");
  EXPECT_EQ(records->settings.tabs, std::vector<std::string>{"/n/a.md"});
  EXPECT_EQ(read_file(home.config("Tessaravine-work/last-version.txt")), "1.0.1");
  // The default instance's folder is not touched.
  EXPECT_FALSE(std::filesystem::exists(home.config("Tessaravine")));
}

// The shell as setup makes it before the window, on an application without a display.
std::shared_ptr<Shell> start_shell(const std::optional<std::string>& instance = std::nullopt) {
  auto records = read_start_records(instance, running);
  EXPECT_TRUE(records);
  // create_shell starts the spell thread itself. The death test's first case relies on that, and
  // other tests must call this before they arm failing thread starts. The field
  // settings_saves_allowed is not passed and keeps its default.
  return create_shell({.app = tvfw::testing::detached_app(),
                       .settings = std::move(records->settings),
                       .settings_path = std::move(records->folders.settings_path),
                       .documents_dir = std::move(records->folders.documents_dir),
                       .instance = instance,
                       .updated_from = std::move(records->history.updated_from),
                       .privacy_notice_seen = std::move(records->history.privacy_notice_seen)});
}

TEST(SetupStepsDeathTest, ARequiredThreadThatCannotStartEndsTheProcess) {
  // The parent already runs threads, which a plain fork would not carry over. The threadsafe style
  // runs the test binary anew for the child instead.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    std::string_view fatal;
    // Every step gets the same two arguments and ignores what it does not need; the spell case
    // ignores both and makes a second shell, whose thread then fails.
    std::function<void(const std::shared_ptr<Shell>&, StartupState&)> step;
  };
  const Case cases[] = {
      {"the spell thread starts", [](const auto&, auto&) { (void)start_shell(); }},
      {"the settings thread starts", [](const auto& shell, auto&) { start_settings_saver(shell); }},
      {"the watch thread starts", [](const auto& shell, auto&) { start_shell_watcher(shell); }},
      {"the update thread starts", [](const auto& shell, auto&) { start_update_schedule(shell); }},
      {"the control thread starts", [](const auto& shell, auto& state) { start_control_server_for(shell, state); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fatal);
    TempHome home;
    testing::TempDir runtime;
    // Made while thread starts still work, so the failure armed below hits the step and not the
    // shell's own spell thread.
    const auto shell = start_shell();
    StartupState state;
    // The control step returns before starting a thread when the state holds no claim, so a real
    // one is made in a temporary runtime folder.
    auto claim = claim_control_channel_in(runtime.file("tessaravine"), std::nullopt);
    ASSERT_TRUE(claim && std::holds_alternative<ControlChannelOwner>(*claim));
    *lock(state.control) = std::get<ControlChannelOwner>(std::move(*claim));
    // The block runs in the child process, so the armed failure does not reach the parent or the
    // next case. The expected text is the step's fatal text followed by the system's wording for
    // EAGAIN.
    EXPECT_EXIT(
        {
          tv::testing::fail_next_thread_starts(1, EAGAIN);
          c.step(shell, state);
        },
        ::testing::ExitedWithCode(101), std::string(c.fatal) + ": Resource temporarily unavailable");
  }
}

TEST(SetupSteps, ThreadsThatAreNotRequiredAreSkipped) {
  TempHome home;
  // Comes before the failures are armed: its spell thread would otherwise use up one of the three.
  const auto shell = start_shell();
  testing::CaptureLogger log;
  // The skills refresh, the applications-menu refresh and the spell languages only log.
  tv::testing::fail_next_thread_starts(3, EAGAIN);
  // Uses up two of the three failures, and the spell languages take the third. The records are
  // checked in that order.
  start_default_instance_refreshes(std::nullopt);
  start_spell_checking(shell);
  // The shell's spell worker, started before, may log on its own thread meanwhile.
  const auto thread_failures = [&log] {
    std::vector<tv::testing::CapturedRecord> failures;
    for (auto& record : log.records()) {
      if (record.message.starts_with("Cannot start the thread")) failures.push_back(std::move(record));
    }
    return failures;
  };
  const auto records = thread_failures();
  // Stops the test here if a record is missing, since the next lines index up to 2.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].message, "Cannot start the thread tessaravine-skills: Resource temporarily unavailable");
  EXPECT_EQ(records[1].message, "Cannot start the thread tessaravine-app-menu: Resource temporarily unavailable");
  EXPECT_EQ(records[2].message,
            "Cannot start the thread tessaravine-spell-languages: Resource temporarily unavailable");

  // A named instance starts neither refresh.
  tv::testing::fail_next_thread_starts(1, EAGAIN);
  start_default_instance_refreshes("work");
  // One failure is armed, so a thread started for "work" would have added a fourth record; the
  // count staying at 3 shows that none was tried.
  EXPECT_EQ(thread_failures().size(), 3u);
  // Clears the failure that was not used up, so it cannot hit a later thread start.
  tv::testing::fail_next_thread_starts(0, 0);

  // Without a claimed channel there is no control server, and nothing fails.
  StartupState unconnected;
  start_control_server_for(shell, unconnected);
}

// Lists the tabs in their order. A tab without a key still gets an entry, so the length equals the
// number of tabs.
std::vector<std::string> keys_of_tabs(Shell& shell) {
  std::vector<std::string> keys;
  for (const Tab& tab : lock(shell.state)->tabs.tabs) keys.push_back(document_key(tab).value_or("(none)"));
  return keys;
}

// Writes a saved workspace by hand, starts with one extra file and checks the tabs, the layout,
// the watcher, the page's queue and the saved file. A second shell then reads what the first one
// saved.
TEST(SetupSteps, BringsBackThePreviousWorkspaceAndSavesItForTheNextStart) {
  TempHome home;
  testing::TempDir docs;
  for (const char* name : {"a.md", "b.md", "c.md"}) write_file(docs.file(name), std::string("# ") + name);
  const std::string a = docs.file("a.md");
  const std::string b = docs.file("b.md");
  const std::string c = docs.file("c.md");
  const std::string data = home.config("Tessaravine");
  std::filesystem::create_directories(data);
  // The stored text with key k1 is what the tab "unsaved:k1" in the settings refers to.
  ASSERT_TRUE(store_unsaved(data + "/unsaved", {.key = "k1", .name = "Untitled 2", .mode = "markdown", .text = "x"}));
  // Two panes side by side: the first shows the unsaved sheet, the second shows b, which is also
  // the active tab below.
  const Json layout = {{"type", "split"},
                       {"dir", "row"},
                       {"sizes", {2, 1}},
                       {"children",
                        {{{"type", "pane"}, {"tabs", {a, "unsaved:k1"}}, {"showing", "unsaved:k1"}},
                         {{"type", "pane"}, {"tabs", {b}}, {"showing", b}}}}};
  write_file(data + "/settings.json",
             Json{{"tabs", {a, "unsaved:k1", b}}, {"activeTab", b}, {"windows", {{{"layout", layout}}}}}.dump());

  // The same order as in setup: saver and watcher run before the tabs are restored.
  const auto shell = start_shell();
  start_settings_saver(shell);
  start_shell_watcher(shell);
  restore_start_tabs(*shell, std::vector<std::string>{c});

  // The restored tabs keep their order and this start's file comes last.
  EXPECT_EQ(keys_of_tabs(*shell), (std::vector<std::string>{a, "unsaved:k1", b, c}));
  const Json restored = workspace_summary(*shell);
  EXPECT_EQ(restored["activeTab"], c);  // this start's file takes the focus, in the focused pane
  // c joins the second pane because b, the active tab, was there; the first pane is unchanged.
  const Json expected_layout = {{"type", "split"},
                                {"dir", "row"},
                                {"sizes", {2.0, 1.0}},
                                {"children",
                                 {{{"type", "pane"}, {"tabs", {a, "unsaved:k1"}}, {"showing", "unsaved:k1"}},
                                  {{"type", "pane"}, {"tabs", {b, c}}, {"showing", c}}}}};
  EXPECT_EQ(restored["windows"], Json::array({{{"layout", expected_layout}}}));
  {
    // The files are watched, and the page finds one "open" per tab waiting for it.
    auto watcher = lock_watcher(*shell);
    ASSERT_TRUE(*watcher);
    // The table lists the folder that holds the files, not each file.
    EXPECT_TRUE(lock(*(*watcher)->table)->folders.contains(docs.path()));
    std::size_t opens = 0;
    for (const Json& message : lock(shell->editor.link)->queue) opens += message["type"] == "open" ? 1u : 0u;
    // Three restored tabs and c.
    EXPECT_EQ(opens, 4u);
  }

  // The saver writes the workspace soon after the changes stop.
  std::optional<AppSettings> saved;
  // Waits up to 100 times 100 ms, about ten seconds. The file written above has three tabs, so a
  // count of four shows that the saver has replaced it.
  for (int i = 0; i < 100 && !(saved && saved->tabs.size() == 4); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (auto text = read_file(data + "/settings.json")) {
      // Text that does not parse is skipped and read again in the next round.
      if (auto parsed = parse_settings(*text)) saved = std::move(*parsed);
    }
  }
  ASSERT_TRUE(saved);
  // Also catches a wait that ran out, when saved may still hold the old three tabs.
  EXPECT_EQ(saved->tabs, (std::vector<std::string>{a, "unsaved:k1", b, c}));

  // The next start finds the same workspace, without being told of c again.
  const auto next = start_shell();
  restore_start_tabs(*next, {});
  // Compares tabs, active tab and layout at once, so c must come back focused in the second pane
  // from the settings alone.
  EXPECT_EQ(workspace_summary(*next), restored);
}

}  // namespace
}  // namespace tv::app
