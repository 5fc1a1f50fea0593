#include "core/settings/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "core/agents/agent_permissions.h"
#include "core/base/json_read.h"
#include "core/base/log.h"
#include "core/base/paths.h"
#include "core/base/sync.h"
#include "core/base/sys_path.h"
#include "core/base/unicode.h"
#include "core/base/xdg_dirs.h"
#include "core/settings/settings_sanitize.h"

namespace tv {

namespace {

constexpr std::string_view log_target = "tessaravine_core::settings";
constexpr std::string_view product_folder = "Tessaravine";

std::atomic<bool> stop_before_rename{false};

// The whole file as UTF-8 text; only a regular file is read (a FIFO would block the start).
IoResult<std::string> read_text_file(std::string_view path) {
  auto text = sys::read_regular_file(path);
  if (!text) return std::unexpected(text.error());
  if (!is_valid_utf8(*text)) return std::unexpected(IoError::custom("the file is not valid UTF-8 text", EILSEQ));
  return text;
}

// A read failure that says nothing about the file itself and may be gone at the next start: no
// permission now, a failing disk or network, no descriptor or memory left. Keeping the file aside
// would cost the user every setting for good.
bool is_passing_read_error(const IoError& error) {
  static constexpr int passing[] = {EACCES, EPERM, EIO,       EMFILE, ENFILE, ENOMEM,
                                    EAGAIN, EBUSY, ETIMEDOUT, ESTALE, ENOLCK, ENOBUFS};
  return std::ranges::any_of(passing, [&](int code) { return error.is(code); });
}

// Folder part (with its trailing "/") and file name of a path.
std::pair<std::string_view, std::string_view> split_path(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return {{}, path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::string nanoseconds_since_1970() {
  const auto since =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
  return std::to_string(since.count() < 0 ? 0 : since.count());
}

IoError with_context(std::string_view what, std::string_view path, const IoError& error) {
  return IoError::custom(fmt::format("cannot {} {}: {}", what, path, format_os_error(error)), error.os_code());
}

}  // namespace

std::string data_folder_name(std::optional<std::string_view> instance) {
  if (!instance) return std::string(product_folder);
  return fmt::format("{}-{}", product_folder, *instance);
}

std::optional<std::string> data_folder(std::optional<std::string_view> instance) {
  auto config = xdg_config_home();
  if (!config) return std::nullopt;
  if (!config->ends_with('/')) *config += '/';
  *config += data_folder_name(instance);
  return config;
}

std::string settings_file_path(std::string_view data_folder) {
  return fmt::format("{}/{}", data_folder, settings_file_name);
}

AppSettings locked_down_settings() {
  AppSettings settings = default_settings();
  settings.agent_permissions = locked_down_agent_permissions();
  return settings;
}

Json json_object_with(std::string key, Json value) {
  Json object = Json::object();
  object[std::move(key)] = std::move(value);
  return object;
}

void keep_bad_settings_aside(std::string_view path) {
  const auto [folder, name] = split_path(path);
  const std::string aside = fmt::format("{}{}.bad-{}", folder, name, nanoseconds_since_1970());
  if (auto renamed = sys::rename(path, aside); !renamed) {
    log::warn(log_target, "Settings: cannot keep {} aside: {}", path, format_os_error(renamed.error()));
    return;
  }
  log::warn(log_target, "Settings: kept the settings that did not load as {}", aside);
}

SettingsLoad load_settings(std::string_view path) {
  SettingsLoad load;
  load.settings = [&] {
    auto text = read_text_file(path);
    if (!text) {
      if (text.error().is(ENOENT)) return default_settings();
      if (is_passing_read_error(text.error())) {
        // The file may be perfectly good: it stays where it is, and since the next save would
        // write the fallback over it, nothing is saved until a start that can read it.
        log::warn(log_target,
                  "Settings: cannot read {}: {}. It stays where it is, and no settings are saved during this run. "
                  "The defaults load, with every agent action off.",
                  path, format_os_error(text.error()));
        load.saves_allowed = false;
        return locked_down_settings();
      }
      log::warn(log_target, "Settings: cannot read {}: {}", path, format_os_error(text.error()));
      keep_bad_settings_aside(path);
      return locked_down_settings();
    }
    if (auto parsed = parse_settings(*text)) return std::move(*parsed);

    // Kept aside before the text is looked at again: even a file whose keys all read one by
    // one (one that only repeats a key) failed as a whole and is not written over.
    keep_bad_settings_aside(path);
    auto generic = parse_strict_json(*text, {.keep_number_texts = true});
    if (!generic || !generic->value.is_object()) {
      log::warn(log_target, "Settings: {} is not JSON. The defaults load, with every agent action off.", path);
      return locked_down_settings();
    }
    Json good = Json::object();
    for (auto& [key, value] : generic->value.items()) {
      if (!settings_from_json_value(json_object_with(key, value))) {
        log::warn(log_target, "Settings: {}: the value of {} is not valid. It gets its default.", path, key);
        continue;
      }
      // The keys of a parsed object are distinct already.
      append_member(good, key, std::move(value));
    }
    auto read = settings_from_json_value(good);
    if (!read) return locked_down_settings();
    keep_number_texts(*read, generic->number_texts);
    return std::move(*read);
  }();
  sanitize_settings(load.settings);
  return load;
}

IoResult<void> write_settings_file(std::string_view path, const AppSettings& settings) {
  // Two writers (the save thread and the quit work) may meet; with one temporary name between
  // them, one's removal would pull the other's file away.
  static Guarded<int> writes(0);
  const std::string text = write_settings_json(settings);
  if (sys::has_nul(path)) return std::unexpected(with_context("write", path, sys::c_path(path).error()));
  const auto guard = lock(writes);

  const auto [folder, name] = split_path(path);
  if (!folder.empty()) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folder), error);
    if (error) return std::unexpected(with_context("create the folder", folder, IoError::from_errno(error.value())));
  }
  // A second process of the same data folder (a window that started without the control
  // channel) shares the temporary file too, and the unsaved store beside it: the folder's lock
  // keeps their writes apart. Where the file system has no such locks the write goes ahead.
  const std::string_view folder_path = folder.empty() ? std::string_view(".") : folder;
  const auto folder_lock = sys::lock_folder(folder_path);

  // A settings file that is a link (kept with the user's other dotfiles) stays a link: its target
  // is replaced, through a temporary file beside it, so that the rename stays on its file system.
  const std::string target = write_target(path);
  const std::string temp = fmt::format("{}.tmp", target);
  mode_t mode = 0666;
  auto rule = sys::NewFileMode::LessUmask;
  if (auto existing = sys::stat(target); existing && S_ISREG(existing->st_mode)) {
    mode = existing->st_mode & 07777;
    rule = sys::NewFileMode::Exact;
  }
  if (auto written = sys::write_new_file(temp, text, mode, rule); !written) {
    return std::unexpected(with_context("write", temp, written.error()));
  }
  if (stop_before_rename.load()) {
    return std::unexpected(IoError::custom(fmt::format("stopped before replacing {}", path)));
  }
  if (auto renamed = sys::rename(temp, target); !renamed) {
    (void)sys::unlink(temp);
    return std::unexpected(with_context("replace", target, renamed.error()));
  }
  // The new name is on the disk only once the folder is; a failure here leaves the file
  // written and is not worth a failed save.
  const auto target_folder = split_path(target).first;
  (void)sys::fsync_dir(target_folder.empty() ? std::string_view(".") : target_folder);
  return {};
}

namespace testing {
void stop_settings_writes_before_rename(bool stop) {
  stop_before_rename.store(stop);
}
}  // namespace testing

}  // namespace tv
