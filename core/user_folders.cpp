/*
 * Finds the user's base folders from environment variables, with fallbacks below the home folder.
 * The password database is asked only when neither the folder's own variable nor HOME is absolute.
 * Nothing here checks that a folder exists or creates it.
 */
#include "core/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace tv {

namespace {

std::optional<std::string> absolute_variable(const char* name) {
  const char* value = std::getenv(name);
  // An empty value fails here too, as its first character is the terminator.
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::string(value);
}

std::optional<std::string> password_database_home() {
  const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no size to suggest.
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096);
  for (;;) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    const int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    // ERANGE means the buffer was too small. Doubling from 4096 reaches 1 MiB after eight rounds,
    // where the retries end.
    if (error == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') return std::nullopt;
    return std::string(found->pw_dir);
  }
}

std::optional<std::string> base_folder(const char* variable, std::string_view under_home) {
  if (auto folder = absolute_variable(variable)) return folder;
  auto home = home_folder();
  if (!home) return std::nullopt;
  // A home of "/" gives "/.config", not "//.config".
  if (!home->ends_with('/')) *home += '/';
  *home += under_home;
  return home;
}

}  // namespace

std::optional<std::string> home_folder() {
  if (auto home = absolute_variable("HOME")) return home;
  return password_database_home();
}

std::optional<std::string> config_home() {
  return base_folder("XDG_CONFIG_HOME", ".config");
}

std::optional<std::string> data_home() {
  return base_folder("XDG_DATA_HOME", ".local/share");
}

std::optional<std::string> cache_home() {
  return base_folder("XDG_CACHE_HOME", ".cache");
}

}  // namespace tv
