#include "app/shell/links.h"

#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "app/editor/editor_requests.h"
#include "app/editor/page_messages.h"
#include "app/framework/opener.h"
#include "app/shell/open_documents.h"
#include "app/shell/tabs_panes.h"
#include "app/testing/fake_page.h"
#include "app/testing/test_shell.h"
#include "core/testing/capture_logger.h"
#include "core/testing/fake_volume_probe.h"
#include "core/testing/files.h"
#include "core/testing/temp_dir.h"

namespace tv::app {
namespace {

namespace fs = std::filesystem;
using tv::testing::CaptureLogger;
using tv::testing::TempDir;
using tv::testing::write_file;

// The document being read is notes/a.md in a temporary folder. Around it:
//   notes/Here.md, data.csv, "c:\x.md"
//   notes/b/Deep.md, notes/a1/x/Deep.md                   (one name at two depths)
//   notes/l1/l2/l3/Third.md                               (three levels down)
//   notes/node_modules/Pkg.md, notes/.dot/Dot.md          (never searched)
//   notes/linked -> ../elsewhere (holds Linked.md)        (a symbolic link to a folder)
//   notes/Evil.md -> ../outside/evil.md                   (a link to a file that is not there)
//   share/ (a network volume; holds remote.md and open.md), Up.md beside the notes folder
class FollowLink : public ::testing::Test {
 protected:
  FollowLink() {
    for (const char* name : {"notes/a.md", "notes/Here.md", "notes/data.csv", "notes/c:\\x.md", "notes/b/Deep.md",
                             "notes/a1/x/Deep.md", "notes/l1/l2/l3/Third.md", "notes/node_modules/Pkg.md",
                             "notes/.dot/Dot.md", "elsewhere/Linked.md", "share/remote.md", "share/open.md", "Up.md"}) {
      fs::create_directories(fs::path(dir_.file(name)).parent_path());
      write_file(dir_.file(name), "# Goals\n");
    }
    fs::create_directories(dir_.file("outside"));
    fs::create_directory_symlink("../elsewhere", notes_ + "/linked");
    fs::create_symlink("../outside/evil.md", notes_ + "/Evil.md");
    probe_.network_mounts.insert(dir_.file("share"));

    ShellState state;
    state.panes = default_layout();
    auto opener = std::make_shared<tvfw::OpenerPlugin>([this](const std::string& uri) -> tvfw::Result<void> {
      opened_.push_back(uri);
      return {};
    });
    shell_ = app::testing::bare_shell(std::move(state), dir_.file("unsaved"), tvfw::testing::detached_app({opener}));
    doc_ = *open_path_in_tab(*shell_, notes_ + "/a.md", true, std::nullopt, std::nullopt);
  }

  void follow(std::string_view kind, std::string_view target, std::optional<std::string> doc) {
    follow_link(probe_, *shell_, std::string(kind), doc, std::string(target));
  }

  std::optional<std::string> active_path() {
    auto state = lock(shell_->state);
    const Tab* tab = active_tab(state->tabs);
    return tab ? tab->path : std::nullopt;
  }

  bool logged(const CaptureLogger& logger, std::string_view text) {
    for (const auto& record : logger.records()) {
      if (record.target == "tessaravine_lib::shell" && record.message == text) return true;
    }
    return false;
  }

