/*
 * Tests the control methods mostly as a client meets them: JSON lines go through a socket pair
 * into the real connection code, and whole replies are compared, error texts and codes included.
 * The Served fixture holds a bare shell in a temporary folder and, once load_page is called, a
 * fake page that a script answers for. Tests prepare or inspect the shell's state directly between
 * calls, and a lock they take has to be gone before the next call, because the methods lock the
 * same state. A few tests call AppControlApi or dispatch_shell_call in-process instead.
 */
#include "app/agents/control_methods.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/editor_requests.h"
#include "app/editor/page_messages.h"
#include "app/editor/shell_calls.h"
#include "app/settings/settings_update.h"
#include "app/shell/open_documents.h"
#include "app/shell/tabs_panes.h"
#include "app/testing/fake_page.h"
#include "app/testing/test_shell.h"
#include "core/agents/agent_tables.h"
#include "core/base/unique_fd.h"
#include "core/control/control_server.h"
#include "core/testing/files.h"
#include "core/testing/temp_dir.h"

namespace tv::app {
namespace {

using namespace std::chrono_literals;
using tv::testing::TempDir;
using tv::testing::write_file;

// How the test's page answers a `request` of the host: a result, an error text, or nothing.
using PageScript = std::function<std::optional<PageAnswer>(const Json& request)>;

// A shell served by the control server's own connection code: framing, the permission rule for
// an untrusted peer (a tool, not a second start of the application) and the methods. The test's
// thread serves, standing for the application's main thread as well, while the client and the
// page talk from a thread of their own.
class Served {
 public:
  // Starts from default settings and the default layout with no tab open and no page loaded, so a
  // test that needs the editor has to call load_page first.
  Served() {
    ShellState state;
    state.settings = default_settings();
    state.panes = default_layout();
    shell = app::testing::bare_shell(std::move(state), dir.file("unsaved"));
  }

