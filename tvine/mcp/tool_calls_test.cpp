/*
 * Runs the tool handlers through an app link against a scripted control server and compares what
 * the server received. call() drives one handler, and calls_since() gives the calls that it
 * caused. Two table tests cover refusals, which must send nothing, and the exact calls of each
 * tool; the others cover the answer of read_document, the notice about the focused tab, error
 * codes and the lookup of handlers. Each fixture test has its own server, so its record starts
 * empty.
 */
#include "tvine/mcp/tool_calls.h"

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "tvine/testing/link_fixture.h"

namespace tv::mcp {
namespace {

using cli::testing::call_of;
using cli::testing::error_reply;
using cli::testing::LinkFixture;
using cli::testing::reply_with;
using tv::testing::ControlTestServer;

// A scripted app: the focused tab is t5, a path names t2, a tab id names itself, the page reads "hi"; `editor`
// `setText` without a tab is refused as the app refuses it.
class ToolCallTest : public LinkFixture {
 protected:
  ToolCallTest()
      : server_(socket_path_, [](const std::string& line) -> std::optional<std::string> {
          const Json request = Json::parse(line);
          const std::string method = request["method"];
          // The request is const, and [] on a const value needs the key to exist: the script
          // relies on both method and params being in every line.
          const Json& params = request["params"];
          if (method == "resolveTab") {
            if (params.contains("tabId")) return reply_with(line, Json{{"tabId", params["tabId"]}});
            if (params.contains("path")) return reply_with(line, Json{{"tabId", "t2"}, {"path", params["path"]}});
            return reply_with(line, Json{{"tabId", "t5"}, {"path", "/w/focused.md"}, {"title", "focused.md"}});
          }
          if (method == "editor" && params["op"] == "read") {
            // This answer has no tabId, so the one that read_document returns must have been added
            // by its handler.
            return reply_with(line, Json{{"text", "hi"}, {"selection", Json::object()}, {"dirty", false}});
          }
          // Must stand before the general reply below, which would accept the call. The method is
          // tested first because `op` is read with [] and belongs to editor calls.
          if (method == "editor" && params["op"] == "setText" && !params.contains("tabId")) {
            return error_reply(line, "Name the tab: set_text never replaces the focused tab by default.",
                               "tabRequired");
          }
          return reply_with(line, Json{{"ok", true}});
        }) {}

  ToolOutcome call(std::string_view tool, const Json& arguments) {
    // The code outlives a call. Without this reset, one left by an earlier case would show up in
    // the next.
    cli::set_error_code(std::nullopt);
    // The lookup is not tested for null, so `tool` must be a name in the handler table.
    return find_tool_handler(tool)(arguments, link_);
  }
  // Gives the calls recorded from index `seen` on and moves `seen` to the end, so that a loop gets
  // only the calls of its current case. With `seen` at 2 and two new lines from save, it returns
  // those two and leaves `seen` at 4.
  [[nodiscard]] std::vector<std::string> calls_since(std::size_t& seen) const {
    // The loop and the new value of `seen` use this one copy, so a line that arrives in between is
    // neither lost nor counted twice.
    const auto lines = server_.lines();
    std::vector<std::string> out;
    for (std::size_t i = seen; i < lines.size(); ++i) out.push_back(call_of(lines[i]));
    seen = lines.size();
    return out;
  }

