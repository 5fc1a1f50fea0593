/*
 * Runs whole command lines against a test server and checks the status or error, the printed text
 * and the calls that reached the app. The fixture gives each run a pipe as standard input,
 * collects both output streams in strings and supplies a link, while fake_app answers on the other
 * side. The server keeps the lines of earlier runs in the same test, so a test with several runs
 * either compares the full list or cuts off the older part.
 */
#include "tvine/commands/run_command.h"

#include <unistd.h>

#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "core/base/unique_fd.h"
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

// The reply to a lookup without a tab id. Its path and title turn up again in the notice and in
// the focusedTab JSON.
const Json focused_answer = Json::parse(R"({"tabId": "t5", "path": "/w/a.md", "title": "a.md"})");

// An app that knows the tabs t2 and t5 (t5 focused) and answers every other call with `ok`,
// `setViewMode` with the tab and the zoom, theme and width calls with the settings sent.
std::optional<std::string> fake_app(const std::string& line) {
  const Json request = Json::parse(line);
  const std::string method = request["method"];
  const Json& params = request["params"];
  if (method == "resolveTab") {
    // No tab id means that the command named no tab, so the focused one is the answer.
    if (!params.contains("tabId")) return reply_with(line, focused_answer);
    if (params["tabId"] == "t2") return reply_with(line, Json{{"tabId", "t2"}});
    // An id other than t2 gets an object without a tabId.
    return reply_with(line, Json::object());
  }
  if (method == "setViewMode") {
    return reply_with(line, Json{{"tab", Json{{"tabId", params["tabId"]}, {"title", "a.md"}, {"mode", params["mode"]}}}});
  }
  // Sends the parameters back, so the printed line shows the values that went over the link.
  if (method == "updateSettings") return reply_with(line, params);
  if (method == "setTheme" || method == "setContentWidth") return reply_with(line, params);
  // Refuses a setText without a tab, which lets a test see that the command did not quietly pick
  // the focused one.
  if (method == "editor" && params["op"] == "setText" && !params.contains("tabId")) {
    return error_reply(line, "Name the tab to set the text of.", "tabRequired");
  }
  // The text holds a CRLF, so a test can see that reading prints it unchanged.
  if (method == "editor" && params["op"] == "read") return reply_with(line, Json{{"text", "# A\r\nb"}});
  return reply_with(line, Json{{"ok", true}});
}

// What one run leaves behind: its status or error, and what it wrote to each stream.
struct Outcome {
  std::expected<int, CliError> result;
  std::string out;
  std::string err;
};

class RunCommandTest : public LinkFixture {
 protected:
  // The base class is built before the members, so socket_path_ is ready when the server takes it.
  RunCommandTest() : server_(socket_path_, fake_app) {}

  // Runs with `input` on standard input.
  Outcome run(std::vector<std::string> args, std::string_view input = "") {
    // The input goes into a pipe before the command starts. Nothing reads it during the write, so
    // it must fit in the pipe's buffer or the write would block.
    int fds[2] = {-1, -1};
    EXPECT_EQ(::pipe(fds), 0);
    UniqueFd reader(fds[0]);
    {
      // The inner block closes the write end before the command runs. If it stayed open, a command
      // that reads to the end of its input would wait forever.
      UniqueFd writer(fds[1]);
      if (!input.empty()) {
        EXPECT_EQ(::write(writer.get(), input.data(), input.size()), static_cast<ssize_t>(input.size()));
      }
    }
    // A failure as the start value, so a result that was never set cannot pass for success.
    Outcome outcome{std::unexpected(failure("not run")), "", ""};
    // The writers refer to the local outcome, which is returned after the command has finished
    // with them.
    CommandIo io{.out = [&](std::string_view piece) { outcome.out += piece; },
                 .err = [&](std::string_view piece) { outcome.err += piece; },
                 .input_fd = reader.get(),
                 .make_link = [this] { return make_link(); }};
    outcome.result = run_command(args, io);
    return outcome;
  }

  // The received lines in order, each rewritten by call_of as the method name and its parameters,
  // the form used in the expected lists.
  [[nodiscard]] std::vector<std::string> calls() const {
    std::vector<std::string> seen;
    for (const auto& line : server_.lines()) seen.push_back(call_of(line));
    return seen;
  }

