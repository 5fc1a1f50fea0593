#pragma once
// The control channel's line protocol: the method, editor-operation and window-action tables,
// the framing of request lines and the reply builders. The server, the permission rule, the
// client and the control methods all speak through these.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "core/base/control_error.h"
#include "core/base/os_error.h"
#include "core/base/strict_json.h"
#include "core/control/line_reader.h"

namespace tv {

using Json = nlohmann::ordered_json;

// The most bytes a request line may hold before its newline.
inline constexpr std::size_t control_request_line_max = 210'763'776;
// What the index functions answer for a name that is not in their table.
inline constexpr std::uint8_t unknown_control_index = 255;
// The nesting the server reads in a request. The writer recurses per level, so an echoed
// id nested a million deep would overflow the stack of the connection thread.
inline constexpr std::size_t control_request_depth_max = 128;

enum class ControlMethod : std::uint8_t {
  Ping = 0,
  Open = 1,
  New = 2,
  ResolveTab = 3,
  ListTabs = 4,
  FocusTab = 5,
  CloseTab = 6,
  Save = 7,
  Editor = 8,
  SetTheme = 9,
  Window = 10,
  SetContentWidth = 11,
  GetSettings = 12,
  UpdateSettings = 13,
  Rename = 14,
  SetViewMode = 15,
  Debug = 16,
};
inline constexpr std::size_t control_method_count = 17;

enum class ControlEditorOp : std::uint8_t {
  Read = 0,
  Outline = 1,
  GetSelection = 2,
  Replace = 3,
  Insert = 4,
  SetText = 5,
  ScrollTo = 6,
  SetSelection = 7,
  Flush = 8,
};
inline constexpr std::size_t control_editor_op_count = 9;

enum class ControlWindowAction : std::uint8_t {
  Show = 0,
  Activate = 1,
  Minimize = 2,
  Maximize = 3,
  Restore = 4,
};
inline constexpr std::size_t control_window_action_count = 5;

// Index of a name in its table (exact, case-sensitive), or `unknown_control_index`.
[[nodiscard]] std::uint8_t control_method_index(std::string_view name);
[[nodiscard]] std::uint8_t control_editor_op_index(std::string_view name);
[[nodiscard]] std::uint8_t control_window_action_index(std::string_view name);

[[nodiscard]] std::string_view control_method_name(ControlMethod method);
[[nodiscard]] std::string_view control_editor_op_name(ControlEditorOp op);
[[nodiscard]] std::string_view control_window_action_name(ControlWindowAction action);

// "show, activate, minimize, maximize, or restore": the window actions for a refusal text.
[[nodiscard]] std::string window_action_list();

// Replies. Keys in wire order: "id", then "result" or "error".
[[nodiscard]] Json success_reply(Json id, Json result);
[[nodiscard]] Json error_reply(Json id, std::string_view message);
// `error_reply` of the error's message, with "code" when the error has one.
[[nodiscard]] Json error_reply_with_code(Json id, const ControlError& error);

// The compact form of one line: no blanks between tokens, non-ASCII written as UTF-8, one
// newline at the end. Invalid UTF-8 inside strings is replaced rather than refused: a reply
// must always be writable.
[[nodiscard]] std::string json_line(const Json& value);
// The reply's line with its "id" written as `id_text`, the request's own text of its id
// (`ControlRequest::id_text`); the other members as `json_line` writes them.
[[nodiscard]] std::string reply_line(const Json& reply, std::string_view id_text);
// Writes the reply line completely, its id as `id_text` when given (see `reply_line`); a peer
// that has gone is an error, never a signal.
[[nodiscard]] IoResult<void> write_reply_line(int socket, const Json& reply,
                                              std::optional<std::string_view> id_text = std::nullopt);

// A request that passed the framing rules.
struct ControlRequest {
  Json id;  // null when absent
  // The id as the client wrote it, for the reply to echo: read and written again it could
  // come back otherwise (1.0 as 1, an integer beyond 64 bits as a double, a string's escapes
  // decoded), and a client that matches replies by id would not find its own. Only the blanks
  // between tokens are left out, as a reply line holds none. "null" when absent.
  std::string id_text = "null";
  ControlMethod method;
  // The editor's "op" when it is one of the table's names; none when absent or not a string
  // (the method itself reports that).
  std::optional<ControlEditorOp> op;
  Json params;  // always an object
};

// What the framing rules make of one request line.
struct FramingReply {
  Json reply;                    // send it; the connection stays open
  std::string id_text = "null";  // its id as the request wrote it
};
struct FramingSkip {};   // an empty line: no reply
struct FramingClose {};  // invalid UTF-8: close the connection without a reply
using FramedLine = std::variant<ControlRequest, FramingReply, FramingSkip, FramingClose>;

// Applies the framing rules to one line as read (its newline included or not).
[[nodiscard]] FramedLine frame_request_line(std::string_view line);

// The reply to a line over `control_request_line_max` bytes.
[[nodiscard]] Json request_too_long_reply();

enum class RequestLineStatus {
  Line,     // `line` holds one request line, at most the limit plus its newline
  TooLong,  // the line was over the limit; it has been read and dropped
  End,      // the client closed its side
};

// Reads the next request line for the server, at most `limit` bytes before its newline.
// `limit` is `control_request_line_max` outside tests.
[[nodiscard]] IoResult<RequestLineStatus> read_request_line(LineReader& reader, std::string& line,
                                                            std::size_t limit = control_request_line_max);

}  // namespace tv
