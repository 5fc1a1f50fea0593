#pragma once
// The user's base folders by the XDG base-directory rules: a variable that is unset, empty or
// not absolute falls back to its default under the home folder.

#include <optional>
#include <string>
#include <string_view>

namespace tv {

// HOME when it is absolute, else the home folder of the password database; none without either.
[[nodiscard]] std::optional<std::string> home_folder();

// $XDG_CONFIG_HOME, else ~/.config.
[[nodiscard]] std::optional<std::string> config_home();
// $XDG_DATA_HOME, else ~/.local/share.
[[nodiscard]] std::optional<std::string> data_home();
// $XDG_CACHE_HOME, else ~/.cache.
[[nodiscard]] std::optional<std::string> cache_home();

}  // namespace tv
