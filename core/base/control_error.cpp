/*
 * Maps error codes to their wire names and back through one table indexed by the code's byte, and
 * builds errors that carry only a message and a code.
 */
#include "core/base/control_error.h"

#include <array>

namespace tv {

namespace {

// In byte order: the index is the code's byte.
constexpr std::array<std::string_view, 10> code_names{
    "permissionDenied", "unknownMethod", "noSuchTab",   "fileNotFound",  "fileTooLarge",
    "fileNotText",      "changedOnDisk", "unsavedText", "editorTimeout", "tabRequired",
};

}  // namespace

std::optional<std::string_view> error_code_name(ErrorCode code) {
  const auto index = static_cast<std::size_t>(code);
  // None is 10 and the table has ten entries, 0 to 9, so it is turned away here with the bytes
  // above it.
  if (index >= code_names.size()) return std::nullopt;
  return code_names[index];
}

std::optional<ErrorCode> error_code_from_name(std::string_view name) {
  for (std::size_t i = 0; i < code_names.size(); ++i) {
    if (code_names[i] == name) return static_cast<ErrorCode>(i);
  }
  return std::nullopt;
}

ControlError control_error(ErrorCode code, std::string message) {
  return ControlError{.message = std::move(message), .arguments = {}, .translation_key = std::nullopt, .code = code};
}

}  // namespace tv
