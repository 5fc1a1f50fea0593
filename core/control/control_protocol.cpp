#include "core/control/control_protocol.h"

#include <array>

#include <fmt/format.h>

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
  try {
    return Json::parse(text, limit_depth);
  } catch (const TooDeep&) {
    return std::unexpected(fmt::format("the JSON is nested deeper than {} levels", control_request_depth_max));
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(json_error_description(error));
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

IoResult<void> write_reply_line(int socket, const Json& reply) {
  return send_all(socket, json_line(reply));
}

std::string json_error_description(const nlohmann::json::exception& error) {
  std::string_view text = error.what();
  if (text.starts_with("[json.exception.")) {
    if (const auto end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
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
  const auto method_field = request.find("method");
  if (method_field == request.end() || !method_field->is_string()) {
    return FramingReply{error_reply(std::move(id), "The request has no method.")};
  }
  const auto& name = method_field->get_ref<const std::string&>();
  const std::uint8_t index = control_method_index(name);
  if (index == unknown_control_index) {
    return FramingReply{error_reply_with_code(
        std::move(id), control_error(ErrorCode::UnknownMethod, fmt::format("Unknown method \"{}\".", name)))};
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
        return FramingReply{error_reply(std::move(id), fmt::format("Unknown op \"{}\".", op_name))};
      }
      op = static_cast<ControlEditorOp>(op_index);
    }
  }
  return ControlRequest{.id = std::move(id), .method = method, .op = op, .params = std::move(params)};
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
