#pragma once
// The translation tables: flat JSON objects from dotted key to text, one per language, kept in
// core/i18n/ (en.json, de.json) and compiled into the program. This header holds what the
// command-line tool needs as well (the English table and placeholder filling); the choice of
// language lives in core/i18n/translations.h, so a program that only includes this one links no
// German text.

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/base/control_error.h"

namespace tv {

// One placeholder value: the placeholder's name (without braces) and the text that replaces it.
// The same pair as a `ControlError` keeps, so an error's arguments fill its text directly.
using TextArgument = ErrorArgument;

class TranslationTable {
 public:
  // Reads a table from its JSON text. Anything but a JSON object gives an empty table; members
  // whose key begins with "@" or whose value is not a string are no translations and are
  // skipped; of two members with the same key the later one counts. Never fails.
  [[nodiscard]] static TranslationTable parse(std::string_view json_text);

  // The text of `key`, or nothing. The view stays valid as long as the table.
  [[nodiscard]] std::optional<std::string_view> find(std::string_view key) const;
  // The table's own copy of `key` when the table holds it. A table that lives for the rest of
  // the process turns any key into static text this way.
  [[nodiscard]] std::optional<std::string_view> stored_key(std::string_view key) const;
  [[nodiscard]] std::size_t size() const { return entries_.size(); }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, std::string, Hash, std::equal_to<>> entries_;
};

// The English table, read from the compiled-in text at its first use (safe when several
// threads get there together) and kept unchanged for the rest of the process.
[[nodiscard]] const TranslationTable& english_table();

// The compiled-in JSON texts, exactly as the files in core/i18n/ hold them.
[[nodiscard]] std::string_view english_table_json();
[[nodiscard]] std::string_view german_table_json();

// Replaces each placeholder `{name}` of `text` by the value of the first argument of that name.
// A name is made of ASCII letters, digits and "_", and may be empty (`{}`). A placeholder
// without an argument of its name stays as written; so do a brace pair holding any other
// character, a "{" without a closing "}" and a lone "}". Values are not scanned again, so a
// value that holds a placeholder stays literal.
[[nodiscard]] std::string fill_placeholders(std::string_view text, std::span<const TextArgument> arguments);
[[nodiscard]] inline std::string fill_placeholders(std::string_view text,
                                                   std::initializer_list<TextArgument> arguments) {
  return fill_placeholders(text, std::span<const TextArgument>(arguments.begin(), arguments.size()));
}

}  // namespace tv
