#pragma once
// The licence notices of what the program carries and links (THIRD_PARTY_NOTICES.md, written by
// the build beside the program), as the settings dialog's about section shows them.

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/control_error.h"

namespace tv::app {

inline constexpr std::string_view notices_file_name = "THIRD_PARTY_NOTICES.md";

// Where an installation keeps the notices, first to last: its resource folder
// ("share/tessaravine" in the parent of the program's folder), then the program's own folder.
// None for a program path without a folder or that is not UTF-8.
[[nodiscard]] std::vector<std::string> notice_folders(std::string_view program_path);

// The same for the running program.
[[nodiscard]] std::vector<std::string> notice_folders();

// The first notices file of the folders that reads as UTF-8 text. None read: a warning naming
// the folders, and "native.web.the_license_texts_are_missing" as the error.
[[nodiscard]] std::expected<std::string, ControlError> read_notices(std::span<const std::string> folders);

}  // namespace tv::app
