/*
 * Runs the server against a stub app and compares its answers, in many places byte for byte.
 * Requests go in by three ways: serve() gives serve_mcp files in place of its streams, one test
 * calls handle_rpc directly, and the last test starts the built program through the shell.
 * McpServerTest holds the link and the files, and McpToolCallTest adds an app with fixed replies.
 * Calls in one input share one link and one error state, which the checks for leftover state rely
 * on.
 */
#include "tvine/mcp/mcp_server.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/testing/files.h"
#include "tvine/testing/link_fixture.h"

namespace tv::mcp {
namespace {

using cli::testing::error_reply;
using cli::testing::LinkFixture;
using cli::testing::reply_with;
using tv::testing::ControlTestServer;
using tv::testing::read_file;
using tv::testing::TempDir;
using tv::testing::write_file;

struct Served {
  std::string out;
  std::string err;
};

// Splits at line feeds and keeps a last piece that has none. Both "a\nb" and "a\nb\n" give two
// lines, because the loop stops when nothing follows the last feed. An empty line in the middle is
// kept as an empty string.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

class McpServerTest : public LinkFixture {
 protected:
  // The server on files in place of its standard streams.
  Served serve(const std::string& input, std::size_t limit = control_request_line_max) {
    write_file(files_.path() + "/in", input);
    const int in = ::open((files_.path() + "/in").c_str(), O_RDONLY | O_CLOEXEC);
    // Truncated, since a test may call serve() many times in the same folder and each call must
    // see only its own output.
    const int out = ::open((files_.path() + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = ::open((files_.path() + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Runs on this thread and returns when the server stops, so both output files are complete
    // when they are read below.
    serve_mcp(link_, in, out, err, limit);
    ::close(in);
    ::close(out);
    ::close(err);
    return Served{read_file(files_.path() + "/out").value_or(""), read_file(files_.path() + "/err").value_or("")};
  }

  TempDir files_;
  cli::AppLink link_ = make_link();
};

TEST_F(McpServerTest, EnvelopeNotificationsAndBatches) {
  // Would answer a control call with {}, so a case that wrongly reached the app would leave a line
  // here for the check at the end.
  ControlTestServer app(socket_path_, [](const std::string& line) { return reply_with(line, Json::object()); });
  struct Case {
    std::string input;
    std::string answer;  // "" for none
  };
  // The first three cases have a null id, no id, and a method that is not a string: none is
  // answered. An empty batch and one of notifications are silent too, while [1] gets an array with
  // an error for its one element. The bare string "ping" is valid JSON but neither object nor
  // array, so its answer is a single error.
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":null,"method":"tools/call","params":{"name":"list_tabs"}})", ""},
      {R"({"jsonrpc":"2.0","method":"ping"})", ""},
      {R"({"id":1,"method":7})", ""},
      {"[]", ""},
      {R"([{"method":"notifications/initialized"}])", ""},
      {"[1]", R"([{"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid request."}}])"},
      {R"([{"jsonrpc":"2.0","method":"notifications/initialized"},{"jsonrpc":"2.0","id":"p","method":"ping"}])",
       R"([{"jsonrpc":"2.0","id":"p","result":{}}])"},
      {R"("ping")", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid request."}})"},
      {R"({"id":[1,{"a":true}],"method":"ping","params":5})", R"({"jsonrpc":"2.0","id":[1,{"a":true}],"result":{}})"},
      {R"({"id":false,"method":"server/discover"})",
       R"({"jsonrpc":"2.0","id":false,"error":{"code":-32601,"message":"Method not found: server/discover"}})"},
      {R"({"id":2,"method":"tools/call"})",
       R"({"jsonrpc":"2.0","id":2,"error":{"code":-32602,"message":"Invalid params: name is required."}})"},
      {R"({"id":2,"method":"tools/call","params":{"name":"delete_file"}})",
       R"({"jsonrpc":"2.0","id":2,"error":{"code":-32602,"message":"Unknown tool: delete_file"}})"},
      {"{\"id\":3,\"method\":\"ping\"}\r", R"({"jsonrpc":"2.0","id":3,"result":{}})"},
      {"   \t", ""},
  };
  for (const auto& c : cases) {
    const auto served = serve(c.input + "\n");
    EXPECT_EQ(served.out, c.answer.empty() ? "" : c.answer + "\n") << c.input;
  }
  EXPECT_TRUE(app.lines().empty());
}

TEST_F(McpServerTest, ParseErrorsBlankLinesAndOverlongLines) {
  // The limit is 64 bytes. The two blank lines give no answer and the cut object gives a parse
  // error. The next line has a request of 24 bytes behind 100 spaces, so it is over the limit and
  // its ping with id 2 is not answered. Five lines in give three answers.
  const auto served = serve("\n  \n{\"id\":1,\r\n" + std::string(100, ' ') + "{\"id\":2,\"method\":\"ping\"}\r\n" +
                                "{\"id\":3,\"method\":\"ping\"}",
                            64);
  const auto lines = lines_of(served.out);
  ASSERT_EQ(lines.size(), 3U) << served.out;
  EXPECT_TRUE(lines[0].starts_with(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: )"))
      << lines[0];
  EXPECT_EQ(
      lines[1],
      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: The request is too long. A request line can have at most 64 bytes."}})");
  // The line after the dropped one is read from its start, and a last line needs no line feed.
  EXPECT_EQ(lines[2], R"({"jsonrpc":"2.0","id":3,"result":{}})");
}

TEST_F(McpServerTest, ALineThatIsNotUtf8EndsTheServer) {
  // In UTF-8 the byte E9 opens a character of three bytes, but a quote follows it. The first ping
  // is already answered by then, and the third line is not reached.
  const auto served = serve("{\"id\":1,\"method\":\"ping\"}\n\"caf\xE9\"\n{\"id\":2,\"method\":\"ping\"}\n");
  EXPECT_EQ(served.out, "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n");
}

TEST_F(McpServerTest, InitializeEchoesAKnownVersion) {
  struct Case {
    Json params;
    std::string version;
  };
  const Case cases[] = {
      {{{"protocolVersion", "2025-06-18"}}, "2025-06-18"}, {{{"protocolVersion", "2025-03-26"}}, "2025-03-26"},
      {{{"protocolVersion", "2024-11-05"}}, "2024-11-05"}, {{{"protocolVersion", "2099-01-01"}}, "2025-06-18"},
      {{{"protocolVersion", 20241105}}, "2025-06-18"},     {Json::object(), "2025-06-18"},
  };
  const auto tools = tool_list();
  for (const auto& c : cases) {
    const auto answer = handle_rpc(Json{{"id", 1}, {"method", "initialize"}, {"params", c.params}}, link_, tools);
    ASSERT_TRUE(answer);
    const Json& result = (*answer)["result"];
    EXPECT_EQ(result["protocolVersion"], c.version) << c.params.dump();
    std::vector<std::string> keys;
    for (const auto& [key, value] : result.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"protocolVersion", "capabilities", "serverInfo", "instructions"}));
    EXPECT_EQ(result["capabilities"].dump(), R"({"tools":{"listChanged":false}})");
    EXPECT_EQ(result["serverInfo"].dump(), R"({"name":"tessaravine","title":"Tessaravine","version":"1.0.1"})");
  }
  const auto listed = handle_rpc(Json{{"id", 2}, {"method", "tools/list"}}, link_, tools);
  ASSERT_TRUE(listed);
  // Has to follow the tool list: adding or removing a tool changes this number.
  EXPECT_EQ((*listed)["result"]["tools"].size(), 22U);
}

class McpToolCallTest : public McpServerTest {
 protected:
  // The replies are chosen for the checks below. The resolved tab turns up as focusedTab, the
  // editor text holds both line separators, and the settings error has a code and a line feed that
  // the log must flatten. Other methods get an empty tab list.
  McpToolCallTest()
      : app_(socket_path_, [](const std::string& line) -> std::optional<std::string> {
          const Json request = Json::parse(line);
          const std::string method = request["method"];
          if (method == "resolveTab") return reply_with(line, Json{{"tabId", "t5"}, {"path", "/w/a.md"}});
          if (method == "editor") return reply_with(line, Json{{"text", "one\xE2\x80\xA8two\xE2\x80\xA9"}});
          if (method == "getSettings")
            return error_reply(line, "Agent permission \"settings\" is off.\nAsk the user.", "permissionDenied");
          return reply_with(line, Json{{"tabs", Json::array()}});
        }) {}
  ControlTestServer app_;
};

// The dump escapes line ends inside the arguments, so "close\r\nnow" does not split the request
// into two lines.
std::string tool_call(int id, std::string_view name, const Json& arguments) {
  return Json{{"jsonrpc", "2.0"},
              {"id", id},
              {"method", "tools/call"},
              {"params", {{"name", name}, {"arguments", arguments}}}}
             .dump() +
         "\n";
}

TEST_F(McpToolCallTest, ResultsFailuresAndTheFocusedTab) {
  // The order matters: call 2 leaves an error code that call 3 must not show, and call 1 brings a
  // focused tab notice that call 4 must not show.
  const auto served =
      serve(tool_call(1, "read_document", Json::object()) + tool_call(2, "get_settings", Json::object()) +
            tool_call(3, "window", {{"action", "close\r\nnow"}}) + tool_call(4, "list_tabs", Json::object()));
  const auto lines = lines_of(served.out);
  ASSERT_EQ(lines.size(), 4U) << served.out;

  // Line separators reach the client escaped, so the answer stays one line for any reader.
  EXPECT_NE(lines[0].find(R"(one\u2028two\u2029)"), std::string::npos) << lines[0];
  const Json read = Json::parse(lines[0]);
  EXPECT_EQ(read["result"]["isError"], false);
  EXPECT_EQ(read["result"]["content"][0]["type"], "text");
  EXPECT_EQ(
      read["result"]["content"][0]["text"],
      "{\n  \"tabId\": \"t5\",\n  \"text\": \"one\xE2\x80\xA8two\xE2\x80\xA9\",\n  \"focusedTab\": {\n    \"tabId\": "
      "\"t5\",\n    \"path\": \"/w/a.md\"\n  }\n}");

  EXPECT_EQ(
      lines[1],
      R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text","text":"Agent permission \"settings\" is off.\nAsk the user."}],"isError":true,"structuredContent":{"error":{"code":"permissionDenied","message":"Agent permission \"settings\" is off.\nAsk the user."}}}})");
  // An argument error has no code, so no structured content; nor does the code of the call before leak.
  EXPECT_EQ(
      Json::parse(lines[2])["result"].dump(),
      R"({"content":[{"type":"text","text":"Argument action must be show, activate, minimize, maximize, or restore."}],"isError":true})");
  // A tab named by no argument is noted once: the next call has no focusedTab.
  EXPECT_EQ(Json::parse(lines[3])["result"]["content"][0]["text"], "{\n  \"tabs\": []\n}");

  // Only the two failed calls are logged. The line feed in the first message is a space here,
  // while the answer above keeps it.
  EXPECT_EQ(served.err,
            "tvine mcp: get_settings: Agent permission \"settings\" is off. Ask the user.\n"
            "tvine mcp: window: Argument action must be show, activate, minimize, maximize, or restore.\n");
}

