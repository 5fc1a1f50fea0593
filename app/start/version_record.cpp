#include "app/start/version_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "core/base/log.h"
#include "core/base/sys_path.h"
#include "core/base/unicode.h"
#include "core/settings/settings_checks.h"

namespace tv::app {

namespace {

constexpr std::string_view log_target = "tessaravine_lib";

// The file's content, when it can be read and is text (UTF-8). A folder or a pipe under the
// name is no record of a version.
std::optional<std::string> read_text(const std::string& path) {
  auto bytes = sys::read_regular_file(path);
  if (!bytes || !is_valid_utf8(*bytes)) return std::nullopt;
  return std::move(*bytes);
}

// Replaces the content of a regular file, or makes a missing one; failures are the caller's to
// ignore. Anything else under the name stays untouched: opened without blocking and examined
// before a byte is written, a FIFO can neither hold the start for ever nor be fed the version.
bool write_text(const std::string& path, std::string_view text) {
  auto fd = sys::open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY, 0666);
  if (!fd) return false;
  auto info = sys::fstat(fd->get());
  if (!info || !S_ISREG(info->st_mode)) return false;
  if (sys::retry_on_eintr([&] { return ::ftruncate(fd->get(), 0); }) != 0) return false;
  if (!sys::write_all(fd->get(), text)) return false;
  return sys::close(std::move(*fd)).has_value();
}

void create_parent_folders(const std::string& path) {
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
}

}  // namespace

std::string beside_settings(std::string_view settings_path, std::string_view name) {
  const auto slash = settings_path.rfind('/');
  if (slash == std::string_view::npos) return std::string(name);
  std::string path(settings_path.substr(0, slash + 1));
  path.append(name);
  return path;
}

VersionHistory record_version_history(std::string_view settings_path, std::string_view running_version) {
  VersionHistory history;

  const std::string last_version_path = beside_settings(settings_path, last_version_file_name);
  std::optional<std::string> previous;
  if (auto text = read_text(last_version_path)) {
    const std::string_view trimmed = trim(*text);
    if (!trimmed.empty()) previous = std::string(trimmed);
  }
  if (previous != running_version) {
    create_parent_folders(last_version_path);
    (void)write_text(last_version_path, running_version);
    if (previous) {
      log::info(log_target, "Updated from {} to {}.", *previous, running_version);
      history.updated_from = std::move(previous);
    }
  }

  const std::string privacy_path = beside_settings(settings_path, privacy_notice_file_name);
  if (auto text = read_text(privacy_path); text && is_version_string(trim(*text))) {
    history.privacy_notice_seen = std::string(trim(*text));
  } else {
    history.privacy_notice_seen = history.updated_from && is_version_string(*history.updated_from)
                                      ? *history.updated_from
                                      : std::string(running_version);
    (void)write_text(privacy_path, history.privacy_notice_seen);
  }
  return history;
}

}  // namespace tv::app