  TempDir files_;
  ControlTestServer server_;
};

TEST_F(RunCommandTest, HelpAndVersionNeedNoApp) {
  // If the file cannot be read, "?" takes its place and the comparison fails with a clear
  // difference.
  const std::string usage = tv::testing::read_file(std::string(TESSARAVINE_TVINE_TESTDATA) + "/usage.txt").value_or("?");
  EXPECT_EQ(usage_text(), usage);
  // Three ways to the help text: no words, the help command, and -h after another command.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{}, {"help"}, {"tabs", "-h"}}) {
    EXPECT_EQ(run(args).out, usage + "\n");
  }
  // With both given, the version wins.
  const auto version = run({"--version", "help"});
  EXPECT_EQ(version.result, 0);
  EXPECT_EQ(version.out, "1.0.1\n");
  // Covers all the runs above: none of them sent a line to the server.
  EXPECT_TRUE(server_.lines().empty());
}

TEST_F(RunCommandTest, WrongWordsFailBeforeAnyCall) {
  const std::string empty = files_.path() + "/empty.txt";
  const std::string list = files_.path() + "/list.json";
  // An empty old text, to reach the check that refuses it.
  write_file(empty, "");
  // Valid JSON but no object, so it passes the parser and fails the check after it.
  write_file(list, "[1]");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The cases cover missing and surplus words, wrong case, values just outside a limit (399
  // pixels, 49 and 201 percent) and NaN.
  const Case cases[] = {
      {{"frobnicate"}, "Unknown command frobnicate."},
      {{"read", "--right", "x"}, "--right, --left, --above, --below, and --with work only with tvine open."},
      {{"open"}, "tvine open needs at least one file."},
      {{"close"}, "tvine close needs a tab."},
      {{"focus"}, "tvine focus needs a tab."},
      {{"rename", "t2"}, "tvine rename needs a tab and a new file name."},
      {{"mode"}, "tvine mode needs a view mode (markdown, plain, or table), and optionally a tab before it."},
      {{"mode", "t2", "a.md", "plain"}, "tvine mode needs a view mode (markdown, plain, or table), and optionally a tab before it."},
      {{"mode", "t2", "wide"}, "Unknown view mode \"wide\". Use markdown, plain, or table."},
      {{"select", "t2"}, "tvine select needs a place line[:column], and optionally a second place for a range."},
      {{"select", "1", "2", "3"}, "tvine select needs a place line[:column], and optionally a second place for a range."},
      {{"select", "t2", "0"}, "tvine select needs a place line[:column], and optionally a second place for a range."},
      {{"scroll"}, "tvine scroll needs --line <n> or --heading <text>."},
      {{"scroll", "--line", "3", "--heading", "Setup"}, "tvine scroll needs --line <n> or --heading <text>."},
      {{"replace", "--old", empty}, "tvine replace needs --old <file> and --new <file>. One of them can be - for stdin."},
      {{"replace", "--old", "-", "--new", "-"}, "Only one of --old and --new can come from stdin."},
      {{"replace", "--old", empty, "--new", "-"}, "The old text must not be empty."},
      {{"insert", "--at", "middle"}, "Option --at needs start, end, cursor, or line[:column]."},
      {{"insert", "--at", "Start"}, "Option --at needs start, end, cursor, or line[:column]."},
      {{"set", "zoom", "--file", list}, "tvine set takes either <key> <value> or --file <file>."},
      {{"set", "--file", list}, "The settings must be a JSON object, for example {\"zoom\": 1.2}."},
      {{"set", "zoom"}, "tvine set needs a key and a value, for example: tvine set colors.links blue."},
      {{"set", "zoom", "1", "2"}, "tvine set needs a key and a value, for example: tvine set colors.links blue."},
      {{"set", "a.b.c", "x"}, "Unknown setting key a.b.c. Use a key such as zoom, colors.links, or keymap.save."},
      {{"theme"}, "tvine theme needs a mode (system, light, dark), a theme (blatt, papier, moos, tinte), or both."},
      {{"theme", "dark", "light"}, "Unknown theme word light."},
      {{"theme", "Dark"}, "Unknown theme word Dark."},
      {{"width"}, "tvine width needs a number of pixels (400 or more) or full."},
      {{"width", "399"}, "tvine width needs a number of pixels (400 or more) or full."},
      {{"width", "400px"}, "tvine width needs a number of pixels (400 or more) or full."},
      {{"width", "NaN"}, "tvine width needs a number of pixels (400 or more) or full."},
      {{"zoom"}, "tvine zoom needs a percent from 50 to 200."},
      {{"zoom", " 125"}, "tvine zoom needs a percent from 50 to 200."},
      {{"zoom", "201"}, "tvine zoom needs a percent from 50 to 200."},
      {{"zoom", "49%"}, "tvine zoom needs a percent from 50 to 200."},
      {{"window"}, "tvine window needs show, activate, minimize, maximize, or restore."},
      {{"window", "Show"}, "tvine window needs show, activate, minimize, maximize, or restore."},
  };
  for (const auto& c : cases) {
    const auto outcome = run(c.args);
    // Must stop the test here, because error() may not be read from a result that holds a value.
    ASSERT_FALSE(outcome.result) << c.args.front();
    EXPECT_EQ(outcome.result.error(), usage_error(c.message));
    EXPECT_EQ(outcome.out, "");
  }
  // Checked after the loop, so one call from any case fails the test.
  EXPECT_TRUE(server_.lines().empty());
}

TEST_F(RunCommandTest, EachCommandsCallsAndLine) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> calls;
    std::string out;
  };
  // A lookup with empty parameters, which is what a command without a tab word sends first.
  const std::string resolve_focused = "resolveTab {}";
  // Each case lists the arguments, the calls in the order they must arrive, and the exact output.
  // The order matters: the tab lookup comes before the call that uses its id.
  const Case cases[] = {
      {{"select", "3", "5:2"},
       {resolve_focused, R"(editor {"tabId":"t5","op":"setSelection","args":{"anchor":{"line":3,"column":1},"head":{"line":5,"column":2}}})"},
       "selected 3 to 5:2\n"},
      {{"select", "t2", "3"},
       {R"(resolveTab {"tabId":"t2"})", R"(editor {"tabId":"t2","op":"setSelection","args":{"anchor":{"line":3,"column":1}}})"},
       "selected 3\n"},
      {{"theme", "moos", "dark"}, {R"(setTheme {"mode":"dark","name":"moos"})"}, "theme dark moos\n"},
      {{"width", "FULL"}, {R"(setContentWidth {"width":null})"}, "width full\n"},
      {{"width", "inf"}, {R"(setContentWidth {"width":null})"}, "width full\n"},
      {{"width", "720"}, {R"(setContentWidth {"width":720.0})"}, "width 720\n"},
      {{"zoom", "125"}, {R"(updateSettings {"zoom":1.25})"}, "zoom 125 %\n"},
      {{"zoom", "125%"}, {R"(updateSettings {"zoom":1.25})"}, "zoom 125 %\n"},
      {{"zoom", "125 % "}, {R"(updateSettings {"zoom":1.25})"}, "zoom 125 %\n"},
      {{"set", "flashSeconds", "Off"}, {R"(updateSettings {"flashSeconds":0})"}, "mode          \ntheme         \nzoom          100 %\nspellcheck    off\nshowLogo      on\ncontentWidth  full\nflashSeconds  off\n"},
      {{"read", "t2"}, {R"(resolveTab {"tabId":"t2"})", R"(editor {"tabId":"t2","op":"read","args":{}})"}, "# A\r\nb"},
      {{"read", "t2", "--json"}, {R"(resolveTab {"tabId":"t2"})", R"(editor {"tabId":"t2","op":"read","args":{}})"},
       "{\"text\":\"# A\\r\\nb\"}\n"},
      {{"window", "maximize"}, {R"(window {"action":"maximize"})"}, "window maximize\n"},
      {{"close", "t2"}, {R"(resolveTab {"tabId":"t2"})", R"(closeTab {"tabId":"t2"})"}, "closed t2\n"},
  };
  for (const auto& c : cases) {
    // The server still holds the lines of earlier cases. This count marks where the new ones
    // begin, and that many are erased from the front before the comparison.
    const auto before = server_.lines().size();
    const auto outcome = run(c.args);
    EXPECT_EQ(outcome.result, 0) << c.args.front();
    EXPECT_EQ(outcome.out, c.out) << c.args.front();
    auto seen = calls();
    seen.erase(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(before));
    EXPECT_EQ(seen, c.calls) << c.args.front();
  }
}

