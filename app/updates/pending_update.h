#pragma once
// The downloaded update kept on disk until it is installed: `pending.bin` (the verified package)
// and `pending.json` ({"version", "raw_json"}) in the folder "update" beside the settings.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/os_error.h"
#include "core/base/strict_json.h"

namespace tv::app {

struct PendingUpdate {
  std::string version;
  Json raw_json;
};

// The file steps of keeping an update, so that a test can follow their order.
struct PendingFileOps {
  std::function<IoResult<void>(std::string_view path, std::string_view bytes)> write_atomic;
  std::function<IoResult<void>(std::string_view folder)> sync_folder;
  std::function<void(std::string_view path)> remove;
};
[[nodiscard]] const PendingFileOps& real_pending_file_ops();

// The folder "update" beside the settings file.
[[nodiscard]] std::string update_dir_for(std::string_view settings_path);

// Makes the folder (mode 0700, missing parents 0777) and sets its mode to 0700 again.
[[nodiscard]] IoResult<void> make_update_dir(const std::string& dir);

// Writes the package and then the record, each through `pending.tmp` and a rename, flushing the
// folder after each rename; the old record goes first, so a record means a whole package.
[[nodiscard]] IoResult<void> keep_pending_update(const std::string& dir, const PendingUpdate& update,
                                                 std::span<const std::uint8_t> package,
                                                 const PendingFileOps& ops = real_pending_file_ops());

// The record from `pending.json`'s text: an object with `version` (text) and `raw_json` in any
// order, other keys ignored, or a two-element array of the same; a repeated or missing key makes
// it unreadable.
[[nodiscard]] std::expected<PendingUpdate, std::string> read_pending_record(std::string_view text);

}  // namespace tv::app
