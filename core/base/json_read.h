#pragma once
// Typed reading of parsed JSON values into records, with errors that say which value is wrong
// and, when the value came from text, where it stands.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/strict_json.h"

namespace tv {

struct JsonReadError {
  std::string message;
  // Where the offending value stands; none when the message stands alone (then no position is
  // added to it either).
  std::optional<JsonPath> at;
  friend bool operator==(const JsonReadError&, const JsonReadError&) = default;
};

template <class T>
using JsonRead = std::expected<T, JsonReadError>;

// The error's text; with the line and column of the value when `source` holds its position.
[[nodiscard]] std::string json_read_error_text(const JsonReadError& error, const StrictJson* source = nullptr);

// "a string", "an object", … for a value's JSON type.
[[nodiscard]] std::string_view json_type_phrase(const Json& value);

// The member `key` of an object, or nullptr (also when the value is no object).
[[nodiscard]] const Json* find_member(const Json& object, std::string_view key);

// Appends a member that the object does not hold yet, without looking for the key first. An
// insertion-ordered object finds a key by walking its members, so filling one by `object[key]`
// costs the square of its size; this is linear. The caller knows the key is new (it comes from
// another object's distinct keys).
void append_member(Json& object, std::string key, Json value);

// One value being read and where it stands inside the value that is read as a whole.
class JsonValueReader {
 public:
  JsonValueReader(const Json& value, JsonPath path) : value_(&value), path_(std::move(path)) {}

  [[nodiscard]] const Json& value() const { return *value_; }
  [[nodiscard]] const JsonPath& path() const { return path_; }
  [[nodiscard]] JsonValueReader member(const std::string& key, const Json& value) const;
  [[nodiscard]] JsonValueReader element(std::size_t index) const;

  // "colors.links: expected a string or null, found a number"
  [[nodiscard]] JsonReadError wrong_type(std::string_view expected) const;

  [[nodiscard]] JsonRead<std::string> string() const;
  [[nodiscard]] JsonRead<std::optional<std::string>> optional_string() const;
  [[nodiscard]] JsonRead<bool> boolean() const;
  [[nodiscard]] JsonRead<std::optional<bool>> optional_boolean() const;
  // Any JSON number, as a double (an integer gives the nearest double).
  [[nodiscard]] JsonRead<double> number() const;
  // An object (the caller walks its members), or the error.
  [[nodiscard]] JsonRead<const Json*> object() const;
  [[nodiscard]] JsonRead<const Json*> array() const;

 private:
  const Json* value_;
  JsonPath path_;
};

}  // namespace tv
