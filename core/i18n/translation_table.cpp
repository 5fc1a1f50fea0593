#include "core/i18n/translation_table.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace tv {

namespace {

bool is_placeholder_name(std::string_view name) {
  return std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

}  // namespace

TranslationTable TranslationTable::parse(std::string_view json_text) {
  TranslationTable table;
  // Without exceptions a text that is no JSON comes back as a discarded value.
  const auto json = nlohmann::ordered_json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) return table;
  for (const auto& [key, value] : json.items()) {
    if (key.starts_with('@') || !value.is_string()) continue;
    table.entries_.insert_or_assign(key, value.get<std::string>());
  }
  return table;
}

std::optional<std::string_view> TranslationTable::find(std::string_view key) const {
  const auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return std::string_view(it->second);
}

std::optional<std::string_view> TranslationTable::stored_key(std::string_view key) const {
  const auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return std::string_view(it->first);
}

const TranslationTable& english_table() {
  // Never destroyed: threads of their own (a menu rebuild, a message) may still translate while
  // the process exits.
  static const TranslationTable& table = *new TranslationTable(TranslationTable::parse(english_table_json()));
  return table;
}

std::string fill_placeholders(std::string_view text, std::span<const TextArgument> arguments) {
  std::string out;
  out.reserve(text.size());
  std::string_view rest = text;
  while (true) {
    const auto open = rest.find('{');
    if (open == std::string_view::npos) break;
    const auto close = rest.find('}', open + 1);
    if (close == std::string_view::npos) break;
    const auto name = rest.substr(open + 1, close - open - 1);
    if (!is_placeholder_name(name)) {
      // The name runs to the first "}", so "{a {b}" is copied as it stands, "{b}" included.
      out += rest.substr(0, close + 1);
    } else {
      out += rest.substr(0, open);
      const auto argument =
          std::ranges::find_if(arguments, [&](const TextArgument& candidate) { return candidate.first == name; });
      out += argument != arguments.end() ? std::string_view(argument->second) : rest.substr(open, close - open + 1);
    }
    rest.remove_prefix(close + 1);
  }
  out += rest;
  return out;
}

}  // namespace tv
