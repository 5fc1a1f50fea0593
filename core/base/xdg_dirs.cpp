/*
 * Each folder lookup reads its variable and the home folder, then passes both to xdg_dir_from,
 * which chooses without touching the environment, so the rule can be tried with plain values.
 * Nothing here creates a folder or checks that it exists.
 */
#include "core/base/xdg_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace tv {

namespace {

// The view points into the environment itself, so callers copy it before HOME or the like can
// change. A variable set to nothing gives an empty view, not none.
std::optional<std::string_view> env(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string_view(value);
}

bool is_absolute(std::string_view path) {
  return !path.empty() && path.front() == '/';
}

std::optional<std::string> password_database_home() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  if (size <= 0) size = 16384;
  std::vector<char> buffer(static_cast<std::size_t>(size));
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry gives 0 with `found` null, hence both tests. pw_dir points into
  // `buffer` and must be copied before returning.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir) {
    return std::nullopt;
  }
  std::string home(found->pw_dir);
  if (!is_absolute(home)) return std::nullopt;
  return home;
}

// A home of "/" must not give "//.config".
std::string join(std::string_view base, std::string_view relative) {
  std::string path(base);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path == "/") path.clear();
  path.append(relative);
  return path;
}

}  // namespace

std::optional<std::string> home_dir() {
  if (auto home = env("HOME"); home && is_absolute(*home)) return std::string(*home);
  return password_database_home();
}

std::optional<std::string> xdg_dir_from(std::optional<std::string_view> value, const std::optional<std::string>& home,
                                        std::string_view home_relative_default) {
  // An absolute value wins unchanged, even when no home folder is known.
  if (value && is_absolute(*value)) return std::string(*value);
  if (!home) return std::nullopt;
  return join(*home, home_relative_default);
}

std::optional<std::string> xdg_config_home() {
  return xdg_dir_from(env("XDG_CONFIG_HOME"), home_dir(), "/.config");
}

std::optional<std::string> xdg_data_home() {
  return xdg_dir_from(env("XDG_DATA_HOME"), home_dir(), "/.local/share");
}

std::optional<std::string> xdg_cache_home() {
  return xdg_dir_from(env("XDG_CACHE_HOME"), home_dir(), "/.cache");
}

}  // namespace tv
