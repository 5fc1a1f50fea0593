/*
 * Picks language tags from locale variables through a reader passed in, so the same rules serve
 * the process environment and plain test values.
 */
#include "app/start/system_language.h"

#include <cstdlib>

namespace tv::app {

std::optional<std::string> language_tag_from_locale(std::string_view locale) {
  // Without either mark, end is npos and the whole name stays. Cutting first makes "C.UTF-8" count
  // as "C".
  const auto end = locale.find_first_of(".@");
  std::string tag(locale.substr(0, end));
  if (tag.empty() || tag == "C" || tag == "POSIX") return std::nullopt;
  for (char& c : tag) {
    if (c == '_') c = '-';
  }
  return tag;
}

std::vector<std::string> preferred_languages_from(
    const std::function<std::optional<std::string>(const char*)>& getenv) {
  std::vector<std::string> languages;
  if (auto list = getenv("LANGUAGE"); list && !list->empty()) {
    std::string_view rest = *list;
    while (true) {
      const auto colon = rest.find(':');
      // Empty entries give no tag, so "::de::" yields only "de". The last entry is handled before
      // the loop breaks, so npos is never used to advance.
      if (auto tag = language_tag_from_locale(rest.substr(0, colon))) languages.push_back(std::move(*tag));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
    // A LANGUAGE that names no language, such as "C", falls through to the variables below.
    if (!languages.empty()) return languages;
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    auto value = getenv(name);
    if (!value || value->empty()) continue;
    // The first variable that is set decides, even when it names no language ("C").
    if (auto tag = language_tag_from_locale(*value)) languages.push_back(std::move(*tag));
    break;
  }
  return languages;
}

std::vector<std::string> preferred_languages() {
  return preferred_languages_from([](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
  });
}

std::optional<std::string> first_preferred_language() {
  auto languages = preferred_languages();
  if (languages.empty()) return std::nullopt;
  return std::move(languages.front());
}

}  // namespace tv::app
