#include "app/spell/enchant_checker.h"

#include <enchant.h>

#include <cstdlib>
#include <map>
#include <vector>

#include "app/config/app_config.h"
#include "core/base/xdg_dirs.h"

namespace tv::app {

namespace {

constexpr const char* config_variable = "ENCHANT_CONFIG_DIR";
constexpr std::string_view hunspell = "hunspell";

// A language name as Enchant takes it. The names come from the settings, which agents may set:
// providers build file names from them, so only letters, digits and "_" pass.
bool is_plain_language_name(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!plain) return false;
  }
  return true;
}

class EnchantChecker final : public SpellChecker {
 public:
  explicit EnchantChecker(EnchantBroker* broker) : broker_(broker) { prefer_hunspell(); }
  ~EnchantChecker() override {
    for (auto& [name, dict] : dicts_) {
      if (dict) enchant_broker_free_dict(broker_, dict);
    }
    enchant_broker_free(broker_);
  }
  EnchantChecker(const EnchantChecker&) = delete;
  EnchantChecker& operator=(const EnchantChecker&) = delete;

  std::vector<std::string> languages() override { return listed_languages(); }

  bool has_language(const std::string& language) override { return dict(language) != nullptr; }

  bool is_word_character(const std::string& language, char32_t c, WordPlace place) override {
    EnchantDict* d = dict(language);
    return d && enchant_dict_is_word_character(d, c, static_cast<std::size_t>(place)) != 0;
  }

  bool is_correct(const std::string& language, std::string_view word) override {
    EnchantDict* d = dict(language);
    // A word the checker fails on (an error is negative) is not marked: nothing could be
    // suggested for it either.
    return !d || word.empty() || enchant_dict_check(d, word.data(), static_cast<ssize_t>(word.size())) <= 0;
  }

  std::vector<std::string> guesses(const std::string& language, std::string_view word) override {
    EnchantDict* d = dict(language);
    if (!d || word.empty()) return {};
    std::size_t count = 0;
    char** list = enchant_dict_suggest(d, word.data(), static_cast<ssize_t>(word.size()), &count);
    std::vector<std::string> result;
    if (!list) return result;
    for (std::size_t i = 0; i < count; ++i) result.emplace_back(list[i]);
    enchant_dict_free_string_list(d, list);
    return result;
  }

  std::optional<std::string> provider_of(const std::string& language) {
    EnchantDict* d = dict(language);
    if (!d) return std::nullopt;
    std::string provider;
    enchant_dict_describe(
        d,
        [](const char*, const char* provider_name, const char*, const char*, void* out) {
          *static_cast<std::string*>(out) = provider_name;
        },
        &provider);
    return provider;
  }

 private:
  // The system's ordering puts aspell first for the English languages, and its line for a
  // language outranks the "*" line: so hunspell goes first on every line, the other providers
  // after it in their own order, so that a language hunspell lacks still finds its dictionary.
  void prefer_hunspell() {
    std::vector<std::string> providers;
    enchant_broker_describe(
        broker_,
        [](const char* name, const char*, const char*, void* out) {
          static_cast<std::vector<std::string>*>(out)->emplace_back(name);
        },
        &providers);
    std::string ordering(hunspell);
    for (const std::string& provider : providers) {
      if (provider != hunspell) ordering += "," + provider;
    }
    enchant_broker_set_ordering(broker_, "*", ordering.c_str());
    for (const std::string& language : listed_languages()) {
      enchant_broker_set_ordering(broker_, language.c_str(), ordering.c_str());
    }
  }

  std::vector<std::string> listed_languages() {
    std::vector<std::string> names;
    enchant_broker_list_dicts(
        broker_,
        [](const char* tag, const char*, const char*, const char*, void* out) {
          static_cast<std::vector<std::string>*>(out)->emplace_back(tag);
        },
        &names);
    return names;
  }

  // The dictionary of a language, opened once; null when there is none.
  EnchantDict* dict(const std::string& language) {
    if (auto known = dicts_.find(language); known != dicts_.end()) return known->second;
    EnchantDict* d = nullptr;
    if (is_plain_language_name(language) && enchant_broker_dict_exists(broker_, language.c_str())) {
      d = enchant_broker_request_dict(broker_, language.c_str());
    }
    dicts_.emplace(language, d);
    return d;
  }

  EnchantBroker* broker_;
  std::map<std::string, EnchantDict*> dicts_;
};

}  // namespace

std::optional<std::string> enchant_config_folder() {
  auto cache = xdg_cache_home();
  if (!cache) return std::nullopt;
  return *cache + "/" + std::string(kIdentifier) + "/enchant";
}

void use_own_enchant_folder() {
  if (auto folder = enchant_config_folder()) ::setenv(config_variable, folder->c_str(), 1);
}

std::unique_ptr<SpellChecker> open_enchant_checker() {
  const char* folder = std::getenv(config_variable);
  if (!folder || folder[0] != '/') return nullptr;
  EnchantBroker* broker = enchant_broker_init();
  if (!broker) return nullptr;
  return std::make_unique<EnchantChecker>(broker);
}

std::optional<std::string> enchant_provider_of(SpellChecker& checker, const std::string& language) {
  auto* enchant = dynamic_cast<EnchantChecker*>(&checker);
  if (!enchant) return std::nullopt;
  return enchant->provider_of(language);
}

}  // namespace tv::app
