#include "app/shell/watch_shell.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/editor/editor_link.h"
#include "app/shell/edits.h"
#include "app/shell/error_message.h"
#include "app/shell/tabs_panes.h"
#include "app/testing/fake_page.h"
#include "app/testing/tabs.h"
#include "app/testing/test_shell.h"
#include "core/documents/document_file.h"
#include "core/testing/capture_logger.h"
#include "core/testing/child_process.h"
#include "core/testing/files.h"
#include "core/testing/temp_dir.h"

namespace tv::app {
namespace {

using testing::file_tab;
using testing::FakePage;
using tv::testing::CaptureLogger;
using tv::testing::read_file;
using tv::testing::run_in_child;
using tv::testing::TempDir;
using tv::testing::write_file;

// Another program changes the file: a child process replaces, appends to or deletes it with
// plain system calls. The exit status names the step that failed.
enum class Outside { Replace, Append, Remove };

int change_in_child(const std::string& path, Outside how, const std::string& bytes = {}) {
  return run_in_child([&] {
    if (how == Outside::Remove) return ::unlink(path.c_str()) == 0 ? 0 : 1;
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (how == Outside::Append ? O_APPEND : O_TRUNC);
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) return 2;
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return 3;
      done += static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0 ? 0 : 4;
  });
}

// A shell whose page has loaded, with one tab of a real file; the watcher's look at the file is
// made at once, as after its quiet time.
class OutsideChanges : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::load_page(shell_->editor, page_);
    write_file(path_, "one\n");
    lock(shell_->state)->tabs.tabs.push_back(file_tab("t1", path_));
    settle_tab_state();
  }

  // The page has the tab state: from now on only a change of it is sent.
  void settle_tab_state() {
    {
      auto state = lock(shell_->state);
      send_tab_state(*shell_, *state);
    }
    (void)sent();
  }

  Tab tab() { return *find_tab(lock(shell_->state)->tabs.tabs, "t1"); }

  void change(std::string text, std::optional<std::uint64_t> seq) {
    const DocumentOutcome outcome = apply_editor_change(*shell_, "t1", std::move(text), seq, std::nullopt);
    handle_doc_outcome(*shell_, outcome, current_page_load(shell_->editor));
  }

  void look() { look_at_changed_path(*shell_, path_); }

  // The messages the page got so far; the tab states only as their `deletedOnDisk` and `dirty`.
  std::vector<Json> sent() {
    std::vector<Json> messages;
    while (auto message = page_->try_next()) {
      if ((*message)["type"] == "tabState") {
        const Json& tab = (*message)["tabs"][0];
        messages.push_back(Json{{"deletedOnDisk", tab["deletedOnDisk"]}, {"dirty", tab["dirty"]}});
      } else {
        messages.push_back(*message);
      }
    }
    return messages;
  }

  TempDir files_;
  std::string path_ = files_.file("notes.md");
  std::shared_ptr<Shell> shell_ = testing::bare_shell();
  std::shared_ptr<FakePage> page_ = std::make_shared<FakePage>();
};

TEST_F(OutsideChanges, ALineAppendedByAnotherProgramReachesThePageWithTheLastWrittenNumber) {
  ASSERT_EQ(change_in_child(path_, Outside::Append, "two\r\n"), 0);
  look();
  EXPECT_EQ(sent(), std::vector<Json>{Json::parse(
                        R"({"type":"external","docId":"t1","text":"one\ntwo\n","version":1,"ackSeq":null})")})
      << "nothing of the page was written yet";

  change("mine\ntwo\n", 4);
  (void)sent();
  ASSERT_EQ(change_in_child(path_, Outside::Replace, "theirs\n"), 0);
  look();
  EXPECT_EQ(sent(), std::vector<Json>{Json::parse(
                        R"({"type":"external","docId":"t1","text":"theirs\n","version":2,"ackSeq":4})")});

  // A look at a file that holds what the tab knows tells the page nothing.
  look();
  EXPECT_EQ(sent(), std::vector<Json>{});
}