  TempDir dir_;
  const std::string notes_ = dir_.file("notes");
  tv::testing::FakeVolumeProbe probe_;
  std::vector<std::string> opened_;
  std::shared_ptr<Shell> shell_;
  std::string doc_;
};

TEST_F(FollowLink, OpensCreatesOrRefusesWhatTheLinkNames) {
  const struct {
    std::string kind;
    std::string target;
    std::string opens;     // the file shown afterwards, empty for none
    std::string logs;      // a line the log must hold, empty for none
    bool created = false;  // the file shown did not exist before
  } cases[] = {
      // wiki notes: in the folder, then the tree breadth first, then a new note in the folder
      {"wiki", "Here", notes_ + "/Here.md", ""},
      {"wiki", "Here|label", notes_ + "/Here.md", ""},
      {"wiki", "Deep", notes_ + "/b/Deep.md", ""},
      {"wiki", "Third", notes_ + "/l1/l2/l3/Third.md", ""},
      {"wiki", "Pkg", notes_ + "/Pkg.md", "", true},
      {"wiki", "Dot", notes_ + "/Dot.md", "", true},
      {"wiki", "Linked", notes_ + "/Linked.md", "", true},
      {"wiki", "data.csv", notes_ + "/data.csv.md", "", true},
      {"wiki", "../Up", dir_.file("Up.md"), ""},
      {"wiki", "../Gone", "", "Link ignored (cannot create a note outside the folder of the document): ../Gone"},
      {"wiki", "C:stuff", "", "Link ignored (rooted name not allowed): C:stuff"},
      {"wiki", "#Goals", "", "Link ignored (link to a heading in the same note): #Goals"},
      // a name taken by a link to nowhere is not made through the link
      {"wiki", "Evil", "", "Cannot follow link Evil: "},
      // file links; a one-letter scheme is a file name
      {"url", "Here.md", notes_ + "/Here.md", ""},
      {"url", "c:\\x.md", notes_ + "/c:\\x.md", ""},
      {"url", "c:\\x", "", "Link ignored (not a supported file type): c:\\x"},
      {"file", "missing.md", "", "Link ignored (file not found): missing.md"},
      {"url", "mailto:someone@example.com", "", "Link ignored (scheme not allowed): mailto:someone@example.com"},
      {"url", "ftp://example.com/a.md", "", "Link ignored (scheme not allowed): ftp://example.com/a.md"},
      {"url", "  ", "", "Link ignored (empty link): "},
      {"note", "Here", "", "Link ignored (unknown link kind note): Here"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind + " " + c.target);
    const bool existed = !c.opens.empty() && fs::exists(c.opens);
    {
      auto state = lock(shell_->state);
      set_active_tab(state->tabs, doc_);
    }
    CaptureLogger logger;
    follow(c.kind, c.target, doc_);
    if (c.opens.empty()) {
      EXPECT_EQ(active_path(), notes_ + "/a.md");
    } else {
      EXPECT_EQ(active_path(), c.opens);
      EXPECT_EQ(existed, !c.created);
      EXPECT_EQ(tv::testing::read_file(c.opens).has_value(), true);
    }
    if (!c.logs.empty()) {
      bool found = false;
      for (const auto& record : logger.records()) found = found || record.message.starts_with(c.logs);
      EXPECT_TRUE(found) << "no log line " << c.logs;
    }
  }
  EXPECT_FALSE(fs::exists(dir_.file("outside/evil.md")));
  EXPECT_FALSE(fs::exists(dir_.file("Gone.md")));
  EXPECT_TRUE(opened_.empty());
}

TEST_F(FollowLink, WebAddressesGoToTheOpenerAsTheyParse) {
  follow("url", " HTTPS://Example.com/a b ", doc_);
  follow("url", "http://example.com/", std::nullopt);
  EXPECT_EQ(opened_, (std::vector<std::string>{"https://example.com/a%20b", "http://example.com/"}));
  EXPECT_EQ(active_path(), notes_ + "/a.md");
}

TEST_F(FollowLink, AnUntitledNoteHasNoFolderForWikiOrRelativeLinks) {
  const std::string untitled = open_untitled_tab(*shell_, true);
  CaptureLogger logger;
  follow("wiki", "Here", untitled);
  follow("file", "Here.md", untitled);
  EXPECT_TRUE(logged(logger, "Link ignored (the note has no folder yet): Here"));
  EXPECT_TRUE(logged(logger, "Link ignored (relative link in a note with no folder): Here.md"));
  EXPECT_FALSE(fs::exists(dir_.file("Here.md")));
  // A document that is gone is replaced by the active one.
  follow("wiki", "Here", "gone");
  EXPECT_TRUE(logged(logger, "Link ignored (the note has no folder yet): Here"));
}

TEST_F(FollowLink, ANetworkFolderOpensOnlyWhileATabOnThatVolumeIsOpen) {
  // Only an untitled tab is open: the note tab would put the share's device on the list, since
  // the fake share lies on the same disk.
  const std::string untitled = open_untitled_tab(*shell_, true);
  {
    auto state = lock(shell_->state);
    (void)remove_tab_at(state->tabs, *tab_index(state->tabs.tabs, doc_));
  }
  const std::string remote = dir_.file("share/remote.md");
  CaptureLogger logger;
  follow("file", remote, untitled);
  EXPECT_TRUE(logged(logger, "Link ignored (network path not allowed): " + remote));
  EXPECT_EQ(active_path(), std::nullopt);

  ASSERT_TRUE(open_path_in_tab(*shell_, dir_.file("share/open.md"), true, std::nullopt, std::nullopt));
  follow("file", remote, untitled);
  EXPECT_EQ(active_path(), remote);
}

TEST_F(FollowLink, AHeadingIsScrolledToInTheOpenedTab) {
  auto page = std::make_shared<app::testing::FakePage>();
  app::testing::load_page(shell_->editor, page);
  for (const auto& [target, heading] : {std::pair{"Here#Goals", "Goals"}, std::pair{"Deep#^x", "x"}}) {
    SCOPED_TRACE(target);
    std::thread job([&, target = target] { follow("wiki", target, doc_); });
    std::optional<Json> request;
    while (auto message = page->next()) {
      if (message->at("type") == "request") {
        request = std::move(message);
        break;
      }
    }
    ASSERT_TRUE(request);
    EXPECT_EQ(request->at("op"), "scrollTo");
    EXPECT_EQ(request->at("args"), (Json{{"heading", heading}}));
    route_response(shell_->editor, ResponseMessage{request->at("reqId").get<std::string>(), Json(nullptr)});
    job.join();
    auto state = lock(shell_->state);
    EXPECT_EQ(request->at("docId"), active_tab(state->tabs)->id);
  }
}

}  // namespace
}  // namespace tv::app