TEST_F(RunCommandTest, TheFocusedTabIsSaidAndJoinsTheJson) {
  // With one word after mode, that word is the mode and the tab falls back to t5. The notice goes
  // to standard error, so standard output holds just the result.
  auto outcome = run({"mode", "plain"});
  EXPECT_EQ(outcome.result, 0);
  EXPECT_EQ(outcome.err, "tvine: no tab named, used the focused tab: t5  a.md  /w/a.md\n");
  EXPECT_EQ(outcome.out, "mode t5  a.md  [plain]\n");

  // With --json the same fallback is also added to the answer as focusedTab.
  outcome = run({"read", "--json"});
  EXPECT_EQ(outcome.out, R"({"text":"# A\r\nb","focusedTab":{"tabId":"t5","path":"/w/a.md","title":"a.md"}})" "\n");
}

TEST_F(RunCommandTest, InputIsReadBeforeTheTabAndTheCall) {
  // The input starts with a UTF-8 byte order mark and has a CRLF. The call below shows the mark
  // gone and the line end as LF.
  auto outcome = run({"set-text"}, "\xEF\xBB\xBFnew\r\ntext");
  ASSERT_FALSE(outcome.result);
  EXPECT_EQ(outcome.result.error(), failure("Name the tab to set the text of."));
  // The code is kept apart from the error value, so it is checked separately from the message.
  EXPECT_EQ(last_error_code(), "tabRequired");
  // One call and no resolveTab before it: without a tab word, set-text does not ask for the
  // focused tab.
  EXPECT_EQ(calls(), std::vector<std::string>{R"(editor {"op":"setText","args":{"text":"new\ntext"}})"});
}

TEST_F(RunCommandTest, ReplaceAndInsertTakeTheirTexts) {
  const std::string old_file = files_.path() + "/old.txt";
  // The old text comes from a file and the new one from standard input, so both sources pass
  // through the same line end handling: "a\r\n" is sent as "a\n".
  write_file(old_file, "a\r\n");
  // A lone CR also becomes LF, so "b\rc" arrives as "b\nc".
  auto outcome = run({"replace", "t2", "--old", old_file, "--new", "-", "--all"}, "b\rc");
  EXPECT_EQ(outcome.result, 0);
  // The emoji takes four bytes in UTF-8 but two units in UTF-16. With the x that makes the 3
  // characters in the message.
  outcome = run({"insert", "t2", "--at", "2:3"}, "\xF0\x9F\x98\x80x");
  EXPECT_EQ(outcome.out, "inserted 3 characters\n");
  // Both runs in one list, so it also shows that each resolves its tab once and then makes one
  // edit.
  const std::vector<std::string> expected{
      R"(resolveTab {"tabId":"t2"})",
      R"(editor {"tabId":"t2","op":"replace","args":{"oldText":"a\n","newText":"b\nc","replaceAll":true}})",
      R"(resolveTab {"tabId":"t2"})",
      R"(editor {"tabId":"t2","op":"insert","args":{"text":"😀x","at":{"line":2,"column":3}}})"};
  EXPECT_EQ(calls(), expected);
}

TEST_F(RunCommandTest, McpComesBeforeThePlaceCheck) {
  const auto outcome = run({"mcp", "--right", "x"});
  // Stops the test if the command succeeds, since the next line reads the error.
  ASSERT_FALSE(outcome.result);
  // Checks just that the message is not the one about place options, so the wording of the mcp
  // error can change without breaking this test.
  EXPECT_NE(outcome.result.error().message, "--right, --left, --above, --below, and --with work only with tvine open.");
}

}  // namespace
}  // namespace tv::cli
