/*
 * Finds and reads the notices file: notice_folders derives the candidate folders from the
 * program's path, and read_notices tries them in order and returns the first text that is valid
 * UTF-8, so an unreadable or badly encoded file does not stop the search.
 */
#include "app/shell/notices.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/base/log.h"
#include "core/base/paths.h"
#include "core/base/sys_path.h"
#include "core/base/unicode.h"
#include "core/i18n/translations.h"

namespace tv::app {

namespace {

constexpr std::string_view log_target = "tessaravine_lib::web";

}  // namespace

// For "/usr/bin/app" the first split gives "/usr/bin" and the second "/usr", so the result is
// "/usr/share/tessaravine", then "/usr/bin".
std::vector<std::string> notice_folders(std::string_view program_path) {
  if (!is_valid_utf8(program_path)) return {};
  const auto program = split_folder_name(program_path);
  if (!program) return {};
  std::vector<std::string> folders;
  if (const auto parent = split_folder_name(program->first)) {
    folders.push_back(join_path(parent->first, "share/tessaravine"));
  }
  folders.push_back(program->first);
  return folders;
}

std::vector<std::string> notice_folders() {
  const auto program = sys::program_path("/proc/self/exe");
  if (!program) return {};
  return notice_folders(*program);
}

std::expected<std::string, ControlError> read_notices(std::span<const std::string> folders) {
  for (const std::string& folder : folders) {
    auto text = sys::read_regular_file(join_path(folder, notices_file_name));
    if (text && is_valid_utf8(*text)) return std::move(*text);
  }
  log::warn(log_target, "{} is in none of the folders {}.", notices_file_name, folders);
  return std::unexpected(control_error_from_key("native.web.the_license_texts_are_missing"));
}

}  // namespace tv::app
