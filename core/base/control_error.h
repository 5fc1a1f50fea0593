#pragma once
// The error value of control methods, page shell calls and tab and pane operations, and the
// error codes that travel with it over the control channel.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tv {

// An error code. The byte values are fixed (agents see the names, the values order the table);
// `None` is the byte 10 and means that the error has no code.
enum class ErrorCode : std::uint8_t {
  PermissionDenied = 0,
  UnknownMethod = 1,
  NoSuchTab = 2,
  FileNotFound = 3,
  FileTooLarge = 4,
  FileNotText = 5,
  ChangedOnDisk = 6,
  UnsavedText = 7,
  EditorTimeout = 8,
  TabRequired = 9,
  None = 10,
};

// The wire name of a code ("permissionDenied", …), or nothing for `None` and bytes outside the table.
[[nodiscard]] std::optional<std::string_view> error_code_name(ErrorCode code);
// The code of a wire name (exact comparison), or nothing when the name is not one of the ten.
[[nodiscard]] std::optional<ErrorCode> error_code_from_name(std::string_view name);

// One placeholder value of a translated error text: the placeholder's name and its text.
using ErrorArgument = std::pair<std::string, std::string>;

struct ControlError {
  // The English message; this is what goes on the wire.
  std::string message;
  // Values for the placeholders of the translated form; possibly empty.
  std::vector<ErrorArgument> arguments;
  // A key of the translation tables. It must point at static text (a literal or a table
  // entry): the error outlives the code that made it.
  std::optional<std::string_view> translation_key;
  ErrorCode code = ErrorCode::None;

  friend bool operator==(const ControlError&, const ControlError&) = default;
};

// An error with `message` and `code` (`ErrorCode::None` for none), no arguments and no key.
[[nodiscard]] ControlError control_error(ErrorCode code, std::string message);

}  // namespace tv
