#pragma once
// Where `settings.json` lives, its one load at start (with the fallbacks for a missing,
// unreadable or damaged file), and its durable write.

#include <optional>
#include <string>
#include <string_view>

#include "core/base/os_error.h"
#include "core/settings/settings.h"

namespace tv {

inline constexpr std::string_view settings_file_name = "settings.json";

// "Tessaravine", or "Tessaravine-<instance>" for a named instance.
[[nodiscard]] std::string data_folder_name(std::optional<std::string_view> instance);

// The data folder in the user's configuration folder ($XDG_CONFIG_HOME/Tessaravine); none when
// no home folder can be found.
[[nodiscard]] std::optional<std::string> data_folder(std::optional<std::string_view> instance);

// `settings.json` in the data folder.
[[nodiscard]] std::string settings_file_path(std::string_view data_folder);

// The defaults with every agent permission off: for a file that exists but cannot be trusted.
[[nodiscard]] AppSettings locked_down_settings();

// An object holding the one member.
[[nodiscard]] Json json_object_with(std::string key, Json value);

// Renames the file to its name followed by ".bad-" and the nanoseconds since 1970, in the same
// folder, and logs how that went. Never fails: the load goes on either way.
void keep_bad_settings_aside(std::string_view path);

struct SettingsLoad {
  AppSettings settings;
  // False when the file exists but could not be read for a reason that may pass (no permission
  // now, an input or output error, no descriptor left): it may hold good settings, which a save
  // of this run's fallback would destroy, so this run saves none.
  bool saves_allowed = true;
};

// The settings of the file at `path`, cleaned. Never fails: a missing file gives the defaults;
// a file that cannot be read for a passing reason stays where it is and gives the locked-down
// settings with saves off; one that cannot be read otherwise, or is not a JSON object, is kept
// aside and gives the locked-down settings; a damaged object is kept aside and read key by key,
// each bad key at its default. Writes nothing else and creates no folder.
[[nodiscard]] SettingsLoad load_settings(std::string_view path);

// Writes the settings file whole: the folder (and its parents) made when missing, then
// "settings.json.tmp" beside it written afresh, flushed to the disk and renamed over the file,
// and the folder flushed. A settings file that is a symbolic link is written through to its
// target (the temporary file beside that), and an existing file keeps its permissions. On
// failure the previous file stays as it was and no temporary file remains. Writes of the
// process are taken one at a time, and with other processes under the data folder's lock, since
// they share the one temporary file.
[[nodiscard]] IoResult<void> write_settings_file(std::string_view path, const AppSettings& settings);

namespace testing {
// While set, settings writes stop with an error after the temporary file and before the rename,
// as a crash at that point would.
void stop_settings_writes_before_rename(bool stop);
}  // namespace testing

}  // namespace tv