TEST_F(OutsideChanges, AnOutsideChangeDuringTheTabsCloseSaysSo) {
  lock(shell_->state)->closing.push_back("t1");
  ASSERT_EQ(change_in_child(path_, Outside::Replace, "theirs\n"), 0);
  look();
  EXPECT_EQ(sent(), std::vector<Json>{Json::parse(
                        R"({"type":"external","docId":"t1","text":"theirs\n","version":1,"ackSeq":null,"reason":"close"})")});
}

TEST_F(OutsideChanges, TypingIntoADeletedFileWaitsForTheFileToComeBack) {
  struct Case {
    const char* name;
    std::string restored;  // what the file holds when it comes back
    std::string on_disk;   // what it holds afterwards
    std::vector<Json> page;
  };
  const std::vector<Case> cases{
      {"with its old text: the held text is written and its last number acknowledged", "one\n", "typed\r\none\r\n",
       {Json{{"deletedOnDisk", false}, {"dirty", false}}, Json::parse(R"({"type":"written","docId":"t1","seq":6})")}},
      {"with other text: the page merges it and the held text is dropped", "other\n", "other\n",
       {Json{{"deletedOnDisk", false}, {"dirty", false}},
        Json::parse(R"({"type":"external","docId":"t1","text":"other\n","version":1,"ackSeq":null})")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(path_, "one\r\n");
    {
      auto state = lock(shell_->state);
      state->tabs.tabs.clear();
      state->tabs.tabs.push_back(file_tab("t1", path_));
    }
    settle_tab_state();

    ASSERT_EQ(change_in_child(path_, Outside::Remove), 0);
    look();
    EXPECT_EQ(sent(), (std::vector<Json>{Json{{"deletedOnDisk", true}, {"dirty", false}}}));
    EXPECT_EQ(tab().disk_text, "one\n") << "the tab keeps its text";

    change("typed\none", 5);
    change("typed\none\n", 6);
    EXPECT_FALSE(std::filesystem::exists(path_)) << "typing does not bring the file back";
    EXPECT_EQ(sent(), std::vector<Json>{});

    // Back in the encoding and line ends another program chose.
    ASSERT_EQ(change_in_child(path_, Outside::Replace, c.restored == "one\n" ? "one\r\n" : c.restored), 0);
    look();
    EXPECT_EQ(read_file(path_), c.on_disk);
    EXPECT_EQ(sent(), c.page);
    EXPECT_FALSE(tab().deleted_on_disk);
    EXPECT_FALSE(tab().failed_text.has_value());
    EXPECT_FALSE(tab().pending_seq.has_value());
  }
}

TEST_F(OutsideChanges, AFileThatGrowsTooLargeIsLoggedAndShownOnceAndTheTabKeepsItsText) {
  auto [sender, shown] = make_channel<std::string>();
  app::testing::capture_error_messages(
      [sender = std::make_shared<Sender<std::string>>(std::move(sender))](std::string title, std::string text) {
        (void)sender->send(title + ": " + text);
      });
  CaptureLogger logger;
  ASSERT_EQ(change_in_child(path_, Outside::Append, std::string(60 * 1024 * 1024 - 4, 'x')), 0);
  look();
  look();  // the same refusal found again is not told again

  const auto message = shown.recv_for(std::chrono::seconds(30));
  EXPECT_FALSE(shown.recv_for(std::chrono::milliseconds(200))) << "one message";
  app::testing::capture_error_messages({});
  ASSERT_TRUE(message);
  EXPECT_EQ(*message, "Cannot open: notes.md is 60\u00a0MB. Tessaravine opens files up to 50\u00a0MB.");
  std::vector<std::string> lines;
  for (const auto& record : logger.records()) {
    if (record.level == log::Level::Warn) lines.push_back(record.target + " " + record.message);
  }
  EXPECT_EQ(lines, std::vector<std::string>{
                       "tessaravine_lib::shell Tab t1: notes.md is 60\u00a0MB. Tessaravine opens files up to 50\u00a0MB."});
  EXPECT_EQ(tab().disk_text, "one\n");
  // The error counts as unsaved work in the strip; the page's text stays.
  EXPECT_EQ(sent(), (std::vector<Json>{Json{{"deletedOnDisk", false}, {"dirty", true}}}));
}

}  // namespace
}  // namespace tv::app