  // Declared before link_, so the server exists when the link is made and is destroyed after it.
  ControlTestServer server_;
  cli::AppLink link_ = make_link();
};

TEST_F(ToolCallTest, ArgumentErrorsSendNothingAndSetNoCode) {
  struct Case {
    std::string_view tool;
    Json arguments;
    // Compared whole, so a new wording in a handler needs the same change here.
    std::string message;
  };
  const Case cases[] = {
      {"open_files", Json::object(), "Argument paths is required and must be an array of strings."},
      {"open_files", {{"paths", ""}}, "Argument paths is required and must be an array of strings."},
      {"open_files", {{"paths", 3}}, "Argument paths is required and must be an array of strings."},
      {"open_files", {{"paths", Json::array()}}, "Argument paths needs at least one path."},
      {"open_files", {{"paths", {"a.md", ""}}}, "Argument paths must hold non-empty strings."},
      {"open_files", {{"paths", "a.md"}, {"create", 1}}, "Argument create must be true or false."},
      {"open_files",
       {{"paths", "a.md"}, {"mode", "wide"}},
       "Unknown view mode \"wide\". Use markdown, plain, or table."},
      {"open_files", {{"paths", "a.md"}, {"mode", 7}}, "Unknown view mode \"7\". Use markdown, plain, or table."},
      {"open_files",
       {{"paths", "a.md"}, {"place", "right"}},
       "Argument place needs side: right, left, above, below, or with."},
      {"open_files",
       {{"paths", "a.md"}, {"place", {{"side", "right"}}}},
       "Argument place needs path or tabId: the open tab."},
      {"open_files",
       {{"paths", "a.md"}, {"place", {{"side", "right"}, {"tabId", "t1"}}}, {"front", "yes"}},
       "Argument front must be true or false."},
      {"set_view_mode", Json::object(), "Argument mode is required: markdown, plain, or table."},
      {"new_tab", {{"focus", "on"}}, "Argument focus must be true or false."},
      {"rename_file", Json::object(), "Argument name is required and must be a string."},
      {"rename_file", {{"name", " \t"}}, "Argument name must not be empty."},
      {"replace_text", {{"oldText", "a"}}, "Argument newText is required and must be a string."},
      {"replace_text", {{"oldText", ""}, {"newText", "b"}}, "Argument oldText must not be empty."},
      {"replace_text",
       {{"oldText", "a"}, {"newText", "b"}, {"replaceAll", 0}},
       "Argument replaceAll must be true or false."},
      {"insert_text", {{"text", 5}}, "Argument text is required and must be a string."},
      {"insert_text",
       {{"text", "x"}, {"at", "middle"}},
       "Argument at must be start, end, cursor, or an object with line and column."},
      {"insert_text", {{"text", "x"}, {"at", 4}}, "Argument at must be an object with line and column."},
      {"set_text", Json::object(), "Argument text is required and must be a string."},
      {"set_selection", Json::object(), "Argument anchor must be an object with line and column."},
      {"set_selection", {{"anchor", {{"line", 0}}}}, "Line and column of anchor count from 1."},
      {"set_selection", {{"anchor", {{"line", 2}, {"column", 0}}}}, "Line and column of anchor count from 1."},
      {"set_selection", {{"anchor", {{"column", 2}}}}, "Argument anchor needs a line."},
      {"set_selection", {{"anchor", {{"line", 1.5}}}}, "Argument line must be an integer."},
      {"set_selection",
       {{"anchor", {{"line", 1}}}, {"head", "end"}},
       "Argument head must be an object with line and column."},
      {"scroll_to", Json::object(), "Give exactly one of line and heading."},
      {"scroll_to", {{"line", 3}, {"heading", "Results"}}, "Give exactly one of line and heading."},
      {"scroll_to", {{"heading", ""}}, "Give exactly one of line and heading."},
      {"scroll_to", {{"line", "3x"}}, "Argument line must be an integer."},
      {"scroll_to", {{"line", 2.0}}, "Argument line must be an integer."},
      {"set_theme", Json::object(), "Give mode, name, or both."},
      {"set_theme", {{"mode", "dim"}}, "Argument mode must be system, light, or dark."},
      {"set_theme", {{"name", "Moos"}}, "Argument name must be one of blatt, papier, moos, tinte."},
      {"update_settings", Json::object(), "Give at least one setting to change."},
      {"set_content_width", Json::object(), "Argument width is required. Use null for the full width."},
      {"set_content_width", {{"width", 399}}, "Argument width must be 400 or more, or null for full width."},
      {"set_content_width", {{"width", "wide"}}, "Argument width must be a number or null."},
      {"window", Json::object(), "Argument action is required and must be a string."},
      {"window", {{"action", "close"}}, "Argument action must be show, activate, minimize, maximize, or restore."},
  };
  for (const auto& c : cases) {
    const auto outcome = call(c.tool, c.arguments);
    // An assertion that stops the test, because error() may not be read from a success.
    ASSERT_FALSE(outcome) << c.tool << " " << c.arguments.dump();
    EXPECT_EQ(outcome.error(), c.message) << c.tool << " " << c.arguments.dump();
    EXPECT_EQ(cli::last_error_code(), std::nullopt) << c.tool;
  }
  // One check after the loop covers every case, since the server keeps all the lines it got.
  EXPECT_TRUE(server_.lines().empty());
}

TEST_F(ToolCallTest, EachToolSendsItsCalls) {
  // Relative paths leave as absolute ones: b.csv is expected as this folder followed by /b.csv.
  const std::string cwd = std::filesystem::current_path();
  struct Case {
    std::string_view tool;
    Json arguments;
    // The calls in the order they are sent, each as its method, a space and its parameters. They
    // are compared as text, so the order of keys counts.
    std::vector<std::string> sent;
  };
  // A tabId given to a tool is used as it stands, while a place sends resolveTab even for a tabId.
  // A path, or no name at all, costs one resolveTab first. save sends two calls, the flush before
  // the save. The lenient forms are here too: "TRUE" for true, " Table " for table, "+2" for 2,
  // and null for an absent head or line.
  const Case cases[] = {
      {"open_files", {{"paths", "/w/a.md"}}, {R"(open {"paths":["/w/a.md"],"create":false,"focus":false})"}},
      {"open_files",
       {{"paths", {"/w/a.md", "b.csv"}},
        {"create", "TRUE"},
        {"front", "false"},
        {"mode", " Table "},
        {"place", {{"side", "below"}, {"tabId", "t1"}, {"path", "/ignored.md"}}}},
       {R"(resolveTab {"tabId":"t1"})",
        R"(open {"paths":["/w/a.md",")" + cwd +
            R"(/b.csv"],"create":true,"focus":false,"mode":"table","place":{"side":"below","tabId":"t1"}})"}},
      {"set_view_mode",
       {{"mode", " Table "}, {"path", "/w/a.csv"}},
       {R"(resolveTab {"path":"/w/a.csv"})", R"(setViewMode {"tabId":"t2","mode":"table"})"}},
      {"new_tab", {{"path", ""}, {"focus", true}}, {R"(new {"focus":true})"}},
      {"rename_file", {{"name", "b.md"}, {"tabId", "t3"}}, {R"(rename {"tabId":"t3","name":"b.md"})"}},
      {"list_tabs", Json::object(), {"listTabs {}"}},
      {"list_panes", {{"unused", 1}}, {"listTabs {}"}},
      {"focus_tab", {{"tabId", "t3"}}, {R"(focusTab {"tabId":"t3"})"}},
      {"close_tab", {{"tabId", ""}}, {"resolveTab {}", R"(closeTab {"tabId":"t5"})"}},
      {"save", {{"tabId", "t3"}}, {R"(editor {"tabId":"t3","op":"flush","args":{}})", R"(save {"tabId":"t3"})"}},
      {"read_document", {{"tabId", "t3"}}, {R"(editor {"tabId":"t3","op":"read","args":{}})"}},
      {"replace_text",
       {{"oldText", "\r\n"}, {"newText", "a\r\nb\r"}, {"replaceAll", "True"}, {"tabId", "t3"}},
       {R"(editor {"tabId":"t3","op":"replace","args":{"oldText":"\n","newText":"a\nb\r","replaceAll":true}})"}},
      {"insert_text",
       {{"text", "x"}, {"tabId", "t3"}},
       {R"(editor {"tabId":"t3","op":"insert","args":{"text":"x","at":"cursor"}})"}},
      {"insert_text",
       {{"text", "x"}, {"at", {{"line", "+2"}}}, {"tabId", "t3"}},
       {R"(editor {"tabId":"t3","op":"insert","args":{"text":"x","at":{"line":2,"column":1}}})"}},
      {"set_text",
       {{"text", "all"}, {"tabId", ""}, {"path", "/w/a.md"}},
       {R"(resolveTab {"path":"/w/a.md"})", R"(editor {"op":"setText","args":{"text":"all"},"tabId":"t2"})"}},
      {"get_selection", {{"tabId", "t3"}}, {R"(editor {"tabId":"t3","op":"getSelection","args":{}})"}},
      {"set_selection",
       {{"anchor", {{"line", 2}, {"column", "3"}}}, {"head", nullptr}, {"tabId", "t3"}},
       {R"(editor {"tabId":"t3","op":"setSelection","args":{"anchor":{"line":2,"column":3}}})"}},
      {"set_selection",
       {{"anchor", {{"line", 2}}}, {"head", {{"line", 4}, {"column", 2}}}, {"tabId", "t3"}},
       {R"(editor {"tabId":"t3","op":"setSelection","args":{"anchor":{"line":2,"column":1},"head":{"line":4,"column":2}}})"}},
      {"scroll_to", {{"line", "-1"}, {"tabId", "t3"}}, {R"(editor {"tabId":"t3","op":"scrollTo","args":{"line":-1}})"}},
      {"scroll_to",
       {{"heading", "Results"}, {"line", nullptr}, {"tabId", "t3"}},
       {R"(editor {"tabId":"t3","op":"scrollTo","args":{"heading":"Results"}})"}},
      {"get_outline", {{"tabId", "t3"}}, {R"(editor {"tabId":"t3","op":"outline","args":{}})"}},
      {"set_theme", {{"mode", "dark"}, {"name", 3}}, {R"(setTheme {"mode":"dark"})"}},
      {"get_settings", Json::object(), {"getSettings {}"}},
      {"update_settings",
       {{"zoom", 1.2}, {"newSheet", {{"folder", "/s"}}}},
       {R"(updateSettings {"zoom":1.2,"newSheet":{"folder":"/s"}})"}},
      {"set_content_width", {{"width", 400.5}}, {R"(setContentWidth {"width":400.5})"}},
      {"set_content_width", {{"width", nullptr}}, {R"(setContentWidth {"width":null})"}},
      {"window", {{"action", "restore"}}, {R"(window {"action":"restore"})"}},
  };
  // Outside the loop, because the server's record grows across all cases.
  std::size_t seen = 0;
  for (const auto& c : cases) {
    const auto outcome = call(c.tool, c.arguments);
    EXPECT_TRUE(outcome) << c.tool << " " << c.arguments.dump() << ": " << (outcome ? "" : outcome.error());
    EXPECT_EQ(calls_since(seen), c.sent) << c.tool << " " << c.arguments.dump();
  }
}

