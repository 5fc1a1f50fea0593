/*
 * Finds the instance name of this process, from its own command line first and the environment
 * after that, and reduces it to the allowed characters.
 */
#include "core/base/instance.h"

#include <fcntl.h>

#include <cstdlib>
#include <vector>

#include "core/base/sys_path.h"
#include "core/base/unicode.h"

namespace tv {

namespace {

constexpr std::string_view instance_prefix = "--instance=";

bool allowed(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Drops other characters rather than refusing the name: "a b!" gives "ab", and a name with nothing
// left gives none.
std::optional<std::string> clean(std::string_view raw) {
  // Every kept character is ASCII, so a byte walk keeps exactly the allowed characters: the
  // bytes of a non-ASCII character are all >= 0x80 and none of them is kept.
  std::string kept;
  for (char c : raw) {
    if (kept.size() == instance_name_max) break;
    if (allowed(c)) kept.push_back(c);
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

}  // namespace

std::optional<std::string> instance_name_from(std::span<const std::string> args,
                                              std::optional<std::string_view> env_value) {
  for (const std::string& arg : args) {
    if (!is_valid_utf8(arg)) continue;
    // The first match decides, even when cleaning leaves nothing: "--instance=!!" gives no name
    // and the environment is not asked.
    if (arg.starts_with(instance_prefix)) return clean(std::string_view(arg).substr(instance_prefix.size()));
  }
  if (!env_value || !is_valid_utf8(*env_value)) return std::nullopt;
  return clean(*env_value);
}

std::vector<std::string> process_arguments() {
  std::vector<std::string> args;
  auto fd = sys::open("/proc/self/cmdline", O_RDONLY);
  // A failed open or read gives an empty list, so the environment alone decides.
  if (!fd) return args;
  auto bytes = sys::read_all(fd->get());
  if (!bytes) return args;
  std::string_view rest = *bytes;
  while (!rest.empty()) {
    // A NUL byte ends each argument, so two in a row give an empty argument, which is kept.
    const auto end = rest.find('\0');
    args.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return args;
}

std::optional<std::string> instance_name() {
  const auto args = process_arguments();
  const char* env = std::getenv("TESSARAVINE_INSTANCE");
  return instance_name_from(args, env ? std::optional<std::string_view>(env) : std::nullopt);
}

}  // namespace tv
