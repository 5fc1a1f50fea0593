#pragma once
// The system's preferred languages: LANGUAGE (a colon list), else the first of LC_ALL,
// LC_MESSAGES and LANG that is set; "C" and "POSIX" name no language.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv::app {

// A locale name as a language tag: "de_DE.UTF-8" gives "de-DE", "sr_RS@latin" gives "sr-RS";
// none for "C", "POSIX" and empty names.
[[nodiscard]] std::optional<std::string> language_tag_from_locale(std::string_view locale);

// The preferred languages, most wanted first, from a reader of environment variables.
[[nodiscard]] std::vector<std::string> preferred_languages_from(
    const std::function<std::optional<std::string>(const char*)>& getenv);

// The process's preferred languages, most wanted first.
[[nodiscard]] std::vector<std::string> preferred_languages();

// The first of the process's preferred languages, or none.
[[nodiscard]] std::optional<std::string> first_preferred_language();

}  // namespace tv::app
