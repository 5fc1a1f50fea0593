/*
 * Reads JSON-RPC requests line by line and writes at most one answer line for each. serve_mcp
 * frames and checks the line, handle_rpc picks the method for one request object, and call_tool
 * runs a tool's handler with the app link. Protocol errors become error answers, while a failed
 * tool becomes a normal result marked as an error, plus a line in the log. The last error code and
 * the link's focused tab notice outlive a handler, so call_tool clears the first before the
 * handler runs and takes the second after it.
 */
#include "tvine/mcp/mcp_server.h"

#include <malloc.h>
#include <unistd.h>

#include <csignal>
#include <utility>

#include <fmt/format.h>

#include "core/base/sys_path.h"
#include "core/base/unicode.h"
#include "core/control/line_reader.h"
#include "tvine/commands/run_command.h"
#include "tvine/mcp/json_text.h"

namespace tv::mcp {

namespace {

constexpr int parse_error = -32700;
constexpr int invalid_request = -32600;
constexpr int method_not_found = -32601;
constexpr int invalid_params = -32602;

// Answered when the client names no version, one outside the list below, or one that is not a
// string.
constexpr std::string_view default_protocol_version = "2025-06-18";
constexpr std::string_view known_protocol_versions[] = {"2025-06-18", "2025-03-26", "2024-11-05"};

constexpr std::string_view server_instructions =
    "Tessaravine is a markdown editor with live preview. It also shows plain text and logs (.txt, .log), data and "
    "config files (.json, .jsonc, .yaml, .yml, .toml, .ini, .xml), and CSV or TSV files (.csv, .tsv) as an editable "
    "table. Tessaravine is not a code editor: do not use it to show source code. Use open_files to show such a file "
    "to the user. Each tab has a view mode: markdown (live preview), plain (the text as it is), or table (only .csv "
    "and .tsv). Tessaravine picks the mode from the extension. Use set_view_mode to change it. A tab that open_files "
    "or new_tab makes waits in the background. Give its tabId or path to every later tool: a tool without either "
    "acts on the focused tab, which is the user's tab. You can also edit an open file on disk with your normal file "
    "tools, and the tab updates live. Use the other tools of this server for work that needs the cursor, the "
    "selection, unsaved text, scrolling, the theme, or the window. The user can turn each action off in Tessaravine "
    "Settings, Agent permissions. A tool whose action is off returns an error that says so: do not retry it and do "
    "not work around it (for example by writing the file on disk). Tell the user which action is off.";

Json success(Json id, Json result) {
  Json answer = Json::object();
  answer["jsonrpc"] = "2.0";
  answer["id"] = std::move(id);
  answer["result"] = std::move(result);
  return answer;
}

Json initialize_result(const std::optional<Json>& params) {
  std::string_view version = default_protocol_version;
  if (params) {
    // Through a pointer, as in `handle_rpc`.
    const auto asked = params->find("protocolVersion");
    // Null for a value that is not a string, so a version sent as the number 20241105 leaves the
    // default in place.
    const std::string* asked_text = asked == params->end() ? nullptr : asked->get_ptr<const std::string*>();
    for (const auto known : known_protocol_versions) {
      if (asked_text && *asked_text == known) version = known;
    }
  }
  Json result = Json::object();
  result["protocolVersion"] = version;
  result["capabilities"] = Json{{"tools", {{"listChanged", false}}}};
  result["serverInfo"] = Json{{"name", "tessaravine"}, {"title", "Tessaravine"}, {"version", cli::tvine_version}};
  result["instructions"] = server_instructions;
  return result;
}

Json tools_list_result(const std::vector<ToolSpec>& tools) {
  Json list = Json::array();
  for (const auto& tool : tools) list.push_back(tool_definition(tool));
  return Json{{"tools", std::move(list)}};
}

// Keeps the log at one line per failure, since a message from the app can hold line ends. Each
// character gives its own space, so "\r\n" becomes two.
std::string one_line(std::string text) {
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

Json call_tool(Json id, const std::optional<Json>& params, cli::AppLink& link, const std::vector<ToolSpec>& tools,
               int log) {
  // Points into `params`, which the caller keeps alive through the call. It stays null when the
  // name is missing or not a string.
  const Json* name = nullptr;
  if (params) {
    if (const auto found = params->find("name"); found != params->end() && found->is_string()) name = &*found;
  }
  if (!name) return rpc_error(std::move(id), invalid_params, "Invalid params: name is required.");
  const auto& tool_name = name->get_ref<const std::string&>();
  const ToolSpec* tool = nullptr;
  for (const auto& candidate : tools) {
    if (candidate.name == tool_name) tool = &candidate;
  }
  if (!tool) return rpc_error(std::move(id), invalid_params, fmt::format("Unknown tool: {}", tool_name));
  // Arguments that are missing or not an object count as none given: the handler gets an empty
  // object, and no error is raised here.
  Json arguments = Json::object();
  if (const auto given = params->find("arguments"); given != params->end() && given->is_object()) arguments = *given;

  // A handler can fail without setting a code. Without this reset, the code of an earlier failed
  // call would show up in this call's structuredContent.
  cli::set_error_code(std::nullopt);
  auto outcome = tool->handler(arguments, link);
  // Taken even when the handler failed, otherwise a later tool call would report this call's tab.
  std::optional<Json> notice = std::exchange(link.focused_tab_notice, std::nullopt);

  if (outcome) {
    Json value = std::move(*outcome);
    // A result that is not an object has no place for the notice and goes out without it.
    if (value.is_object() && notice) value["focusedTab"] = std::move(*notice);
    return success(std::move(id), tool_result(json_text(value, 2), false));
  }
  const std::string& message = outcome.error();
  (void)sys::write_all(log, one_line(fmt::format("tvine mcp: {}: {}", tool_name, message)) + "\n");
  Json result = tool_result(message, true);
  if (const auto& code = cli::last_error_code()) {
    result["structuredContent"] = Json{{"error", {{"code", *code}, {"message", message}}}};
  }
  return success(std::move(id), std::move(result));
}

void write_answer(int output, const Json& answer) {
  (void)sys::write_all(output, answer_line(answer));
}

bool is_blank(std::string_view line) {
  return line.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

}  // namespace

Json rpc_error(Json id, int code, std::string_view message) {
  Json answer = Json::object();
  answer["jsonrpc"] = "2.0";
  answer["id"] = std::move(id);
  answer["error"] = Json{{"code", code}, {"message", message}};
  return answer;
}

// A tool's failure also travels in this shape, with isError true and the message where a success
// has its text. rpc_error is for requests that never got as far as a handler.
Json tool_result(std::string text, bool is_error) {
  Json content = Json::object();
  content["type"] = "text";
  content["text"] = std::move(text);
  Json contents = Json::array();
  contents.push_back(std::move(content));
  Json result = Json::object();
  result["content"] = std::move(contents);
  result["isError"] = is_error;
  return result;
}

std::string answer_line(const Json& answer) {
  std::string line = json_text(answer, -1, LineSeparators::Escaped);
  line.push_back('\n');
  return line;
}

std::optional<Json> handle_rpc(const Json& request, cli::AppLink& link, const std::vector<ToolSpec>& tools, int log) {
  const auto method = request.find("method");
  const auto id = request.find("id");
  // The name is taken before anything else: read later through its iterator, g++ 12 takes it for
  // a possible null once the tool call is inlined here.
  const std::string* name_text = method == request.end() ? nullptr : method->get_ptr<const std::string*>();
  // Nothing runs without an id: a tools/call sent as a notification, or with a null id, does not
  // reach its handler. A method that is not a string gets no answer either, even with an id.
  if (!name_text || id == request.end() || id->is_null()) return std::nullopt;
  const std::string& name = *name_text;
  std::optional<Json> params;
  if (const auto given = request.find("params"); given != request.end() && given->is_object()) params = *given;

  // The id goes back as it came, whatever JSON kind it has, such as false or an array.
  if (name == "ping") return success(*id, Json::object());
  if (name == "initialize") return success(*id, initialize_result(params));
  if (name == "tools/list") return success(*id, tools_list_result(tools));
  if (name == "tools/call") return call_tool(*id, params, link, tools, log);
  return rpc_error(*id, method_not_found, fmt::format("Method not found: {}", name));
}

void serve_mcp(cli::AppLink& link, int input, int output, int log, std::size_t line_limit) {
  const std::vector<ToolSpec> tools = tool_list();
  LineReader reader(input);
  std::string line;
  for (;;) {
    // One byte more than the limit leaves room for the line feed.
    auto status = reader.read_line(line, line_limit + 1);
    if (!status || *status == LineReader::Status::End) return;
    // The request was not parsed, so its id is unknown and the answer carries null. skip_line must
    // follow, or the next read would take the tail of this line for a new request.
    if (*status == LineReader::Status::Full) {
      write_answer(output, rpc_error(nullptr, parse_error,
                                     fmt::format("Parse error: The request is too long. A request line can have at "
                                                 "most {} bytes.",
                                                 line_limit)));
      if (!reader.skip_line()) return;
      continue;
    }
    // The line feed goes first, since the carriage return stands before it. Both are optional: the
    // last line of the input may have neither.
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!is_valid_utf8(line)) return;
    if (is_blank(line)) continue;

    auto value = parse_json_strict(line);
    if (!value) {
      write_answer(output, rpc_error(nullptr, parse_error, fmt::format("Parse error: {}", value.error())));
      continue;
    }
    if (value->is_object()) {
      if (auto answer = handle_rpc(*value, link, tools, log)) write_answer(output, *answer);
      continue;
    }
    if (!value->is_array()) {
      write_answer(output, rpc_error(nullptr, invalid_request, "Invalid request."));
      continue;
    }
    // A batch is answered with one array on one line. Its requests run in order, and one without
    // an answer leaves no gap: a notification and a ping give an array of one.
    Json answers = Json::array();
    for (const auto& element : *value) {
      if (!element.is_object()) {
        answers.push_back(rpc_error(nullptr, invalid_request, "Invalid request."));
      } else if (auto answer = handle_rpc(element, link, tools, log)) {
        answers.push_back(std::move(*answer));
      }
    }
    // An empty batch, or one of notifications alone, writes nothing at all instead of [].
    if (!answers.empty()) write_answer(output, answers);
  }
}

void run_mcp_server(cli::AppLink& link) {
  // A client that has gone must not kill the server in the middle of a write: the write fails
  // and the next read sees the end.
  std::signal(SIGPIPE, SIG_IGN);
  // Every tool call reads the app's answer on a thread of its own into fresh buffers as large as
  // the document. By default the C library gives such buffers back to the system when they are
  // freed and the next call faults every page in again: for a document of a mebibyte that cost a
  // quarter of the call. The server keeps up to 64 MiB for the next call instead.
  (void)::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  (void)::mallopt(M_TRIM_THRESHOLD, 64 << 20);
  serve_mcp(link, STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO);
}

}  // namespace tv::mcp