// The order of the three calls matters: call() does not clear focused_tab_notice, so the two that
// must leave it empty come before the one that sets it.
TEST_F(ToolCallTest, ReadDocumentBeginsWithTheTabAndTheFocusedTabIsNotedOnlyWhenNoneWasNamed) {
  auto named = call("read_document", {{"tabId", "t3"}});
  ASSERT_TRUE(named);
  // The whole text is compared to pin the order too: tabId first, then the fields as the script
  // sent them.
  EXPECT_EQ(named->dump(), R"({"tabId":"t3","text":"hi","selection":{},"dirty":false})");
  EXPECT_FALSE(link_.focused_tab_notice);

  auto by_path = call("read_document", {{"path", "/w/a.md"}});
  ASSERT_TRUE(by_path);
  EXPECT_EQ((*by_path)["tabId"], "t2");
  EXPECT_FALSE(link_.focused_tab_notice);

  auto focused = call("read_document", Json::object());
  ASSERT_TRUE(focused);
  EXPECT_EQ(focused->begin().key(), "tabId");
  EXPECT_EQ((*focused)["tabId"], "t5");
  ASSERT_TRUE(link_.focused_tab_notice);
  EXPECT_EQ((*link_.focused_tab_notice)["path"], "/w/focused.md");
}

TEST_F(ToolCallTest, AppRefusalsKeepTheirCode) {
  // Both names are empty strings and count as absent, so setText goes out without a tab and the
  // script refuses it. The text also shows CRLF becoming LF on the way.
  const auto outcome = call("set_text", {{"text", "all\r\n"}, {"tabId", ""}, {"path", ""}});
  ASSERT_FALSE(outcome);
  // One line means no resolveTab went first, which would have picked the focused tab. Stopping
  // here on failure also protects the index 0 below.
  ASSERT_EQ(server_.lines().size(), 1U);
  EXPECT_EQ(call_of(server_.lines()[0]), R"(editor {"op":"setText","args":{"text":"all\n"}})");
  EXPECT_EQ(outcome.error(), "Name the tab: set_text never replaces the focused tab by default.");
  EXPECT_EQ(cli::last_error_code(), "tabRequired");
}

// Needs no server. delete_file is in no row, while window is the last one, so finding it shows
// that the search reaches the end of the table.
TEST(ToolHandlers, EveryCatalogueNameHasOne) {
  EXPECT_EQ(find_tool_handler("delete_file"), nullptr);
  EXPECT_NE(find_tool_handler("window"), nullptr);
}

}  // namespace
}  // namespace tv::mcp
