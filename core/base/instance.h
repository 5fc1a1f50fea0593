#pragma once
// The process's instance name: several copies of the application run side by side when each
// has its own name (own data folder, control socket and web-view data).

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

inline constexpr std::size_t instance_name_max = 32;

// Decides the name from the process's arguments (/proc/self/cmdline) and the variable
// TESSARAVINE_INSTANCE. No side effects; cannot fail.
[[nodiscard]] std::optional<std::string> instance_name();

// The same rule over given arguments (the program's own path first) and the variable's value
// (nullopt when unset). Arguments that are not valid UTF-8 are skipped.
[[nodiscard]] std::optional<std::string> instance_name_from(std::span<const std::string> args,
                                                            std::optional<std::string_view> env_value);

// The arguments the process was started with, as the kernel keeps them.
[[nodiscard]] std::vector<std::string> process_arguments();

}  // namespace tv
