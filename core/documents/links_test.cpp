#include "core/documents/links.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/documents/open_files_permit.h"
#include "core/testing/fake_volume_probe.h"
#include "core/testing/temp_dir.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

void touch(const std::string& path) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << "x";
}

std::string describe(const LinkTarget& target) {
  if (const auto* file = std::get_if<LinkFile>(&target)) {
    return "File(" + file->path + ", heading " + (file->heading ? "\"" + *file->heading + "\"" : "none") +
           (file->create ? ", create)" : ")");
  }
  if (const auto* url = std::get_if<LinkUrl>(&target)) return "Url(" + url->url + ")";
  return "Rejected(" + std::get<LinkRejected>(target).message + ")";
}

// The note being read lies in <tmp>/notes. Around it:
//   notes/local.md, "My Note.md", data.CSV, image.png, "C:x.md", folder.md/ (a folder), sub/page.md
//   notes/a/shallow.md, notes/a/b/both.md, notes/c/both.md          (one name at two depths)
//   notes/X/same.md, notes/x/same.md                                  (one name at one depth)
//   notes/a/b/c/third.md, notes/a/b/c/d/fourth.md                     (levels three and four)
//   notes/node_modules/pkg.md, notes/Node_Modules/pkg2.md, notes/.hidden/secret.md
//   notes/linked -> ../elsewhere (holds viaLink.md), notes/tonet -> share
//   notes/share/ (a network volume; holds remote.md and open.md)
//   parentnote.md beside the notes folder
class Links : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* file :
         {"local.md", "My Note.md", "data.CSV", "image.png", "C:x.md", "sub/page.md", "a/shallow.md", "a/b/both.md",
          "c/both.md", "X/same.md", "x/same.md", "a/b/c/third.md", "a/b/c/d/fourth.md", "node_modules/pkg.md",
          "Node_Modules/pkg2.md", ".hidden/secret.md", "share/remote.md", "share/open.md"}) {
      touch(notes + "/" + file);
    }
    fs::create_directories(notes + "/folder.md");
    touch(dir.file("elsewhere/viaLink.md"));
    touch(dir.file("parentnote.md"));
    fs::create_directory_symlink("../elsewhere", notes + "/linked");
    fs::create_directory_symlink("share", notes + "/tonet");
    probe.network_mounts.insert(notes + "/share");
  }

  testing::TempDir dir;
  const std::string notes = dir.file("notes");
  testing::FakeVolumeProbe probe;
};

