#pragma once
// JSON read strictly: exactly one value with nothing but white space after it, no byte-order
// mark, no nesting deeper than 128 levels, and repeated keys refused. nlohmann's parser alone
// skips a mark and keeps the last of two equal keys without a word, so a damaged file would be
// half read instead of refused. The reader sits on the library's SAX interface, builds the same
// insertion-ordered value the library would, and names every fault with its line and column.

#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace tv {

using Json = nlohmann::ordered_json;

// One step from a value to one of its members: an object member's key or an array index.
using JsonPathStep = std::variant<std::string, std::size_t>;
using JsonPath = std::vector<JsonPathStep>;

// The path as a JSON pointer ("/palette/themes/0/name"; "" is the root).
[[nodiscard]] std::string json_pointer(std::span<const JsonPathStep> path);
// The path as people read it ("palette.themes[0].name"; "the value" for the root).
[[nodiscard]] std::string json_path_text(std::span<const JsonPathStep> path);

struct TextPosition {
  std::size_t line = 1;    // from 1
  std::size_t column = 0;  // bytes read on that line
  friend bool operator==(const TextPosition&, const TextPosition&) = default;
};

// "line 3, column 7"
[[nodiscard]] std::string position_text(TextPosition position);

inline constexpr int max_json_depth = 128;

struct StrictJsonOptions {
  // Objects and arrays nested deeper than this fail the read.
  std::size_t max_depth = max_json_depth;
  // Whether a key that occurs a second time in one object fails the read; `object_path` leads to
  // that object. Without a rule, or when it says no, the later value replaces the earlier one
  // and the key keeps its first place (what the library's own parser does).
  std::function<bool(std::span<const JsonPathStep> object_path, std::string_view key)> duplicate_fails;
  // Keep where every object member and array element was found (see `StrictJson::position_of`).
  bool record_positions = false;
  // Keep the text of every number that the library would write otherwise (see
  // `StrictJson::number_texts`).
  bool keep_number_texts = false;
};

// Texts of numbers by the JSON pointer of the number.
using NumberTexts = std::map<std::string, std::string, std::less<>>;

// A rule for `duplicate_fails` that refuses every repeated key.
[[nodiscard]] bool every_duplicate_fails(std::span<const JsonPathStep> object_path, std::string_view key);

struct StrictJson {
  Json value;
  // By JSON pointer; filled only with `record_positions`.
  std::map<std::string, TextPosition, std::less<>> positions;
  // The numbers whose text is not what the library writes for their value ("1.10", "1e2",
  // "-0", an integer too large for 64 bits, whose value is only the nearest double), as they
  // stood; filled only with `keep_number_texts`.
  NumberTexts number_texts;

  // Where the value at `path` was read (just after its key, for an object member), when known.
  [[nodiscard]] std::optional<TextPosition> position_of(std::span<const JsonPathStep> path) const;
};

// Reads exactly one JSON value; white space may surround it, anything else after it fails.
// Every failure is an error text naming the problem with its line and column; nothing throws.
[[nodiscard]] std::expected<StrictJson, std::string> parse_strict_json(std::string_view text,
                                                                       const StrictJsonOptions& options = {});

// The library's description of its error, without its "[json.exception…] " prefix: what is
// wrong and where, e.g. "parse error at line 1, column 2: syntax error while parsing value - …".
[[nodiscard]] std::string json_error_description(const nlohmann::json::exception& error);
// The value as the library writes it with `indent` (`dump(indent)`, bytes that are not UTF-8
// replaced), except that a number found in `texts` at its JSON pointer is written as that text,
// as long as the text still reads as the number's value: one that was changed since it was read
// is written as the library writes it.
[[nodiscard]] std::string dump_with_number_texts(const Json& value, int indent, const NumberTexts& texts);

// The value, with every repeated key refused; or a short English description of what is wrong
// with the text.
[[nodiscard]] std::expected<Json, std::string> parse_json_strict(std::string_view text);

}  // namespace tv
