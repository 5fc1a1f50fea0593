#include "app/start/privacy_notice.h"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "app/start/version_record.h"
#include "core/base/sync.h"
#include "core/base/sys_path.h"
#include "core/documents/document_file.h"
#include "core/settings/settings_checks.h"

namespace tv::app {

namespace {

IoError with_context(std::string_view what, std::string_view path, const IoError& error) {
  return IoError::custom(fmt::format("Cannot {} {}: {}", what, path, format_os_error(error)), error.os_code());
}

std::string_view folder_of(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return slash == 0 ? std::string_view("/") : path.substr(0, slash);
}

}  // namespace

IoResult<void> write_privacy_notice_seen(std::string_view settings_path, std::string_view version) {
  const std::string path = beside_settings(settings_path, privacy_notice_file_name);
  if (sys::has_nul(path)) return std::unexpected(with_context("write", path, sys::c_path(path).error()));
  const std::string_view folder = folder_of(path);
  std::error_code made;
  std::filesystem::create_directories(std::filesystem::path(folder), made);
  if (made) return std::unexpected(with_context("create the folder", folder, IoError::from_errno(made.value())));

  const std::string temp = path + ".tmp";
  if (auto written = sys::write_new_file(temp, version, 0666, sys::NewFileMode::LessUmask); !written) {
    return std::unexpected(with_context("write", temp, written.error()));
  }
  if (auto renamed = sys::rename(temp, path); !renamed) {
    (void)sys::unlink(temp);
    return std::unexpected(with_context("replace", path, renamed.error()));
  }
  // The rename is on the disk only once the folder is. Should that flush fail, the file is
  // written all the same and the shell must say so: the call succeeds.
  (void)sys::fsync_dir(folder);
  return {};
}

std::expected<Json, ControlError> privacy_notice_seen(Shell& shell, const Json& params) {
  const auto member = params.is_object() ? params.find("version") : params.end();
  if (!params.is_object() || member == params.end() || !member->is_string()) {
    return std::unexpected(control_error(ErrorCode::None, "Parameter version is required."));
  }
  const std::string& version = member->get_ref<const std::string&>();
  if (!is_version_string(version)) {
    return std::unexpected(control_error(ErrorCode::None, "Parameter version must be a version such as 1.0.0."));
  }
  // Held across the write: two calls at once share the temporary file, and the field and the
  // file must end with the same version.
  auto seen = lock(shell.privacy_notice_seen);
  if (auto written = write_privacy_notice_seen(shell.settings_path, version); !written) {
    return std::unexpected(control_error_from_io(written.error()));
  }
  *seen = version;
  return Json{{"ok", true}};
}

}  // namespace tv::app
