#include "core/control/control_protocol.h"

#include <array>

#include <fmt/format.h>

#include "core/base/quick_json.h"
#include "core/base/unicode.h"
#include "core/control/unix_socket.h"

namespace tv {

namespace {

// Each table in index order: the position is the index handed to the control methods.
constexpr std::array<std::string_view, control_method_count> method_names{
    "ping",        "open",           "new",    "resolveTab",  "listTabs", "focusTab",
    "closeTab",    "save",           "editor", "setTheme",    "window",   "setContentWidth",
    "getSettings", "updateSettings", "rename", "setViewMode", "debug",
};
constexpr std::array<std::string_view, control_editor_op_count> editor_op_names{
    "read", "outline", "getSelection", "replace", "insert", "setText", "scrollTo", "setSelection", "flush",
};
constexpr std::array<std::string_view, control_window_action_count> window_action_names{
    "show", "activate", "minimize", "maximize", "restore",
};

template <std::size_t N>
std::uint8_t index_in(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == name) return static_cast<std::uint8_t>(i);
  }
  return unknown_control_index;
}

// Thrown by the parse callback to stop at a too deep container.
struct TooDeep {};

// Parses with the nesting limit; the error is the reader's description.
std::expected<Json, std::string> parse_request_json(std::string_view text) {
  // The library takes a NUL byte for the end of the text, so whatever follows one would be
  // ignored without a word. JSON text never holds one (a string must escape it).
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
    return std::unexpected(fmt::format("a NUL byte at column {}", nul + 1));
  }
  const Json::parser_callback_t limit_depth = [](int depth, Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        static_cast<std::size_t>(depth) >= control_request_depth_max) {
      throw TooDeep{};
    }
    return true;
  };
  if (auto value = read_json_quickly(text, control_request_depth_max)) return std::move(*value);
  try {
    return Json::parse(text, limit_depth);
  } catch (const TooDeep&) {
    return std::unexpected(fmt::format("the JSON is nested deeper than {} levels", control_request_depth_max));
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(json_error_description(error));
  }
}

// Positions in a text that the reader has taken as JSON, for finding a member's own text.
constexpr bool is_json_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::size_t skip_blanks(std::string_view text, std::size_t at) {
  while (at < text.size() && is_json_blank(text[at])) ++at;
  return at;
}

// From a string's opening quote to just after its closing one.
std::size_t string_end(std::string_view text, std::size_t at) {
  for (++at; at < text.size(); ++at) {
    if (text[at] == '\\') {
      ++at;
    } else if (text[at] == '"') {
      return at + 1;
    }
  }
  return text.size();
}

// From a value's first character to just after its last.
std::size_t value_end(std::string_view text, std::size_t at) {
  if (at >= text.size()) return at;
  if (text[at] == '"') return string_end(text, at);
  if (text[at] == '{' || text[at] == '[') {
    std::size_t depth = 0;
    while (at < text.size()) {
      const char c = text[at];
      if (c == '"') {
        at = string_end(text, at);
        continue;
      }
      if (c == '{' || c == '[') {
        ++depth;
      } else if ((c == '}' || c == ']') && --depth == 0) {
        return at + 1;
      }
      ++at;
    }
    return at;
  }
  while (at < text.size() && !is_json_blank(text[at]) && text[at] != ',' && text[at] != '}' && text[at] != ']') ++at;
  return at;
}

// A value's text without the blanks between its tokens; strings stay as they are.
std::string without_blanks(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t at = 0; at < value.size();) {
    if (value[at] == '"') {
      const std::size_t end = string_end(value, at);
      out.append(value.substr(at, end - at));
      at = end;
    } else {
      if (!is_json_blank(value[at])) out.push_back(value[at]);
      ++at;
    }
  }
  return out;
}

// Whether a key as written (quotes and escapes included) reads as `name`.
bool key_is(std::string_view quoted, std::string_view name) {
  if (quoted.find('\\') == std::string_view::npos) return quoted.substr(1, quoted.size() - 2) == name;
  const Json key = Json::parse(quoted, nullptr, false);
  return key.is_string() && key.get_ref<const std::string&>() == name;
}

// The text of the member `name` of the object that `text` holds, which the reader has already
// taken; the last one where the key repeats, as the reader keeps the last. None when absent.
std::optional<std::string> member_text(std::string_view text, std::string_view name) {
  std::optional<std::string> found;
  // Only blanks (and a byte-order mark, which the reader skips) stand before the "{".
  std::size_t at = text.find('{') + 1;
  for (;;) {
    at = skip_blanks(text, at);
    if (at >= text.size() || text[at] != '"') return found;  // the "}" of an empty object
    const std::size_t key_end = string_end(text, at);
    const std::string_view key = text.substr(at, key_end - at);
    const std::size_t value_start = skip_blanks(text, skip_blanks(text, key_end) + 1);  // past ":"
    const std::size_t end = value_end(text, value_start);
    if (key_is(key, name)) found = without_blanks(text.substr(value_start, end - value_start));
    at = skip_blanks(text, end);
    if (at >= text.size() || text[at] != ',') return found;
    ++at;
  }
}

std::string_view without_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

