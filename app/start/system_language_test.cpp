/*
 * Checks the conversion of single locale names, then the order of the variables with a map as the
 * environment, and last the same order through the real process environment.
 */
#include "app/start/system_language.h"

#include <gtest/gtest.h>

#include <map>

#include "core/testing/scoped_env.h"

namespace tv::app {
namespace {

// "C.UTF-8" is here because the encoding must be cut before the name is compared with "C".
TEST(SystemLanguage, TurnsLocaleNamesIntoTags) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"de_DE.UTF-8", "de-DE"}, {"de_AT", "de-AT"},  {"en", "en"},
      {"sr_RS@latin", "sr-RS"}, {"C", std::nullopt}, {"C.UTF-8", std::nullopt},
      {"POSIX", std::nullopt},  {"", std::nullopt},
  };
  for (const auto& [locale, tag] : cases) EXPECT_EQ(language_tag_from_locale(locale), tag) << locale;
}

TEST(SystemLanguage, ReadsTheVariablesInOrder) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    Env env;
    std::vector<std::string> expected;
  };
  // An empty variable counts as unset, but "C" differs by variable: in LANGUAGE the search goes on
  // to LANG, while in LC_ALL it ends with no language.
  const Case cases[] = {
      {{}, {}},
      {{{"LANG", "de_DE.UTF-8"}}, {"de-DE"}},
      {{{"LANGUAGE", "fr_FR:de:en"}, {"LANG", "de_DE.UTF-8"}}, {"fr-FR", "de", "en"}},
      {{{"LANGUAGE", ""}, {"LC_MESSAGES", "en_GB.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, {"en-GB"}},
      {{{"LANGUAGE", "C"}, {"LANG", "de_DE.UTF-8"}}, {"de-DE"}},
      {{{"LC_ALL", "C"}, {"LANG", "de_DE.UTF-8"}}, {}},
      {{{"LC_ALL", ""}, {"LANG", "de_CH.UTF-8"}}, {"de-CH"}},
      {{{"LANGUAGE", "::de::"}}, {"de"}},
  };
  for (const Case& c : cases) {
    const auto languages = preferred_languages_from([&](const char* name) -> std::optional<std::string> {
      const auto it = c.env.find(name);
      // A missing name gives nullopt and an empty one gives an empty string, so both ways of being
      // unset are covered.
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    });
    EXPECT_EQ(languages, c.expected);
  }
}

TEST(SystemLanguage, ReadsTheProcessEnvironment) {
  struct Case {
    // Every case states all four variables, so the locale of the machine that runs the tests
    // cannot decide a result.
    std::optional<std::string> language, lc_all, lc_messages, lang;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"de:en", std::nullopt, std::nullopt, "fr_FR.UTF-8", {"de", "en"}},
      {std::nullopt, "en_GB.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8", {"en-GB"}},
      {std::nullopt, std::nullopt, "fr_FR.UTF-8", "de_DE.UTF-8", {"fr-FR"}},
      {std::nullopt, std::nullopt, std::nullopt, "de_DE.UTF-8", {"de-DE"}},
      {std::nullopt, std::nullopt, std::nullopt, "C", {}},
      {std::nullopt, "POSIX", std::nullopt, "de_DE.UTF-8", {}},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    // Named objects keep the values in place until the iteration ends; an unnamed temporary would
    // be gone before the checks.
    tv::testing::ScopedEnv language("LANGUAGE", c.language);
    tv::testing::ScopedEnv all("LC_ALL", c.lc_all);
    tv::testing::ScopedEnv messages("LC_MESSAGES", c.lc_messages);
    tv::testing::ScopedEnv lang("LANG", c.lang);
    EXPECT_EQ(preferred_languages(), c.expected);
    // The single-language call must agree with the head of the list, and give none when the list
    // is empty.
    EXPECT_EQ(first_preferred_language(),
              c.expected.empty() ? std::nullopt : std::optional<std::string>(c.expected.front()));
  }
}

}  // namespace
}  // namespace tv::app