TEST_F(Links, ResolvesEveryKindOfLink) {
  const std::optional<std::string> folder = notes;
  const std::optional<std::string> no_folder;
  const std::vector<std::string> no_tabs;
  const std::vector<std::string> tab_on_share{notes + "/share/open.md"};
  const std::vector<std::string> tab_elsewhere{"/proc/self/status"};  // another device
  const auto file = [](std::string path, std::optional<std::string> heading = std::nullopt) -> LinkTarget {
    return LinkFile{std::move(path), std::move(heading), false};
  };
  const auto create = [](std::string path) -> LinkTarget { return LinkFile{std::move(path), std::nullopt, true}; };
  const auto url = [](std::string text) -> LinkTarget { return LinkUrl{std::move(text)}; };
  const auto no = [](std::string message) -> LinkTarget { return LinkRejected{std::move(message)}; };
  const std::string nul_name("a\0b", 3);

  const struct {
    std::string kind;
    std::string target;
    const std::optional<std::string>& folder;
    const std::vector<std::string>& tabs;
    LinkTarget expected;
  } cases[] = {
      // empty and unknown
      {"url", "", folder, no_tabs, no("empty link")},
      {"wiki", " \t\u00A0 ", folder, no_tabs, no("empty link")},
      {"mail", "x", folder, no_tabs, no("unknown link kind mail")},
      // web addresses
      {"url", "HTTPS://EXAMPLE.COM/A b", folder, no_tabs, url("https://example.com/A%20b")},
      {"url", " http://Bücher.example ", no_folder, no_tabs, url("http://xn--bcher-kva.example/")},
      {"url", "ftp://example.com/x", folder, no_tabs, no("scheme not allowed")},
      {"url", "mailto:someone@example.com", folder, no_tabs, no("scheme not allowed")},
      {"url", "javascript:alert(1)", folder, no_tabs, no("scheme not allowed")},
      {"url", "http://exa mple.com/", folder, no_tabs, no("scheme not allowed")},
      {"url", "1x:y", folder, no_tabs, no("scheme not allowed")},
      // "url" links that are file paths: no colon, or one letter before it
      {"url", "sub/page.md", folder, no_tabs, file(notes + "/sub/page.md")},
      {"url", "C:x.md", folder, no_tabs, file(notes + "/C:x.md")},
      // file URLs never resolve against the note's folder
      {"url", "file://" + notes + "/local.md", no_folder, no_tabs, file(notes + "/local.md")},
      {"url", "file://localhost" + notes + "/My%20Note.md#Top", folder, no_tabs, file(notes + "/My Note.md", "Top")},
      {"url", "file:local.md", folder, no_tabs, no("file not found")},
      {"url", "file://server/share/a.md", folder, no_tabs, no("network path not allowed")},
      {"file", "FILE://127.0.0.1/a.md", folder, no_tabs, no("network path not allowed")},
      {"file", "file://exa mple/a.md", folder, no_tabs, no("bad path")},
      // a NUL byte would make the system open another file than the one checked
      {"url", "file://" + notes + "/local.md%00.txt", folder, no_tabs, no("bad path")},
      {"file", "local.md" + std::string(1, '\0') + ".txt", folder, no_tabs, no("bad path")},
      // headings
      {"file", "#Intro", folder, no_tabs, no("link to a heading in the same note")},
      {"file", "local.md#", folder, no_tabs, file(notes + "/local.md")},
      {"file", "local.md#  ", folder, no_tabs, file(notes + "/local.md")},
      {"file", "local.md# Intro #2", folder, no_tabs, file(notes + "/local.md", " Intro #2")},
      // relative and absolute paths
      {"file", "local.md", no_folder, no_tabs, no("relative link in a note with no folder")},
      {"file", notes + "/local.md", no_folder, no_tabs, file(notes + "/local.md")},
      {"file", "../notes/./sub/../local.md", folder, no_tabs, file(notes + "/local.md")},
      {"file", "data.CSV", folder, no_tabs, file(notes + "/data.CSV")},
      {"file", "image.png", folder, no_tabs, no("not a supported file type")},
      {"file", "sub", folder, no_tabs, no("not a supported file type")},
      {"file", "missing.md", folder, no_tabs, no("file not found")},
      {"file", "folder.md", folder, no_tabs, no("file not found")},
      // the guard: network volumes need a tab on them, links are followed and checked
      {"file", "share/remote.md", folder, no_tabs, no("network path not allowed")},
      {"file", "share/remote.md", folder, tab_elsewhere, no("network path not allowed")},
      {"file", "share/remote.md", folder, tab_on_share, file(notes + "/share/remote.md")},
      {"file", "tonet/remote.md", folder, no_tabs, no("network path not allowed")},
      {"file", "linked/viaLink.md", folder, no_tabs, file(notes + "/linked/viaLink.md")},
      // wiki names in the note's folder
      {"wiki", "local", folder, no_tabs, file(notes + "/local.md")},
      {"wiki", "local|Shown text", folder, no_tabs, file(notes + "/local.md")},
      {"wiki", "local#^block-1", folder, no_tabs, file(notes + "/local.md", "block-1")},
      {"wiki", "local# Intro |x", folder, no_tabs, file(notes + "/local.md", "Intro")},
      {"wiki", " # Intro ", folder, no_tabs, no("link to a heading in the same note")},
      {"wiki", "local", no_folder, no_tabs, no("the note has no folder yet")},
      {"wiki", "sub/page", folder, no_tabs, file(notes + "/sub/page.md")},
      {"wiki", "../parentnote", folder, no_tabs, file(dir.file("parentnote.md"))},
      // wiki names found below it: shallower first, then byte order, three levels deep
      {"wiki", "shallow", folder, no_tabs, file(notes + "/a/shallow.md")},
      {"wiki", "both", folder, no_tabs, file(notes + "/c/both.md")},
      {"wiki", "b/both", folder, no_tabs, file(notes + "/a/b/both.md")},
      {"wiki", "same", folder, no_tabs, file(notes + "/X/same.md")},
      {"wiki", "third", folder, no_tabs, file(notes + "/a/b/c/third.md")},
      // not found, so offered for creation in the note's folder
      {"wiki", "fourth", folder, no_tabs, create(notes + "/fourth.md")},
      {"wiki", "pkg", folder, no_tabs, create(notes + "/pkg.md")},
      {"wiki", "pkg2", folder, no_tabs, create(notes + "/pkg2.md")},
      {"wiki", "secret", folder, no_tabs, create(notes + "/secret.md")},
      {"wiki", "viaLink", folder, no_tabs, create(notes + "/viaLink.md")},
      {"wiki", "remote", folder, tab_on_share, create(notes + "/remote.md")},
      {"wiki", "sub/new note", folder, no_tabs, create(notes + "/sub/new note.md")},
      {"wiki", "list.txt", folder, no_tabs, create(notes + "/list.txt.md")},
      {"wiki", "Page.MDX", folder, no_tabs, create(notes + "/Page.MDX")},
      // wiki names that may not be created or are refused
      {"wiki", "share/remote", folder, no_tabs, no("network path not allowed")},
      {"wiki", "../nowhere", folder, no_tabs, no("cannot create a note outside the folder of the document")},
      {"wiki", "sub/ . /new", folder, no_tabs, no("cannot create a note outside the folder of the document")},
      {"wiki", "/etc/passwd", folder, no_tabs, no("rooted name not allowed")},
      {"wiki", "C:stuff", folder, no_tabs, no("rooted name not allowed")},
      {"wiki", nul_name, folder, no_tabs, no("bad name")},
  };
  for (const auto& c : cases) {
    const LinkTarget got = resolve_link(probe, c.kind, c.target, c.folder, c.tabs);
    EXPECT_EQ(describe(got), describe(c.expected))
        << c.kind << " link \"" << c.target << "\" " << (c.folder ? "in the notes folder" : "without folder");
  }
}

