#pragma once
// The user's base folders after the XDG base-directory rules: a variable that is unset, empty or
// not an absolute path falls back to its default under the home folder.

#include <optional>
#include <string>
#include <string_view>

namespace tv {

// HOME when it is an absolute path, else the home folder of the password database's entry for
// the real user; none when neither gives an absolute path.
[[nodiscard]] std::optional<std::string> home_dir();

// XDG_CONFIG_HOME, else ~/.config.
[[nodiscard]] std::optional<std::string> xdg_config_home();
// XDG_DATA_HOME, else ~/.local/share.
[[nodiscard]] std::optional<std::string> xdg_data_home();
// XDG_CACHE_HOME, else ~/.cache.
[[nodiscard]] std::optional<std::string> xdg_cache_home();

// The rule itself: `value` of the variable (none when unset), the home folder, and the default
// relative to it ("/.config").
[[nodiscard]] std::optional<std::string> xdg_dir_from(std::optional<std::string_view> value,
                                                      const std::optional<std::string>& home,
                                                      std::string_view home_relative_default);

}  // namespace tv
