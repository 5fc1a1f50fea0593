#include "core/i18n/translations.h"
#include "core/base/ascii.h"

#include <atomic>

namespace tv {

namespace {

// One flag, no ordering: a lookup only needs some recent value, and nothing else is published
// through it.
std::atomic<bool> german_flag{false};


}  // namespace

const TranslationTable& german_table() {
  // Never destroyed: threads of their own (a menu rebuild, a message) may still translate while
  // the process exits.
  static const TranslationTable& table = *new TranslationTable(TranslationTable::parse(german_table_json()));
  return table;
}

bool ui_language_german() {
  return german_flag.load(std::memory_order_relaxed);
}

void set_ui_language_german(bool german) {
  german_flag.store(german, std::memory_order_relaxed);
}

bool ui_language_is_german(std::string_view setting, std::optional<std::string_view> system_language) {
  if (setting == "de") return true;
  if (setting == "en") return false;
  const std::string_view tag = system_language.value_or("");
  const std::string_view language = tag.substr(0, tag.find_first_of("-_."));
  return language.size() == 2 && ascii_lower(language[0]) == 'd' && ascii_lower(language[1]) == 'e';
}

std::string translate_in(std::string_view key, const TranslationTable* german, const TranslationTable& english) {
  if (german != nullptr) {
    if (const auto text = german->find(key)) return std::string(*text);
  }
  if (const auto text = english.find(key)) return std::string(*text);
  return std::string(key);
}

std::string translate(std::string_view key, bool german) {
  // Only a German lookup touches the German table, so an English-only process never reads it.
  if (german) {
    if (const auto text = german_table().find(key)) return std::string(*text);
  }
  return translate_in(key, nullptr, english_table());
}

std::string translate(std::string_view key) {
  return translate(key, ui_language_german());
}

std::string translate_with(std::string_view key, std::span<const TextArgument> arguments) {
  return fill_placeholders(translate(key), arguments);
}

ControlError control_error_from_key(std::string_view key, std::vector<TextArgument> arguments) {
  std::string message = fill_placeholders(translate(key, false), arguments);
  // The error outlives its maker, so it keeps the table's own copy of a known key (static for
  // the process); an unknown key must already be static text, as the caller's literal is.
  const std::string_view kept_key = english_table().stored_key(key).value_or(key);
  return ControlError{
      .message = std::move(message),
      .arguments = std::move(arguments),
      .translation_key = kept_key,
      .code = ErrorCode::None,
  };
}

std::string control_error_text(const ControlError& error) {
  if (!error.translation_key) return error.message;
  return fill_placeholders(translate(*error.translation_key), error.arguments);
}

}  // namespace tv