  // Sends the requests one after the other, each after the reply to the one before it.
  std::vector<Json> run(const std::vector<Json>& requests) {
    int fds[2];
    // One end plays the client and the other is handed to the server code, so no socket file or
    // listening server is needed.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw std::runtime_error("socketpair");
    UniqueFd client(fds[0]);
    std::vector<Json> replies;
    // The client needs its own thread because serving blocks this one. It writes a request, waits
    // for the reply and goes on; its final shutdown ends the stream, which lets the server side
    // return.
    std::thread talker([&] {
      for (const Json& request : requests) {
        const std::string line = request.dump() + "\n";
        if (::write(client.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) return;
        auto reply = read_reply(client.get());
        if (!reply) return;
        replies.push_back(std::move(*reply));
      }
      ::shutdown(client.get(), SHUT_RDWR);
    });
    auto counter = std::make_shared<ControlConnectionCounter>(1);
    // Blocks until the client has shut its end down. The join has to come after it: joining first
    // would wait for a reply that nobody is serving.
    serve_control_connection(
        ControlConnection(counter, std::make_shared<AppControlApi>(shell, waits), UniqueFd(fds[1]), false));
    talker.join();
    return replies;
  }

  // Each call is a connection of its own with the request id 1, which ok_reply and error_reply
  // expect back. A connection that ends without a reply gives null, so comparisons fail instead of
  // crashing.
  Json call(std::string_view method, Json params = Json::object()) {
    auto replies = run({Json{{"id", 1}, {"method", method}, {"params", std::move(params)}}});
    return replies.empty() ? Json(nullptr) : replies.front();
  }

  // A loaded page that answers the host's requests with `script`.
  void load_page(PageScript script) {
    page = std::make_shared<app::testing::FakePage>();
    page_script = std::move(script);
    app::testing::load_page(shell->editor, page);
  }

  // Writes the file into the temporary folder, replacing one of the same name, and opens it
  // directly in the shell, past the permission check. Returns the tab's id; a failure throws and
  // so ends the test at once.
  std::string open(std::string_view name, std::string_view text = "text\n") {
    const std::string path = dir.file(name);
    write_file(path, std::string(text));
    auto id = open_path_in_tab(*shell, path, true, std::nullopt, std::nullopt);
    if (!id) throw std::runtime_error(id.error().message);
    return *id;
  }

  // Replaces the whole stored object, so a key that is left out falls back to its default and not
  // to what an earlier call stored.
  void permissions(Json stored) { lock(shell->state)->settings.agent_permissions = std::move(stored); }

  TempDir dir;
  std::shared_ptr<Shell> shell;
  std::shared_ptr<app::testing::FakePage> page;
  PageScript page_script;
  // The short page_ready keeps the test without a page to about a second, and its refusal text
  // quotes this value. The longer answer leaves a scripted page time to respond.
  EditorWaits waits{.page_ready = 1s, .answer = 10s};
  // Requests the page received, oldest first, over all calls on this fixture, whether or not the
  // script answered them.
  std::vector<Json> requests_seen;

 private:
  // Waits for one reply line and serves the page in between. Both have to happen in this loop: a
  // method such as save waits on the serving thread for the page's answer, so the reply would not
  // come if this thread only read the socket.
  std::optional<Json> read_reply(int fd) {
    std::string line;
    for (;;) {
      answer_page();
      pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
      // Nothing arrived within 20 ms, so go round again and look for page requests that were
      // queued meanwhile.
      if (::poll(&ready, 1, 20) == 0) continue;
      char c = 0;
      // Reads a byte at a time so that nothing after the newline is taken. End of stream or an
      // error gives nullopt, and the client then stops sending.
      if (::read(fd, &c, 1) != 1) return std::nullopt;
      if (c == '\n') return Json::parse(line);
      line += c;
    }
  }

  // Drains what the host has queued for the page, without waiting when the queue is empty.
  void answer_page() {
    if (!page) return;
    while (auto message = page->try_next()) {
      // Other messages to the page, such as theme or settings, want no answer and are dropped
      // here.
      if (message->value("type", "") != "request") continue;
      requests_seen.push_back(*message);
      if (!page_script) continue;
      // A script that returns nothing leaves the host waiting, which is how a silent page can be
      // played. An answer is matched to its request by reqId.
      if (auto answer = page_script(*message)) {
        route_response(shell->editor, ResponseMessage{.req_id = message->at("reqId"), .answer = std::move(*answer)});
      }
    }
  }
};

Json ok_reply(Json result) {
  return Json{{"id", 1}, {"result", std::move(result)}};
}

// Without a code the expected error has no code member at all, so comparing whole replies also
// checks that none was sent.
Json error_reply(std::string message, std::optional<std::string> code = std::nullopt) {
  Json error{{"message", std::move(message)}};
  if (code) error["code"] = *code;
  return Json{{"id", 1}, {"error", std::move(error)}};
}

// Keeps the order in which the object lists its keys. The expected lists are not alphabetical, so
// these checks also pin the order in which the methods write their members.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

TEST(ControlMethods, PingReportsTheProtocolThePidAndTheWidth) {
  Served served;
  EXPECT_EQ(served.call("ping"),
            ok_reply(Json{{"version", "1.0.0"}, {"pid", ::getpid()}, {"contentWidth", 750.0}, {"shell", "gtk"}}));
  // An empty width stands for full width, which ping has to report as null and not as a number.
  lock(served.shell->state)->settings.content_width = std::nullopt;
  EXPECT_EQ(served.call("ping")["result"]["contentWidth"], Json(nullptr)) << "full width";
}

TEST(ControlMethods, DebugIsNeverServed) {
  Served served;
  // The connection code lets debug through to the method switch, which answers it like an unknown
  // name whatever its parameters are.
  EXPECT_EQ(served.call("debug", Json{{"anything", 1}}), error_reply("Unknown method \"debug\"."));
}

TEST(ControlMethods, PermissionsComeFromTheShellsSettings) {
  Served served;
  AppControlApi api(served.shell);
  // Nothing is stored yet, so the defaults decide: read is on and keymap is off. Storing the
  // opposite of both then shows that the stored value wins.
  EXPECT_TRUE(api.is_allowed("read"));
  EXPECT_FALSE(api.is_allowed("keymap"));
  served.permissions(Json{{"read", false}, {"keymap", true}});
  EXPECT_FALSE(api.is_allowed("read"));
  EXPECT_TRUE(api.is_allowed("keymap"));
}

TEST(ControlMethods, EachPermissionTurnedOffRefusesItsRequestBeforeTheMethodRuns) {
  Served served;
  const std::string tab = served.open("a.md");
  const std::string other = served.dir.file("b.md");
  write_file(other, "b");
  const auto editor = [&](std::string op) { return Json{{"op", op}, {"tabId", tab}}; };
  // Row i has to be a request that needs the permission in row i of agent_permission_table,
  // because the loop below pairs them by index. A new permission needs its request at the same
  // position. Some methods appear more than once because the permission depends on the parameters:
  // updateSettings comes with lineNumbers, keymap and zoom.
  const std::vector<std::pair<std::string, Json>> requests{
      {"listTabs", Json::object()},
      {"editor", editor("read")},
      {"editor", editor("outline")},
      {"editor", editor("getSelection")},
      {"getSettings", Json::object()},
      {"editor", editor("replace")},
      {"editor", editor("insert")},
      {"editor", editor("setText")},
      {"open", Json{{"paths", Json::array({other})}}},
      {"focusTab", Json{{"tabId", tab}}},
      {"editor", editor("scrollTo")},
      {"editor", editor("setSelection")},
      {"open", Json{{"paths", Json::array({other})}, {"place", Json{{"side", "right"}, {"tabId", tab}}}}},
      {"save", Json{{"tabId", tab}}},
      {"closeTab", Json{{"tabId", tab}}},
      {"rename", Json{{"tabId", tab}, {"name", "c.md"}}},
      {"new", Json::object()},
      {"updateSettings", Json{{"lineNumbers", true}}},
      {"updateSettings", Json{{"keymap", Json{{"closeTab", "ctrl+alt+w"}}}}},
      {"setTheme", Json{{"mode", "dark"}}},
      {"setContentWidth", Json{{"width", 500}}},
      {"updateSettings", Json{{"zoom", 1.5}}},
      {"setViewMode", Json{{"tabId", tab}, {"mode", "plain"}}},
      {"window", Json{{"action", "show"}}},
  };
  // Catches a permission added without a request here. Rows in a different order pass this check
  // but fail below, where the refusal names another key.
  ASSERT_EQ(requests.size(), agent_permission_table.size());
  // A copy taken before the loop, so that the settings can be compared as a whole afterwards.
  const AppSettings before = lock(served.shell->state)->settings;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const std::string key(agent_permission_table[i].key);
    // Every switch on but the one; keymap is off unless stored on.
    Json stored = Json::object();
    // With the other switches all on, a refusal can come from this one key alone.
    for (const AgentPermission& row : agent_permission_table) stored[std::string(row.key)] = row.key != key;
    served.permissions(stored);
    const Json reply = served.call(requests[i].first, requests[i].second);
    // No page is loaded, so a request that got past the check would fail with another error or
    // succeed, and neither carries this code.
    EXPECT_EQ(reply["error"]["code"], "permissionDenied") << key << ": " << reply.dump();
    EXPECT_EQ(reply["error"]["action"], key) << reply.dump();
  }
  auto state = lock(served.shell->state);
  EXPECT_EQ(state->tabs.tabs.size(), 1U) << "nothing opened, made or closed";
  // The loop itself changed the permissions, so they are put back before everything else is
  // compared.
  state->settings.agent_permissions = before.agent_permissions;
  EXPECT_EQ(state->settings, before) << "nothing set";
}

TEST(ControlMethods, AMethodThatThrowsAnswersAnErrorAndTheProgramGoesOn) {
  Served served;
  const std::string tab = served.open("a.md");
  AppControlApi api(served.shell);
  // Bytes that are not UTF-8 cannot come through the socket (the framing refuses them), so only
  // an in-process caller can hand them over; the mode's refusal quotes the value as JSON text,
  // which the JSON writer refuses with an exception.
  const auto answered =
      api.handle(ControlMethod::SetViewMode, Json{{"tabId", tab}, {"mode", Json::array({std::string("\xff")})}});
  ASSERT_FALSE(answered);
  EXPECT_EQ(answered.error().code, ErrorCode::None);
  // Compares the beginning only, since the rest is the exception's own text.
  EXPECT_TRUE(answered.error().message.starts_with("The app could not finish setViewMode: "))
      << answered.error().message;
  // A later call on the same shell still finds the focused tab, so the exception left neither the
  // API object nor the state unusable.
  EXPECT_EQ(api.handle(ControlMethod::ResolveTab, Json::object())->at("tabId"), tab);
  // The page's shell calls that run control methods are guarded the same way.
  const auto called = dispatch_shell_call(*served.shell, "setViewMode",
                                          Json{{"tabId", tab}, {"mode", Json::array({std::string("\xff")})}});
  ASSERT_FALSE(called);
  EXPECT_TRUE(called.error().message.starts_with("The app could not finish setViewMode: ")) << called.error().message;
}

// A page that has the editor's text of every tab as `text` and answers every other op with ok.
PageScript page_with_text(std::string text) {
  // The lambda owns its copy of the text because the fixture keeps the script and runs it long
  // after this function has returned.
  return [text = std::move(text)](const Json& request) -> std::optional<PageAnswer> {
    if (request.at("op") == "read") return Json{{"text", text}};
    return Json{{"ok", true}};
  };
}

TEST(ResolveTabMethod, FindsATabByIdPathOrFocusAndDescribesItOnlyWhereTabsMayBeListed) {
  Served served;
  const std::string a = served.dir.file("a.md");
  const std::string tab = served.open("a.md");
  const Json whole{{"tabId", tab}, {"path", a}, {"title", "a.md"}};
  // What an id or path that is not open gets: a normal result full of nulls, not an error.
  const Json none{{"tabId", nullptr}, {"path", nullptr}, {"title", nullptr}};
  struct Case {
    Json params;
    Json tabs_on;
    Json tabs_off;
  };
  // The path with x/.. in it shows that paths are compared in normalised form, although no folder
  // x exists. In the last row the tabId is a number, so it is ignored and the path decides.
  const std::vector<Case> cases{
      // By id an agent learns no more than that the id is open.
      {Json{{"tabId", tab}}, whole, Json{{"tabId", tab}, {"path", nullptr}, {"title", nullptr}}},
      {Json{{"tabId", "t9"}}, none, none},
      // By path it names what it knew, and the focused tab is one tvine works on anyway.
      {Json{{"path", a}}, whole, whole},
      {Json{{"path", served.dir.file("x/../a.md")}}, whole, whole},
      {Json{{"path", served.dir.file("b.md")}}, none, none},
      {Json::object(), whole, whole},
      {Json{{"tabId", 7}, {"path", a}}, whole, whole},
  };
  // The cases run twice, with the tabs permission on and off. Only the lookup by a known id
  // differs: without the permission it gives back the id but neither path nor title.
  for (const bool tabs : {true, false}) {
    served.permissions(Json{{"tabs", tabs}});
    for (const Case& c : cases) {
      const Json reply = served.call("resolveTab", c.params);
      EXPECT_EQ(reply, ok_reply(tabs ? c.tabs_on : c.tabs_off)) << c.params.dump() << " tabs " << tabs;
      EXPECT_EQ(keys_of(reply["result"]), (std::vector<std::string>{"tabId", "path", "title"}));
    }
    // An empty path counts as given and is refused like a relative one, instead of falling back to
    // the focused tab.
    for (const char* relative : {"a.md", ""}) {
      EXPECT_EQ(served.call("resolveTab", Json{{"path", relative}}),
                error_reply("Parameter path must be an absolute path."));
    }
  }
  // With no tab open there is no focused one to fall back to, and the answer is the same set of
  // nulls.
  Served empty;
  EXPECT_EQ(empty.call("resolveTab"), ok_reply(none));
}

TEST(ListTabsMethod, DescribesTabsAndPanesInOrder) {
  Served served;
  const std::string a = served.open("a.md");
  const std::string b = served.open("b.csv", "x,y\n");
  const std::string ids[] = {b};
  const std::string focused = lock(served.shell->state)->panes.focused;
  // Moves b into a new pane on the right and focuses it, so the c.md opened next lands beside b
  // and hides it. That gives one tab alone in its pane, one hidden and one both showing and
  // active.
  ASSERT_TRUE(place_tab(*served.shell, ids, focused, PaneSide::Right, std::nullopt, true));
  const std::string c = served.open("c.md");
  // Set in the state directly; the tabs and panes below have to be reported in full even so.
  lock(served.shell->state)->panes.collapsed = true;

  const Json result = served.call("listTabs")["result"];
  EXPECT_EQ(keys_of(result), (std::vector<std::string>{"tabs", "activeTabId", "panes", "collapsed"}));
  ASSERT_EQ(result["tabs"].size(), 3U);
  EXPECT_EQ(keys_of(result["tabs"][0]),
            (std::vector<std::string>{"tabId", "path", "title", "dirty", "active", "deletedOnDisk", "mode", "tooLarge",
                                      "pane", "showing"}));
  std::vector<std::tuple<Json, Json, Json, Json>> tabs;
  for (const Json& tab : result["tabs"]) tabs.emplace_back(tab["tabId"], tab["pane"], tab["showing"], tab["active"]);
  // showing is per pane and active is for the whole window: a shows on the left without being
  // active, while b is behind c on the right.
  EXPECT_EQ(tabs, (std::vector<std::tuple<Json, Json, Json, Json>>{
                      {a, "left", true, false}, {b, "right", false, false}, {c, "right", true, true}}));
  EXPECT_EQ(result["activeTabId"], c);
  const Json& panes = result["panes"];
  ASSERT_EQ(panes.size(), 2U);
  EXPECT_EQ(keys_of(panes[0]), (std::vector<std::string>{"position", "active", "showingTabId", "tabIds"}));
  EXPECT_EQ(panes[0], (Json{{"position", "left"}, {"active", false}, {"showingTabId", a}, {"tabIds", {a}}}));
  EXPECT_EQ(panes[1], (Json{{"position", "right"}, {"active", true}, {"showingTabId", c}, {"tabIds", {b, c}}}));
  EXPECT_EQ(result["collapsed"], true);

  // A window without tabs still has one pane, which is active, shows nothing and has a position
  // name of its own.
  Served empty;
  EXPECT_EQ(empty.call("listTabs"), ok_reply(Json{{"tabs", Json::array()},
                                                  {"activeTabId", nullptr},
                                                  {"panes", Json::array({Json{{"position", "whole window"},
                                                                              {"active", true},
                                                                              {"showingTabId", nullptr},
                                                                              {"tabIds", Json::array()}}})},
                                                  {"collapsed", false}}));
}

TEST(TabMethods, RefuseMissingAndUnknownTabsWithTheirTexts) {
  Served served;
  // These methods insist on a tab id and do not fall back to the focused tab. The number 3 is not
  // a string, so it counts as missing.
  const std::vector<std::pair<std::string, Json>> requests{
      {"focusTab", Json::object()}, {"closeTab", Json{{"tabId", 3}}}, {"rename", Json{{"name", "x.md"}}}};
  for (const auto& [method, params] : requests) {
    EXPECT_EQ(served.call(method, params), error_reply("Parameter tabId is required.")) << method;
    // The same request with a well-formed id that is not open gets a different text, and a code as
    // well.
    Json unknown = params;
    unknown["tabId"] = "t9";
    EXPECT_EQ(served.call(method, unknown), error_reply("No tab with id \"t9\".", "noSuchTab")) << method;
  }
  // These two fall back to the focused tab, so without a tabId they fail only because nothing is
  // open. The mode is there for setViewMode, which would otherwise have a second reason to refuse.
  for (const char* method : {"save", "setViewMode"}) {
    EXPECT_EQ(served.call(method, Json{{"mode", "plain"}}), error_reply("No tab is open.", "noSuchTab")) << method;
  }
}

TEST(TabMethods, FocusCloseAndViewModeActOnTheNamedTab) {
  Served served;
  const std::string a = served.open("a.md");
  const std::string b = served.open("b.md");
  // b was opened last and has the focus, so a becoming active is the work of this call.
  EXPECT_EQ(served.call("focusTab", Json{{"tabId", a}}), ok_reply(Json{{"ok", true}}));
  EXPECT_EQ(lock(served.shell->state)->tabs.active, a);

  // Names the tab that is not focused: its mode changes and it stays in the background.
  const Json plain = served.call("setViewMode", Json{{"tabId", b}, {"mode", "plain"}});
  EXPECT_EQ(plain["result"]["tab"]["mode"], "plain");
  EXPECT_EQ(plain["result"]["tab"]["active"], false);
  EXPECT_EQ(served.call("setViewMode", Json{{"tabId", b}}),
            error_reply("Parameter mode is required: markdown, plain, or table."));
  // No tabId, so this goes to the focused a.md, whose extension rules out the table view.
  EXPECT_EQ(served.call("setViewMode", Json{{"mode", "table"}}),
            error_reply("a.md cannot show as a table. The table view is only for .csv and .tsv files."));

  // An untitled tab nobody used closes; one with text is kept, with the code agents act on.
  const std::string empty = open_untitled_tab(*served.shell, false);
  EXPECT_EQ(served.call("closeTab", Json{{"tabId", empty}}), ok_reply(Json{{"ok", true}}));
  const std::string typed = open_untitled_tab(*served.shell, false);
  {
    // The inner block releases the lock before the call below, which locks the same state on this
    // thread.
    auto state = lock(served.shell->state);
    Tab* tab = find_tab(state->tabs.tabs, typed);
    tab->had_text = true;
    tab->dirty = true;
  }
  // The refusal has to leave the tab open, which the last check of this test confirms.
  EXPECT_EQ(served.call("closeTab", Json{{"tabId", typed}})["error"]["code"], "unsavedText");
  auto state = lock(served.shell->state);
  EXPECT_FALSE(find_tab(state->tabs.tabs, empty));
  EXPECT_TRUE(find_tab(state->tabs.tabs, typed));
}

TEST(SaveMethod, SavesTheEditorsTextToTheFileOrUnderANewPath) {
  Served served;
  const std::string a = served.dir.file("a.md");
  const std::string tab = served.open("a.md");
  // The file holds "text" and the page says "typed", so the file's content afterwards shows that
  // the text came from the editor.
  served.load_page(page_with_text("typed\n"));
  EXPECT_EQ(served.call("save"), ok_reply(Json{{"ok", true}, {"path", a}}));
  EXPECT_EQ(tv::testing::read_file(a), "typed\n");

  EXPECT_EQ(served.call("save", Json{{"path", "c.md"}}), error_reply("The path must be absolute: \"c.md\"."));
  EXPECT_EQ(served.call("save", Json{{"path", ""}}), error_reply("The path must be absolute: \"\"."));
  // The folder sub does not exist yet, so saving there also has to create it.
  const std::string moved = served.dir.file("sub/c.md");
  EXPECT_EQ(served.call("save", Json{{"tabId", tab}, {"path", moved}}), ok_reply(Json{{"ok", true}, {"path", moved}}));
  EXPECT_EQ(tv::testing::read_file(moved), "typed\n");
}

TEST(RenameMethod, RenamesTheFileAndAnswersTheTab) {
  Served served;
  const std::string tab = served.open("a.md");
  served.load_page(page_with_text("text\n"));
  // A missing name is refused although the tab is valid and a page is loaded.
  EXPECT_EQ(served.call("rename", Json{{"tabId", tab}}),
            error_reply("Parameter name is required (a file name, not a path)."));
  // The name has no extension, and the file keeps its old one: b becomes b.md.
  const Json renamed = served.call("rename", Json{{"tabId", tab}, {"name", "b"}});
  EXPECT_EQ(renamed["result"]["tab"]["path"], served.dir.file("b.md")) << renamed.dump();
  // The id stays the same although the path changed, so a client can go on using the id it has.
  EXPECT_EQ(renamed["result"]["tab"]["tabId"], tab);
  EXPECT_TRUE(std::filesystem::exists(served.dir.file("b.md")));
}

TEST(NewMethod, MakesTheFileASheetOrAnUntitledTab) {
  Served served;
  const std::string existing = served.dir.file("here.md");
  write_file(existing, "x");
  EXPECT_EQ(served.call("new", Json{{"path", "n.md"}}), error_reply("The path must be absolute: \"n.md\"."));
  // The message names the normalised path, without the x/.. that was sent.
  EXPECT_EQ(served.call("new", Json{{"path", served.dir.file("x/../here.md")}}),
            error_reply(existing + " already exists. Use open to show it."));

  // Neither new nor deeper exists, so both folders have to be made along with the empty file.
  const std::string made = served.dir.file("new/deeper/n.md");
  const Json file = served.call("new", Json{{"path", made}, {"focus", true}});
  EXPECT_EQ(file["result"]["tab"]["path"], made) << file.dump();
  EXPECT_EQ(file["result"]["tab"]["active"], true);
  EXPECT_EQ(tv::testing::read_file(made), "");

  // "ask" would show a file picker; an agent gets an untitled tab instead.
  const Json untitled = served.call("new");
  // A null path marks the tab as untitled. Without focus in the request it opens in the
  // background.
  EXPECT_EQ(untitled["result"]["tab"]["path"], nullptr) << untitled.dump();
  EXPECT_EQ(untitled["result"]["tab"]["active"], false);

  {
    // Switches new sheets to a fixed folder that does not exist yet; the lock is released again
    // before the next call.
    auto state = lock(served.shell->state);
    state->settings.new_sheet = {.location = "fixedFolder", .folder = served.dir.file("sheets")};
  }
  const Json sheet = served.call("new", Json{{"focus", true}});
  EXPECT_EQ(sheet["result"]["tab"]["path"], served.dir.file("sheets/Untitled.md")) << sheet.dump();
  // The file, the untitled tab and the sheet make three; the two refused requests at the start
  // added none.
  EXPECT_EQ(lock(served.shell->state)->tabs.tabs.size(), 3U);
}

TEST(SetThemeMethod, ChecksModeAndNameAndKeepsWhatIsNotGiven) {
  Served served;
  struct Case {
    Json params;
    Json reply;
  };
  // The order matters, since the cases share one shell: dark without a name answers moos because
  // the case before stored it. The third case has a valid mode but a wrong name and must store
  // neither, or the case after it would answer dark instead of system.
  const std::vector<Case> cases{
      {Json::object(), error_reply("Give mode (system, light, dark), name (blatt, papier, moos, tinte), or both.")},
      {Json{{"mode", nullptr}}, error_reply("Parameter mode must be system, light, or dark.")},
      {Json{{"mode", "dark"}, {"name", "gruen"}},
       error_reply("Parameter name must be one of blatt, papier, moos, tinte.")},
      {Json{{"name", "moos"}}, ok_reply(Json{{"mode", "system"}, {"name", "moos"}})},
      {Json{{"mode", "dark"}}, ok_reply(Json{{"mode", "dark"}, {"name", "moos"}})},
  };
  for (const Case& c : cases) EXPECT_EQ(served.call("setTheme", c.params), c.reply) << c.params.dump();
  // The two accepted cases each queue a theme message and then a settings message, so index 2 is
  // the theme of the second one. The refused cases queue nothing.
  const auto sent = app::testing::queued_messages(*served.shell);
  ASSERT_EQ(sent.size(), 4U) << "theme and settings, twice";
  EXPECT_EQ(sent[2]["type"], "theme");
  EXPECT_EQ(sent[2]["mode"], "dark");
}

TEST(SetContentWidthMethod, StoresTheWidthAsRoundedOrFullWidth) {
  Served served;
  struct Case {
    Json params;
    Json reply;
  };
  // Leaving width out is an error, while an explicit null is a valid value. A width of 612.5 is
  // stored as 612, and 100 is raised to 400.
  const std::vector<Case> cases{
      {Json::object(), error_reply("Parameter width is required. Use null for full width.")},
      {Json{{"width", "wide"}}, error_reply("Parameter width must be a number or null.")},
      {Json{{"width", 612.5}}, ok_reply(Json{{"width", 612.0}})},
      {Json{{"width", 100}}, ok_reply(Json{{"width", 400.0}})},
      {Json{{"width", nullptr}}, ok_reply(Json{{"width", nullptr}})},
  };
  for (const Case& c : cases) EXPECT_EQ(served.call("setContentWidth", c.params), c.reply) << c.params.dump();
  // The last case asked for full width, which the state keeps as an empty optional.
  EXPECT_EQ(lock(served.shell->state)->settings.content_width, std::nullopt);
}

TEST(SettingsMethods, AgentsReadAndChangeTheSettingsButNotWhatIsTheUsers) {
  Served served;
  const Json settings = served.call("getSettings")["result"];
  EXPECT_EQ(settings, current_settings_json(*served.shell));
  // The zoom is rounded to one decimal, so 1.26 becomes 1.3. The reply is the complete settings
  // object and not just the changed member.
  const Json changed = served.call("updateSettings", Json{{"zoom", 1.26}});
  EXPECT_EQ(changed["result"]["zoom"], 1.3);
  EXPECT_EQ(keys_of(changed["result"]), keys_of(settings));
  // The first two are real settings that agents may not touch, and the text tells the agent what
  // to ask of the user. The unknown name gets the list of known ones.
  const std::vector<std::pair<Json, std::string>> refused{
      {Json{{"updateMode", "manual"}},
       "Only the user can change how Tessaravine updates. Ask the user to open Tessaravine Settings, Updates."},
      {Json{{"agentPermissions", Json{{"read", true}}}},
       "Only the user can change what agents may do. Ask the user to open Tessaravine Settings, Agent permissions."},
      {Json{{"bogus", 1}},
       "Unknown setting \"bogus\". Known settings: mode, name, colors, zoom, spellcheck, "
       "contentWidth, keymap, newSheet, showLogo, flashSeconds, formatToolbar, lineNumbers, "
       "wordCount, renderHtml, whatsNew, language, systemTitleBar, updateMode."},
  };
  for (const auto& [params, message] : refused) {
    EXPECT_EQ(served.call("updateSettings", params), error_reply(message)) << params.dump();
  }
  // The accepted change is still in place after the refused ones.
  EXPECT_EQ(lock(served.shell->state)->settings.zoom, 1.3);
}

TEST(EditorMethod, AsksThePageAboutTheNamedOrFocusedTab) {
  Served served;
  const std::string a = served.open("a.md");
  EXPECT_EQ(served.call("editor", Json{{"tabId", a}}), error_reply("Parameter op is required."));
  // setText replaces everything, so it does not fall back to the focused tab as read does. The
  // refusal names that tab so that the caller can repeat the request with its id.
  EXPECT_EQ(served.call("editor", Json{{"op", "setText"}, {"args", Json{{"text", "x"}}}}),
            error_reply("Name the tab whose whole text to replace, by its tab id or file path (the focused tab is " +
                            a + ", a.md).",
                        "tabRequired"));
  EXPECT_EQ(served.call("editor", Json{{"op", "read"}, {"tabId", "t9"}}),
            error_reply("No tab with id \"t9\".", "noSuchTab"));
  // No page has loaded.
  EXPECT_EQ(served.call("editor", Json{{"op", "read"}}),
            error_reply("The editor did not load within 1 s.", "editorTimeout"));

  // Echoes the docId so that the reply shows which tab the host asked about, and refuses replace
  // to show how a page's error travels.
  served.load_page([](const Json& request) -> std::optional<PageAnswer> {
    if (request.at("op") == "replace") return std::unexpected(std::string("The text to replace is not there."));
    return Json{{"text", "typed"}, {"docId", request.at("docId")}};
  });
  // No tabId is given, and the docId in the reply proves that the focused tab was used.
  EXPECT_EQ(served.call("editor", Json{{"op", "read"}}), ok_reply(Json{{"text", "typed"}, {"docId", a}}));
  const Json args{{"old", "x"}, {"new", "y"}};
  // The page's own error text reaches the client unchanged and without a code.
  EXPECT_EQ(served.call("editor", Json{{"op", "replace"}, {"tabId", a}, {"args", args}}),
            error_reply("The text to replace is not there."));
  // Just the read and the replace: the requests refused before the page was loaded did not reach
  // it later.
  ASSERT_EQ(served.requests_seen.size(), 2U);
  EXPECT_EQ(served.requests_seen[1]["args"], args);
  // With the tab named, the same op that was refused above goes through.
  EXPECT_EQ(served.call("editor", Json{{"op", "setText"}, {"tabId", a}, {"args", Json{{"text", "z"}}}}),
            ok_reply(Json{{"text", "typed"}, {"docId", a}}));

  Served empty;
  // Without a focused tab the text leaves out the hint in parentheses.
  EXPECT_EQ(empty.call("editor", Json{{"op", "setText"}}),
            error_reply("Name the tab whose whole text to replace, by its tab id or file path.", "tabRequired"));
}

TEST(OpenMethodServed, AFifoIsRefusedAtOnceAndAPlaceListsTabsOnlyWhenAllowed) {
  Served served;
  // Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
  // here does. A prompt refusal shows that open does not wait on it.
  const std::string fifo = served.dir.file("pipe.md");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const Json refused = served.call("open", Json{{"paths", Json::array({fifo})}});
  EXPECT_EQ(refused,
            error_reply("pipe.md is not a text file that Tessaravine can read, so it stays unchanged.", "fileNotText"));
  EXPECT_EQ(lock(served.shell->state)->tabs.tabs.size(), 0U);

  const std::string a = served.dir.file("a.md");
  served.open("a.md");
  const std::string b = served.dir.file("b.md");
  write_file(b, "b");
  // The file to open is fine, but the tab to place it beside is not open, so the request fails on
  // its place.
  const Json beside{{"paths", Json::array({b})}, {"place", Json{{"side", "right"}, {"tabId", "t9"}}}};
  served.permissions(Json{{"tabs", false}});
  // Without the tabs permission the error must not reveal which files are open. With it, the same
  // error lists them to help the caller.
  EXPECT_EQ(served.call("open", beside), error_reply("t9 is not open."));
  served.permissions(Json{{"tabs", true}});
  EXPECT_EQ(served.call("open", beside), error_reply("t9 is not open. Open tabs: " + a + "."));
}

TEST(WindowMethodServed, WithoutTheWindowEveryActionIsRefused) {
  Served served;
  // The bare shell has no window, so both actions get the same answer.
  for (const char* action : {"show", "jump"}) {
    EXPECT_EQ(served.call("window", Json{{"action", action}}), error_reply("The window is not open."));
  }
}

}  // namespace
}  // namespace tv::app