TEST_F(Links, WikiSearchEntersNoNetworkFolderAndNoFolderLink) {
  probe.asked.clear();
  EXPECT_EQ(find_wiki_note(probe, notes, "remote.md"), std::nullopt);
  EXPECT_EQ(find_wiki_note(probe, notes, "viaLink.md"), std::nullopt);
  for (const auto& path : probe.asked) {
    EXPECT_FALSE(path.starts_with(notes + "/share/")) << "listed below the network folder: " << path;
    EXPECT_FALSE(path.starts_with(notes + "/linked")) << "tested the linked folder: " << path;
  }
  EXPECT_EQ(find_wiki_note(probe, notes, "local.md"), std::nullopt) << "files in the root are not looked at";

  // A folder whose volume cannot be queried is skipped like a network one.
  probe.failing.insert(notes + "/a");
  EXPECT_EQ(find_wiki_note(probe, notes, "shallow.md"), std::nullopt);
  EXPECT_EQ(find_wiki_note(probe, "/tv-no-such-folder", "x.md"), std::nullopt);
}

TEST(LinkHelpers, HeadingsDotsAndFolders) {
  EXPECT_EQ(nonempty_heading(std::nullopt), std::nullopt);
  EXPECT_EQ(nonempty_heading(" \u3000"), std::nullopt);
  EXPECT_EQ(nonempty_heading(" a "), " a ");

  const std::vector<std::string_view> plain{"a", "b.md", "...", ".x"};
  const std::vector<std::string_view> dotted{"a", " .. ", "b"};
  EXPECT_FALSE(has_dot_component(plain));
  EXPECT_TRUE(has_dot_component(dotted));

  EXPECT_TRUE(is_inside_folder("/n/a.md", "/n"));
  EXPECT_TRUE(is_inside_folder("/n/a.md", "/n//"));
  EXPECT_FALSE(is_inside_folder("/n/", "/n"));
  EXPECT_FALSE(is_inside_folder("/nx/a.md", "/n"));
  EXPECT_TRUE(is_inside_folder("/Cafe\xCC\x81/a.md", "/Caf\xC3\xA9")) << "compared in NFC";
}

TEST(OpenFilesPermit, DevicesAndPrefixes) {
  testing::TempDir dir;
  touch(dir.file("open.md"));
  const std::vector<std::string> tabs{dir.file("gone.md"), dir.file("open.md")};
  struct stat here {};
  ASSERT_EQ(::stat(dir.path().c_str(), &here), 0);
  EXPECT_TRUE(path_matches_any(tabs, here.st_dev));
  EXPECT_FALSE(path_matches_any(std::vector<std::string>{dir.file("gone.md")}, here.st_dev));
  EXPECT_TRUE(open_files_permit(tabs)(here.st_dev));

  const std::vector<std::string> composed{"/n/Caf\xC3\xA9/a.md"};
  EXPECT_TRUE(path_matches_any(composed, std::string_view("/n/Cafe\xCC\x81")));
  EXPECT_FALSE(path_matches_any(composed, std::string_view("/n/cafe")));
}

}  // namespace
}  // namespace tv
