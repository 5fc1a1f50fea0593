/*
 * Keeps a downloaded package and its record on disk, and parses such a record back. Keeping runs
 * through the folder check, the removal of the old record, the package and the new record, and
 * stops at the first step that fails. The file steps come in as a table of functions, so a caller
 * can watch or replace them.
 */
#include "app/updates/pending_update.h"

#include <sys/stat.h>

#include <filesystem>

#include <fmt/format.h>

#include "core/base/sys_path.h"
#include "core/documents/unsaved_store.h"

namespace tv::app {

const PendingFileOps& real_pending_file_ops() {
  static const PendingFileOps ops{
      .write_atomic = [](std::string_view path, std::string_view bytes) { return write_file_atomic(path, bytes); },
      .sync_folder = [](std::string_view folder) { return sys::fsync_dir(folder); },
      .remove = [](std::string_view path) { (void)sys::unlink(path); },
  };
  return ops;
}

// "/home/u/settings.json" gives "/home/u/update", and a bare "settings.json" gives "./update".
std::string update_dir_for(std::string_view settings_path) {
  const auto slash = settings_path.rfind('/');
  const std::string_view folder = slash == std::string_view::npos ? "." : settings_path.substr(0, slash);
  return fmt::format("{}/update", folder);
}

IoResult<void> make_update_dir(const std::string& dir) {
  const auto parent = std::filesystem::path(dir).parent_path();
  // The error is dropped because a parent that is still missing makes the mkdir below fail with
  // its own error.
  std::error_code error;
  std::filesystem::create_directories(parent, error);
  // A folder left by an earlier update is fine, so EEXIST passes; lstat, which does not follow
  // links, then tells what the name really is.
  if (auto made = sys::mkdir(dir, 0700); !made && !made.error().is(EEXIST)) return made;
  const auto info = sys::lstat(dir);
  if (!info) return std::unexpected(info.error());
  // A link or a file planted at the name is no update folder.
  if (!S_ISDIR(info->st_mode)) return std::unexpected(IoError::from_errno(ENOTDIR));
  // mkdir leaves the mode of an existing folder alone, so it is set here.
  return sys::chmod(dir, 0700);
}

IoResult<void> keep_pending_update(const std::string& dir, const PendingUpdate& update,
                                   std::span<const std::uint8_t> package, const PendingFileOps& ops) {
  if (auto made = make_update_dir(dir); !made) return made;
  const std::string record_path = dir + "/pending.json";
  // Without this removal and its flush, a crash during the next write could leave the old record
  // beside the new package.
  ops.remove(record_path);
  if (auto synced = ops.sync_folder(dir); !synced) return synced;
  const std::string_view bytes(reinterpret_cast<const char*>(package.data()), package.size());
  if (auto written = ops.write_atomic(dir + "/pending.bin", bytes); !written) return written;
  if (auto synced = ops.sync_folder(dir); !synced) return synced;
  Json record = Json::object();
  record["version"] = update.version;
  record["raw_json"] = update.raw_json;
  if (auto written = ops.write_atomic(record_path, record.dump()); !written) return written;
  return ops.sync_folder(dir);
}

std::expected<PendingUpdate, std::string> read_pending_record(std::string_view text) {
  auto value = parse_json_strict(text);
  if (!value) return std::unexpected(value.error());
  // Both forms check only that the version is text; raw_json may be any JSON value here.
  if (value->is_array()) {
    if (value->size() != 2 || !(*value)[0].is_string()) return std::unexpected("not a pending update");
    return PendingUpdate{.version = (*value)[0].get<std::string>(), .raw_json = (*value)[1]};
  }
  if (!value->is_object()) return std::unexpected("not a pending update");
  const auto version = value->find("version");
  const auto raw = value->find("raw_json");
  if (version == value->end() || raw == value->end() || !version->is_string()) {
    return std::unexpected("not a pending update");
  }
  return PendingUpdate{.version = version->get<std::string>(), .raw_json = *raw};
}

}  // namespace tv::app
