/*
 * Checks path conversion, the exact requests of the typed calls and the resolution of tabs against
 * a test server on the fixture's socket. The server records each line it receives, and `call_of`
 * reduces a line to its method and params, so the tests compare what was sent as well as what came
 * back. One fixture gives the same answer to everything, while the other is scripted by method to
 * play newer, older and refusing apps. Tests that depend on the working folder change it for the
 * whole process and restore it on leaving the scope.
 */
#include "tvine/link/link_calls.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <limits>

#include <gtest/gtest.h>

#include "core/testing/files.h"
#include "tvine/testing/link_fixture.h"

namespace tv::cli {
namespace {

using testing::call_of;
using testing::error_reply;
using testing::LinkFixture;
using testing::reply_with;
using tv::testing::ControlTestServer;
using tv::testing::TempDir;
using tv::testing::write_file;

// Runs the body in `folder` as the working folder, then goes back.
class InFolder {
 public:
  // `old_` is read in the initialiser, before the body changes the folder. Declare the object
  // after its TempDir: locals are destroyed in reverse order, so the process has left the folder
  // before the TempDir goes away.
  explicit InFolder(const std::string& folder) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(old_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::filesystem::path old_;
};

TEST(AbsolutePath, JoinsTheWorkingFolderAndNormalisesLexically) {
  TempDir work;
  // `getcwd` reports the path with symbolic links resolved, so the expected values have to start
  // from the canonical form of the temporary folder.
  const std::string w = std::filesystem::canonical(work.path());
  InFolder in(w);
  struct Case {
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {"docs/../notes/./a.md", w + "/notes/a.md"},
      {"a.md", w + "/a.md"},
      {"/x/../../y//z/", "/y/z"},
      {"/", "/"},
      {"", w},
      {"../../../../../../../../../../..", "/"},
  };
  // The cases cover both sources of a result: relative paths start from `w`, absolute ones ignore
  // it. Surplus ".." steps stop at the root, so "/x/../../y//z/" gives "/y/z", and the empty path
  // gives `w` itself.
  for (const auto& c : cases) EXPECT_EQ(absolute_path(c.path), c.expected) << c.path;
}

// The process stands in a folder that is then removed, which makes `getcwd` fail. A relative path
// comes back without even its ".." resolved, whereas an absolute one needs no working folder and
// is normalised as usual.
TEST(AbsolutePath, WithoutAWorkingFolderARelativePathStays) {
  TempDir work;
  std::filesystem::create_directories(work.path() + "/gone");
  InFolder in(work.path() + "/gone");
  std::filesystem::remove(work.path() + "/gone");
  EXPECT_EQ(absolute_path("a/../b.md"), "a/../b.md");
  EXPECT_EQ(absolute_path("/a/../b.md"), "/b.md");
}

TEST(AbsolutePath, RefusesAPathThatIsNotUtf8) {
  TempDir work;
  // The byte 0xE9 opens a multi-byte UTF-8 sequence that the following slash cannot continue. The
  // fault lies in the folder alone; the argument "a.md" is valid.
  const std::string odd = work.path() + "/caf\xe9";
  std::filesystem::create_directories(odd);
  InFolder in(odd);
  const auto made = absolute_path("a.md");
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().kind, CliErrorKind::Failure);
  // The message shows the broken byte as U+FFFD, whose UTF-8 form is EF BF BD, so the error text
  // itself can be printed.
  EXPECT_TRUE(made.error().message.starts_with("The path " + work.path() + "/caf\xEF\xBF\xBD/a.md is not valid UTF-8"))
      << made.error().message;
}

class TypedCallTest : public LinkFixture {
 protected:
  // Each request gets the same successful answer with an empty tab list. That is enough here,
  // because the wrappers under test hand the answer on without reading it.
  TypedCallTest()
      : server_(socket_path_, [](const std::string& line) { return reply_with(line, Json{{"tabs", Json::array()}}); }) {}
  ControlTestServer server_;
};

// Compares whole request texts, so a changed key order, an extra key or a missing one fails the
// case. Optional values appear both set and unset to show which keys are then left out.
TEST_F(TypedCallTest, EachWrapperSendsItsParamsInOrder) {
  TempDir work;
  const std::string w = std::filesystem::canonical(work.path());
  InFolder in(w);
  AppLink link = make_link();
  using Call = std::function<LinkResult()>;
  struct Case {
    Call call;
    // The lines one call must produce, in order. `link_save` needs two, the flush and then the
    // save.
    std::vector<std::string> sent;
  };
  const Case cases[] = {
      {[&] { return link_open(link, {.files = {"a.md", "/b.md"}}); },
       {R"(open {"paths":[")" + w + R"(/a.md","/b.md"],"create":false})"}},
      {[&] {
         return link_open(link, {.files = {"/a.md"},
                                 .create = true,
                                 .focus = false,
                                 .front = true,
                                 .mode = "plain",
                                 .place = Json{{"side", "with"}, {"tabId", "t1"}}});
       },
       {R"(open {"paths":["/a.md"],"create":true,"focus":false,"front":true,"mode":"plain","place":{"side":"with","tabId":"t1"}})"}},
      {[&] { return link_new_sheet(link, "n.md", true, false); },
       {R"(new {"path":")" + w + R"(/n.md","focus":true})"}},
      {[&] { return link_new_sheet(link, std::nullopt, std::nullopt, true); }, {R"(new {"front":true})"}},
      {[&] { return link_list_tabs(link); }, {"listTabs {}"}},
      {[&] { return link_focus_tab(link, "t2"); }, {R"(focusTab {"tabId":"t2"})"}},
      {[&] { return link_close_tab(link, "t2"); }, {R"(closeTab {"tabId":"t2"})"}},
      {[&] { return link_save(link, "t2"); },
       {R"(editor {"tabId":"t2","op":"flush","args":{}})", R"(save {"tabId":"t2"})"}},
      {[&] { return link_set_view_mode(link, "t2", "table"); }, {R"(setViewMode {"tabId":"t2","mode":"table"})"}},
      {[&] { return link_rename(link, "t2", "b.md"); }, {R"(rename {"tabId":"t2","name":"b.md"})"}},
      {[&] { return link_window(link, "restore"); }, {R"(window {"action":"restore"})"}},
      {[&] { return link_set_theme(link, std::nullopt, "moos"); }, {R"(setTheme {"name":"moos"})"}},
      {[&] { return link_set_content_width(link, 640); }, {R"(setContentWidth {"width":640.0})"}},
      {[&] { return link_set_content_width(link, std::numeric_limits<double>::infinity()); },
       {R"(setContentWidth {"width":null})"}},
      {[&] { return link_get_settings(link); }, {"getSettings {}"}},
      {[&] {
         return link_update_settings(link, Json{{"zoom", 120}, {"newSheet", {{"location", "fixedFolder"}, {"folder", "s/../sheets"}}}});
       },
       {R"(updateSettings {"zoom":120,"newSheet":{"location":"fixedFolder","folder":")" + w + R"(/sheets"}})"}},
      {[&] { return link_update_settings(link, Json{{"newSheet", {{"folder", ""}}}}); },
       {R"(updateSettings {"newSheet":{"folder":""}})"}},
      {[&] { return link_editor(link, "t1", "read"); }, {R"(editor {"tabId":"t1","op":"read","args":{}})"}},
      {[&] { return link_select(link, "t1", {2, 3}, Place{4, 1}); },
       {R"(editor {"tabId":"t1","op":"setSelection","args":{"anchor":{"line":2,"column":3},"head":{"line":4,"column":1}}})"}},
      {[&] { return link_scroll_to(link, "t1", "Results", 0); },
       {R"(editor {"tabId":"t1","op":"scrollTo","args":{"heading":"Results"}})"}},
      {[&] { return link_scroll_to(link, "t1", std::nullopt, 40); },
       {R"(editor {"tabId":"t1","op":"scrollTo","args":{"line":40}})"}},
      {[&] { return link_insert(link, "t1", "x", position_json(1, 2)); },
       {R"(editor {"tabId":"t1","op":"insert","args":{"text":"x","at":{"line":1,"column":2}}})"}},
      {[&] { return link_replace(link, "t1", "a", "b", true); },
       {R"(editor {"tabId":"t1","op":"replace","args":{"oldText":"a","newText":"b","replaceAll":true}})"}},
      {[&] { return link_set_text(link, std::nullopt, "all"); }, {R"(editor {"op":"setText","args":{"text":"all"}})"}},
      {[&] { return link_set_text(link, "t1", "all"); },
       {R"(editor {"op":"setText","args":{"text":"all"},"tabId":"t1"})"}},
  };
  // The server's record grows over all cases, so `seen` marks where the lines of the current case
  // begin. If four lines are recorded and a save adds two, its lines are at 4 and 5 and `seen`
  // becomes 6.
  std::size_t seen = 0;
  for (const auto& c : cases) {
    const auto result = c.call();
    EXPECT_TRUE(result) << c.sent.front();
    const auto lines = server_.lines();
    // An ASSERT and not an EXPECT, since the loop below would index past the end if a line were
    // missing.
    ASSERT_EQ(lines.size(), seen + c.sent.size()) << c.sent.front();
    for (std::size_t i = 0; i < c.sent.size(); ++i) EXPECT_EQ(call_of(lines[seen + i]), c.sent[i]);
    seen = lines.size();
  }
}

// A scripted app: answers by method.
class ResolveTest : public LinkFixture {
 protected:
  using Answer = std::function<std::string(const std::string& line, const Json& params)>;
  // Call this once before `calls()` or any use of `server_`. The answers are stored before the
  // server starts because its handler looks them up in the member through `this`.
  void serve(std::map<std::string, Answer> answers) {
    answers_ = std::move(answers);
    server_.emplace(socket_path_, [this](const std::string& line) -> std::optional<std::string> {
      const Json request = Json::parse(line);
      const auto found = answers_.find(request["method"].get<std::string>());
      // A method outside the script gets an error reply, so an unplanned request shows up as a
      // failed call and not as a made-up success.
      if (found == answers_.end()) return error_reply(line, "Not expected.", std::nullopt);
      return found->second(line, request["params"]);
    });
  }
  [[nodiscard]] std::vector<std::string> calls() const {
    std::vector<std::string> out;
    for (const auto& line : server_->lines()) out.push_back(call_of(line));
    return out;
  }
  // Declared before `server_` so that it is destroyed after it: the handler reads this map for as
  // long as the server lives.
  std::map<std::string, Answer> answers_;
  std::optional<ControlTestServer> server_;
};

// The id wins although a path and `open_if_needed` are given as well. The script is empty and the
// server must have recorded nothing.
TEST_F(ResolveTest, ATabIdNeedsNoCall) {
  serve({});
  AppLink link = make_link();
  EXPECT_EQ(resolve_tab(link, "t3", "a.md", true), "t3");
  EXPECT_TRUE(server_->lines().empty());
}

TEST_F(ResolveTest, APathOrTheFocusedTabThroughResolveTab) {
  serve({{"resolveTab", [](const std::string& line, const Json& params) {
            // An answer without `tabId` is how the app reports that no tab matches; it is a
            // successful reply, not an error.
            if (params.contains("path") && params["path"] == "/w/none.md") return reply_with(line, Json::object());
            return reply_with(line, Json{{"tabId", params.contains("path") ? "t2" : "t5"}, {"path", "/w/a.md"}, {"title", "a.md"}});
          }}});
  AppLink link = make_link();
  // The app sees the normalised "/w/a.md", as the recorded calls at the end confirm. A tab found
  // by path leaves no notice and keeps the answer in the link.
  EXPECT_EQ(resolve_tab(link, std::nullopt, "/w/x/../a.md", false), "t2");
  EXPECT_FALSE(link.focused_tab_notice);
  EXPECT_EQ((*link.last_resolve_answer)["tabId"], "t2");

  // The empty id counts as not given, and without a path the params are {}. The answer then moves
  // from `last_resolve_answer` to `focused_tab_notice`, so exactly one of the two is set.
  EXPECT_EQ(resolve_tab(link, "", std::nullopt, false), "t5");
  ASSERT_TRUE(link.focused_tab_notice);
  EXPECT_EQ((*link.focused_tab_notice)["tabId"], "t5");
  EXPECT_FALSE(link.last_resolve_answer);

  const auto missing = resolve_tab(link, std::nullopt, "/w/none.md", false);
  EXPECT_EQ(missing.error(), failure("No tab is open for /w/none.md."));
  EXPECT_EQ(last_error_code(), "noSuchTab");
  EXPECT_EQ(calls(), (std::vector<std::string>{R"(resolveTab {"path":"/w/a.md"})", "resolveTab {}",
                                               R"(resolveTab {"path":"/w/none.md"})"}));
}

TEST_F(ResolveTest, NoFocusedTabAndAFileOpenedWhenNeeded) {
  TempDir work;
  write_file(work.path() + "/doc.md", "text\n");
  // A folder with a file-like name: it exists, so only the regular-file check can turn it away.
  std::filesystem::create_directories(work.path() + "/folder.md");
  const std::string doc = work.path() + "/doc.md";
  serve({{"resolveTab", [](const std::string& line, const Json&) { return reply_with(line, Json::object()); }},
         {"open", [&](const std::string& line, const Json& params) {
            // Echoes the requested path, which lets the search by path find the new tab in the
            // answer.
            return reply_with(line, Json{{"tabs", Json::array({Json{{"tabId", "t7"}, {"path", params["paths"][0]}}})}});
          }}});
  AppLink link = make_link();
  // `open_if_needed` is true but there is no path to open, so the result is still the error for a
  // missing focused tab.
  const auto none = resolve_tab(link, std::nullopt, std::nullopt, true);
  EXPECT_EQ(none.error(), failure("No tab is open."));
  EXPECT_EQ(last_error_code(), "noSuchTab");

  EXPECT_EQ(resolve_tab(link, std::nullopt, doc, true), "t7");
  EXPECT_EQ(calls().back(), R"(open {"paths":[")" + doc + R"("],"create":false})");

  // `resolveTab` finds nothing and opening is allowed, yet the folder is refused before an `open`
  // request. The code is therefore `fileNotFound` and not `noSuchTab`.
  const auto folder = resolve_tab(link, std::nullopt, work.path() + "/folder.md", true);
  EXPECT_EQ(folder.error(), failure("No tab is open for " + work.path() + "/folder.md, and the file " + work.path() +
                                    "/folder.md does not exist."));
  EXPECT_EQ(last_error_code(), "fileNotFound");
}

TEST_F(ResolveTest, AnOlderAppIsAskedForItsTabList) {
  TempDir work;
  // Two byte sequences for the same visible name. The test asks with the first while the app lists
  // the second, so only a comparison after normalisation can match them.
  const std::string composed = work.path() + "/Caf\xC3\xA9.md";      // é
  const std::string decomposed = work.path() + "/Cafe\xCC\x81.md";  // e + combining acute
  serve({{"resolveTab",
          [](const std::string& line, const Json&) {
            return error_reply(line, "Unknown method \"resolveTab\".", "unknownMethod");
          }},
         {"listTabs", [&](const std::string& line, const Json&) {
            return reply_with(line, Json{{"tabs", Json::array({Json{{"tabId", "t1"}, {"path", "/other.md"}},
                                                               Json{{"tabId", "t4"}, {"path", decomposed}}})},
                                         {"activeTabId", "t1"}});
          }}});
  AppLink link = make_link();
  // The tab t4 is found although t1 is the active one: with a path given, `activeTabId` plays no
  // part.
  EXPECT_EQ(resolve_tab(link, std::nullopt, composed, false), "t4");
  // The `unknownMethod` code of the first request must not outlive the successful fallback.
  EXPECT_EQ(last_error_code(), std::nullopt);
  EXPECT_EQ(resolve_tab(link, std::nullopt, std::nullopt, false), "t1");
  // The active tab taken from the list leaves no notice; only an answer of `resolveTab` does.
  EXPECT_FALSE(link.focused_tab_notice);
  const auto missing = resolve_tab(link, std::nullopt, "/nowhere.md", false);
  EXPECT_EQ(missing.error(), failure("No tab is open for /nowhere.md."));
  EXPECT_EQ(last_error_code(), "noSuchTab");

  // A place beside a tab that the old app cannot resolve names its path.
  EXPECT_EQ(resolve_place(link, "right", "/b/../notes.md"), Json({{"side", "right"}, {"path", "/notes.md"}}));
}

// Only `unknownMethod` leads to the fallback. A refusal keeps its message and code, and
// `resolve_place` returns it too, without going on to read "t1" as a path.
TEST_F(ResolveTest, OtherFailuresPassThrough) {
  serve({{"resolveTab", [](const std::string& line, const Json&) {
            return error_reply(line, "Agent permission \"tabs\" is off.", "permissionDenied");
          }}});
  AppLink link = make_link();
  EXPECT_EQ(resolve_tab(link, std::nullopt, std::nullopt, false).error(), failure("Agent permission \"tabs\" is off."));
  EXPECT_EQ(last_error_code(), "permissionDenied");
  EXPECT_EQ(resolve_place(link, "with", "t1").error(), failure("Agent permission \"tabs\" is off."));
}

TEST(FindTabByPath, MatchesMadeAbsoluteAndInNfc) {
  const Json answer{{"tabs", Json::array({Json{{"tabId", "t1"}, {"path", ""}}, Json{{"tabId", "t2"}},
                                          Json{{"tabId", "t3"}, {"path", "/a/./b/../Cafe\xCC\x81.md"}},
                                          Json{{"tabId", "t4"}, {"path", "/a/Caf\xC3\xA9.md"}}})}};
  // t1 has an empty path and t2 has none, so both are passed over. The path of t3 shortens to
  // "/a/" plus the decomposed name and matches after normalisation; it wins over t4, which is
  // equal byte for byte but comes later.
  EXPECT_EQ(find_tab_by_path(answer, "/a/Caf\xC3\xA9.md"), "t3");
  // Neither letter case nor accents are folded, so the plain lower-case name finds nothing.
  EXPECT_EQ(find_tab_by_path(answer, "/a/cafe.md"), std::nullopt);
  EXPECT_EQ(find_tab_by_path(Json::object(), "/a"), std::nullopt);
}

}  // namespace
}  // namespace tv::cli