std::uint8_t control_method_index(std::string_view name) {
  return index_in(method_names, name);
}
std::uint8_t control_editor_op_index(std::string_view name) {
  return index_in(editor_op_names, name);
}
std::uint8_t control_window_action_index(std::string_view name) {
  return index_in(window_action_names, name);
}

std::string_view control_method_name(ControlMethod method) {
  return method_names.at(static_cast<std::size_t>(method));
}
std::string_view control_editor_op_name(ControlEditorOp op) {
  return editor_op_names.at(static_cast<std::size_t>(op));
}
std::string_view control_window_action_name(ControlWindowAction action) {
  return window_action_names.at(static_cast<std::size_t>(action));
}

std::string window_action_list() {
  std::string out;
  for (std::size_t i = 0; i < window_action_names.size(); ++i) {
    if (i > 0) out += i + 1 == window_action_names.size() ? ", or " : ", ";
    out += window_action_names[i];
  }
  return out;
}

Json success_reply(Json id, Json result) {
  Json reply = Json::object();
  reply["id"] = std::move(id);
  reply["result"] = std::move(result);
  return reply;
}

Json error_reply(Json id, std::string_view message) {
  Json reply = Json::object();
  reply["id"] = std::move(id);
  reply["error"] = Json::object({{"message", message}});
  return reply;
}

Json error_reply_with_code(Json id, const ControlError& error) {
  Json reply = error_reply(std::move(id), error.message);
  if (const auto name = error_code_name(error.code)) reply["error"]["code"] = *name;
  return reply;
}

std::string json_line(const Json& value) {
  std::string line = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  line += '\n';
  return line;
}

std::string reply_line(const Json& reply, std::string_view id_text) {
  std::string line = "{\"id\":";
  line.append(id_text);
  for (const auto& [key, value] : reply.items()) {
    if (key == "id") continue;
    line.push_back(',');
    line.append(Json(key).dump(-1, ' ', false, Json::error_handler_t::replace));
    line.push_back(':');
    line.append(value.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
  line.append("}\n");
  return line;
}

IoResult<void> write_reply_line(int socket, const Json& reply, std::optional<std::string_view> id_text) {
  return send_all(socket, id_text ? reply_line(reply, *id_text) : json_line(reply));
}

Json request_too_long_reply() {
  return error_reply(nullptr, fmt::format("The request is too long. A request line can have at most {} bytes.",
                                          control_request_line_max));
}

FramedLine frame_request_line(std::string_view line) {
  if (!is_valid_utf8(line)) return FramingClose{};
  const std::string_view text = without_line_end(line);
  if (text.empty()) return FramingSkip{};

  auto parsed = parse_request_json(text);
  if (!parsed) return FramingReply{error_reply(nullptr, "The request is not a JSON object: " + parsed.error())};
  Json& request = *parsed;
  if (!request.is_object()) {
    return FramingReply{error_reply(nullptr, "The request is not a JSON object: A message must be a JSON object.")};
  }

  Json id = request.contains("id") ? std::move(request["id"]) : Json(nullptr);
  std::string id_text = member_text(text, "id").value_or("null");
  const auto method_field = request.find("method");
  if (method_field == request.end() || !method_field->is_string()) {
    return FramingReply{error_reply(std::move(id), "The request has no method."), std::move(id_text)};
  }
  const auto& name = method_field->get_ref<const std::string&>();
  const std::uint8_t index = control_method_index(name);
  if (index == unknown_control_index) {
    return FramingReply{
        error_reply_with_code(std::move(id),
                              control_error(ErrorCode::UnknownMethod, fmt::format("Unknown method \"{}\".", name))),
        std::move(id_text)};
  }
  const auto method = static_cast<ControlMethod>(index);

  Json params = Json::object();
  if (auto field = request.find("params"); field != request.end() && field->is_object()) params = std::move(*field);

  std::optional<ControlEditorOp> op;
  if (method == ControlMethod::Editor) {
    if (auto field = params.find("op"); field != params.end() && field->is_string()) {
      const auto& op_name = field->get_ref<const std::string&>();
      const std::uint8_t op_index = control_editor_op_index(op_name);
      if (op_index == unknown_control_index) {
        return FramingReply{error_reply(std::move(id), fmt::format("Unknown op \"{}\".", op_name)), std::move(id_text)};
      }
      op = static_cast<ControlEditorOp>(op_index);
    }
  }
  return ControlRequest{
      .id = std::move(id), .id_text = std::move(id_text), .method = method, .op = op, .params = std::move(params)};
}

IoResult<RequestLineStatus> read_request_line(LineReader& reader, std::string& line, std::size_t limit) {
  // One byte more than the limit: a line of exactly the limit still brings its newline.
  auto status = reader.read_line(line, limit + 1);
  if (!status) return std::unexpected(status.error());
  switch (*status) {
    case LineReader::Status::End: return RequestLineStatus::End;
    case LineReader::Status::Line: return RequestLineStatus::Line;
    case LineReader::Status::Full: break;
  }
  line.clear();
  if (auto skipped = reader.skip_line(); !skipped) return std::unexpected(skipped.error());
  return RequestLineStatus::TooLong;
}

}  // namespace tv