struct ProgramRun {
  int status;
  std::string out;
  std::string err;
};

// std::system waits until the program ends, which it does at the end of the redirected input. The
// folder stands in single quotes in the command, so its path must not contain one.
ProgramRun run_tvine_mcp(const std::string& folder, const std::string& input) {
  write_file(folder + "/in", input);
  const int status = std::system(
      fmt::format("'{}' mcp <'{}/in' >'{}/out' 2>'{}/err'", TESSARAVINE_TVINE_PROGRAM, folder, folder, folder).c_str());
  // A program ended by a signal has no exit status and gives -1, which cannot be mistaken for an
  // exit with 0.
  return ProgramRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(folder + "/out").value_or(""),
                    read_file(folder + "/err").value_or("")};
}

TEST_F(McpToolCallTest, TheProgramServesItsStandardStreamsAndEndsWithZero) {
  // The empty line between the requests is skipped, so three lines in give two answers. With empty
  // params, the first answer names the default version.
  const auto run = run_tvine_mcp(files_.path(), "{\"id\":1,\"method\":\"initialize\",\"params\":{}}\r\n\n" +
                                                    tool_call(2, "list_tabs", Json::object()));
  EXPECT_EQ(run.status, 0);
  const auto lines = lines_of(run.out);
  ASSERT_EQ(lines.size(), 2U) << run.out << run.err;
  EXPECT_EQ(Json::parse(lines[0])["result"]["protocolVersion"], "2025-06-18");
  EXPECT_EQ(
      lines[1],
      R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text","text":"{\n  \"tabs\": []\n}"}],"isError":false}})");
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace tv::mcp
